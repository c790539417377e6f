/*
 * Turns a method name and JSON params into a request, hands it to the handlers and writes the
 * outcome to stdout. A plain call that gets an error ends the process here, so a caller that
 * regains control can report success. A streaming call prints the collected lines without
 * inspecting them.
 */
#include "dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/json.h"

namespace vorandel {
namespace {

// Null params leave the request's field unset, as for "ping"; an empty object is still passed on
// as {}.
vorandel_cli_core::protocol::Request request_for(std::string_view method, nlohmann::json params) {
  vorandel_cli_core::protocol::Request request;
  request.method = std::string(method);
  if (!params.is_null()) request.params = std::move(params);
  return request;
}

}  // namespace

void end_process(int status) {
  // _Exit flushes nothing itself. The C++ streams go first because by default they write through
  // the C buffers.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

void exit_with_error(std::string_view message) {
  std::cout.flush();
  std::cerr << "error: " << message << '\n';
  end_process(kExitFailure);
}

void dispatch(std::string_view method, nlohmann::json params) {
  print_response(vorandel_cli_core::handler::handle(request_for(method, std::move(params))));
}

void print_response(const vorandel_cli_core::protocol::Response& response) {
  if (response.error) exit_with_error(response.error->message);
  if (!response.result) return;
  if (response.result->is_string()) {
    std::cout << response.result->get_ref<const std::string&>() << '\n';
  } else {
    std::cout << vorandel_platform::write_json_pretty(*response.result) << '\n';
  }
  std::cout.flush();
}

void dispatch_streaming(std::string_view method, nlohmann::json params) {
  // Nothing is printed while the method runs: its lines are written once it has ended.
  for (const std::string& line :
       vorandel_cli_core::handler::handle_streaming(request_for(method, std::move(params)))) {
    std::cout << line << '\n';
  }
  std::cout.flush();
}

}  // namespace vorandel
