// Forking a session: the leading records of one session become a new session of their own,
// with copies of the images they show.

#include <fmt/format.h>

#include <map>
#include <string>

#include "store/log_target.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/logging.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

namespace {

using nlohmann::json;
using vorandel_platform::Failure;

constexpr std::string_view kMissingImageKept =
    "fork: image {} of the source does not exist; the copy keeps its ref";

// The ref member of a stored image block, when the block is one.
json* stored_image_ref(json& block) {
  auto source = block.find("source");
  if (source == block.end() || !source->is_object()) return nullptr;
  if (vorandel_platform::lenient_member<std::string>(*source, "type") != "file_ref") return nullptr;
  auto ref = source->find("ref");
  if (ref == source->end() || !ref->is_string()) return nullptr;
  return &*ref;
}

// Copies the images of `from_dir` that one stored message shows into `to_id`'s directory and
// points the message there; an image that does not exist keeps its ref. `copied` maps refs
// already seen to the refs they become.
SessionResult<void> copy_own_images(json& message, const std::string& from_dir,
                                    std::string_view to_id, const image_store::ImageStore& images,
                                    std::map<std::string, std::string>& copied) {
  std::vector<std::string> pointers;
  collect_image_block_pointers(message, "", pointers);
  for (const auto& pointer : pointers) {
    json* block = nullptr;
    try {
      block = &message.at(json::json_pointer(pointer));
    } catch (const json::exception&) {
      continue;  // names nothing
    }
    json* ref = stored_image_ref(*block);
    if (!ref) continue;
    const std::string& text = ref->get_ref<const std::string&>();
    // Refs in any other form name no file a load could read; they stay as they are.
    auto parsed = image_store::parse_strict_image_ref(text);
    if (!parsed || parsed->conversation_dir != from_dir) continue;
    auto known = copied.find(text);
    if (known == copied.end()) {
      auto copy = images.copy_to_conversation(*parsed, to_id);
      if (!copy && copy.error().not_found()) {
        // A missing image must not cost the user the whole fork: its ref stays as it was, so
        // the copy shows what the source shows.
        vorandel_platform::log_warn(kLogTarget, fmt::format(kMissingImageKept, parsed->file_name));
        known = copied.emplace(text, text).first;
      } else if (!copy) {
        return Failure{SessionError::image(copy.error())};
      } else {
        known = copied.emplace(text, std::move(*copy)).first;
      }
    }
    *ref = known->second;
  }
  return {};
}

}  // namespace

SessionResult<std::string> SessionStore::fork(std::string_view session_id,
                                              std::uint64_t from_index) const {
  const std::string new_id = new_record_id();
  invalidate_cache();
  if (auto gate = ensure_session_not_deleted(session_id); !gate) return Failure{gate.error()};
  if (auto gate = ensure_session_not_deleted(new_id); !gate) return Failure{gate.error()};
  auto records = load_stored_records(session_id);
  if (!records) return Failure{std::move(records).error()};
  if (from_index < records->size()) records->resize(static_cast<std::size_t>(from_index));
  fill_missing_record_ids(*records);

  const std::string from_dir = image_store::sanitize_conversation_id(session_id);
  std::map<std::string, std::string> copied;
  SessionResult<void> written;
  for (auto& record : *records) {
    written = copy_own_images(record.message, from_dir, new_id, images_, copied);
    if (!written) break;
  }
  if (written) written = rewrite(new_id, *records);
  if (!written) {
    // No session refers to the copies (the id is new); they would only take space.
    (void)images_.delete_conversation(new_id);
    return Failure{written.error()};
  }
  return new_id;
}

}  // namespace vorandel_session::store
