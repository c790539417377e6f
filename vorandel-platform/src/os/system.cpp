// Error texts, random bytes, the program's own file, the host name, the environment, the
// system's sed and the allocator.

#include <unistd.h>
// After <unistd.h>: macOS's <sys/random.h> takes size_t from elsewhere.
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vorandel_platform/os.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>

#include <climits>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

extern char** environ;

namespace vorandel_platform::os {
namespace {

// strerror_r comes in two forms. The XSI one (macOS; glibc without _GNU_SOURCE) returns a
// status and writes the text into the buffer; GNU's returns the text, which may or may not
// be in the buffer. Overloads on the return type take either.
[[maybe_unused]] const char* strerror_text(int, const char* buffer) { return buffer; }
[[maybe_unused]] const char* strerror_text(const char* text, const char*) { return text; }

}  // namespace

std::string error_text(int code) {
  char buffer[256] = {};
  const char* text = strerror_text(::strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return fmt::format("Unknown error {}", code);
  return text;
}

OsResult<void> fill_random(std::span<unsigned char> bytes) {
  constexpr std::size_t kMostPerCall = 256;  // getentropy takes no more at once
  while (!bytes.empty()) {
    const std::size_t size = std::min(bytes.size(), kMostPerCall);
    if (::getentropy(bytes.data(), size) != 0) return Failure{errno};
    bytes = bytes.subspan(size);
  }
  return {};
}

std::optional<std::filesystem::path> executable_path() {
#ifdef __APPLE__
  std::string path(PATH_MAX, '\0');
  auto size = static_cast<std::uint32_t>(path.size());
  if (::_NSGetExecutablePath(path.data(), &size) != 0) {
    path.assign(size, '\0');  // too small: `size` is now what it takes
    if (::_NSGetExecutablePath(path.data(), &size) != 0) return std::nullopt;
  }
  // The path the program was started by, which may hold links and "..".
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
#else
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
#endif
}

bool system_sed_is_bsd() {
#ifdef __linux__
  return false;
#else
  return true;
#endif
}

std::optional<std::string> host_name() {
  // No system allows more than 255 bytes (Linux 64, macOS 255). Of a longer name the call
  // fails or keeps the start; the last byte stays the terminator either way.
  char name[257] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return std::string(name);
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return variables;
}

void tune_allocator_for_server() {
#ifdef __GLIBC__
  // With glibc's defaults, threads that overlap get heaps of their own and large transient
  // buffers (a conversation's request body, a loaded session) raise the heap's high-water
  // mark for good, so the server's resident size creeps up turn after turn. One heap, and
  // large buffers handed back to the system as soon as they are freed, keep it flat; the
  // server's few threads rarely contend for it. Other C libraries' allocators are left as
  // they are.
  constexpr int kLargeBuffer = 64 * 1024;
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, kLargeBuffer);
#endif
}

}  // namespace vorandel_platform::os
