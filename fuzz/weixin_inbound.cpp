// A poll response of the Weixin service, its messages sorted by the channel's policies.
// The input is one JSON text: {"config": <the channel settings>, "msgs": [<messages>]}.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "handler/weixin/config.h"
#include "handler/weixin/inbound.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace weixin = vorandel_cli_core::handler::weixin;
  auto response = vorandel_platform::parse_json_value(vorandel_fuzz::as_text(data, size));
  if (!response) return 0;
  const nlohmann::json* settings = vorandel_platform::find_member(*response, "config");
  const weixin::types::WeixinConfig config =
      weixin::config::normalize_config_value(settings ? *settings : nlohmann::json());
  (void)vorandel_platform::write_json(nlohmann::json(config));
  const nlohmann::json* messages = vorandel_platform::find_member(*response, "msgs");
  if (messages == nullptr || !messages->is_array()) return 0;
  for (const nlohmann::json& message : *messages) {
    (void)vorandel_platform::write_json(
        nlohmann::json(weixin::inbound::normalize_inbound(message, config)));
  }
  return 0;
}
