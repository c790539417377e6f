#include "policy/differential/tracee_view.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <vector>

#include "policy/differential/folding_disk.h"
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

// A name still to walk, and where it stands in the path walked when it is
// one of the path's own (a link's text gives names of its own).
struct Name {
  std::string text;
  std::optional<std::size_t> offset;
};

// The path being respelled as a disk that folds names finds it: its own
// names replaced where they were, or, where a name from a link's text was
// respelled, the place reached (the path's text cannot say it).
struct Respelling {
  std::string path;
  std::ptrdiff_t shift = 0;  // of the path's later names, by the names replaced
  bool changed = false;
  bool within_link = false;
};

// Where a walk ended: at the last file or folder reached, the names from
// the first one missing on (none when every one was there).
struct Walked {
  UniqueFd at;
  std::deque<Name> missing;
};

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

// Follows `path` as the kernel does, one name at a time, up to a name that
// is missing. With `respelling`, a missing name that a name of its folder
// folds alike with is that name, as a folding disk finds it (not below
// /proc, whose names are the kernel's).
std::optional<Walked> walk(pid_t pid, int dirfd, std::string_view path, bool follow_last,
                           Respelling* respelling) {
  const std::string root_entry = proc_entry(pid, "root");
  UniqueFd root(::open(root_entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::string start = path.starts_with('/') ? root_entry : descriptor_entry(pid, dirfd);
  UniqueFd at(::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const auto root_id = root ? id_of(root.get()) : std::nullopt;
  if (!root_id || !at) return std::nullopt;

  std::deque<Name> names;
  for (std::size_t offset = 0; offset < path.size();) {
    const std::size_t end = std::min(path.find('/', offset), path.size());
    if (end > offset) names.push_back({std::string(path.substr(offset, end - offset)), offset});
    offset = end + 1;
  }
  const auto push_front = [&](std::string text) { names.push_front({std::move(text), {}}); };
  int links = 0;
  while (!names.empty()) {
    Name name = std::move(names.front());
    names.pop_front();
    if (name.text == ".") continue;
    if (name.text == "..") {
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
    if (proc_root && (name.text == "self" || name.text == "thread-self")) {
      const auto group = thread_group(pid);
      if (!group) return std::nullopt;
      if (name.text == "thread-self") {
        push_front(std::to_string(pid));
        push_front("task");
      }
      push_front(std::to_string(*group));
      continue;
    }
    UniqueFd next(::openat(at.get(), name.text.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next && respelling && !in_proc && errno == ENOENT) {
      if (auto alike = entry_folded_alike(at.get(), name.text)) {
        next = UniqueFd(::openat(at.get(), alike->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (next) {
          respelling->changed = true;
          if (name.offset) {
            const auto offset = static_cast<std::ptrdiff_t>(*name.offset) + respelling->shift;
            respelling->path.replace(static_cast<std::size_t>(offset), name.text.size(), *alike);
            respelling->shift += static_cast<std::ptrdiff_t>(alike->size()) -
                                 static_cast<std::ptrdiff_t>(name.text.size());
          } else {
            respelling->within_link = true;
          }
          name.text = std::move(*alike);
        }
      }
    }
    if (!next) {
      names.push_front(std::move(name));
      return Walked{std::move(at), std::move(names)};
    }
    struct stat info {};
    if (::fstat(next.get(), &info) != 0) return std::nullopt;
    if (S_ISLNK(info.st_mode) && (!names.empty() || follow_last)) {
      if (++links > kMaxLinks) return std::nullopt;
      if (in_proc && !proc_root) {
        // A process's descriptors, directory and root: the kernel follows
        // these to the very file, not by their text.
        next = UniqueFd(::openat(at.get(), name.text.c_str(), O_PATH | O_CLOEXEC));
        if (!next) return std::nullopt;
      } else {
        const auto text = link_text(at.get(), name.text);
        if (!text) return std::nullopt;
        const std::vector<std::string> target = names_of(*text);
        for (auto name = target.rbegin(); name != target.rend(); ++name) push_front(*name);
        if (text->starts_with('/')) {
          at = UniqueFd(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
          if (!at) return std::nullopt;
        }
        continue;
      }
    }
    at = std::move(next);
  }
  return Walked{std::move(at), {}};
}

// The place a walk ended at, as the process names it.
std::optional<Reached> reached(const Walked& walked) {
  if (walked.missing.empty()) return describe(walked.at.get());
  // Nothing there: the rest lands below the folder reached.
  const auto folder = describe(walked.at.get());
  if (!folder || !folder->path.starts_with('/')) return std::nullopt;
  std::filesystem::path place = folder->path;
  for (const Name& rest : walked.missing) place /= rest.text;
  std::string text = place.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return Reached{std::move(text), std::nullopt, 0};
}

// The file or folder at `path`, where the kernel's own walk finds it as
// the process would: from the process's root, for an absolute path (the
// text of a link that starts at "/" too), crossing none of the kernel's
// links to a process's own files (which it would read as the tracer's);
// from its directory or descriptor, for a relative path, crossing no link
// at all (whose text may start at "/", which is the tracer's own root from
// there). None where it is not, or may not be, found so.
UniqueFd open_as_spelled(pid_t pid, int dirfd, std::string_view path, bool follow_last) {
  const bool absolute = path.starts_with('/');
  const std::string start = absolute ? proc_entry(pid, "root") : descriptor_entry(pid, dirfd);
  const UniqueFd base(::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!base) return UniqueFd();
  const std::string spelled(path);
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC | (follow_last ? 0 : O_NOFOLLOW);
  how.resolve = absolute ? RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS : RESOLVE_NO_SYMLINKS;
  return UniqueFd(
      static_cast<int>(::syscall(SYS_openat2, base.get(), spelled.c_str(), &how, sizeof how)));
}

// Whether a path that is not there may be there by another spelling: not
// where its folder is there as spelled and holds no name that its last one
// folds alike with (a program looked up along PATH in each folder, a file
// the C library looks for). A path whose folder is not found so is walked.
bool may_be_respelled(pid_t pid, int dirfd, std::string_view path) {
  std::string_view rest = path;
  while (rest.size() > 1 && rest.ends_with('/')) rest.remove_suffix(1);
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return true;
  const std::string_view folder = slash == std::string_view::npos ? "."
                                  : slash == 0                    ? "/"
                                                                  : rest.substr(0, slash);
  const UniqueFd found = open_as_spelled(pid, dirfd, folder, true);
  struct statfs filesystem {};
  if (!found || ::fstatfs(found.get(), &filesystem) != 0 ||
      static_cast<unsigned long>(filesystem.f_type) == PROC_SUPER_MAGIC) {
    return true;
  }
  return entry_folded_alike(found.get(), last).has_value();
}

}  // namespace

std::optional<Reached> reached_by_descriptor(pid_t pid, int fd) {
  return describe(descriptor_entry(pid, fd));
}

std::optional<Reached> reached_by_path(pid_t pid, int dirfd, std::string_view path,
                                       bool follow_last) {
  const auto walked = walk(pid, dirfd, path, follow_last, nullptr);
  return walked ? reached(*walked) : std::nullopt;
}

std::optional<std::string> respelled_path(pid_t pid, int dirfd, std::string_view path,
                                          bool follow_last) {
  if (path.empty() || open_as_spelled(pid, dirfd, path, follow_last) ||
      !may_be_respelled(pid, dirfd, path)) {
    return std::nullopt;
  }
  Respelling respelling{std::string(path)};
  const auto walked = walk(pid, dirfd, path, follow_last, &respelling);
  if (!walked || !respelling.changed) return std::nullopt;
  if (!respelling.within_link) return std::move(respelling.path);
  const auto place = reached(*walked);
  if (!place || !place->path.starts_with('/')) return std::nullopt;
  return place->path;
}

}  // namespace vorandel_tools::policy::differential
