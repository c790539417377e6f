// The deletion controller: intents become tombstones, and tombstones move through their states
// until every file of their sessions is gone.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "deletion/background.h"
#include "deletion/log_target.h"
#include "deletion/tombstone_cache.h"
#include "vorandel_platform/file_warnings.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/deletion.h"

namespace vorandel_session::deletion {

namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;

constexpr std::string_view kMissingSessionIds = "missing session_ids";
constexpr std::string_view kUnreadablePassedOver =
    "{}: tombstone passed over, it cannot be driven: {}";

bool names_any(const std::vector<std::string>& named, const std::set<std::string>& ids) {
  return std::any_of(named.begin(), named.end(),
                     [&](const std::string& id) { return ids.count(id) > 0; });
}

bool names_any(const SessionDeleteTombstone& tombstone, const std::set<std::string>& ids) {
  return names_any(tombstone.session_ids, ids);
}

// The error of the first unreadable tombstone that names one of `ids`: a request about one of
// them learns why it is refused, while every other request goes on without it.
DeleteResult<void> check_unreadable(const std::vector<detail::TombstoneFile>& files,
                                    const std::set<std::string>& ids) {
  for (const auto& file : files) {
    if (file.unreadable && names_any(file.unreadable->session_ids, ids)) {
      return Failure{file.unreadable->error};
    }
  }
  return {};
}

// What an advance does with a tombstone that has no step due now; nothing when one is due.
std::optional<AdvanceOutcome> waiting_outcome(const SessionDeleteTombstone& tombstone,
                                              std::uint64_t now) {
  if (tombstone.state == SessionDeleteState::Purged) {
    if (is_gc_expired(tombstone, now)) return std::nullopt;  // its file is to go
    return AdvanceOutcome{AdvanceOutcome::Kind::Idle};
  }
  if (tombstone.next_retry_at && now < *tombstone.next_retry_at) {
    return AdvanceOutcome{AdvanceOutcome::Kind::RetryAt, *tombstone.next_retry_at};
  }
  if (tombstone.state == SessionDeleteState::CleanupFailed) {
    return AdvanceOutcome{AdvanceOutcome::Kind::Idle};
  }
  return std::nullopt;
}

// Moves a tombstone on after a successful step.
void step_done(SessionDeleteTombstone& tombstone, SessionDeleteState next) {
  tombstone.state = next;
  tombstone.last_error.reset();
  tombstone.next_retry_at.reset();
}

}  // namespace

// Whether the conversation or compaction file of any named session is still there. A link
// counts as a file: the primary step removes it.
DeleteResult<bool> SessionDeleteController::any_primary_file_left(
    const SessionDeleteTombstone& tombstone) const {
  for (const auto& id : tombstone.session_ids) {
    for (const fs::path& path : {session_file_path(id), compaction_path(id)}) {
      std::error_code ec;
      const bool exists = fs::exists(fs::symlink_status(path, ec));
      if (ec && ec != std::errc::no_such_file_or_directory) {
        return Failure{
            DeleteError::io(vorandel_platform::io_error_from_errno(ec.value()).message())};
      }
      if (exists) return true;
    }
  }
  return false;
}

DeleteResult<std::optional<SessionDeleteTombstone>>
SessionDeleteController::find_existing_tombstone(const std::vector<std::string>& ids) const {
  auto files = detail::look_at_tombstones(*this);
  if (!files) return Failure{std::move(files).error()};
  const std::set<std::string> wanted(ids.begin(), ids.end());
  if (auto readable = check_unreadable(*files, wanted); !readable) return Failure{readable.error()};
  for (const auto& file : *files) {
    if (file.tombstone && names_any(*file.tombstone, wanted)) {
      return std::optional<SessionDeleteTombstone>(*file.tombstone);
    }
  }
  return std::optional<SessionDeleteTombstone>();
}

