// "agent.compact": summarise the older part of a stored session on the host's demand and
// keep the summary as the session's compaction record. The session file itself stays
// whole; the record tells later chats how many of its first messages the summary covers.

#include <fmt/format.h>

#include <filesystem>

#include "handler/agent/agent.h"
#include "handler/agent/context_window.h"
#include "handler/agent/provider_resolution.h"
#include "handler/agent/summarizer.h"
#include "handler/reply.h"
#include "vorandel_compaction/compact.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace vorandel_cli_core::handler::agent {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vorandel_compaction::types::CompactionConfig;
using vorandel_compaction::types::CompactionResult;
using vorandel_compaction::types::SummaryState;

constexpr std::string_view kMissingSessionId = "missing params.session_id";
constexpr std::string_view kLoadSessionFailed = "failed to load session: {}";
constexpr std::string_view kNothingToCompact = "session is empty, nothing to compact";
constexpr std::string_view kCompactionFailed = "compaction failed: {}";
constexpr std::string_view kSaveCompactionFailed = "failed to save compaction: {}";

std::optional<fs::path> path_param(const Json& params, std::string_view key) {
  auto text = vorandel_platform::lenient_member<std::string>(params, key);
  return text ? std::optional<fs::path>(*text) : std::nullopt;
}

// The stored summary to build on; a record that cannot be read is as good as none,
// since the compaction then summarises from the start.
std::optional<SummaryState> stored_summary(const vorandel_session::store::SessionStore& store,
                                           const std::string& session_id) {
  auto record = store.load_compaction(session_id);
  if (!record || !*record) return std::nullopt;
  return SummaryState{(*record)->summary, (*record)->covered_message_count};
}

// Whether the compaction wrote a summary worth keeping: one that cut nothing, or only
// reused the stored summary, stands for no more than the record does, and a blank one
// reads back as no record; saving either would shorten or drop what is stored.
bool worth_keeping(const CompactionResult& result, const std::optional<SummaryState>& previous) {
  if (result.compacted_count == 0 || vorandel_platform::trim(result.summary).empty()) return false;
  return !previous || previous->covered_message_count < result.compacted_count;
}

Json reply(const CompactionResult& result, const std::string& session_id) {
  return {{"compacted_message_count", result.compacted_count},
          {"recent_message_count", result.messages.size()},
          {"session_id", session_id},
          {"summary_length", result.summary.size()}};
}

}  // namespace

void handle_compact(const RequestContext& context) {
  const protocol::Request& request = context.request;
  auto fail = [&](std::int32_t code, std::string_view message) {
    send_error_response(context.server.lines, request.id, code, message);
  };
  if (!request.params) return fail(protocol::kInvalidRequest, kMissingParams);
  const Json& params = *request.params;
  auto session_id = vorandel_platform::lenient_member<std::string>(params, "session_id");
  if (!session_id) return fail(protocol::kInvalidRequest, kMissingSessionId);

  auto provider = resolve_provider_config(params);
  if (!provider) return fail(protocol::kInvalidRequest, provider.error());

  vorandel_session::store::SessionStore store(path_param(params, "sessions_dir"),
                                              path_param(params, "images_dir"));
  auto messages = store.load(*session_id);
  if (!messages) {
    return fail(protocol::kFailed, fmt::format(kLoadSessionFailed, messages.error().message()));
  }
  if (messages->empty()) return fail(protocol::kInvalidRequest, kNothingToCompact);

  CompactionConfig config;
  config.summarizer = make_summarizer(provider->config.clone());
  config.context_window = context_window_param(params);
  std::optional<SummaryState> previous = stored_summary(store, *session_id);
  std::string system_prompt = resolve_system_prompt(params);

  // Nobody waits on this compaction but the host, which gets its reply when it ends.
  auto result = vorandel_compaction::compact::compact(
      *messages, system_prompt, previous, config,
      vorandel_compaction::types::CompactionReason::Threshold);
  if (!result) return fail(protocol::kFailed, fmt::format(kCompactionFailed, result.error()));

  if (worth_keeping(*result, previous)) {
    vorandel_session::types::CompactionData record{result->summary, result->compacted_count, {}};
    if (auto saved = store.save_compaction(*session_id, record); !saved) {
      // The host asked for the record; a reply of counts would claim it was kept.
      return fail(protocol::kFailed, fmt::format(kSaveCompactionFailed, saved.error().message()));
    }
  }
  context.server.lines.send(
      protocol::to_line(protocol::Response::ok(request.id, reply(*result, *session_id))));
}

}  // namespace vorandel_cli_core::handler::agent
