#pragma once

// One message of a poll response ("msgs" element) turned into the envelope the
// host decides on: who sent it, which chat it belongs to, its text, whether it
// carries media, and whether the channel's policies let the bot answer it. The
// host runs any pairing exchange and the chats itself; this only sorts.

#include <string_view>

#include <nlohmann/json.hpp>

#include "handler/weixin/types.h"

namespace vorandel_cli_core::handler::weixin::inbound {

// Why a message is not answered, in the order they are tested.
inline constexpr std::string_view kInvalidMessage = "invalid_message";
inline constexpr std::string_view kMissingSenderId = "missing_sender_id";
inline constexpr std::string_view kSelfMessage = "self_message";
inline constexpr std::string_view kMissingChatId = "missing_chat_id";
inline constexpr std::string_view kGroupNotInAllowlist = "group_not_in_allowlist";
inline constexpr std::string_view kGroupPolicyDisabled = "group_policy_disabled";
inline constexpr std::string_view kDmNotInAllowlist = "dm_not_in_allowlist";
inline constexpr std::string_view kDmPolicyDisabled = "dm_policy_disabled";

// The id of a message that came without one.
inline constexpr std::string_view kGeneratedMessageId = "generated-message-id";

// Never fails: a malformed message becomes an envelope that is not allowed.
types::WeixinInboundEnvelope normalize_inbound(const nlohmann::json& message,
                                               const types::WeixinConfig& config);

}  // namespace vorandel_cli_core::handler::weixin::inbound
