#pragma once

// Conversation images kept as plain files: one directory per conversation, one file per
// distinct image, named by the SHA-256 of its bytes. Records carry a short ref
// ("vorandel-image://{conversation dir}/{file}") instead of the base64 data.

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/result.h"

namespace vorandel_session::image_store {

inline constexpr std::string_view kImageRefPrefix = "vorandel-image://";
inline constexpr std::string_view kImagesDirEnv = "VORANDEL_IMAGES_DIR";

struct ImageStoreError {
  enum class Kind { Io, Base64Decode, InvalidRef };
  Kind kind;
  // The system error text, the decoder's description or the whole ref, as the kind says.
  std::string detail;
  int os_code = 0;  // Io: the errno behind it, when one is known

  // "IO error: {}", "Base64 decode error: {}" or "Invalid image ref: {}".
  std::string message() const;
  // An image (or its conversation directory) that does not exist.
  bool not_found() const { return kind == Kind::Io && os_code == ENOENT; }

  static ImageStoreError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static ImageStoreError io(vorandel_platform::IoError e) {
    return {Kind::Io, std::move(e.detail), e.code};
  }
  static ImageStoreError base64(std::string text) { return {Kind::Base64Decode, std::move(text)}; }
  static ImageStoreError invalid_ref(std::string ref) { return {Kind::InvalidRef, std::move(ref)}; }
};

template <class T>
using ImageResult = vorandel_platform::Result<T, ImageStoreError>;

// ASCII letters, digits and "-" kept; every other character (one Unicode scalar value,
// whatever its UTF-8 length) becomes one "_". Session files use the same rule.
std::string sanitize_conversation_id(std::string_view id);
// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);
// ".gif", ".jpg", ".webp", else ".png" (exact, case-sensitive media type).
std::string_view ext_for_media_type(std::string_view media_type);
std::string build_image_ref(std::string_view conversation_dir, std::string_view file_name);

// A ref in the only form the store writes: conversation dir and
// "{64 lower-case hex}.{png|jpg|gif|webp}". Anything else is refused.
struct StrictImageRef {
  std::string conversation_dir;
  std::string file_name;
};
ImageResult<StrictImageRef> parse_strict_image_ref(std::string_view ref);

class ImageStore {
 public:
  // The given root; else $VORANDEL_IMAGES_DIR when not blank; else {home}/.vorandel/images.
  // Without a usable home every operation that touches a file (or names one, for a ref)
  // fails with the IO error that says why. Touches no file.
  explicit ImageStore(std::optional<std::filesystem::path> root = std::nullopt);

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path conversation_dir(std::string_view conversation_id) const;

  // Decodes strict base64, writes {sha256}{ext} into the conversation's directory and returns
  // its ref. A conversation id whose directory name would be empty is refused.
  ImageResult<std::string> save(std::string_view conversation_id, std::string_view media_type,
                                std::string_view base64_data) const;

  // No I/O. Text without the prefix is returned unchanged as a path (the caller already holds
  // that path); a prefixed ref must have a conversation and a file part of ASCII letters,
  // digits, ".", "_" and "-", neither of them "." or "..".
  ImageResult<std::filesystem::path> resolve_ref(std::string_view ref) const;

  // Reads the bytes of a ref for a conversation load. Accepts only the strict form and opens
  // the conversation directory and the file without following symbolic links, so a stored
  // message can never make a load read a file outside the root.
  ImageResult<std::string> read_ref_bytes(std::string_view ref) const;

  // Copies a stored image (a ref in the strict form) into another conversation's directory
  // under the same file name and returns its ref there. Reads and writes without following
  // symbolic links; an id whose directory name would be empty is refused. An image that does
  // not exist fails with an error whose not_found() is true, and nothing is written.
  ImageResult<std::string> copy_to_conversation(const StrictImageRef& ref,
                                                std::string_view conversation_id) const;

  // Removes the conversation's directory with everything in it; a missing one is no error.
  // An id whose directory name would be empty is refused (it would name the root itself).
  ImageResult<void> delete_conversation(std::string_view conversation_id) const;

 private:
  // The IO error of a root that could not be worked out, if any.
  ImageResult<void> check_root() const;

  std::filesystem::path root_;
  std::string root_error_;  // set when there is no root
};

}  // namespace vorandel_session::image_store
