#include "dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/json.h"

namespace vorandel {
namespace {

[[noreturn]] void fail(const std::string& message) {
  std::cout.flush();
  std::cerr << "error: " << message << '\n';
  std::cerr.flush();
  std::exit(kExitFailure);
}

}  // namespace

void dispatch(std::string_view method, nlohmann::json params) {
  vorandel_cli_core::protocol::Request request;
  request.method = std::string(method);
  if (!params.is_null()) request.params = std::move(params);
  print_response(vorandel_cli_core::handler::handle(request));
}

void print_response(const vorandel_cli_core::protocol::Response& response) {
  if (response.error) fail(response.error->message);
  if (!response.result) return;
  if (response.result->is_string()) {
    std::cout << response.result->get_ref<const std::string&>() << '\n';
  } else {
    std::cout << vorandel_platform::write_json_pretty(*response.result) << '\n';
  }
  std::cout.flush();
}

}  // namespace vorandel
