#pragma once

// The records of the Weixin channel bridge: the channel settings, the inbound
// envelope, the connection state and its events, the requests to the iLink
// service, and the pending batches. The host keeps all of them between calls;
// the bridge only computes the next ones.
//
// Every record has a JSON form (`to_json`, found by nlohmann through ADL) in
// which optional fields are written as null, never left out. The records the
// host hands back (runtime state, batch state, entry and policy) also have
// strict readers: every key required, unknown keys ignored, and the positional
// array form accepted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::handler::weixin::types {

// Where the iLink service lives unless the settings say otherwise.
inline constexpr std::string_view kDefaultBaseUrl = "https://ilinkai.weixin.qq.com";
inline constexpr std::string_view kDefaultCdnBaseUrl = "https://novac2c.cdn.weixin.qq.com/c2c";

// The long-poll time-out before the service has announced one.
inline constexpr uint64_t kDefaultLongPollTimeoutMs = 35000;

// ---------------------------------------------------------------------------------------------
// Channel settings

enum class DmPolicy : uint8_t { Open = 0, Allowlist = 1, Disabled = 2, Pairing = 3 };
enum class GroupPolicy : uint8_t { Open = 0, Allowlist = 1, Disabled = 2 };

struct WeixinConfig {
  std::string account_id;  // the bot's own iLink account
  std::string token;       // the bot token; empty sends no Authorization header
  std::string base_url = std::string(kDefaultBaseUrl);
  std::string cdn_base_url = std::string(kDefaultCdnBaseUrl);  // carried for the host
  DmPolicy dm_policy = DmPolicy::Open;
  GroupPolicy group_policy = GroupPolicy::Disabled;
  std::vector<std::string> allow_from;        // senders admitted by DmPolicy::Allowlist
  std::vector<std::string> group_allow_from;  // groups admitted by GroupPolicy::Allowlist
  bool split_multiline_messages = false;      // carried for the host
  bool enabled = false;                       // carried for the host
  std::string default_agent_id;               // carried for the host

  friend bool operator==(const WeixinConfig&, const WeixinConfig&) = default;
};

// ---------------------------------------------------------------------------------------------
// Inbound messages

enum class ChatType : uint8_t { Dm = 0, Group = 1 };

// One message of a poll response, as the host needs it to decide on a reply.
struct WeixinInboundEnvelope {
  std::string sender_id;
  std::string message_id;
  ChatType chat_type = ChatType::Dm;
  std::string effective_chat_id;
  std::string conversation_key;  // equal to effective_chat_id
  std::string channel_ref;       // "weixin:{conversation_key}", empty for an empty key
  std::optional<std::string> context_token;
  std::string text;
  bool has_media_items = false;
  bool allow = false;
  std::optional<std::string> skip_reason;  // null exactly when allow is true
  nlohmann::json raw_message;

  friend bool operator==(const WeixinInboundEnvelope&, const WeixinInboundEnvelope&) = default;
};

// ---------------------------------------------------------------------------------------------
// Connection state and events

enum class RuntimeStatus : uint8_t {
  Connecting = 0,
  Connected = 1,
  Reconnecting = 2,
  Degraded = 3
};

enum class RuntimeEventKind : uint8_t {
  StatusChanged = 0,
  MessageReceived = 1,
  SessionExpired = 2,
  RetryScheduled = 3,
  TransportRequested = 4,
};

struct WeixinRuntimeState {
  RuntimeStatus status = RuntimeStatus::Connecting;
  std::string cursor;  // the service's opaque "get_updates_buf"
  uint64_t timeout_ms = kDefaultLongPollTimeoutMs;
  uint32_t consecutive_failures = 0;  // saturates

  friend bool operator==(const WeixinRuntimeState&, const WeixinRuntimeState&) = default;
};

// status, cursor, timeout_ms and consecutive_failures describe the state after the
// whole step that produced the event.
struct WeixinRuntimeEvent {
  RuntimeEventKind kind = RuntimeEventKind::StatusChanged;
  RuntimeStatus status = RuntimeStatus::Connecting;
  std::string action;
  std::optional<WeixinInboundEnvelope> message;
  std::string cursor;
  uint64_t timeout_ms = 0;
  uint32_t consecutive_failures = 0;

  friend bool operator==(const WeixinRuntimeEvent&, const WeixinRuntimeEvent&) = default;
};

enum class UpdatesStatus : uint8_t { Ok = 0, SessionExpired = 1, RetryableError = 2 };

// One poll response, read.
struct WeixinUpdatesResult {
  UpdatesStatus status = UpdatesStatus::Ok;
  std::string next_cursor;
  std::optional<uint64_t> timeout_ms;
  std::vector<WeixinInboundEnvelope> messages;  // allowed or not; only for Ok
  std::optional<int64_t> error_code;            // null for Ok
};

struct WeixinPollOnceResult {
  WeixinRuntimeState state;
  std::vector<WeixinRuntimeEvent> events;
};

struct WeixinRuntimeStep {
  uint64_t index = 0;
  RuntimeStatus status = RuntimeStatus::Connecting;
  std::string cursor;
  uint64_t timeout_ms = 0;
  uint32_t consecutive_failures = 0;
  uint64_t emitted_messages = 0;
  std::string action;
};

struct WeixinRuntimeSimulation {
  WeixinRuntimeState initial;
  std::vector<WeixinRuntimeStep> steps;
  WeixinRuntimeState final_state;
};

// ---------------------------------------------------------------------------------------------
// Requests to the iLink service

