#include "vorandel_tools/policy/path.h"

#include <sys/stat.h>

#include <deque>
#include <system_error>

#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::path {
namespace {

// The most links followed for one path, as the kernel allows (a loop ends
// here and the rest is taken lexically).
constexpr int kMaxLinks = 40;

std::filesystem::path make_absolute(const std::filesystem::path& path,
                                    const std::filesystem::path& cwd) {
  std::filesystem::path absolute = path.is_absolute() ? path : cwd / path;
  if (!absolute.is_absolute()) {  // a relative cwd: take it from the process
    std::error_code error;
    std::filesystem::path from_process = std::filesystem::absolute(absolute, error);
    if (!error) absolute = std::move(from_process);
  }
  return absolute;
}

std::filesystem::path resolve(const std::filesystem::path& absolute) {
  std::filesystem::path resolved = absolute.root_path();
  const std::filesystem::path relative = absolute.relative_path();
  std::deque<std::filesystem::path> pending(relative.begin(), relative.end());
  // How many trailing components of `resolved` do not exist. While there are
  // any, components are taken lexically; a ".." that removes the last of them
  // brings back resolution on the file system (a writer that creates missing
  // directories goes the same way).
  std::size_t missing = 0;
  int links = 0;
  while (!pending.empty()) {
    const std::filesystem::path component = std::move(pending.front());
    pending.pop_front();
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (resolved != resolved.root_path()) resolved = resolved.parent_path();
      if (missing > 0) --missing;
      continue;
    }
    std::filesystem::path candidate = resolved / component;
    struct stat info {};
    if (missing > 0 || ::lstat(candidate.c_str(), &info) != 0) {
      ++missing;
      resolved = std::move(candidate);
      continue;
    }
    if (S_ISLNK(info.st_mode) && links < kMaxLinks) {
      std::error_code error;
      const std::filesystem::path target = std::filesystem::read_symlink(candidate, error);
      if (!error) {
        ++links;
        // The target's components come next; a relative target continues
        // from the link's directory, an absolute one from its root.
        if (target.is_absolute()) resolved = target.root_path();
        const std::filesystem::path below_root = target.relative_path();
        pending.insert(pending.begin(), below_root.begin(), below_root.end());
        continue;
      }
    }
    resolved = std::move(candidate);
  }
  return resolved;
}

}  // namespace

std::string fold_case(std::string_view text) {
  if constexpr (kPathsFoldCase) {
    return vorandel_platform::to_lower(text);
  } else {
    return std::string(text);
  }
}

std::filesystem::path normalize_for_matching(const std::filesystem::path& path,
                                             const std::filesystem::path& cwd) {
  const std::filesystem::path resolved = resolve(make_absolute(path, cwd));
  return std::filesystem::path(fold_case(vorandel_platform::utf8_lossy(resolved.string())));
}

std::optional<std::filesystem::path> normalize_new_name_for_matching(
    const std::filesystem::path& path, const std::filesystem::path& cwd, bool folder_not_followed) {
  const std::filesystem::path absolute = make_absolute(path, cwd);
  const std::filesystem::path name = absolute.filename();
  if (name.empty() || name == "." || name == "..") return normalize_for_matching(absolute, cwd);
  struct stat info {};
  if (folder_not_followed) {
    const std::filesystem::path parent = absolute.parent_path();
    const std::filesystem::path unfollowed = resolve(parent.parent_path()) / parent.filename();
    if (::lstat(unfollowed.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return std::nullopt;
  }
  const std::filesystem::path folder = resolve(absolute.parent_path());
  if (::stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return std::nullopt;
  return std::filesystem::path(fold_case(vorandel_platform::utf8_lossy((folder / name).string())));
}

}  // namespace vorandel_tools::policy::path
