/*
 * Builds the message for a failed thread start: generic and system category codes are worded
 * through io_error_from_errno, others keep the exception's own what() text.
 */
#include "vorandel_platform/thread.h"

#include <fmt/format.h>

#include "vorandel_platform/fs.h"

namespace vorandel_platform {

std::string cannot_start_thread_text(const std::system_error& error) {
  const bool os_error = error.code().category() == std::generic_category() ||
                        error.code().category() == std::system_category();
  return fmt::format(
      kCannotStartThreadText,
      os_error ? io_error_from_errno(error.code().value()).message() : std::string(error.what()));
}

}  // namespace vorandel_platform