// One request, built before it is sent so that it can be shown, recorded or posted.
struct WeixinTransportRequest {
  std::string endpoint;  // relative to the base URL, no leading slash
  uint64_t timeout_ms = 0;
  std::string token;     // empty: no Authorization header
  nlohmann::json payload;  // the body before the transport adds "base_info"

  friend bool operator==(const WeixinTransportRequest&, const WeixinTransportRequest&) = default;
};

struct WeixinRuntimeRunResult {
  WeixinRuntimeState initial;
  std::vector<WeixinTransportRequest> requests;
  std::vector<WeixinRuntimeEvent> events;
  WeixinRuntimeState final_state;
};

struct WeixinLivePollOnceResult {
  WeixinTransportRequest request;
  WeixinRuntimeState state;
  std::vector<WeixinRuntimeEvent> events;
};

struct WeixinTransportResponse {
  WeixinTransportRequest request;
  nlohmann::json response;
};

// A sent message: its id (also its "client_id"), what was posted and the answer.
struct WeixinSendTextResult {
  std::string message_id;
  WeixinTransportRequest request;
  nlohmann::json response;
};
// Media go out the same way as text.
using WeixinSendMediaResult = WeixinSendTextResult;

// The QR-login poll answer, read.
struct WeixinPollResult {
  std::string status;
  std::optional<std::string> account_id;
  std::optional<std::string> token;
  std::optional<std::string> base_url;
  std::optional<std::string> user_id;
  std::optional<std::string> redirect_host;
  std::optional<std::string> message;

  friend bool operator==(const WeixinPollResult&, const WeixinPollResult&) = default;
};

// ---------------------------------------------------------------------------------------------
// Inbound batches

struct WeixinBatchState {
  std::string text;
  bool has_media = false;
  std::vector<std::string> message_ids;
  bool is_new_conv = false;

  friend bool operator==(const WeixinBatchState&, const WeixinBatchState&) = default;
};

struct WeixinBatchEntry {
  std::string text;
  bool has_media = false;
  std::string message_id;
  bool is_new_conv = false;
};

struct WeixinBatchPolicy {
  uint64_t delay_ms = 600;
  uint64_t media_only_hold_ms = 60000;
  bool flush_media_only = false;
};

// HoldMediaOnly is part of the host's vocabulary; the planner never picks it.
enum class WeixinBatchAction : uint8_t { HoldMediaOnly = 0, ScheduleFlush = 1, ScheduleExpire = 2 };

struct WeixinBatchPlan {
  WeixinBatchState state;
  WeixinBatchAction action = WeixinBatchAction::ScheduleFlush;
  uint64_t delay_ms = 0;
  bool emit_pending_media = false;

  friend bool operator==(const WeixinBatchPlan&, const WeixinBatchPlan&) = default;
};

// ---------------------------------------------------------------------------------------------
// Names of the enumerations as written

std::string_view name_of(DmPolicy value);
std::string_view name_of(GroupPolicy value);
std::string_view name_of(ChatType value);
std::string_view name_of(RuntimeStatus value);
std::string_view name_of(RuntimeEventKind value);
std::string_view name_of(UpdatesStatus value);
std::string_view name_of(WeixinBatchAction value);

// ---------------------------------------------------------------------------------------------
// JSON forms

void to_json(nlohmann::json& out, DmPolicy value);
void to_json(nlohmann::json& out, GroupPolicy value);
void to_json(nlohmann::json& out, ChatType value);
void to_json(nlohmann::json& out, RuntimeStatus value);
void to_json(nlohmann::json& out, RuntimeEventKind value);
void to_json(nlohmann::json& out, UpdatesStatus value);
void to_json(nlohmann::json& out, WeixinBatchAction value);

void to_json(nlohmann::json& out, const WeixinConfig& value);
void to_json(nlohmann::json& out, const WeixinInboundEnvelope& value);
void to_json(nlohmann::json& out, const WeixinRuntimeState& value);
void to_json(nlohmann::json& out, const WeixinRuntimeEvent& value);
void to_json(nlohmann::json& out, const WeixinUpdatesResult& value);
void to_json(nlohmann::json& out, const WeixinPollOnceResult& value);
void to_json(nlohmann::json& out, const WeixinRuntimeStep& value);
void to_json(nlohmann::json& out, const WeixinRuntimeSimulation& value);
void to_json(nlohmann::json& out, const WeixinTransportRequest& value);
void to_json(nlohmann::json& out, const WeixinRuntimeRunResult& value);
void to_json(nlohmann::json& out, const WeixinLivePollOnceResult& value);
void to_json(nlohmann::json& out, const WeixinTransportResponse& value);
void to_json(nlohmann::json& out, const WeixinSendTextResult& value);
void to_json(nlohmann::json& out, const WeixinPollResult& value);
void to_json(nlohmann::json& out, const WeixinBatchState& value);
void to_json(nlohmann::json& out, const WeixinBatchPlan& value);

// ---------------------------------------------------------------------------------------------
// Readers of the records the host hands back

vorandel_platform::ReadResult<WeixinRuntimeState> read_runtime_state(vorandel_platform::JsonView v);
vorandel_platform::ReadResult<WeixinBatchState> read_batch_state(vorandel_platform::JsonView v);
vorandel_platform::ReadResult<WeixinBatchEntry> read_batch_entry(vorandel_platform::JsonView v);
vorandel_platform::ReadResult<WeixinBatchPolicy> read_batch_policy(vorandel_platform::JsonView v);

}  // namespace vorandel_cli_core::handler::weixin::types
