/*
 * Turns an exception that escaped a handler into one log line and a fixed reply, relying on the
 * exception still being in flight when it is called.
 */
#include "handler/request_failure.h"

#include <exception>
#include <new>

#include "vorandel_platform/logging.h"

namespace vorandel_cli_core::handler {
namespace {

constexpr std::string_view kFailureLogTarget = "vorandel_cli_core::handler";
constexpr std::string_view kOutOfMemory = "out of memory";
constexpr std::string_view kUnknownException = "unknown exception";

// What the exception being handled says of itself.
std::string escaped_reason() {
  // A bare throw raises the current exception again so that its type can be sorted out here; with
  // none being handled it would end the program. bad_alloc comes before its base std::exception to
  // get the fixed text.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return std::string(kOutOfMemory);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return std::string(kUnknownException);
  }
}

}  // namespace

void log_request_failure(std::string_view method, const std::optional<std::string>& id) noexcept {
  // Building the strings allocates and may itself throw, which would end the program if it left
  // this noexcept function.
  try {
    vorandel_platform::log_error(kFailureLogTarget, kRequestFailed,
                                 {{"method", std::string(method)},
                                  {"id", id.value_or("null")},
                                  {"reason", escaped_reason()}});
  } catch (...) {
    // The reply matters more than its log line.
  }
}

protocol::Response request_failed(const protocol::Request& request) {
  log_request_failure(request.method, request.id);
  return protocol::Response::err(request.id, protocol::kFailed, std::string(kRequestFailed));
}

}  // namespace vorandel_cli_core::handler