DeleteResult<SessionDeleteTombstone> SessionDeleteController::commit_intent(
    const SessionDeleteIntentInput& intent) const {
  std::vector<std::string> raw = intent.session_ids;
  if (intent.linked_session_id) raw.push_back(*intent.linked_session_id);
  std::vector<std::string> ids = normalize_session_ids(raw);
  if (ids.empty()) return Failure{DeleteError::invalid_intent(std::string(kMissingSessionIds))};

  auto existing = find_existing_tombstone(ids);
  if (!existing) return Failure{std::move(existing).error()};
  if (*existing) {
    // An intent never widens a tombstone that already covers one of its ids: the tombstone
    // keeps its own ids and settings. A parked one is started over.
    SessionDeleteTombstone tombstone = std::move(**existing);
    if (tombstone.state != SessionDeleteState::CleanupFailed) return tombstone;
    tombstone.retry_count = 0;
    tombstone.last_error.reset();
    tombstone.next_retry_at.reset();
    tombstone.purged_at.reset();
    auto primary_left = any_primary_file_left(tombstone);
    if (!primary_left) return Failure{std::move(primary_left).error()};
    tombstone.state =
        *primary_left ? SessionDeleteState::Pending : SessionDeleteState::SecondaryPending;
    if (auto written = write_tombstone(tombstone); !written) return Failure{written.error()};
    return tombstone;
  }

  SessionDeleteTombstone tombstone;
  tombstone.tombstone_id = vorandel_platform::new_uuid_v4();
  tombstone.session_ids = std::move(ids);
  tombstone.linked_session_id = intent.linked_session_id;
  tombstone.state = SessionDeleteState::Pending;
  tombstone.requested_at = now();
  tombstone.abandon_scratch = intent.abandon_scratch;
  tombstone.scratch_root = intent.scratch_root;
  tombstone.channel_patch = intent.channel_patch;
  if (auto written = write_tombstone(tombstone); !written) return Failure{written.error()};
  return tombstone;
}

DeleteResult<void> SessionDeleteController::cleanup_primary(
    const SessionDeleteTombstone& tombstone) const {
  for (const auto& id : tombstone.session_ids) {
    // An id without a file-name form has no files: the store refuses to write them.
    if (vorandel_platform::file_name_form(id).empty()) continue;
    if (auto removed = remove_file_if_exists(session_file_path(id)); !removed) return removed;
    if (auto removed = remove_file_if_exists(compaction_path(id)); !removed) return removed;
  }
  return {};
}

std::optional<fs::path> SessionDeleteController::scratch_dir_path(
    const SessionDeleteTombstone& tombstone, std::string_view session_id) const {
  if (!tombstone.abandon_scratch || !tombstone.scratch_root) return std::nullopt;
  // Only ever a direct child of a given root: a blank root would name the working directory,
  // and "." or ".." the root itself or its parent.
  if (vorandel_platform::trim(*tombstone.scratch_root).empty()) return std::nullopt;
  std::string name = vorandel_platform::scratch_form(session_id);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return fs::path(*tombstone.scratch_root) / name;
}

DeleteResult<void> SessionDeleteController::cleanup_secondary(
    const SessionDeleteTombstone& tombstone) const {
  for (const auto& id : tombstone.session_ids) {
    if (vorandel_platform::file_name_form(id).empty()) continue;
    if (auto removed = remove_file_if_exists(meta_path(id)); !removed) return removed;
    if (auto removed = images_.delete_conversation(id); !removed) {
      return Failure{DeleteError::io(removed.error().detail)};
    }
    if (auto scratch = scratch_dir_path(tombstone, id)) {
      if (auto removed = remove_dir_if_exists(*scratch); !removed) return removed;
    }
  }
  return {};
}

DeleteResult<AdvanceOutcome> SessionDeleteController::schedule_retry(
    SessionDeleteTombstone& tombstone, std::string error, SessionDeleteState keep) const {
  tombstone.retry_count += 1;
  tombstone.last_error = std::move(error);
  AdvanceOutcome outcome{AdvanceOutcome::Kind::Idle};
  if (tombstone.retry_count < kMaxAttempts) {
    tombstone.next_retry_at = now() + next_retry_delay_ms(tombstone.retry_count);
    tombstone.state = keep;
    outcome = AdvanceOutcome{AdvanceOutcome::Kind::RetryAt, *tombstone.next_retry_at};
  } else {
    tombstone.state = SessionDeleteState::CleanupFailed;
    tombstone.next_retry_at.reset();
  }
  if (auto written = write_tombstone(tombstone); !written) return Failure{written.error()};
  return outcome;
}

