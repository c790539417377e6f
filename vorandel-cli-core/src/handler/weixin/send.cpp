/*
 * Builds the outgoing requests as plain records and sends nothing itself. Text and media messages
 * both pass through one helper that wraps a single item in the message envelope, while an upload
 * request fills a flat payload of its own. Each record takes its token from the config. The
 * message id is passed in, so a caller can report the same id that it put into the request.
 */
#include "handler/weixin/send.h"

#include "handler/weixin/config.h"
#include "vorandel_platform/ids.h"

namespace vorandel_cli_core::handler::weixin::send {
namespace {

using nlohmann::json;
using types::WeixinConfig;
using types::WeixinTransportRequest;

constexpr std::string_view kMessageIdPrefix = "weixin-";
// A message the bot sends, complete in one piece.
constexpr int kBotMessageType = 2;
constexpr int kFinishedMessageState = 2;
constexpr int64_t kTextItemType = 1;
// The upload's media type when the host gives none.
constexpr int64_t kDefaultUploadMediaType = 3;

WeixinTransportRequest message_request(const WeixinConfig& config, std::string_view to,
                                       json item, const std::optional<std::string>& context_token,
                                       std::string_view message_id) {
  // json::array forces a list around the item. With bare braces, an item that is itself a
  // two-element array starting with a string would be read as a key and value, and the list would
  // become an object.
  json message = {{"from_user_id", ""},
                  {"to_user_id", to},
                  {"client_id", message_id},
                  {"message_type", kBotMessageType},
                  {"message_state", kFinishedMessageState},
                  {"item_list", json::array({std::move(item)})}};
  // Without a token the key is left out altogether, not written as null. A token that is present
  // but empty is still written.
  if (context_token) message["context_token"] = *context_token;
  return {.endpoint = std::string(kSendMessageEndpoint),
          .timeout_ms = kSendTimeoutMs,
          .token = config.token,
          .payload = json{{"msg", std::move(message)}}};
}

}  // namespace

std::string new_message_id() {
  return std::string(kMessageIdPrefix) + vorandel_platform::new_uuid_v4();
}

WeixinTransportRequest build_text_message_request(const WeixinConfig& config, std::string_view to,
                                                  std::string_view text,
                                                  const std::optional<std::string>& context_token,
                                                  std::string_view message_id) {
  // The doubled inner braces make "text_item" an object; single ones would make it a two-element
  // array. The text "hi" gives {"type":1,"text_item":{"text":"hi"}}.
  json item = {{"type", kTextItemType}, {"text_item", {{"text", text}}}};
  return message_request(config, to, std::move(item), context_token, message_id);
}

WeixinTransportRequest build_media_message_request(const WeixinConfig& config,
                                                   std::string_view to, const json& item,
                                                   const std::optional<std::string>& context_token,
                                                   std::string_view message_id) {
  // The helper takes its item by value, so this passes a copy and the caller's item stays as it
  // was.
  return message_request(config, to, item, context_token, message_id);
}

WeixinTransportRequest build_upload_url_request(const WeixinConfig& config, const json& upload) {
  // These keys are the top level of the payload, with no "msg" around them. An upload without the
  // optional keys gets media_type 3, both sizes 0 and no_need_thumb true.
  json payload = {
      {"filekey", config::string_field(upload, "filekey")},
      {"media_type", config::integer_field(upload, "media_type").value_or(kDefaultUploadMediaType)},
      {"to_user_id", config::string_field(upload, "to_user_id")},
      {"rawsize", config::unsigned_field(upload, "rawsize").value_or(0)},
      {"rawfilemd5", config::string_field(upload, "rawfilemd5")},
      {"filesize", config::unsigned_field(upload, "filesize").value_or(0)},
      {"no_need_thumb",
       vorandel_platform::lenient_member<bool>(upload, "no_need_thumb").value_or(true)},
      {"aeskey", config::string_field(upload, "aeskey")},
  };
  return {.endpoint = std::string(kUploadUrlEndpoint),
          .timeout_ms = kSendTimeoutMs,
          .token = config.token,
          .payload = std::move(payload)};
}

}  // namespace vorandel_cli_core::handler::weixin::send
