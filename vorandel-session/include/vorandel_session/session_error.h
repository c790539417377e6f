#pragma once

// The error of every session-store operation.

#include <cstddef>
#include <string>
#include <utility>

#include "vorandel_platform/result.h"
#include "vorandel_session/deletion.h"
#include "vorandel_session/image_store.h"

namespace vorandel_session::store {

// The error of every store operation; `message()` is the text callers pass on unchanged.
struct SessionError {
  enum class Kind { Io, Delete, ImageStore, Serialize, Deserialize, IndexOutOfBounds,
                    PendingDeletion };
  Kind kind;
  // The inner text: system error, deletion/image/writer/reader message, or the session id.
  std::string detail;
  std::size_t index = 0;  // IndexOutOfBounds only
  std::size_t len = 0;    // IndexOutOfBounds only

  std::string message() const;

  static SessionError io(std::string text) { return {Kind::Io, std::move(text)}; }
  // The system's failure with error number `code`.
  static SessionError io_errno(int code);
  static SessionError deletion(std::string text) { return {Kind::Delete, std::move(text)}; }
  static SessionError deletion(const deletion::DeleteError& e) { return deletion(e.message()); }
  // The store's I/O failures are the session's own; its other failures keep their text.
  static SessionError image(const image_store::ImageStoreError& e) {
    if (e.kind == image_store::ImageStoreError::Kind::Io) return io(e.detail);
    return {Kind::ImageStore, e.message()};
  }
  static SessionError serialize(std::string text) { return {Kind::Serialize, std::move(text)}; }
  static SessionError deserialize(std::string text) {
    return {Kind::Deserialize, std::move(text)};
  }
  static SessionError index_out_of_bounds(std::size_t index, std::size_t len) {
    return {Kind::IndexOutOfBounds, {}, index, len};
  }
  static SessionError pending_deletion(std::string session_id) {
    return {Kind::PendingDeletion, std::move(session_id)};
  }
};

template <class T>
using SessionResult = vorandel_platform::Result<T, SessionError>;

}  // namespace vorandel_session::store
