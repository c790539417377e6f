#pragma once

// The operating-system services whose calls differ between Linux and macOS, under one
// portable name each. Only the files of vorandel-platform/src/os/ name the calls behind them;
// every other file of the program goes through here, so that it builds on both systems as
// written, and needs nothing of glibc's own.
//
//   auto wake = os::WakeUp::open();                      // poll wake->fd() beside other fds
//   token.on_cancel([&] { wake->notify(); });
//   auto pipe = os::open_pipe();                         // both ends close-on-exec
//   if (auto flushed = os::flush_to_disk(fd, os::FlushScope::Data); !flushed) ...
//
// Failures are values: the errno of the failed call, which os::error_text() describes.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorandel_platform/result.h"
#include "vorandel_platform/time.h"
#include "vorandel_platform/unique_fd.h"

struct stat;

namespace vorandel_platform::os {

// A value, or the errno of the system call that failed.
template <class T>
using OsResult = Result<T, int>;

// The system's description of errno `code` ("No such file or directory"), safe to call from
// any thread; "Unknown error N" for a code the system has no text for.
std::string error_text(int code);

// Wakes a thread that waits in poll(): it watches fd() for POLLIN beside its other
// descriptors, and notify() (from any thread, also from a cancellation callback) makes fd()
// readable until drain(). A pipe whose ends never block, on every system.
class WakeUp {
 public:
  static OsResult<WakeUp> open();

  int fd() const { return read_.get(); }
  void notify() const;
  // Takes every notification so far: fd() is not readable again until the next notify().
  void drain() const;

 private:
  WakeUp(UniqueFd read, UniqueFd write) : read_(std::move(read)), write_(std::move(write)) {}

  UniqueFd read_;
  UniqueFd write_;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// A pipe whose ends are close-on-exec. On Linux they are so from their creation; macOS marks
// them right after it, and the children the program starts inherit only their standard
// descriptors there (run_child_process), so another thread's child cannot take them along.
OsResult<Pipe> open_pipe();

// A TCP socket of `family` (AF_INET, AF_INET6) and the connections accepted on one:
// close-on-exec, and sent to with send_without_sigpipe().
OsResult<UniqueFd> open_stream_socket(int family);
OsResult<UniqueFd> accept_connection(int listener);
// send() that reports a peer gone as EPIPE without raising SIGPIPE in this process, on a
// socket from the two functions above. Returns the byte count or -1 with errno set.
ssize_t send_without_sigpipe(int socket, const char* data, std::size_t size);

// Fills `bytes` from the system's random source, the one a user-space generator would seed
// itself from (getentropy). Fails only when that source is broken.
OsResult<void> fill_random(std::span<unsigned char> bytes);

// A time stamp of a file's status, to the nanosecond where the file system keeps it.
struct FileTime {
  std::int64_t seconds = 0;  // since the Unix epoch
  std::int64_t nanoseconds = 0;

  friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

FileTime modification_time(const struct stat& info);
FileTime status_change_time(const struct stat& info);
SystemTime to_system_time(FileTime time);

enum class FlushScope {
  Data,             // the bytes and what reading them back needs (the size)
  DataAndMetadata,  // all of the file's status as well (mode, times)
};

// Makes what was written to `fd` survive a crash or a power cut: it is on the disk itself
// when this returns. On macOS, where fsync leaves it in the drive's cache, that takes
// F_FULLFSYNC (fsync where the file system has no such thing).
OsResult<void> flush_to_disk(int fd, FlushScope scope);

// The running program's own file, absolute and with links resolved; none when the system
// cannot say.
std::optional<std::filesystem::path> executable_path();

// This machine's host name; none when it cannot be read.
std::optional<std::string> host_name();

// This process's environment, name and value, in its order: what a child started without
// an environment of its own inherits. Entries without a "=" are passed over.
std::vector<std::pair<std::string, std::string>> environment();

// Whether the system's own sed is BSD's (macOS's), whose "-i" takes the next word as its
// suffix; else it is GNU's (or one that reads its words as GNU's does, busybox's).
bool system_sed_is_bsd();

// Tunes the C library's allocator for a long-lived server that runs each request on a
// thread of its own; does nothing where the allocator needs no tuning (see the definition).
void tune_allocator_for_server();

}  // namespace vorandel_platform::os
