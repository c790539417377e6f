#include "dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel {
namespace {

// No cap worth hitting for a hand-written input file, but not unbounded either.
constexpr std::size_t kMaxJsonFileBytes = std::size_t{1} << 30;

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

nlohmann::json read_json_file(const std::string& path) {
  auto text = vorandel_platform::read_utf8_file(path, kMaxJsonFileBytes);
  if (!text) fail("cannot read file " + path + ": " + text.error().message());
  auto value = vorandel_platform::parse_json_value(*text);
  if (!value) fail("invalid JSON in " + path + ": " + value.error().message());
  return std::move(*value);
}

nlohmann::json params_with_config_path(nlohmann::json params,
                                       const std::optional<std::string>& config_path) {
  if (config_path) params["config_path"] = *config_path;
  return params;
}

nlohmann::json params_with_sessions_dir(nlohmann::json params,
                                        const std::optional<std::string>& sessions_dir) {
  if (sessions_dir) params["sessions_dir"] = *sessions_dir;
  return params;
}

}  // namespace vorandel
