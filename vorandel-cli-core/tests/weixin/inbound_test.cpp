/*
 * Pins how a raw chat message and the normalised settings become one envelope: who sent it, which
 * chat it belongs to, its text and whether to act on it. A refused message still yields an
 * envelope, with allow false and a skip_reason, so the caller can see what was dropped and why.
 * The tests go from input that is no message at all, through a full direct chat, to tables for the
 * chat decision, the ids and the item list.
 */
#include <gtest/gtest.h>

#include "handler/weixin/config.h"
#include "handler/weixin/inbound.h"

namespace vorandel_cli_core::handler::weixin::inbound {
namespace {

using nlohmann::json;
using types::ChatType;
using types::WeixinConfig;
using types::WeixinInboundEnvelope;

// Passes the rows' settings through the real normalisation, so they are written with the input
// spellings, such as groupPolicy, and pick up the defaults for whatever they leave out.
WeixinConfig settings(json value) { return config::normalize_config_value(value); }

TEST(WeixinInbound, NonObjectsAreInvalidMessagesWithEmptyFields) {
  for (const json& message : {json(), json("hello"), json::array({1})}) {
    WeixinInboundEnvelope envelope = normalize_inbound(message, WeixinConfig{});
    EXPECT_FALSE(envelope.allow);
    EXPECT_EQ(envelope.skip_reason, "invalid_message");
    EXPECT_EQ(envelope.message_id, "");
    EXPECT_EQ(envelope.sender_id, "");
    // With no sender there is no chat to refer to, so the reference stays empty instead of being a
    // bare "weixin:" prefix.
    EXPECT_EQ(envelope.channel_ref, "");
    EXPECT_EQ(envelope.chat_type, ChatType::Dm);
    // The input is kept as it came, even when it is null or an array.
    EXPECT_EQ(envelope.raw_message, message);
  }
}

TEST(WeixinInbound, DirectChatFromASender) {
  const json message = {{"from_user_id", " u1 "},
                        {"message_id", " m1 "},
                        {"context_token", " ctx "},
                        {"item_list",
                         json::array({{{"type", 1}, {"text_item", {{"text", " hi "}}}}})}};
  WeixinInboundEnvelope envelope = normalize_inbound(message, WeixinConfig{});
  // The whole JSON form is compared, so a new envelope field has to be added here. In a direct
  // chat the sender's id doubles as chat id and conversation key; strings are trimmed, while
  // raw_message keeps its spaces.
  EXPECT_EQ(json(envelope), json({{"sender_id", "u1"},
                                  {"message_id", "m1"},
                                  {"chat_type", "dm"},
                                  {"effective_chat_id", "u1"},
                                  {"conversation_key", "u1"},
                                  {"channel_ref", "weixin:u1"},
                                  {"context_token", "ctx"},
                                  {"text", "hi"},
                                  {"has_media_items", false},
                                  {"allow", true},
                                  {"skip_reason", nullptr},
                                  {"raw_message", message}}));
}

TEST(WeixinInbound, ChatDecisionAndPolicies) {
  struct Case {
    const char* name;
    json config;
    json message;
    ChatType chat_type;
    std::string chat_id;
    std::optional<std::string> skip_reason;
  };
  const json open_groups = {{"groupPolicy", "open"}};
  const json bot_open_groups = {{"accountId", "bot"}, {"groupPolicy", "open"}};
  // A room_id makes a group whatever msg_type says. Without one, a group needs the integer
  // msg_type 1, a known account id and an addressee other than the bot; then to_user_id is the
  // group. Anything else is a direct chat with the sender. The chat is settled even for refused
  // messages. Among the reasons, a missing sender comes before the group policy and the bot's own
  // message before the direct one. Allow lists compare exact case, so "R2" does not admit "r2".
  const Case cases[] = {
      {"blank sender", json::object(), {{"from_user_id", "  "}, {"room_id", "r"}}, ChatType::Group,
       "r", "missing_sender_id"},
      {"the bot itself, before any policy", {{"accountId", "bot"}, {"dmPolicy", "disabled"}},
       {{"from_user_id", "bot"}}, ChatType::Dm, "bot", "self_message"},
      {"room wins over msg_type", open_groups,
       {{"from_user_id", "u"}, {"room_id", "r"}, {"msg_type", 7}}, ChatType::Group, "r",
       std::nullopt},
      {"groups are disabled by default", json::object(), {{"from_user_id", "u"}, {"room_id", "r"}},
       ChatType::Group, "r", "group_policy_disabled"},
      {"group through the addressee", bot_open_groups,
       {{"from_user_id", "u"}, {"to_user_id", "g"}, {"msg_type", 1}}, ChatType::Group, "g",
       std::nullopt},
      {"msg_type as float", bot_open_groups,
       {{"from_user_id", "u"}, {"to_user_id", "g"}, {"msg_type", 1.0}}, ChatType::Dm, "u",
       std::nullopt},
      {"msg_type as text", bot_open_groups,
       {{"from_user_id", "u"}, {"to_user_id", "g"}, {"msg_type", "1"}}, ChatType::Dm, "u",
       std::nullopt},
      {"msg_type 2", bot_open_groups, {{"from_user_id", "u"}, {"to_user_id", "g"}, {"msg_type", 2}},
       ChatType::Dm, "u", std::nullopt},
      {"no account id", open_groups, {{"from_user_id", "u"}, {"to_user_id", "g"}, {"msg_type", 1}},
       ChatType::Dm, "u", std::nullopt},
      {"addressed to the bot", bot_open_groups,
       {{"from_user_id", "u"}, {"to_user_id", "bot"}, {"msg_type", 1}}, ChatType::Dm, "u",
       std::nullopt},
      {"group in the allow list", {{"groupPolicy", "allowlist"}, {"groupAllowFrom", "r1,r2"}},
       {{"from_user_id", "u"}, {"room_id", "r2"}}, ChatType::Group, "r2", std::nullopt},
      {"group not in the allow list", {{"groupPolicy", "allowlist"}, {"groupAllowFrom", "R2"}},
       {{"from_user_id", "u"}, {"room_id", "r2"}}, ChatType::Group, "r2", "group_not_in_allowlist"},
      {"sender in the allow list",
       {{"dmPolicy", "allowlist"}, {"allowFrom", json::array({"u0", "u"})}},
       {{"from_user_id", "u"}}, ChatType::Dm, "u", std::nullopt},
      {"sender not in the allow list", {{"dmPolicy", "allowlist"}, {"allowFrom", "U"}},
       {{"from_user_id", "u"}}, ChatType::Dm, "u", "dm_not_in_allowlist"},
      {"direct chats disabled", {{"dmPolicy", "disabled"}}, {{"from_user_id", "u"}}, ChatType::Dm,
       "u", "dm_policy_disabled"},
      {"pairing admits, the host pairs", {{"dmPolicy", "pairing"}}, {{"from_user_id", "u"}},
       ChatType::Dm, "u", std::nullopt},
  };
  for (const Case& c : cases) {
    WeixinInboundEnvelope envelope = normalize_inbound(c.message, settings(c.config));
    EXPECT_EQ(envelope.chat_type, c.chat_type) << c.name;
    EXPECT_EQ(envelope.effective_chat_id, c.chat_id) << c.name;
    EXPECT_EQ(envelope.conversation_key, c.chat_id) << c.name;
    EXPECT_EQ(envelope.skip_reason, c.skip_reason) << c.name;
    // allow and skip_reason must agree: a message is admitted exactly when no reason is given.
    EXPECT_EQ(envelope.allow, !c.skip_reason) << c.name;
  }
}

TEST(WeixinInbound, MessageIdsAndContextTokens) {
  // Only a non-blank string counts as an id. The number 12345 is not turned into text but replaced
  // by the same fixed fallback as blank and null.
  const struct {
    json message_id;
    std::string expected;
  } ids[] = {{12345, "generated-message-id"}, {"   ", "generated-message-id"},
             {nullptr, "generated-message-id"}, {" a ", "a"}};
  for (const auto& id : ids) {
    json message = {{"from_user_id", "u"}, {"message_id", id.message_id}, {"context_token", " "}};
    WeixinInboundEnvelope envelope = normalize_inbound(message, WeixinConfig{});
    EXPECT_EQ(envelope.message_id, id.expected) << id.message_id.dump();
    // A blank token becomes no value, so later code need not tell blank from absent.
    EXPECT_EQ(envelope.context_token, std::nullopt);
  }
}

TEST(WeixinInbound, TextAndMediaFromTheItemList) {
  struct Case {
    const char* name;
    json items;
    std::string text;
    bool media;
  };
  // Type 1 carries text and types 2 to 5 count as media. Voice, type 3, does both: its text is
  // used when no earlier item gave any. The first text that is not blank wins, so "a" then "b"
  // gives "a". Types must be integers, and the text must sit inside text_item or voice_item; odd
  // items are skipped without failing the message.
  const Case cases[] = {
      {"blank text, then voice text",
       json::array({{{"type", 1}, {"text_item", {{"text", "  "}}}},
                    {{"type", 3}, {"voice_item", {{"text", " hi "}}}}}),
       "hi", true},
      {"first text wins",
       json::array({{{"type", 1}, {"text_item", {{"text", "a"}}}},
                    {{"type", 1}, {"text_item", {{"text", "b"}}}}}),
       "a", false},
      {"image only", json::array({{{"type", 2}}}), "", true},
      {"types 4 and 5 are media", json::array({{{"type", 4}}, {{"type", 5}}}), "", true},
      {"types 0, 6 and \"1\" count for nothing",
       json::array({{{"type", 0}}, {{"type", 6}}, {{"type", "1"}, {"text_item", {{"text", "x"}}}}}),
       "", false},
      {"text item without its holder", json::array({{{"type", 1}, {"text", "x"}}}), "", false},
      {"items that are no objects", json::array({1, "x", nullptr}), "", false},
      {"item list of another type", {{"type", 2}}, "", false},
  };
  for (const Case& c : cases) {
    json message = {{"from_user_id", "u"}, {"item_list", c.items}};
    WeixinInboundEnvelope envelope = normalize_inbound(message, WeixinConfig{});
    EXPECT_EQ(envelope.text, c.text) << c.name;
    EXPECT_EQ(envelope.has_media_items, c.media) << c.name;
  }
}

}  // namespace
}  // namespace vorandel_cli_core::handler::weixin::inbound