DeleteResult<AdvanceOutcome> SessionDeleteController::advance_tombstone_by_id(
    std::string_view tombstone_id) const {
  auto path = tombstone_path(tombstone_id);
  if (!path) return Failure{std::move(path).error()};
  auto guard = ProcessingGuard::acquire(*path);
  if (!guard) return AdvanceOutcome{AdvanceOutcome::Kind::Busy};
  auto loaded = load_tombstone(tombstone_id);
  if (!loaded) return Failure{std::move(loaded).error()};
  if (!*loaded) return AdvanceOutcome{AdvanceOutcome::Kind::Missing};
  return drive(**loaded);
}

DeleteResult<AdvanceOutcome> SessionDeleteController::drive(
    SessionDeleteTombstone& tombstone) const {
  while (true) {
    if (auto waiting = waiting_outcome(tombstone, now())) return *waiting;
    switch (tombstone.state) {
      case SessionDeleteState::Purged: {
        // Past its retention window.
        if (auto removed = remove_tombstone_file(tombstone.tombstone_id); !removed) {
          return Failure{removed.error()};
        }
        return AdvanceOutcome{AdvanceOutcome::Kind::Done};
      }
      case SessionDeleteState::Pending: {
        if (auto cleaned = cleanup_primary(tombstone); !cleaned) {
          return schedule_retry(tombstone, cleaned.error().message(), SessionDeleteState::Pending);
        }
        step_done(tombstone, SessionDeleteState::PrimaryDeleted);
        break;
      }
      case SessionDeleteState::PrimaryDeleted:
        step_done(tombstone, SessionDeleteState::SecondaryPending);
        break;
      case SessionDeleteState::SecondaryPending: {
        if (auto cleaned = cleanup_secondary(tombstone); !cleaned) {
          return schedule_retry(tombstone, cleaned.error().message(),
                                SessionDeleteState::SecondaryPending);
        }
        step_done(tombstone, SessionDeleteState::Purged);
        tombstone.purged_at = now();
        if (auto written = write_tombstone(tombstone); !written) return Failure{written.error()};
        return AdvanceOutcome{AdvanceOutcome::Kind::Done};
      }
      case SessionDeleteState::CleanupFailed:  // waiting, above
        return AdvanceOutcome{AdvanceOutcome::Kind::Idle};
    }
    if (auto written = write_tombstone(tombstone); !written) return Failure{written.error()};
  }
}

DeleteResult<std::vector<detail::TombstoneFile>> SessionDeleteController::sweep(
    const vorandel_platform::CancellationToken& token) const {
  auto files = detail::look_at_tombstones(*this);
  if (!files) return Failure{std::move(files).error()};
  // One damaged file must not stop every deletion and every session: it is left for the user.
  {
    vorandel_platform::FileWarningSweep warnings(kLogTarget);
    for (const auto& file : *files) {
      if (!file.unreadable) continue;
      vorandel_platform::warn_once_per_file_state(
          kLogTarget, file.path,
          fmt::format(kUnreadablePassedOver, file.path.string(), file.unreadable->error.message()));
    }
  }
  // Each tombstone as the look found it, unless another task is advancing it: what it holds
  // once that task is done is looked at again afterwards.
  std::vector<detail::TombstoneFile*> busy;
  for (auto& file : *files) {
    if (token.is_cancelled()) return std::move(*files);
    if (!file.tombstone || waiting_outcome(*file.tombstone, now())) continue;
    auto guard = ProcessingGuard::acquire(file.path);
    if (!guard) {
      busy.push_back(&file);
      continue;
    }
    // The file as it is now: what the look found while it stays in that state.
    auto current = detail::look_at_tombstone(*this, file.path, file.tombstone->tombstone_id, &file);
    if (!current) return Failure{std::move(current).error()};
    if (!*current) {  // collected by someone else
      file.tombstone.reset();
      continue;
    }
    file = std::move(**current);
    if (!file.tombstone) continue;
    SessionDeleteTombstone tombstone = *file.tombstone;
    // Nobody waits for a scheduled retry here: the tombstone's worker or a later sweep does.
    if (auto advanced = drive(tombstone); !advanced) return Failure{std::move(advanced).error()};
    file.tombstone = std::make_shared<const SessionDeleteTombstone>(std::move(tombstone));
  }
  for (detail::TombstoneFile* file : busy) {
    auto current =
        detail::look_at_tombstone(*this, file->path, file->tombstone->tombstone_id, file);
    if (!current) return Failure{std::move(current).error()};
    if (*current) {
      *file = std::move(**current);
    } else {
      file->tombstone.reset();
    }
  }
  // Those collected since the look are gone.
  std::erase_if(*files, [](const detail::TombstoneFile& file) {
    return !file.tombstone && !file.unreadable;
  });
  return std::move(*files);
}

