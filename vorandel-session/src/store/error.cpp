/*
 * Makes store errors from errno codes and renders each kind as readable text, with a prefix for
 * the failed step and the detail for its cause.
 */
#include <string>

#include <fmt/format.h>

#include "vorandel_platform/fs.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

SessionError SessionError::io_errno(int code) {
  return io(vorandel_platform::io_error_from_errno(code).message());
}

std::string SessionError::message() const {
  switch (kind) {
    case Kind::Io: return "IO error: " + detail;
    case Kind::Delete: return "Delete error: " + detail;
    case Kind::ImageStore: return "Image store error: " + detail;
    case Kind::Serialize: return "Serialize error: " + detail;
    case Kind::Deserialize: return "Deserialize error: " + detail;
    // This kind reads index and len, not detail: index 5 with len 3 gives "Index 5 out of bounds
    // (len=3)".
    case Kind::IndexOutOfBounds: return fmt::format("Index {} out of bounds (len={})", index, len);
    case Kind::PendingDeletion: return fmt::format("Session '{}' is pending deletion", detail);
  }
  return detail;
}

}  // namespace vorandel_session::store
