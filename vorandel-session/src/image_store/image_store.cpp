/*
 * Keeps images as files below one root, with a directory per conversation and a content-hashed
 * file per image, and gives callers a text ref in place of a path. The constructor settles the
 * root once; saving, reading, copying and deleting ask check_root whether that worked before they
 * touch the disk. Saving and copying turn the conversation id into a directory name, make that
 * directory, write through the confined helpers and return a ref, while reading goes from a
 * strictly parsed ref back to bytes.
 */
#include "vorandel_session/image_store.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "image_store/confined_files.h"
#include "image_store/ref_parts.h"
#include "vorandel_platform/base64.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"

namespace vorandel_session::image_store {

namespace {

using vorandel_platform::Failure;

// Text shown when an id would name the root itself: saving there would mix images of
// no conversation into the root and deleting it would remove every conversation's images.
constexpr std::string_view kEmptyConversationText = "conversation id has no usable characters";

// $VORANDEL_IMAGES_DIR when set to a non-blank UTF-8 value.
std::optional<std::filesystem::path> images_dir_from_env() {
  const char* env = std::getenv(std::string(kImagesDirEnv).c_str());
  if (env == nullptr) return std::nullopt;
  std::string_view value(env);
  // Trimming only tests for a blank value. The path below is built from the untrimmed text, so
  // spaces around a name are kept.
  if (!vorandel_platform::is_valid_utf8(value) || vorandel_platform::trim(value).empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(std::string(value));
}

}  // namespace

// The first source that yields a root wins: the argument, then the environment, then "images"
// under the home directory. Home is looked up only when the first two give nothing, so an explicit
// root works on a host without one.
ImageStore::ImageStore(std::optional<std::filesystem::path> root) {
  if (!root) root = images_dir_from_env();
  if (root) {
    root_ = std::move(*root);
  } else if (auto home = vorandel_platform::vorandel_home()) {
    root_ = *home / "images";
  } else {
    // No usable home: every operation reports why, rather than keeping images in a
    // directory other users could read or plant files in.
    root_error_ = home.error().message();
  }
}

// An empty root_error_ means that root_ is set; the constructor fills exactly one of the two.
ImageResult<void> ImageStore::check_root() const {
  if (!root_error_.empty()) return Failure{ImageStoreError::io(root_error_)};
  return {};
}

// Does no checks of its own: an id without usable characters gives the root itself, and check_root
// is not consulted.
std::filesystem::path ImageStore::conversation_dir(std::string_view conversation_id) const {
  return root_ / sanitize_conversation_id(conversation_id);
}

ImageResult<std::string> ImageStore::save(std::string_view conversation_id,
                                          std::string_view media_type,
                                          std::string_view base64_data) const {
  std::string dir_name = sanitize_conversation_id(conversation_id);
  if (dir_name.empty()) return Failure{ImageStoreError::io(std::string(kEmptyConversationText))};
  if (auto usable = check_root(); !usable) return Failure{usable.error()};
  // write_file needs an existing directory, so it is made first. Data that then fails to decode
  // leaves an empty directory for a new conversation.
  if (auto made = vorandel_platform::ensure_private_dir(root_ / dir_name); !made) {
    return Failure{ImageStoreError::io(made.error().message())};
  }
  auto bytes = vorandel_platform::base64_decode(base64_data);
  if (!bytes) return Failure{ImageStoreError::base64(bytes.error())};
  // The name comes from the decoded bytes, so saving the same image twice in a conversation under
  // one media type rewrites one file and returns the same ref.
  std::string file_name = sha256_hex(*bytes);
  file_name.append(ext_for_media_type(media_type));
  if (auto written = confined::write_file(root_, dir_name, file_name, *bytes); !written) {
    return Failure{ImageStoreError::io(written.error())};
  }
  return build_image_ref(dir_name, file_name);
}

ImageResult<std::filesystem::path> ImageStore::resolve_ref(std::string_view ref) const {
  // Text without the prefix is taken as an ordinary path and returned unchanged, even when the
  // store has no usable root.
  if (ref.substr(0, kImageRefPrefix.size()) != kImageRefPrefix) {
    return std::filesystem::path(std::string(ref));
  }
  std::string_view conversation, file;
  if (!detail::split_image_ref(ref, conversation, file)) {
    return Failure{ImageStoreError::invalid_ref(std::string(ref))};
  }
  if (auto usable = check_root(); !usable) return Failure{usable.error()};
  return root_ / std::string(conversation) / std::string(file);
}

ImageResult<std::string> ImageStore::read_ref_bytes(std::string_view ref) const {
  auto parsed = parse_strict_image_ref(ref);
  if (!parsed) return Failure{parsed.error()};
  if (auto usable = check_root(); !usable) return Failure{usable.error()};
  auto bytes = confined::read_file(root_, parsed->conversation_dir, parsed->file_name);
  if (!bytes) return Failure{ImageStoreError::io(bytes.error())};
  return std::move(*bytes);
}

ImageResult<std::string> ImageStore::copy_to_conversation(const StrictImageRef& ref,
                                                          std::string_view conversation_id) const {
  std::string dir_name = sanitize_conversation_id(conversation_id);
  if (dir_name.empty()) return Failure{ImageStoreError::io(std::string(kEmptyConversationText))};
  if (auto usable = check_root(); !usable) return Failure{usable.error()};
  // Read before the directory is made, so that a missing source image leaves no empty conversation
  // directory behind.
  auto bytes = confined::read_file(root_, ref.conversation_dir, ref.file_name);
  if (!bytes) return Failure{ImageStoreError::io(bytes.error())};
  if (auto made = vorandel_platform::ensure_private_dir(root_ / dir_name); !made) {
    return Failure{ImageStoreError::io(made.error().message())};
  }
  // The file name is a hash of the content, which the copy does not change, so it stays valid in
  // the new directory.
  if (auto written = confined::write_file(root_, dir_name, ref.file_name, *bytes); !written) {
    return Failure{ImageStoreError::io(written.error())};
  }
  return build_image_ref(dir_name, ref.file_name);
}

ImageResult<void> ImageStore::delete_conversation(std::string_view conversation_id) const {
  std::string dir_name = sanitize_conversation_id(conversation_id);
  if (dir_name.empty()) return Failure{ImageStoreError::io(std::string(kEmptyConversationText))};
  if (auto usable = check_root(); !usable) return usable;
  std::error_code ec;
  // remove_all removes a symbolic link in the directory's place, never what it points to.
  std::filesystem::remove_all(root_ / dir_name, ec);
  // A conversation without a directory counts as deleted, so the call can be repeated.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return Failure{ImageStoreError::io(vorandel_platform::io_error_from_errno(ec.value()).message())};
  }
  return {};
}

}  // namespace vorandel_session::image_store