DeleteResult<void> SessionDeleteController::reconcile_all(
    const vorandel_platform::CancellationToken& token) const {
  auto swept = sweep(token);
  if (!swept) return Failure{std::move(swept).error()};
  return {};
}

DeleteResult<std::vector<detail::TombstoneFile>> SessionDeleteController::swept_tombstones() const {
  auto files = sweep({});
  if (!files) return Failure{std::move(files).error()};
  const std::uint64_t now_ms = now();
  std::erase_if(*files, [&](const detail::TombstoneFile& file) {
    return file.tombstone && is_gc_expired(*file.tombstone, now_ms);
  });
  return files;
}

DeleteResult<std::vector<SessionDeleteStatus>> SessionDeleteController::list_states(
    const std::optional<std::vector<std::string>>& ids) const {
  auto files = swept_tombstones();
  if (!files) return Failure{std::move(files).error()};
  std::optional<std::set<std::string>> filter;
  if (ids) {
    const std::vector<std::string> normalized = normalize_session_ids(*ids);
    filter.emplace(normalized.begin(), normalized.end());
    if (auto readable = check_unreadable(*files, *filter); !readable) {
      return Failure{readable.error()};
    }
  }
  std::vector<const SessionDeleteTombstone*> listed;
  for (const auto& file : *files) {
    if (file.tombstone && (!filter || names_any(*file.tombstone, *filter))) {
      listed.push_back(file.tombstone.get());
    }
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const SessionDeleteTombstone* a, const SessionDeleteTombstone* b) {
                     return a->requested_at > b->requested_at;
                   });
  std::vector<SessionDeleteStatus> statuses;
  statuses.reserve(listed.size());
  for (const auto* tombstone : listed) statuses.push_back(to_status(*tombstone));
  return statuses;
}

DeleteResult<std::set<std::string>> SessionDeleteController::hidden_session_ids() const {
  auto files = swept_tombstones();
  if (!files) return Failure{std::move(files).error()};
  std::set<std::string> hidden;
  for (const auto& file : *files) {
    const std::vector<std::string>& named =
        file.tombstone ? file.tombstone->session_ids : file.unreadable->session_ids;
    hidden.insert(named.begin(), named.end());
  }
  return hidden;
}

void SessionDeleteController::start_processing(std::string tombstone_id) const {
  detail::spawn_background([controller = *this, id = std::move(tombstone_id)](
                               const vorandel_platform::CancellationToken& token) {
    while (!token.is_cancelled()) {
      auto outcome = controller.advance_tombstone_by_id(id);
      // Errors end the worker quietly: the next sweep meets the same condition again.
      if (!outcome || outcome->kind != AdvanceOutcome::Kind::RetryAt) return;
      const std::uint64_t now = controller.now();
      if (outcome->retry_at > now &&
          vorandel_platform::sleep_with_cancel(std::chrono::milliseconds(outcome->retry_at - now),
                                               token)) {
        return;
      }
    }
  });
}

void SessionDeleteController::start_reconcile() const {
  // Every store handle starts a sweep, and a chat makes one per turn: without a tombstone
  // directory there is nothing to sweep, and no thread is started for it. A tombstone written
  // after this look starts its own worker.
  std::error_code ec;
  if (!std::filesystem::exists(tombstones_dir(), ec) && !ec) return;
  detail::spawn_background([controller = *this](const vorandel_platform::CancellationToken& token) {
    (void)controller.reconcile_all(token);
  });
}

}  // namespace vorandel_session::deletion
