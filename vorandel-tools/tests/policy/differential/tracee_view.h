#pragma once

// The files a traced process reaches, as that process sees them.
//
// A run has a mount namespace of its own, and a path it names may go
// through its own descriptors and directory: "/dev/stdout" is
// "/proc/self/fd/1", which is whatever file descriptor 1 has open (a file
// opened for reading, then opened again there with O_TRUNC, is emptied);
// "/proc/self/cwd/a" lands in its working directory. So a path is followed
// here one name at a time from the process's own root, working directory or
// descriptor, with "/proc/self" and "/proc/thread-self" standing for that
// process (not for the tracer reading them), and the kernel's links below
// /proc/<pid> followed by the kernel itself.

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace vorandel_tools::policy::differential {

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// A file a process reached, or the place a path names where nothing is yet.
struct Reached {
  // Absolute, as the process sees it; "pipe:[...]" and the like for what
  // has no path.
  std::string path;
  // What is there: none where nothing is.
  std::optional<FileId> id;
  mode_t type = 0;  // its S_IFMT bits
};

// The file open on descriptor `fd` of process `pid`; none when it is closed.
std::optional<Reached> reached_by_descriptor(pid_t pid, int fd);

// Where `path`, named by process `pid` relative to its descriptor `dirfd`
// (AT_FDCWD: its working directory), leads; a symbolic link at its end is
// followed when `follow_last` says so. Where a name on the way is missing,
// the rest is joined to the folder reached, as text. None when the process
// or that folder cannot be read.
std::optional<Reached> reached_by_path(pid_t pid, int dirfd, std::string_view path,
                                       bool follow_last);

// The path respelled as a disk that folds names finds it (see
// folding_disk.h), where it is not there as spelled: each missing name that
// a name of its folder folds alike with made that name, in place, or the
// place reached, absolute, where the name came from a link's text. None
// where the path needs no other spelling (it is there, or no name folds
// alike) or the process cannot be read.
std::optional<std::string> respelled_path(pid_t pid, int dirfd, std::string_view path,
                                          bool follow_last);

}  // namespace vorandel_tools::policy::differential
