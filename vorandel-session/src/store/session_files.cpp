/*
 * Walks a sessions directory one entry at a time, keeps the names that end in the session suffix,
 * reads each one's status and hands the file to the visitor. Entries that vanished or are of the
 * wrong kind are passed over, while other status errors and a failed visit end the walk.
 */
#include "store/session_files.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#include "store/file_io.h"
#include "store/log_target.h"
#include "vorandel_platform/file_warnings.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"

namespace vorandel_session::store::detail {

namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;

constexpr std::string_view kSessionFileSuffix = ".jsonl";

}  // namespace

SessionResult<void> for_each_session_file(
    const fs::path& dir, bool follow_links,
    const std::function<SessionResult<void>(SessionFile)>& visit) {
  vorandel_platform::FileWarningSweep warnings(kLogTarget);
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return {};
    return Failure{SessionError::io_errno(ec.value())};
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = vorandel_platform::utf8_lossy(it->path().filename().native());
    // The loop below strips repeated suffixes, so "a.jsonl.jsonl" is visited as "a".
    if (!name.ends_with(kSessionFileSuffix)) continue;
    while (name.ends_with(kSessionFileSuffix)) name.resize(name.size() - kSessionFileSuffix.size());
    SessionFile file{std::move(name), it->path(), {}};
    const int status = follow_links ? ::stat(file.path.c_str(), &file.status)
                                    : ::lstat(file.path.c_str(), &file.status);
    if (status != 0) {
      const int code = errno;
      // This test must come before the ENOENT one: a link to a missing target also gives ENOENT
      // under stat, but deserves a warning.
      if (vorandel_platform::is_unresolved_link(file.path, code)) {
        warn_passed_over(file.path, vorandel_platform::kUnresolvedLinkText);
        continue;
      }
      if (code == ENOENT) continue;
      return Failure{SessionError::io_errno(code)};
    }
    if (!S_ISREG(file.status.st_mode) && !S_ISLNK(file.status.st_mode)) {
      warn_passed_over(file.path, vorandel_platform::kNotRegularFileText);
      continue;
    }
    if (auto visited = visit(std::move(file)); !visited) return visited;
  }
  // A failed increment can end the loop just as the last entry does; only ec tells the two apart.
  if (ec) return Failure{SessionError::io_errno(ec.value())};
  return {};
}

}  // namespace vorandel_session::store::detail
