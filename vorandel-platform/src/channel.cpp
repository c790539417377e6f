#include "vorandel_platform/channel.h"

namespace vorandel_platform {

std::string_view recv_error_text(RecvError error) {
  switch (error) {
    case RecvError::closed: return "channel closed";
    case RecvError::cancelled: return "cancelled";
    case RecvError::timed_out: return "timed out";
    case RecvError::empty: return "channel empty";
  }
  return "channel closed";
}

}  // namespace vorandel_platform
