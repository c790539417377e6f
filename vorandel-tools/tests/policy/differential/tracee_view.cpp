#include "policy/differential/tracee_view.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <vector>

#include "vorandel_platform/unique_fd.h"

namespace vorandel_tools::policy::differential {
namespace {

using vorandel_platform::UniqueFd;

constexpr int kMaxLinks = 40;  // as the kernel follows at most
constexpr ino_t kProcRootInode = 1;

std::string proc_entry(pid_t pid, std::string_view what) {
  return "/proc/" + std::to_string(pid) + "/" + std::string(what);
}

std::string descriptor_entry(pid_t pid, int fd) {
  return fd == AT_FDCWD ? proc_entry(pid, "cwd") : proc_entry(pid, "fd/" + std::to_string(fd));
}

std::optional<std::string> link_text(int dirfd, const std::string& name) {
  std::string text(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(dirfd, name.c_str(), text.data(), text.size());
  if (length < 0 || static_cast<std::size_t>(length) == text.size()) return std::nullopt;
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The kernel's own name of a file: the path of a /proc/.../fd/N or cwd
// entry, which reads as the file's place in the namespace it was reached in.
std::optional<Reached> describe(const std::string& entry) {
  struct stat info {};
  if (::stat(entry.c_str(), &info) != 0) return std::nullopt;
  auto path = link_text(AT_FDCWD, entry);
  if (!path) return std::nullopt;
  return Reached{std::move(*path), FileId{info.st_dev, info.st_ino}, info.st_mode & S_IFMT};
}

std::optional<Reached> describe(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  auto path = link_text(AT_FDCWD, "/proc/self/fd/" + std::to_string(fd));
  if (!path) return std::nullopt;
  return Reached{std::move(*path), FileId{info.st_dev, info.st_ino}, info.st_mode & S_IFMT};
}

std::optional<FileId> id_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

std::vector<std::string> names_of(std::string_view path) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) names.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// The process's thread group: what "/proc/self" names for it.
std::optional<pid_t> thread_group(pid_t pid) {
  std::ifstream status(proc_entry(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Tgid:")) continue;
    char* end = nullptr;
    const long group = std::strtol(line.c_str() + 5, &end, 10);
    if (end == line.c_str() + 5 || group <= 0) return std::nullopt;
    return static_cast<pid_t>(group);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Reached> reached_by_descriptor(pid_t pid, int fd) {
  return describe(descriptor_entry(pid, fd));
}

std::optional<Reached> reached_by_path(pid_t pid, int dirfd, std::string_view path,
                                       bool follow_last) {
  const std::string root_entry = proc_entry(pid, "root");
  UniqueFd root(::open(root_entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::string start = path.starts_with('/') ? root_entry : descriptor_entry(pid, dirfd);
  UniqueFd at(::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const auto root_id = root ? id_of(root.get()) : std::nullopt;
  if (!root_id || !at) return std::nullopt;

  std::deque<std::string> names;
  for (std::string& name : names_of(path)) names.push_back(std::move(name));
  int links = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // Never above the process's own root.
      if (id_of(at.get()) != root_id) {
        at = UniqueFd(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!at) return std::nullopt;
      }
      continue;
    }
    struct statfs filesystem {};
    const auto here = id_of(at.get());
    if (!here || ::fstatfs(at.get(), &filesystem) != 0) return std::nullopt;
    const bool in_proc = static_cast<unsigned long>(filesystem.f_type) == PROC_SUPER_MAGIC;
    const bool proc_root = in_proc && here->inode == kProcRootInode;
    if (proc_root && (name == "self" || name == "thread-self")) {
      const auto group = thread_group(pid);
      if (!group) return std::nullopt;
      if (name == "thread-self") {
        names.push_front(std::to_string(pid));
        names.push_front("task");
      }
      names.push_front(std::to_string(*group));
      continue;
    }
    UniqueFd next(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      // Nothing there: the rest lands below the folder reached.
      const auto folder = describe(at.get());
      if (!folder || !folder->path.starts_with('/')) return std::nullopt;
      std::filesystem::path place = std::filesystem::path(folder->path) / name;
      for (const std::string& rest : names) place /= rest;
      std::string text = place.lexically_normal().string();
      while (text.size() > 1 && text.back() == '/') text.pop_back();
      return Reached{std::move(text), std::nullopt, 0};
    }
    struct stat info {};
    if (::fstat(next.get(), &info) != 0) return std::nullopt;
    if (S_ISLNK(info.st_mode) && (!names.empty() || follow_last)) {
      if (++links > kMaxLinks) return std::nullopt;
      if (in_proc && !proc_root) {
        // A process's descriptors, directory and root: the kernel follows
        // these to the very file, not by their text.
        next = UniqueFd(::openat(at.get(), name.c_str(), O_PATH | O_CLOEXEC));
        if (!next) return std::nullopt;
      } else {
        const auto text = link_text(at.get(), name);
        if (!text) return std::nullopt;
        const std::vector<std::string> target = names_of(*text);
        names.insert(names.begin(), target.begin(), target.end());
        if (text->starts_with('/')) {
          at = UniqueFd(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
          if (!at) return std::nullopt;
        }
        continue;
      }
    }
    at = std::move(next);
  }
  return describe(at.get());
}

}  // namespace vorandel_tools::policy::differential
