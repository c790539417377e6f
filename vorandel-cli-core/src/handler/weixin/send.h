#pragma once

// The outgoing requests: a text or media message to one addressee, and the
// request for an upload URL. Built as records, so that the reply can show the
// host exactly what was posted.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "handler/weixin/types.h"

namespace vorandel_cli_core::handler::weixin::send {

inline constexpr std::string_view kSendMessageEndpoint = "ilink/bot/sendmessage";
inline constexpr std::string_view kUploadUrlEndpoint = "ilink/bot/getuploadurl";
inline constexpr uint64_t kSendTimeoutMs = 15000;

// "weixin-" and a fresh random UUID: the reply's message_id and the message's "client_id".
std::string new_message_id();

// `to` is already trimmed; a context token is echoed only when there is one.
types::WeixinTransportRequest build_text_message_request(
    const types::WeixinConfig& config, std::string_view to, std::string_view text,
    const std::optional<std::string>& context_token, std::string_view message_id);

// `item` goes into the message's "item_list" as the host gave it.
types::WeixinTransportRequest build_media_message_request(
    const types::WeixinConfig& config, std::string_view to, const nlohmann::json& item,
    const std::optional<std::string>& context_token, std::string_view message_id);

// Only the known keys of `upload` are copied, each read as its kind or defaulted.
types::WeixinTransportRequest build_upload_url_request(const types::WeixinConfig& config,
                                                       const nlohmann::json& upload);

}  // namespace vorandel_cli_core::handler::weixin::send
