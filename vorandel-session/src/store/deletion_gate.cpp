// The store's side of deletion: intents, the listing of pending deletions, the hidden set and
// the gate that every operation on one session passes first.

#include <string>

#include "vorandel_session/store.h"

namespace vorandel_session::store {

using vorandel_platform::Failure;

deletion::SessionDeleteController SessionStore::delete_controller() const {
  return deletion::SessionDeleteController(sessions_dir_, images_);
}

SessionResult<deletion::SessionDeleteStatus> SessionStore::delete_intent(
    const deletion::SessionDeleteIntentInput& intent) const {
  // Without a sessions directory the controller's paths would be relative to the working
  // directory; check_dir() says why there is none instead.
  if (auto usable = check_dir(); !usable) return Failure{usable.error()};
  deletion::SessionDeleteController controller = delete_controller();
  auto tombstone = controller.commit_intent(intent);
  if (!tombstone) return Failure{SessionError::deletion(tombstone.error())};
  deletion::SessionDeleteStatus status = deletion::to_status(*tombstone);
  controller.start_processing(tombstone->tombstone_id);
  return status;
}

SessionResult<std::vector<deletion::SessionDeleteStatus>> SessionStore::list_delete_states(
    const std::optional<std::vector<std::string>>& session_ids) const {
  if (auto usable = check_dir(); !usable) return Failure{usable.error()};
  auto states = delete_controller().list_states(session_ids);
  if (!states) return Failure{SessionError::deletion(states.error())};
  return std::move(*states);
}

SessionResult<std::set<std::string>> SessionStore::hidden_session_ids() const {
  if (auto usable = check_dir(); !usable) return Failure{usable.error()};
  auto hidden = delete_controller().hidden_session_ids();
  if (!hidden) return Failure{SessionError::deletion(hidden.error())};
  return std::move(*hidden);
}

SessionResult<void> SessionStore::ensure_session_not_deleted(std::string_view session_id) const {
  auto states = list_delete_states(std::vector<std::string>{std::string(session_id)});
  if (!states) return Failure{std::move(states).error()};
  for (const auto& status : *states) {
    for (const auto& named : status.session_ids) {
      // Exact comparison: the listing matched on trimmed ids, the gate on the id as given.
      if (named == session_id) {
        return Failure{SessionError::pending_deletion(std::string(session_id))};
      }
    }
  }
  return {};
}

}  // namespace vorandel_session::store
