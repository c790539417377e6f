/*
 * Builds the flattened list of hooks from the user file and, given a working directory, the
 * project file, and works out how each one stands with the stored state. A single walk resolves
 * the paths, loads the per-key state from the configuration, then visits file, event, group and
 * handler in nested order and makes one entry per handler. Both public discovery functions run
 * that walk and differ in what they keep of it. An entry's key picks its stored state, and its
 * content hash is compared with the hash held there, so stored trust depends on both the key
 * format and the hash layout.
 */
#include "handler/hooks/discovery.h"

#include <fmt/format.h>

#include <map>
#include <variant>

#include "handler/hooks/state.h"
#include "vorandel_platform/hash.h"
#include "vorandel_platform/json.h"

namespace vorandel_cli_core::handler::hooks {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using HookStates = std::map<std::string, vorandel_config::types::HookStateConfig>;

// The second handler of the first PreToolUse group in /w/.vorandel/hooks.json gets
// "/w/.vorandel/hooks.json:pre-tool-use:0:1". Stored state is found by this text, so a new format
// would lose flags and trust. The indexes are positions: inserting a group ahead of others shifts
// their keys.
constexpr std::string_view kKeyFormat = "{}:{}:{}:{}";
constexpr std::string_view kUnsupportedType = "unsupported hook handler type in {} at {}:{}:{}";
constexpr std::string_view kProjectDir = ".vorandel";

std::string_view trust_text(HookTrustStatus status) {
  switch (status) {
    case HookTrustStatus::Untrusted:
      return "untrusted";
    case HookTrustStatus::Trusted:
      return "trusted";
    case HookTrustStatus::Modified:
      return "modified";
  }
  return {};
}

// Writes an absent value as null instead of leaving it out, so the hashed body of a command has
// the same members whatever is configured.
template <class T>
OrderedJson or_null(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// Pairs a path with its origin so that one loop can treat both files alike.
struct HooksFileRef {
  fs::path path;
  HookSource source;
};

// What one pass gathers. discover_hook_entries keeps the entries alone; discover_hooks keeps the
// rest too, but only the metadata of each entry.
struct Walk {
  std::vector<HookDiscoveryEntry> entries;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::string user_hooks_path;
  std::optional<std::string> project_hooks_path;
};

// A stored entry may hold just the enabled flag, which counts as untrusted like no entry at all.
// Modified needs a stored hash that differs, for instance after a timeout was edited from 5 to 10.
HookTrustStatus trust_status(const HookStates& states, const std::string& key,
                             const std::string& hash) {
  auto it = states.find(key);
  if (it == states.end() || !it->second.trusted_hash) return HookTrustStatus::Untrusted;
  return *it->second.trusted_hash == hash ? HookTrustStatus::Trusted : HookTrustStatus::Modified;
}

// The order of steps matters: the key is built from source_path, and the lookups of the enabled
// flag and the trust status need the finished key and hash.
HookDiscoveryEntry make_entry(const HooksFileRef& file, HookEventName event,
                              std::size_t group_index, std::size_t handler_index,
                              const MatcherGroup& group, const HookHandlerConfig& handler,
                              const HookStates& states, std::uint64_t display_order) {
  HookMetadata hook;
  hook.source_path = display_path(file.path);
  hook.key = fmt::format(kKeyFormat, hook.source_path, event_key_segment(event), group_index,
                         handler_index);
  hook.event_name = event;
  hook.handler_type = handler_type(handler);
  hook.matcher = group.matcher;
  hook.source = file.source;
  hook.display_order = display_order;
  hook.current_hash = compute_hook_hash(event, group.matcher, handler);
  auto state = states.find(hook.key);
  // Enabled unless the stored flag says false; a missing entry and an entry with only a trusted
  // hash both give true.
  hook.enabled = state == states.end() ? true : state->second.enabled.value_or(true);
  if (const auto* command = std::get_if<CommandHook>(&handler)) {
    hook.command = command->command;
    hook.command_windows = command->command_windows;
    hook.timeout_sec = command->timeout;
    hook.async = command->async;
    hook.status_message = command->status_message;
    hook.trust_status = trust_status(states, hook.key, hook.current_hash);
    hook.requires_trust = true;
  } else {
    // Never run, so there is nothing to trust.
    hook.trust_status = HookTrustStatus::Trusted;
    hook.requires_trust = false;
  }
  // The handler is copied, because the loaded file that holds it is gone once the walk moves on to
  // the next file.
  return {std::move(hook), handler};
}

Walk walk(const std::optional<std::string>& config_path, const std::optional<std::string>& cwd) {
  Walk walk;
  vorandel_config::store::ConfigStore store = config_store(config_path);
  fs::path config_dir = store.path().parent_path();
  // The user file goes first, which puts its hooks ahead in the list and makes files[1] the
  // project file. A configuration path that is a bare file name has an empty parent, so "." stands
  // in and the keys begin with "./hooks.json".
  std::vector<HooksFileRef> files = {
      {(config_dir.empty() ? fs::path(".") : config_dir) / kHooksFileName, HookSource::User}};
  walk.user_hooks_path = display_path(files[0].path);
  if (cwd) {
    files.push_back({resolve_project_hooks_path(*cwd), HookSource::Project});
    walk.project_hooks_path = display_path(files[1].path);
  }
  // Without a readable configuration nothing is trusted, and nothing runs.
  HookStates states;
  // A failed load leaves the map empty. Commands are then listed as enabled but Untrusted, and
  // may_run in the runner turns them away.
  if (auto config = store.load()) states = std::move(config->hooks.state);

  // Lives outside the file loop so that the numbering runs on: after three user handlers the first
  // project handler gets 3. Prompt and agent handlers take a number as well.
  std::uint64_t display_order = 0;
  for (const HooksFileRef& file : files) {
    auto hooks_file = load_hooks_file(file.path, walk.errors);
    // A file that gives nothing does not end the walk; the other one is still read.
    if (!hooks_file) continue;
    for (std::size_t e = 0; e < kHookEventCount; ++e) {
      // kHookEvents lists the events in the order of their enum values, so e is the right index
      // for the event and for its groups.
      const HookEventName event = kHookEvents[e];
      const auto& groups = hooks_file->groups[e];
      for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t h = 0; h < groups[g].hooks.size(); ++h) {
          const HookHandlerConfig& handler = groups[g].hooks[h];
          walk.entries.push_back(
              make_entry(file, event, g, h, groups[g], handler, states, display_order++));
          if (!std::holds_alternative<CommandHook>(handler)) {
            walk.warnings.push_back(fmt::format(kUnsupportedType, display_path(file.path),
                                                event_key_segment(event), g, h));
          }
        }
      }
    }
  }
  return walk;
}

}  // namespace

