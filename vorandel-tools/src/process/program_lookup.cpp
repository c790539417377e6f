#include "vorandel_tools/process/program_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "vorandel_platform/os.h"

namespace vorandel_tools::run_process {
namespace {

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> infer_bin_dir() {
  const auto executable = vorandel_platform::os::executable_path();
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  return executable->parent_path();
}

bool command_exists(std::string_view name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string_view::npos) return is_executable_file(std::string(name));
  const char* path = std::getenv("PATH");
  if (path == nullptr || *path == '\0') return false;
  std::string_view entries = path;
  while (true) {
    const std::size_t colon = entries.find(':');
    std::string_view dir = entries.substr(0, colon);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += name;
    if (is_executable_file(candidate)) return true;
    if (colon == std::string_view::npos) return false;
    entries.remove_prefix(colon + 1);
  }
}

}  // namespace vorandel_tools::run_process
