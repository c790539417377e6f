#include "vorandel_platform/version.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "version") {
    std::puts(vorandel_platform::kVersion);
    return 0;
  }
  std::fputs("usage: vorandel version\n", stderr);
  return 2;
}
