// The methods that work on the store as a whole: deleting sessions and following their
// deletion, giving old records their ids, and importing a legacy store.

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "handler/cancelable.h"
#include "handler/session/call.h"
#include "vorandel_session/migration.h"
#include "vorandel_tools/policy/engine.h"

namespace vorandel_cli_core::handler::session {

namespace {

using nlohmann::json;
using protocol::Response;
using vorandel_session::deletion::SessionDeleteIntentInput;
using vorandel_session::deletion::SessionDeleteStatus;
using vorandel_session::store::SessionResult;
using vorandel_session::store::SessionStore;

// Forgets what the policy engine remembers for the deleted sessions: their grants and YOLO
// mode. The ids are those the store deleted, trimmed as it trims them (blank and repeated
// ones dropped), so an id sent with stray white space clears the session it deleted.
void clear_policy_state(const Call& call, const std::vector<std::string>& session_ids) {
  if (call.policy == nullptr) return;
  for (const auto& id : vorandel_session::deletion::normalize_session_ids(session_ids)) {
    call.policy->clear_session_state(id);
  }
}

// Commits the intent in the race; on success clears the policy state of `cleared` and
// answers with `reply` of the status.
template <class Reply>
Response commit_delete(const Call& call, const SessionStore& store, SessionDeleteIntentInput intent,
                       std::vector<std::string> cleared, Reply reply) {
  auto done = run_cancelable(
      call.cancel, [store, intent = std::move(intent)] { return store.delete_intent(intent); });
  return raced_reply(call, std::move(done), [&](SessionDeleteStatus status) {
    clear_policy_state(call, cleared);
    return reply(std::move(status));
  });
}

struct BackfillCounts {
  std::uint64_t updated = 0;
  std::uint64_t updated_records = 0;
  std::uint64_t skipped_missing_session = 0;
  std::uint64_t skipped_unchanged = 0;
};

// Repeated ids are processed again (they count as unchanged the second time). The first
// error ends the run; sessions rewritten before it stay rewritten.
SessionResult<BackfillCounts> backfill(const SessionStore& store,
                                       const std::vector<std::string>& session_ids) {
  BackfillCounts counts;
  for (const auto& id : session_ids) {
    // Sessions pending deletion count as missing: the store says they do not exist.
    if (!store.exists(id)) {
      ++counts.skipped_missing_session;
      continue;
    }
    auto filled = store.backfill_record_ids(id);
    if (!filled) return vorandel_platform::Failure{std::move(filled).error()};
    if (*filled > 0) {
      ++counts.updated;
      counts.updated_records += *filled;
    } else {
      ++counts.skipped_unchanged;
    }
  }
  return counts;
}

}  // namespace

Response cmd_delete(const Call& call) {
  // Checked before the store is made: a delete without an id starts no sweep.
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  auto store = resolve_store(call.params);
  SessionDeleteIntentInput intent;
  intent.session_ids = {*call.params.session_id};
  return commit_delete(call, store, std::move(intent), {*call.params.session_id},
                       [&](SessionDeleteStatus) { return ok(call); });
}

Response cmd_delete_intent(const Call& call) {
  if (!call.request.params) return invalid(call, std::string(kMissingParams));
  if (!call.params.session_ids) return invalid(call, std::string(kMissingSessionIds));
  auto session_ids = read_session_ids(*call.params.session_ids);
  if (!session_ids) {
    return invalid(call, fmt::format(kInvalidSessionIds, session_ids.error().message()));
  }
  SessionDeleteIntentInput intent;
  intent.session_ids = *session_ids;
  intent.linked_session_id = call.params.linked_session_id;
  intent.channel_patch = call.params.channel_patch;
  intent.abandon_scratch = call.params.abandon_scratch.value_or(false);
  intent.scratch_root = call.params.scratch_root;
  auto store = resolve_store(call.params);
  // The linked session is deleted with the others, but its grants are left alone.
  return commit_delete(
      call, store, std::move(intent), std::move(*session_ids), [&](SessionDeleteStatus status) {
        return Response::ok(call.request.id, vorandel_session::deletion::to_json(status));
      });
}

Response cmd_list_delete_states(const Call& call) {
  auto store = resolve_store(call.params);
  std::optional<std::vector<std::string>> filter;
  if (call.params.session_ids) {
    auto session_ids = read_session_ids(*call.params.session_ids);
    if (!session_ids) {
      return invalid(call, fmt::format(kInvalidSessionIds, session_ids.error().message()));
    }
    filter = std::move(*session_ids);
  }
  auto states = store.list_delete_states(filter);
  if (!states) return failed(call, states.error());
  json items = json::array();
  for (const auto& status : *states) items.push_back(vorandel_session::deletion::to_json(status));
  return Response::ok(call.request.id, json{{"items", std::move(items)}});
}

Response cmd_backfill_record_ids(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.params.session_ids) return invalid(call, std::string(kMissingSessionIds));
  auto session_ids = read_session_ids(*call.params.session_ids);
  if (!session_ids) {
    return invalid(call, fmt::format(kInvalidSessionIds, session_ids.error().message()));
  }
  auto done = run_cancelable(call.cancel, [store, session_ids = std::move(*session_ids)] {
    return backfill(store, session_ids);
  });
  return raced_reply(call, std::move(done), [&](BackfillCounts counts) {
    return Response::ok(call.request.id,
                        json{{"skipped_missing_session", counts.skipped_missing_session},
                             {"skipped_unchanged", counts.skipped_unchanged},
                             {"updated", counts.updated},
                             {"updated_records", counts.updated_records}});
  });
}

Response cmd_migrate_legacy_store(const Call& call) {
  if (!call.request.params) return invalid(call, std::string(kMissingParams));
  auto input = vorandel_session::migration::read_legacy_store_migration_input(*call.request.params);
  if (!input) return invalid(call, fmt::format(kInvalidParams, input.error().message()));
  auto done = run_cancelable(call.cancel, [input = std::move(*input)]() mutable {
    return vorandel_session::migration::migrate_legacy_store(std::move(input));
  });
  if (!done) return cancelled(call);
  if (!*done) {
    return Response::err(call.request.id, protocol::kFailed, done->error().message());
  }
  return Response::ok(call.request.id, vorandel_session::migration::to_json(**done));
}

}  // namespace vorandel_cli_core::handler::session
