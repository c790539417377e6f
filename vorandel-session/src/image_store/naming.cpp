/*
 * Defines the text forms the image store relies on: the directory name of a conversation, the
 * extension of a media type, and the ref that joins directory and file. build_image_ref only
 * concatenates; checking happens when a ref comes back in. split_image_ref does the loose check,
 * and parse_strict_image_ref builds on it to accept only hash-named files with a known extension.
 */
#include <string>
#include <string_view>

#include "image_store/ref_parts.h"
#include "vorandel_platform/hash.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/image_store.h"

namespace vorandel_session::image_store {

namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_ref_part_char(char c) {
  return vorandel_platform::is_ascii_alnum(c) || c == '.' || c == '_' || c == '-';
}

bool is_file_name_id_char(char c) { return vorandel_platform::is_ascii_alnum(c) || c == '-'; }

// Has to list each extension that ext_for_media_type can return, or refs to saved images would
// fail the strict parse.
constexpr std::string_view kKnownExtensions[] = {".png", ".jpg", ".gif", ".webp"};

}  // namespace

std::string ImageStoreError::message() const {
  switch (kind) {
    case Kind::Io: return "IO error: " + detail;
    case Kind::Base64Decode: return "Base64 decode error: " + detail;
    case Kind::InvalidRef: return "Invalid image ref: " + detail;
  }
  return detail;
}

std::string sanitize_conversation_id(std::string_view id) {
  return vorandel_platform::file_name_form(id);
}

std::string sha256_hex(std::string_view bytes) { return vorandel_platform::sha256_hex(bytes); }

// The comparison is exact, so "IMAGE/GIF" or an unknown type falls through to ".png".
std::string_view ext_for_media_type(std::string_view media_type) {
  if (media_type == "image/gif") return ".gif";
  if (media_type == "image/jpeg") return ".jpg";
  if (media_type == "image/webp") return ".webp";
  return ".png";
}

std::string build_image_ref(std::string_view conversation_dir, std::string_view file_name) {
  std::string ref(kImageRefPrefix);
  ref.append(conversation_dir).append("/").append(file_name);
  return ref;
}

namespace detail {

// The outputs are views into `ref` and live only as long as its text. They may be set even when
// the result is false.
bool split_image_ref(std::string_view ref, std::string_view& conversation,
                     std::string_view& file) {
  std::string_view rest = ref.substr(kImageRefPrefix.size());
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  conversation = rest.substr(0, slash);
  file = rest.substr(slash + 1);
  for (std::string_view part : {conversation, file}) {
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      // "/" is not an allowed character, so a ref with a second slash, such as "a/b/c" after the
      // prefix, fails here on its file part.
      if (!is_ref_part_char(c)) return false;
    }
  }
  return true;
}

}  // namespace detail

ImageResult<StrictImageRef> parse_strict_image_ref(std::string_view ref) {
  std::string_view conversation, file;
  auto invalid = [&] { return vorandel_platform::Failure{ImageStoreError::invalid_ref(std::string(ref))}; };
  if (ref.substr(0, kImageRefPrefix.size()) != kImageRefPrefix) return invalid();
  if (!detail::split_image_ref(ref, conversation, file)) return invalid();
  // Stricter than the split: a "." passes there but not in a conversation name here.
  for (char c : conversation) {
    if (!is_file_name_id_char(c) && c != '_') return invalid();
  }
  constexpr std::size_t kHexLen = 64;
  // Requires something after the hash: 64 digits alone are refused, while 64 digits and ".png"
  // make 68 characters and go on.
  if (file.size() <= kHexLen) return invalid();
  for (char c : file.substr(0, kHexLen)) {
    if (!is_lower_hex(c)) return invalid();
  }
  std::string_view ext = file.substr(kHexLen);
  bool known = false;
  for (std::string_view candidate : kKnownExtensions) known = known || ext == candidate;
  if (!known) return invalid();
  return StrictImageRef{std::string(conversation), std::string(file)};
}

}  // namespace vorandel_session::image_store
