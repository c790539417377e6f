// The prompt-history walk across the sessions of one directory.

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "store/file_io.h"
#include "store/session_files.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

namespace {

using vorandel_platform::Failure;

std::vector<PromptHistorySession> without_hidden(std::vector<PromptHistorySession> sessions,
                                                 const std::set<std::string>& hidden) {
  std::erase_if(sessions, [&](const PromptHistorySession& s) { return hidden.count(s.first); });
  return sessions;
}

// Positions count from the newest session, at 0; nullopt means the session is hidden or no longer
// listed.
std::optional<std::size_t> index_of(const std::vector<PromptHistorySession>& sessions,
                                    const std::string& session_id) {
  auto found = std::find_if(sessions.begin(), sessions.end(),
                            [&](const PromptHistorySession& s) { return s.first == session_id; });
  if (found == sessions.end()) return std::nullopt;
  return static_cast<std::size_t>(found - sessions.begin());
}

}  // namespace

// Lists the directory afresh, newest modification first, with hidden sessions still in it; the
// caller filters them.
SessionResult<std::vector<PromptHistorySession>>
SessionStore::scan_prompt_history_sessions_from_fs() const {
  if (auto usable = check_dir(); !usable) return Failure{usable.error()};
  struct Found {
    PromptHistorySession session;
    vorandel_platform::os::FileTime modified;
  };
  std::vector<Found> found;
  // A file deleted since the listing is a session without prompts.
  auto walked = detail::for_each_session_file(
      sessions_dir_, true, [&](detail::SessionFile file) -> SessionResult<void> {
        found.push_back(Found{{std::move(file.name), std::move(file.path)},
                              vorandel_platform::os::modification_time(file.status)});
        return {};
      });
  if (!walked) return Failure{std::move(walked).error()};
  // Stable, so that files with equal times keep the order of the listing.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.modified > b.modified; });
  std::vector<PromptHistorySession> sessions;
  sessions.reserve(found.size());
  for (auto& f : found) sessions.push_back(std::move(f.session));
  return sessions;
}

SessionResult<std::vector<PromptHistorySession>> SessionStore::list_prompt_history_sessions()
    const {
  // Read on every call, before the cache is consulted, so that a session hidden after the list was
  // cached still drops out.
  auto hidden = hidden_session_ids();
  if (!hidden) return Failure{std::move(hidden).error()};
  GlobalStoreCache& cache = global_cache();
  {
    std::shared_lock<std::shared_mutex> guard(cache.lock);
    auto entry = cache.prompt_history.find(sessions_dir_.native());
    if (entry != cache.prompt_history.end() &&
        std::chrono::steady_clock::now() - entry->second.made < kPromptHistoryTtl) {
      // Copied under the shared lock and filtered after its release, which keeps the lock short.
      std::vector<PromptHistorySession> sessions = entry->second.sessions;
      guard.unlock();
      return without_hidden(std::move(sessions), *hidden);
    }
  }
  auto scanned = scan_prompt_history_sessions_from_fs();
  if (!scanned) return Failure{std::move(scanned).error()};
  std::vector<PromptHistorySession> sessions = without_hidden(std::move(*scanned), *hidden);
  {
    // The scan ran without the lock, so two callers may both scan; the later one to get here
    // replaces the entry. The stored list already lacks the sessions hidden now.
    std::unique_lock<std::shared_mutex> guard(cache.lock);
    cache.prompt_history[sessions_dir_.native()] =
        PromptHistoryList{sessions, std::chrono::steady_clock::now()};
  }
  return sessions;
}

// Supplements only replace the text shown for a prompt, so a failure here yields an empty map and
// the walk falls back to the message's own content.
PromptHistorySupplements SessionStore::read_prompt_history_meta(std::string_view session_id) const {
  if (!check_dir()) return {};
  auto text = detail::read_text_file(meta_path(session_id));
  if (!text) {
    if (auto why = detail::passed_over_reason(text.error())) {
      detail::warn_passed_over(meta_path(session_id), *why);
    }
    return {};
  }
  if (!*text) return {};
  auto supplements = read_prompt_history_meta_text(**text);
  if (!supplements) return {};
  return std::move(*supplements);
}

