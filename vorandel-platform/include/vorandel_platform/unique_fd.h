#pragma once

// An owned file descriptor, closed when it leaves scope, so that no early
// return leaks one.
//
//   UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
//   if (!fd) return Failure{io_error_from_errno(errno)};
//   ... ::read(fd.get(), ...) ...
//   if (!fd.close()) return Failure{io_error_from_errno(errno)};  // after writing

#include <unistd.h>

#include <utility>

namespace vorandel_platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes `fd` over; a negative value (a failed open) holds nothing.
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Closes the held descriptor (if any) and takes `fd` over.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now and says whether that worked (errno tells why not): closing can
  // report a late write error, so callers that wrote check it.
  bool close() { return ::close(release()) == 0; }

 private:
  int fd_ = -1;
};

}  // namespace vorandel_platform