std::string_view source_text(HookSource source) {
  return source == HookSource::User ? "user" : "project";
}

// Optional members are added one by one after the fixed ones, so an absent one is left out here,
// whereas the hashed form writes null.
Json to_json(const HookMetadata& hook) {
  Json out = {
      {"key", hook.key},
      {"event_name", event_name_text(hook.event_name)},
      {"handler_type", handler_type_text(hook.handler_type)},
      {"async", hook.async},
      {"source_path", hook.source_path},
      {"source", source_text(hook.source)},
      {"display_order", hook.display_order},
      {"enabled", hook.enabled},
      {"current_hash", hook.current_hash},
      {"trust_status", trust_text(hook.trust_status)},
      {"requires_trust", hook.requires_trust},
  };
  if (hook.matcher) out["matcher"] = *hook.matcher;
  if (hook.command) out["command"] = *hook.command;
  if (hook.command_windows) out["command_windows"] = *hook.command_windows;
  if (hook.timeout_sec) out["timeout_sec"] = *hook.timeout_sec;
  if (hook.status_message) out["status_message"] = *hook.status_message;
  return out;
}

Json to_json(const HooksListResult& result) {
  // Starts as an array so that an empty result is written as [] and not as null.
  Json hooks = Json::array();
  for (const auto& hook : result.hooks) hooks.push_back(to_json(hook));
  Json out = {{"hooks", std::move(hooks)},
              {"warnings", result.warnings},
              {"errors", result.errors},
              {"user_hooks_path", result.user_hooks_path}};
  if (result.project_hooks_path) out["project_hooks_path"] = *result.project_hooks_path;
  return out;
}

// The comparison is exact, with no patterns: "write" does not match "write_file". A hook with a
// matcher does not match an absent subject.
bool HookDiscoveryEntry::matches(const std::optional<std::string>& subject) const {
  if (!metadata.matcher) return true;
  return subject && *subject == *metadata.matcher;
}

fs::path resolve_project_hooks_path(const fs::path& cwd) {
  return cwd / kProjectDir / kHooksFileName;
}

// The ordered JSON type keeps members as assigned, and the digest covers those bytes. Reordering,
// renaming or adding a member for commands changes their hashes and turns stored trust into
// Modified. Parsed values go in, not the file's text, so "timeout": 5 and "timeout_sec": 5 hash
// alike.
std::string compute_hook_hash(HookEventName event, const std::optional<std::string>& matcher,
                              const HookHandlerConfig& handler) {
  OrderedJson body;
  body["type"] = handler_type_text(handler_type(handler));
  if (const auto* command = std::get_if<CommandHook>(&handler)) {
    body["command"] = command->command;
    body["commandWindows"] = or_null(command->command_windows);
    body["timeout"] = or_null(command->timeout);
    body["async"] = command->async;
    body["statusMessage"] = or_null(command->status_message);
  }
  OrderedJson hashed;
  hashed["event_name"] = event_name_text(event);
  hashed["matcher"] = or_null(matcher);
  hashed["handler"] = std::move(body);
  return vorandel_platform::sha256_hex(vorandel_platform::write_json(hashed));
}

std::vector<HookDiscoveryEntry> discover_hook_entries(const std::optional<std::string>& config_path,
                                                      const std::optional<std::string>& cwd) {
  return walk(config_path, cwd).entries;
}

HooksListResult discover_hooks(const std::optional<std::string>& config_path,
                               const std::optional<std::string>& cwd) {
  Walk found = walk(config_path, cwd);
  HooksListResult result;
  // Moves only the metadata out; the handlers are dropped together with the walk's result.
  for (auto& entry : found.entries) result.hooks.push_back(std::move(entry.metadata));
  result.warnings = std::move(found.warnings);
  result.errors = std::move(found.errors);
  result.user_hooks_path = std::move(found.user_hooks_path);
  result.project_hooks_path = std::move(found.project_hooks_path);
  return result;
}

}  // namespace vorandel_cli_core::handler::hooks
