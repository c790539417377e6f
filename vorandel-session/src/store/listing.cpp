// The session listing: one scan of the sessions directory, shared through the process-wide
// cache, with the sessions pending deletion taken out on every call.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "store/file_io.h"
#include "store/line_summary.h"
#include "store/session_files.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/time.h"
#include "vorandel_platform/unique_fd.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

namespace {

namespace fs = std::filesystem;
namespace os = vorandel_platform::os;
using vorandel_platform::Failure;
using vorandel_platform::UniqueFd;

// The size of the pieces in which a session file is read to count its lines.
constexpr std::size_t kScanChunk = 8192;

// Nothing when the file disappeared before it could be opened, or is no regular file after
// all (a link to a FIFO or to no file, or a file swapped for one since the walk looked).
SessionResult<std::optional<detail::LineSummary>> summarize_lines(const fs::path& path) {
  auto opened = vorandel_platform::open_regular_file(path, O_RDONLY);
  if (!opened) {
    if (opened.error().not_found()) return std::optional<detail::LineSummary>();
    if (auto why = detail::passed_over_reason(opened.error())) {
      detail::warn_passed_over(path, *why);
      return std::optional<detail::LineSummary>();
    }
    return Failure{SessionError::io(opened.error().message())};
  }
  const UniqueFd fd = std::move(*opened);
  const auto not_utf8 = [] {
    return Failure{SessionError::io(std::string(vorandel_platform::kInvalidUtf8Text))};
  };
  detail::LineSummarizer summary;
  // Room before each piece for the start of a character the last one ended in.
  constexpr std::size_t kCarried = 3;
  char chunk[kCarried + kScanChunk];
  std::size_t carried = 0;
  while (true) {
    ssize_t got = ::read(fd.get(), chunk + carried, kScanChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure{SessionError::io_errno(errno)};
    }
    if (got == 0) break;
    const std::string_view bytes(chunk, carried + static_cast<std::size_t>(got));
    const std::size_t unfinished = detail::unfinished_char_bytes(bytes);
    if (!summary.take(bytes.substr(0, bytes.size() - unfinished))) return not_utf8();
    std::memmove(chunk, bytes.data() + bytes.size() - unfinished, unfinished);
    carried = unfinished;
  }
  if (carried != 0) return not_utf8();  // the file ends in the middle of a character
  return std::optional<detail::LineSummary>(std::move(summary).finish());
}

}  // namespace

SessionResult<std::vector<types::SessionMeta>> SessionStore::scan_session_metas_from_fs() const {
  if (auto usable = check_dir(); !usable) return Failure{usable.error()};
  std::vector<types::SessionMeta> metas;
  // A session that a deletion removes while the scan runs is simply not listed: failing the
  // whole listing over it would make listings fail at random while deletions are under way.
  auto walked = detail::for_each_session_file(
      sessions_dir_, false, [&](detail::SessionFile file) -> SessionResult<void> {
        std::string updated_at = vorandel_platform::rfc3339_offset(
            os::to_system_time(os::modification_time(file.status)));
        auto lines = summarize_lines(file.path);
        if (!lines) return Failure{std::move(lines).error()};
        if (!*lines) return {};
        std::string created_at = std::move((*lines)->header_ts).value_or(updated_at);
        metas.push_back(types::SessionMeta{std::move(file.name), std::move(created_at),
                                           std::move(updated_at), (*lines)->count});
        return {};
      });
  if (!walked) return Failure{std::move(walked).error()};
  // Newest first; the time stamps share one format, so byte order is time order.
  std::stable_sort(metas.begin(), metas.end(),
                   [](const types::SessionMeta& a, const types::SessionMeta& b) {
                     return a.updated_at > b.updated_at;
                   });
  return metas;
}

SessionResult<std::vector<types::SessionMeta>> SessionStore::list() const {
  if (auto usable = check_dir(); !usable) return Failure{usable.error()};
  // Computed on every call, so that a deletion hides its sessions even from a cached scan.
  auto hidden = hidden_session_ids();
  if (!hidden) return Failure{std::move(hidden).error()};
  std::shared_ptr<SessionListCell> cell;
  {
    GlobalStoreCache& cache = global_cache();
    std::unique_lock<std::shared_mutex> guard(cache.lock);
    const auto now = std::chrono::steady_clock::now();
    SessionListCache& entry = cache.session_lists[sessions_dir_.native()];
    if (!entry.cell || now - entry.made >= kSessionListTtl) {
      entry = SessionListCache{now, std::make_shared<SessionListCell>()};
    }
    cell = entry.cell;
  }
  // The scan runs outside the cache lock; the cell lets one scan run at a time.
  auto metas = cell->get_or_try_init([this] { return scan_session_metas_from_fs(); });
  if (!metas) return Failure{std::move(metas).error()};
  return filter_hidden_metas(std::move(*metas), *hidden);
}

}  // namespace vorandel_session::store
