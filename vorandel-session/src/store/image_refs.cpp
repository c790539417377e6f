// Image blocks between the inline form that the conversation model uses and the stored form
// that keeps only the image store's ref on disk.

#include <string>

#include "vorandel_platform/base64.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

namespace {

using nlohmann::json;
using vorandel_platform::Failure;
using vorandel_platform::json_pointer_token;
using vorandel_platform::lenient_member;

bool is_image_block(const json& value) {
  return lenient_member<std::string>(value, "type") == "image";
}

// A stored block becomes inline again: "type" "base64" and the file's data; "ref",
// "media_type" and any other source member stay.
SessionResult<void> hydrate_image_block(json& block, const image_store::ImageStore& images) {
  if (!is_image_block(block)) return {};
  auto source = block.find("source");
  if (source == block.end() || !source->is_object() || source->empty()) return {};
  auto ref = lenient_member<std::string>(*source, "ref");
  // Only a "file_ref" source is read from the store, so a second run over a block that is already
  // "base64" changes nothing.
  if (lenient_member<std::string>(*source, "type") != "file_ref" || !ref) return {};
  // The bytes are read before the block is touched, so a failed read leaves it in its stored form.
  auto bytes = images.read_ref_bytes(*ref);
  if (!bytes) return Failure{SessionError::image(bytes.error())};
  (*source)["type"] = "base64";
  (*source)["data"] = vorandel_platform::base64_encode(*bytes);
  return {};
}

}  // namespace

// Works in place at every depth. A block without a usable ref keeps its inline data, because
// nothing in it would then say where the image is.
void dehydrate_image_refs(json& value) {
  if (value.is_object()) {
    if (is_image_block(value)) {
      auto source = value.find("source");
      if (source != value.end() && source->is_object()) {
        auto ref = lenient_member<std::string>(*source, "ref");
        // A ref of only white space counts as none.
        if (ref && !vorandel_platform::trim(*ref).empty()) {
          (*source)["type"] = "file_ref";
          source->erase("data");
        }
      }
    }
    for (auto& member : value.items()) dehydrate_image_refs(member.value());
  } else if (value.is_array()) {
    for (auto& element : value) dehydrate_image_refs(element);
  }
}

// Appends to `out` the JSON pointer of each image block, a parent before what it contains. From
// pointer "", an image as second element of "content" gives "/content/1", and a root that is
// itself an image gives "".
void collect_image_block_pointers(const json& value, const std::string& pointer,
                                  std::vector<std::string>& out) {
  if (value.is_object()) {
    if (is_image_block(value)) out.push_back(pointer);
    // nlohmann::json keeps object members in ascending key order.
    for (const auto& [key, member] : value.items()) {
      // The key has to be escaped: a raw "a/b" would read as two steps down.
      collect_image_block_pointers(member, pointer + "/" + json_pointer_token(key), out);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      collect_image_block_pointers(value[i], pointer + "/" + std::to_string(i), out);
    }
  }
}

// Stops at the first image that fails, and blocks hydrated before it stay inline, so after a
// failure `value` may be half converted.
SessionResult<void> hydrate_image_refs(json& value, const image_store::ImageStore& images) {
  std::vector<std::string> pointers;
  // The pointers are gathered before anything changes, since hydrating adds a "data" member to
  // objects that the walk would still be iterating over.
  collect_image_block_pointers(value, "", pointers);
  for (const auto& text : pointers) {
    json* block = nullptr;
    try {
      json::json_pointer pointer(text);
      if (value.contains(pointer)) block = &value.at(pointer);
    } catch (const json::exception&) {
      continue;  // names nothing
    }
    if (!block) continue;
    if (auto done = hydrate_image_block(*block, images); !done) return done;
  }
  return {};
}

}  // namespace vorandel_session::store
