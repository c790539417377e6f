/*
 * Turns loosely typed JSON settings into a WeixinConfig, and holds the field readers that the
 * inbound and runtime code use on service messages. string_field trims what lenient_member finds;
 * optional_string_field and trimmed_url_field start from its result, so a blank string and a
 * missing one are the same to them. normalize_config_value applies one reader to each setting and
 * has no failure path: a bad value costs only its own field.
 */
#include "handler/weixin/config.h"

#include <vector>

#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::weixin::config {
namespace {

using nlohmann::json;
using types::DmPolicy;
using types::GroupPolicy;
using types::WeixinConfig;
using vorandel_platform::find_member;
using vorandel_platform::lenient_member;

// An id list given as "a, b" or as ["a", "b"]: trimmed, blanks dropped, order and
// duplicates kept.
std::vector<std::string> id_list(const json& object, std::string_view key) {
  std::vector<std::string> ids;
  auto keep = [&ids](std::string_view piece) {
    std::string_view id = vorandel_platform::trim(piece);
    if (!id.empty()) ids.emplace_back(id);
  };
  const json* value = find_member(object, key);
  if (value == nullptr) return ids;
  if (value->is_string()) {
    std::string_view text = value->get_ref<const std::string&>();
    while (true) {
      std::size_t comma = text.find(',');
      // Without a further comma, substr(0, npos) takes the whole rest, so the last piece is kept
      // before the loop ends. "a, ,b" offers "a", " " and "b", and keep drops the blank one.
      keep(text.substr(0, comma));
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
  } else if (value->is_array()) {
    for (const json& element : *value) {
      // Elements that are not strings are passed over, not converted: ["a", 7] gives only "a".
      if (element.is_string()) keep(element.get_ref<const std::string&>());
    }
  }
  return ids;
}

bool flag(const json& object, std::string_view key) {
  return lenient_member<bool>(object, key).value_or(false);
}

// Policy names are matched exactly: no trimming, no case folding.
std::string raw_string(const json& object, std::string_view key) {
  return lenient_member<std::string>(object, key).value_or("");
}

// A missing or unknown name gives Open here, while group_policy falls back to Disabled.
DmPolicy dm_policy(const json& object) {
  std::string name = raw_string(object, "dmPolicy");
  if (name == "pairing") return DmPolicy::Pairing;
  if (name == "disabled") return DmPolicy::Disabled;
  if (name == "allowlist") return DmPolicy::Allowlist;
  return DmPolicy::Open;
}

GroupPolicy group_policy(const json& object) {
  std::string name = raw_string(object, "groupPolicy");
  if (name == "allowlist") return GroupPolicy::Allowlist;
  if (name == "open") return GroupPolicy::Open;
  return GroupPolicy::Disabled;
}

}  // namespace

std::string string_field(const json& object, std::string_view key) {
  auto text = lenient_member<std::string>(object, key);
  if (!text) return {};
  return std::string(vorandel_platform::trim(*text));
}

std::optional<std::string> optional_string_field(const json& object, std::string_view key) {
  std::string text = string_field(object, key);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string trimmed_url_field(const json& object, std::string_view key,
                              std::string_view fallback) {
  std::string url = string_field(object, key);
  // Tested before the slashes are removed: "//" is not empty here and so ends as "", not as the
  // fallback. The fallback itself is returned unchanged, slashes included.
  if (url.empty()) return std::string(fallback);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::optional<int64_t> integer_field(const json& object, std::string_view key) {
  return lenient_member<int64_t>(object, key);
}

std::optional<uint64_t> unsigned_field(const json& object, std::string_view key) {
  return lenient_member<uint64_t>(object, key);
}

WeixinConfig normalize_config_value(const json& value) {
  WeixinConfig config;
  if (!value.is_object()) return config;
  config.account_id = string_field(value, "accountId");
  config.token = string_field(value, "token");
  config.base_url = trimmed_url_field(value, "baseUrl", types::kDefaultBaseUrl);
  config.cdn_base_url = trimmed_url_field(value, "cdnBaseUrl", types::kDefaultCdnBaseUrl);
  config.dm_policy = dm_policy(value);
  config.group_policy = group_policy(value);
  // The inbound code compares these ids by plain equality with fields that string_field has
  // trimmed, so an id left with spaces around it here would not match.
  config.allow_from = id_list(value, "allowFrom");
  config.group_allow_from = id_list(value, "groupAllowFrom");
  config.split_multiline_messages = flag(value, "splitMultilineMessages");
  config.enabled = flag(value, "enabled");
  config.default_agent_id = string_field(value, "defaultAgentId");
  return config;
}

}  // namespace vorandel_cli_core::handler::weixin::config
