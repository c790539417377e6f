/*
 * Sorts one polled message into an envelope with its sender, chat, text, media flag and verdict.
 * normalize_inbound fills the envelope first and calls skip_reason last, because that check reads
 * the sender, chat type and chat id from the envelope itself. first_text and has_media read the
 * item list separately, and neither result affects the verdict. A message is allowed exactly when
 * no skip reason was found.
 */
#include "handler/weixin/inbound.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "handler/weixin/config.h"

namespace vorandel_cli_core::handler::weixin::inbound {
namespace {

using config::integer_field;
using nlohmann::json;
using types::ChatType;
using types::DmPolicy;
using types::GroupPolicy;
using types::WeixinConfig;
using types::WeixinInboundEnvelope;
using vorandel_platform::find_member;

// iLink item types.
constexpr int64_t kTextItem = 1;
constexpr int64_t kVoiceItem = 3;
// Both ends belong to the range, and it includes kVoiceItem.
constexpr int64_t kFirstMediaItem = 2;
constexpr int64_t kLastMediaItem = 5;
// A "msg_type" that marks a group message addressed through "to_user_id".
constexpr int64_t kGroupMessageType = 1;

constexpr std::string_view kChannelRefPrefix = "weixin:";

// The text of the first text or voice item that has one.
std::string first_text(const json& items) {
  for (const json& item : items) {
    // An item without an integer type gives an empty optional, which equals neither constant, so
    // the item is skipped.
    std::optional<int64_t> type = integer_field(item, "type");
    std::string_view holder;
    if (type == kTextItem) {
      holder = "text_item";
    } else if (type == kVoiceItem) {
      holder = "voice_item";
    } else {
      continue;
    }
    const json* content = find_member(item, holder);
    if (content == nullptr) continue;
    // A holder that is no object, or has blank text, reads as "" and the search goes on: a blank
    // text item followed by a voice item with "hi" gives "hi".
    std::string text = config::string_field(*content, "text");
    if (!text.empty()) return text;
  }
  return {};
}

bool has_media(const json& items) {
  return std::any_of(items.begin(), items.end(), [](const json& item) {
    std::optional<int64_t> type = integer_field(item, "type");
    // The optional is tested before it is read. A voice item (3) counts as media even when
    // first_text took its text, so one such item can set both the text and the media flag.
    return type && *type >= kFirstMediaItem && *type <= kLastMediaItem;
  });
}

bool listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::optional<std::string_view> skip_reason(const WeixinInboundEnvelope& envelope,
                                            const WeixinConfig& config) {
  // Tested before the self check: with an empty account_id, a missing sender would otherwise equal
  // it and be reported as the bot's own message.
  if (envelope.sender_id.empty()) return kMissingSenderId;
  if (envelope.sender_id == config.account_id) return kSelfMessage;
  if (envelope.effective_chat_id.empty()) return kMissingChatId;
  if (envelope.chat_type == ChatType::Group) {
    switch (config.group_policy) {
      case GroupPolicy::Open:
        return std::nullopt;
      case GroupPolicy::Allowlist:
        // Groups are matched by chat id, so the list admits a whole group whoever writes in it.
        // Direct messages are matched by sender id below.
        if (listed(config.group_allow_from, envelope.effective_chat_id)) return std::nullopt;
        return kGroupNotInAllowlist;
      case GroupPolicy::Disabled:
        return kGroupPolicyDisabled;
    }
    // Reached only when the enum holds a value none of the cases names; it is then treated as
    // disabled.
    return kGroupPolicyDisabled;
  }
  switch (config.dm_policy) {
    case DmPolicy::Open:
    case DmPolicy::Pairing:
      return std::nullopt;
    case DmPolicy::Allowlist:
      if (listed(config.allow_from, envelope.sender_id)) return std::nullopt;
      return kDmNotInAllowlist;
    case DmPolicy::Disabled:
      return kDmPolicyDisabled;
  }
  return kDmPolicyDisabled;
}

}  // namespace

WeixinInboundEnvelope normalize_inbound(const json& message, const WeixinConfig& config) {
  WeixinInboundEnvelope envelope;
  envelope.raw_message = message;
  if (!message.is_object()) {
    // This return comes before allow is set, so the default of allow must stay false for such a
    // message to be refused.
    envelope.skip_reason = std::string(kInvalidMessage);
    return envelope;
  }

  envelope.sender_id = config::string_field(message, "from_user_id");
  envelope.message_id = config::optional_string_field(message, "message_id")
                            .value_or(std::string(kGeneratedMessageId));

  const std::string room = config::string_field(message, "room_id");
  const std::string to = config::string_field(message, "to_user_id");
  // A room id decides at once. Without one, to_user_id names a group only if account_id is known,
  // the two differ and msg_type is 1. With account_id "bot", to "g1" and msg_type 1, the chat is
  // group "g1"; with to "bot" it is a direct chat keyed by the sender.
  if (!room.empty()) {
    envelope.chat_type = ChatType::Group;
    envelope.effective_chat_id = room;
  } else if (!config.account_id.empty() && !to.empty() && to != config.account_id &&
             integer_field(message, "msg_type") == kGroupMessageType) {
    envelope.chat_type = ChatType::Group;
    envelope.effective_chat_id = to;
  } else {
    envelope.chat_type = ChatType::Dm;
    envelope.effective_chat_id = envelope.sender_id;
  }
  envelope.conversation_key = envelope.effective_chat_id;
  // Without a key channel_ref stays unset instead of becoming a bare "weixin:"; the key "g1" gives
  // "weixin:g1".
  if (!envelope.conversation_key.empty()) {
    envelope.channel_ref = std::string(kChannelRefPrefix) + envelope.conversation_key;
  }
  envelope.context_token = config::optional_string_field(message, "context_token");

  if (const json* items = find_member(message, "item_list");
      items != nullptr && items->is_array()) {
    envelope.text = first_text(*items);
    envelope.has_media_items = has_media(*items);
  }

  if (auto reason = skip_reason(envelope, config)) envelope.skip_reason = std::string(*reason);
  envelope.allow = !envelope.skip_reason.has_value();
  return envelope;
}

}  // namespace vorandel_cli_core::handler::weixin::inbound
