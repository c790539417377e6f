// "agent.start" and "agent.chat": from the request to a run of the agent loop.

#include <fmt/format.h>

#include <filesystem>
#include <set>

#include "handler/agent/agent.h"
#include "handler/agent/bridge_rpc_tool.h"
#include "handler/agent/capability_block.h"
#include "handler/agent/chat_hooks.h"
#include "handler/agent/chat_run.h"
#include "handler/agent/context_window.h"
#include "handler/agent/profile_guarded_tool.h"
#include "handler/agent/provider_resolution.h"
#include "handler/agent/summarizer.h"
#include "handler/hooks/discovery.h"
#include "handler/profile_rules.h"
#include "handler/reply.h"
#include "handler/tool/registry.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_tools/builtin_tools.h"

namespace vorandel_cli_core::handler::agent {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vorandel_agent::agent_loop::AgentCompactionConfig;
using vorandel_agent::agent_loop::AgentLoopConfig;
using vorandel_ai::types::Message;
using vorandel_platform::Failure;
using vorandel_platform::JsonView;
using vorandel_platform::lenient_member;
using vorandel_tools::types::ToolHandle;

constexpr std::string_view kMissingMessage = "missing params.message or params.messages";
constexpr std::string_view kCloudNeedsCwd = "cloud profile requires params.cwd for agent.start";
// This and the two texts below are fmt formats; the placeholder takes the error text of the step
// that failed.
constexpr std::string_view kInvalidMessages = "invalid params.messages: {}";
constexpr std::string_view kLoadHistoryFailed = "failed to load session history: {}";
constexpr std::string_view kPersistUserFailed = "failed to persist user message: {}";

// A refusal before the loop starts: one error line, nothing else.
struct Refusal {
  // kInvalidRequest for a request that cannot be run as given, kFailed when a hook blocks the chat
  // or the session store fails.
  std::int32_t code;
  std::string message;
};

template <class T>
using Step = vorandel_platform::Result<T, Refusal>;

Step<std::vector<Message>> read_messages(JsonView messages) {
  auto read = vorandel_platform::read_list(messages, vorandel_ai::types::deserialize_message);
  // The reader's error ends the chat before it starts; it goes into the text so that the host can
  // tell what was wrong with its list.
  if (!read)
    return Failure{
        Refusal{protocol::kInvalidRequest, fmt::format(kInvalidMessages, read.error().message())}};
  return std::move(*read);
}

std::vector<ToolHandle> chat_tools(const Json& params, const std::string& cwd,
                                   const RequestContext& context) {
  const ServerState& server = context.server;
  std::vector<ToolHandle> tools;
  // An array decides it, even an empty one: "tools": [] gives a chat without tools, while a
  // missing member or a value of another type brings in the built-in tools.
  if (auto host_tools = params.find("tools");
      host_tools != params.end() && host_tools->is_array()) {
    tools = build_host_tools(*host_tools, context.request.id, server.tool_rpc, server.profile);
  } else {
    // The chat's process tools record no changes: no checkpoint manager, no workspace.
    tools =
        filter_by_profile(vorandel_tools::registry::builtin_tools({.cwd = cwd}), server.profile);
  }
  // The workspace falls back to cwd when the request names none.
  profile::ToolExecutionGuard guard{
      cwd, fs::path(lenient_member<std::string>(params, "workspace").value_or(cwd)),
      server.profile};
  // Host tools and built-in tools are wrapped alike, so the guard covers whichever list was chosen
  // above.
  return wrap_with_guard(tools, guard);
}

// The names in "blocked_tool_names" (other values skipped), exactly as given.
std::set<std::string> blocked_tool_names(const Json& params) {
  const Json* list = vorandel_platform::find_member(params, "blocked_tool_names");
  if (list == nullptr) return {};
  std::vector<std::string> names = vorandel_platform::lenient_strings(*list);
  // The strings are moved out of the local list, and the set drops duplicates.
  return {std::make_move_iterator(names.begin()), std::make_move_iterator(names.end())};
}

// The user's hooks, read afresh for every chat; a cloud server runs none.
ChatHooks chat_hooks(const RequestContext& context, const Json& params, const std::string& cwd,
                     const std::string& session_id, const std::string& model) {
  // Stays empty on a server that is not local; the hook builders below then add no tool hooks.
  std::vector<hooks::HookDiscoveryEntry> entries;
  if (context.server.profile == profile::RuntimeProfile::Local) {
    entries = hooks::discover_hook_entries(lenient_member<std::string>(params, "config_path"), cwd);
  }
  // The values follow the field order of ChatHooks. The entries sit behind a shared pointer, so
  // the copies made for the tool hooks share one list.
  return {std::make_shared<const std::vector<hooks::HookDiscoveryEntry>>(std::move(entries)),
          cwd,
          session_id,
          model,
          hook_notification_callback(context.server.lines, context.request.id),
          context.cancel};
}

// The capability block comes first, then the user's PreToolUse hooks.
std::vector<vorandel_agent::types::PreToolHook> pre_tool_hooks(const Json& params,
                                                               const ChatHooks& hooks) {
  std::vector<vorandel_agent::types::PreToolHook> pre;
  // With no blocked names there is no block hook at all, and the profile name in the request goes
  // unused.
  if (auto blocked = blocked_tool_names(params); !blocked.empty()) {
    pre.push_back(build_capability_block_hook(
        std::move(blocked), lenient_member<std::string>(params, "blocked_tool_profile_name")
                                .value_or(std::string(kDefaultBlockedToolProfile))));
  }
  if (!hooks.entries->empty()) pre.push_back(build_runtime_pre_tool_hook(hooks));
  return pre;
}

std::vector<vorandel_agent::types::PostToolHook> post_tool_hooks(const ChatHooks& hooks) {
  // Without hooks the loop gets an empty list, so no payload is built after a tool call.
  if (hooks.entries->empty()) return {};
  return {build_runtime_post_tool_hook(hooks)};
}

// Builds the run step by step; a step that fails returns its Refusal and skips the rest. The order
// matters: the request is checked and the history read before the first user hook runs, and the
// new message is stored last. After that write nothing here refuses the chat, so a refused request
// does not leave its message in the session.
Step<ChatRun> prepare(const RequestContext& context, bool final_reply) {
  const protocol::Request& request = context.request;
  if (!request.params) {
    return Failure{Refusal{protocol::kInvalidRequest, std::string(kMissingParams)}};
  }
  const Json& params = *request.params;

  auto message = lenient_member<std::string>(params, "message");
  const std::optional<JsonView> given_messages = JsonView(params).find("messages");
  // One of the two is enough. With both, "message" goes after the given list: two given messages
  // and a "message" start the loop with three.
  if (!message && !given_messages) {
    return Failure{Refusal{protocol::kInvalidRequest, std::string(kMissingMessage)}};
  }

  auto provider = resolve_provider_config(params);
  if (!provider) return Failure{Refusal{protocol::kInvalidRequest, provider.error()}};
  std::string system_prompt = resolve_system_prompt(params);

  // A request without an id gets a new one, which the host can read from the "session_id" of the
  // run's "done" or "error" line.
  std::string session_id =
      lenient_member<std::string>(params, "session_id").value_or(vorandel_platform::new_uuid_v4());
  auto sessions_dir = lenient_member<std::string>(params, "sessions_dir");
  auto images_dir = lenient_member<std::string>(params, "images_dir");
  vorandel_session::store::SessionStore store(
      sessions_dir ? std::optional<fs::path>(*sessions_dir) : std::nullopt,
      images_dir ? std::optional<fs::path>(*images_dir) : std::nullopt);

  bool compaction_enabled = lenient_member<bool>(params, "compaction_enabled").value_or(true);
  // Covers both writes of messages: the user message below and what the run adds, stored after the
  // loop.
  bool persist = lenient_member<bool>(params, "persist_session").value_or(true);

  AgentLoopConfig loop;
  // The provider gets a clone because the summarizer below needs the same configuration again.
  loop.provider = vorandel_ai::provider::create_provider(provider->config.clone());
  loop.model = provider->model;
  loop.system_prompt = std::move(system_prompt);

  // A stored summary counts only for the stored history; a failed read is as
  // good as no summary, since the loop can compact again.
  std::optional<vorandel_agent::agent_loop::SummaryState> stored_summary;
  if (!given_messages) {
    // Two tests: the read must have worked, and there must be a record.
    if (auto record = store.load_compaction(session_id); record && *record) {
      stored_summary.emplace((*record)->summary, (*record)->covered_message_count);
    }
  }
  // With compaction off loop.compaction stays unset, and a summary loaded above is dropped.
  if (compaction_enabled) {
    AgentCompactionConfig compaction;
    compaction.summarizer = make_summarizer(provider->config.clone());
    compaction.previous_summary = std::move(stored_summary);
    compaction.context_window = context_window_param(params);
    loop.compaction = std::move(compaction);
  }

  // Must come before cwd is resolved, because the hooks and the tools below take that directory as
  // theirs. A server with another profile may leave it to resolve_cwd.
  if (context.server.profile == profile::RuntimeProfile::Cloud &&
      !lenient_member<std::string>(params, "cwd")) {
    return Failure{Refusal{protocol::kInvalidRequest, std::string(kCloudNeedsCwd)}};
  }
  std::string cwd = tool::resolve_cwd(params);
  ChatHooks hooks = chat_hooks(context, params, cwd, session_id, loop.model);
  loop.tools = chat_tools(params, cwd, context);

  std::vector<Message> history;
  // Given messages take the place of the stored history, which is then not read at all.
  if (given_messages) {
    auto read = read_messages(*given_messages);
    if (!read) return Failure{std::move(read).error()};
    history = std::move(*read);
  } else {
    auto loaded = store.load(session_id);
    if (!loaded) {
      return Failure{
          Refusal{protocol::kFailed, fmt::format(kLoadHistoryFailed, loaded.error().message())}};
    }
    history = std::move(*loaded);
  }

  // Worked out before the new message is added, since the history would otherwise never be empty
  // here. A new session with just a "message" is a startup; given messages count as a resume, even
  // an empty list.
  const bool resumed = given_messages.has_value() || !history.empty();
  if (auto blocked = run_session_start_hooks(hooks, resumed ? kSourceResume : kSourceStartup)) {
    return Failure{Refusal{protocol::kFailed, std::move(*blocked)}};
  }

  if (message) {
    // The hooks see the prompt before it is moved into the message below and before it is stored,
    // so a blocked prompt does not reach the session.
    if (auto blocked = run_user_prompt_submit_hooks(hooks, *message)) {
      return Failure{Refusal{protocol::kFailed, std::move(*blocked)}};
    }
    Message user{Message::User{{std::move(*message)}}};
    if (persist) {
      // Stored before the loop runs, so the prompt is on disk even if the run fails later. The
      // append needs the message whole, so the move into the history has to follow it.
      if (auto stored = store.append(session_id, user); !stored) {
        return Failure{
            Refusal{protocol::kFailed, fmt::format(kPersistUserFailed, stored.error().message())}};
      }
    }
    history.push_back(std::move(user));
  }

  loop.messages = std::move(history);
  // The hooks hold the same token, so one cancellation reaches both the loop and a hook command in
  // progress.
  loop.cancel_token = context.cancel;
  loop.max_turns = lenient_member<std::uint32_t>(params, "max_turns")
                       .value_or(vorandel_agent::agent_loop::kDefaultMaxTurns);
  loop.enable_auto_extend_max_turns =
      lenient_member<bool>(params, "enable_auto_extend_max_turns").value_or(false);
  loop.pre_tool_hooks = pre_tool_hooks(params, hooks);
  loop.post_tool_hooks = post_tool_hooks(hooks);

  // The values follow the field order of ChatRun. The second is true when the history came from
  // the store, and allows the run's summary to be saved: its message count has to refer to the
  // session's own messages, which given ones need not match. The session id can be moved here
  // because the hooks took their own copy.
  ChatRun run{std::move(loop),
              !given_messages,
              persist,
              std::move(session_id),
              std::move(store),
              FinalReplyFallbackParams{
                  lenient_member<std::string>(params, "fallback_empty_reply"),
                  lenient_member<std::string>(params, "fallback_max_turns_reply"),
                  lenient_member<std::string>(params, "fallback_blocked_explicit_reply")},
              final_reply,
              request.method,
              request.id,
              context.server.lines};
  return run;
}

}  // namespace

// Either prepare fails and the host gets a single error line, or the run is handed to run_chat,
// which writes the lines of the chat from then on.
void handle_chat(const RequestContext& context, bool final_reply) {
  auto run = prepare(context, final_reply);
  if (!run) {
    send_error_response(context.server.lines, context.request.id, run.error().code,
                        run.error().message);
    return;
  }
  run_chat(std::move(*run));
}

}  // namespace vorandel_cli_core::handler::agent