// Reads lines backwards from `start`, which is where the cursor's line begins, so that line itself
// is not returned again. Without a start it begins at the end of the file.
SessionResult<std::optional<FoundPrompt>> SessionStore::find_older_prompt_in_session(
    const PromptHistorySession& session, std::optional<std::uint64_t> start) const {
  return find_prompt_reverse(session.second, start, read_prompt_history_meta(session.first));
}

// Here `start` names a line already handed out: it is read and passed over before the search
// begins. Without a start the search begins at the file's first line.
SessionResult<std::optional<FoundPrompt>> SessionStore::find_newer_prompt_in_session(
    const PromptHistorySession& session, std::optional<std::uint64_t> start) const {
  return find_prompt_forward(session.second, start, read_prompt_history_meta(session.first));
}

// Moves one prompt from the cursor. Going older climbs the list's indexes and reads each file
// backwards; going newer descends them and reads forwards. An empty result means the walk has run
// out.
SessionResult<std::optional<types::PromptHistoryEntry>> SessionStore::prompt_history_step(
    const PromptHistoryQuery& query) const {
  using Entry = std::optional<types::PromptHistoryEntry>;
  auto listed = list_prompt_history_sessions();
  if (!listed) return Failure{std::move(listed).error()};
  const std::vector<PromptHistorySession>& sessions = *listed;
  if (sessions.empty()) return Entry();

  const bool older = query.direction == PromptHistoryDirection::Older;
  std::size_t start = 0;
  // The cursor's offset belongs to the cursor's own file only: a cursor whose session is not
  // walked any more starts an older walk from the newest session's end, and ends a newer one.
  std::optional<std::uint64_t> first_offset;
  std::optional<std::size_t> stop;
  if (older) {
    if (query.cursor) {
      if (auto at = index_of(sessions, query.cursor->session_id)) {
        start = *at;
        first_offset = query.cursor->offset;
      }
    } else if (query.start_session_id) {
      // A start session that is not listed falls back to the newest one.
      start = index_of(sessions, *query.start_session_id).value_or(0);
    }
  } else {
    if (!query.cursor) return Entry();
    auto at = index_of(sessions, query.cursor->session_id);
    if (!at) return Entry();
    start = *at;
    first_offset = query.cursor->offset;
    // A stop session that is not listed leaves the walk bounded only by the newest session.
    if (query.stop_session_id) stop = index_of(sessions, *query.stop_session_id);
  }

  for (std::size_t k = 0; k < sessions.size(); ++k) {
    if (older && start + k >= sessions.size()) break;
    // `k > start` is tested first, since start - k would wrap around below zero. The stop session
    // itself is still searched: with start 3 and stop 1 the walk visits 3, 2 and 1, then breaks at
    // k = 3.
    if (!older && (k > start || (stop && start - k < *stop))) break;
    const PromptHistorySession& session = sessions[older ? start + k : start - k];
    // Later sessions are read from their own end or beginning, as an offset means nothing in
    // another file.
    std::optional<std::uint64_t> offset = k == 0 ? first_offset : std::nullopt;
    while (true) {
      auto found = older ? find_older_prompt_in_session(session, offset)
                         : find_newer_prompt_in_session(session, offset);
      if (!found) return Failure{std::move(found).error()};
      if (!*found) break;
      // Passes over prompts equal to the one given, so that a step does not land on the same text
      // again; the comparison is exact.
      if (query.skip && (*found)->text == *query.skip) {
        offset = (*found)->offset;  // go on past it, in the same session
        continue;
      }
      return Entry(
          types::PromptHistoryEntry{std::move((*found)->text), {session.first, (*found)->offset}});
    }
  }
  return Entry();
}

}  // namespace vorandel_session::store
