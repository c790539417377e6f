/*
 * Maps the kind of a RecvError to a fixed phrase; a value matching no case reads "channel closed".
 */
#include "vorandel_platform/channel.h"

namespace vorandel_platform {

std::string RecvError::message() const {
  switch (kind) {
    case Kind::Closed: return "channel closed";
    case Kind::Cancelled: return "cancelled";
    case Kind::TimedOut: return "timed out";
    case Kind::Empty: return "channel empty";
  }
  return "channel closed";
}

}  // namespace vorandel_platform
