// The single-instance lock of `vorandel stdio` and its start-up error line.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/stdio/lock.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::runtime::stdio {
namespace fs = std::filesystem;

namespace {

constexpr int kLockConflictExit = 41;
constexpr int kLockCreateFailedExit = 42;
constexpr std::string_view kLockConflictKind = "lock_conflict";
constexpr std::string_view kLockCreateFailedKind = "lock_file_create_failed";
constexpr std::string_view kLockConflictMessage =
    "another vorandel stdio instance is already running";
constexpr std::string_view kLockCreateFailedMessage = "cannot create lock file {}: {}";
constexpr std::string_view kStartupErrorPrefix = "VORANDEL_STARTUP_ERROR ";
// The lock path as the user knows it, when the home directory cannot be found.
constexpr std::string_view kUnresolvedLockPath = "~/.vorandel/{}";

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

vorandel_platform::IoResult<fs::path> stdio_lock_path(const StdioOptions& options) {
  if (const char* value = std::getenv(options.lock_env_var.c_str());
      value != nullptr && vorandel_platform::is_valid_utf8(value)) {
    return fs::path(value);
  }
  auto dir = vorandel_platform::vorandel_home();
  if (!dir) return vorandel_platform::Failure{std::move(dir).error()};
  return *dir / options.lock_file_name;
}

void emit_startup_error_and_exit(int exit_code, std::string_view kind, std::string_view message,
                                 const nlohmann::json& details) {
  nlohmann::json report = {{"details", details},
                           {"kind", std::string(kind)},
                           {"message", std::string(message)}};
  std::string line(kStartupErrorPrefix);
  line += report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  write_all(STDERR_FILENO, line);
  std::_Exit(exit_code);
}

int acquire_stdio_lock(const StdioOptions& options) {
  auto located = stdio_lock_path(options);
  if (!located) {
    // No home to hold the lock: a shared directory such as /tmp would let another
    // user hold or plant it, so the start fails as for a lock file that cannot be made.
    const std::string path = fmt::format(kUnresolvedLockPath, options.lock_file_name);
    const std::string message =
        fmt::format(kLockCreateFailedMessage, path, located.error().message());
    emit_startup_error_and_exit(kLockCreateFailedExit, kLockCreateFailedKind, message,
                                {{"lock_path", path}});
  }
  const fs::path& path = *located;
  nlohmann::json details = {{"lock_path", vorandel_platform::utf8_lossy(path.native())}};
  if (path.has_parent_path()) {
    // Private like the rest of ~/.vorandel; a failure here is left to the open below,
    // which reports what went wrong.
    (void)vorandel_platform::ensure_private_dir(path.parent_path());
  }
  // O_NOFOLLOW: a symbolic link planted at the lock path must not make us
  // truncate whatever it points to.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    int code = errno;
    emit_startup_error_and_exit(
        kLockCreateFailedExit, kLockCreateFailedKind,
        fmt::format(kLockCreateFailedMessage, vorandel_platform::utf8_lossy(path.native()),
                    vorandel_platform::io_error_from_errno(code).message()),
        details);
  }
  // The file holds no data; truncated on every start, also by a server that then
  // loses the race for the lock.
  (void)::ftruncate(fd, 0);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    emit_startup_error_and_exit(kLockConflictExit, kLockConflictKind, kLockConflictMessage,
                                details);
  }
  return fd;
}

}  // namespace vorandel_cli_core::runtime::stdio
