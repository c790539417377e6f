/*
 * Turns the text of a hooks file into per-event lists of matcher groups and supplies the fixed
 * spellings of events and handler types. Loading looks at the path, reads the text, then parses it
 * top down: the root reader calls the event reader, which reads groups, which read handlers, and a
 * failure at any depth fails the whole file. The readers fill local structs through field
 * descriptions that refer to them, so a struct is moved out only after its read has returned. The
 * spellings also feed hook keys and content hashes, so they matter beyond display.
 */
#include "handler/hooks/config.h"

#include <fmt/format.h>

#include <initializer_list>
#include <system_error>

#include "vorandel_platform/file_warnings.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::hooks {
namespace {

using vorandel_platform::defaulted_field;
using vorandel_platform::Failure;
using vorandel_platform::field;
using vorandel_platform::finish;
using vorandel_platform::JsonView;
using vorandel_platform::list_of;
using vorandel_platform::optional_field;
using vorandel_platform::read_struct;
using vorandel_platform::ReadError;
using vorandel_platform::ReadResult;
using vorandel_platform::ReadStatus;

constexpr std::string_view kLogTarget = "vorandel_cli_core::handler::hooks";
constexpr std::string_view kReadFailed = "failed to read hooks config {}: {}";
constexpr std::string_view kPassedOver = "hooks config {} passed over, {}";
constexpr std::string_view kParseFailed = "failed to parse hooks config {}: {}";
constexpr std::string_view kDuplicateField = "duplicate field `{}`";

// Far beyond any real hooks file; only keeps a stray huge file out of memory.
constexpr std::size_t kMaxHooksFileBytes = 16 * 1024 * 1024;

// Two keys that name one member: giving both is giving the member twice.
ReadStatus one_of(JsonView body, std::initializer_list<std::string_view> keys) {
  // A body that is no object passes here and is left to the field reader that runs next.
  if (!body.is_object()) return {};
  // Counts every member that matches either key: {"timeout": 5, "timeout_sec": 6} gives 2 and
  // fails, even if one of the values is null. The message names the first key listed, here
  // `timeout`.
  int found = 0;
  for (const auto& member : body.members()) {
    for (std::string_view key : keys) found += member.key == key ? 1 : 0;
  }
  if (found > 1) {
    return Failure{vorandel_platform::error_at(body, fmt::format(kDuplicateField, *keys.begin()))};
  }
  return {};
}

// The tag's position in the list below decides the variant: 1 is a prompt, 2 an agent, and 0 falls
// through to the command case. Reordering the list without the index tests would build the wrong
// handler.
ReadResult<HookHandlerConfig> read_handler(JsonView v) {
  auto tagged = vorandel_platform::read_tagged(v, "HookHandlerConfig", "type",
                                               {"command", "prompt", "agent"});
  if (!tagged) return Failure{std::move(tagged).error()};
  if (tagged->index == 1)
    return finish(tagged->read_fields("Prompt", {}), HookHandlerConfig{PromptHook{}});
  if (tagged->index == 2)
    return finish(tagged->read_fields("Agent", {}), HookHandlerConfig{AgentHook{}});

  // Has to run before the fields are merged: the spellings land in separate variables, and the
  // choice between them further down would silently drop one of two given values.
  for (auto keys : {std::initializer_list<std::string_view>{"commandWindows", "command_windows"},
                    std::initializer_list<std::string_view>{"timeout", "timeout_sec"}}) {
    if (auto status = one_of(tagged->body, keys); !status)
      return Failure{std::move(status).error()};
  }
  CommandHook hook;
  std::optional<std::string> windows;
  std::optional<std::string> windows_snake;
  std::optional<std::uint64_t> timeout_sec;
  ReadStatus status = tagged->read_fields(
      "Command",
      {optional_field("timeout", hook.timeout), optional_field("timeout_sec", timeout_sec),
       field("command", hook.command), optional_field("commandWindows", windows),
       optional_field("command_windows", windows_snake),
       optional_field("statusMessage", hook.status_message), defaulted_field("async", hook.async)});
  // At most one spelling of each pair is set by now, so no value is lost here. With "timeout_sec":
  // 30 alone, hook.timeout is still empty after the read and takes the 30.
  hook.command_windows = windows ? std::move(windows) : std::move(windows_snake);
  if (!hook.timeout) hook.timeout = timeout_sec;
  return finish(std::move(status), HookHandlerConfig{std::move(hook)});
}

// A group without "matcher" keeps an empty optional, and one without "hooks" an empty list. One
// bad handler fails the group and, through it, the file.
ReadResult<MatcherGroup> read_group(JsonView v) {
  MatcherGroup group;
  ReadStatus status = read_struct(v, "MatcherGroup",
                                  {optional_field("matcher", group.matcher),
                                   defaulted_field("hooks", group.hooks, list_of(read_handler))});
  return finish(std::move(status), std::move(group));
}

using Groups = std::array<std::vector<MatcherGroup>, kHookEventCount>;

// Each event's vector sits at the enum's numeric value, so SessionStart fills groups[3]. A new
// event needs a field here, its enumerator, a place in kHookEvents and a larger kHookEventCount;
// with the count too small the index would run past the array.
ReadResult<Groups> read_events(JsonView v) {
  Groups groups;
  // Returns a reference because the field descriptions must write into groups itself, not into a
  // copy.
  auto groups_of = [&](HookEventName event) -> std::vector<MatcherGroup>& {
    return groups[static_cast<std::size_t>(event)];
  };
  auto list = list_of(read_group);
  ReadStatus status = read_struct(
      v, "HookEventsToml",
      {defaulted_field("PreToolUse", groups_of(HookEventName::PreToolUse), list),
       defaulted_field("PermissionRequest", groups_of(HookEventName::PermissionRequest), list),
       defaulted_field("PostToolUse", groups_of(HookEventName::PostToolUse), list),
       defaulted_field("SessionStart", groups_of(HookEventName::SessionStart), list),
       defaulted_field("UserPromptSubmit", groups_of(HookEventName::UserPromptSubmit), list)});
  return finish(std::move(status), std::move(groups));
}

}  // namespace

// These spellings match the field names in read_events and go into compute_hook_hash. Changing one
// gives the hooks of that event new hashes, which no longer equal the trusted ones.
std::string_view event_name_text(HookEventName event) {
  switch (event) {
    case HookEventName::PreToolUse:
      return "PreToolUse";
    case HookEventName::PermissionRequest:
      return "PermissionRequest";
    case HookEventName::PostToolUse:
      return "PostToolUse";
    case HookEventName::SessionStart:
      return "SessionStart";
    case HookEventName::UserPromptSubmit:
      return "UserPromptSubmit";
  }
  // Reached only by a value that is no enumerator. With no default case, a compiler can point out
  // an enumerator that lacks a text.
  return {};
}

// Part of the key under which the enabled flag and the trusted hash are looked up. After a change
// of spelling the old entries are not found, and the hooks count as enabled and untrusted.
std::string_view event_key_segment(HookEventName event) {
  switch (event) {
    case HookEventName::PreToolUse:
      return "pre-tool-use";
    case HookEventName::PermissionRequest:
      return "permission-request";
    case HookEventName::PostToolUse:
      return "post-tool-use";
    case HookEventName::SessionStart:
      return "session-start";
    case HookEventName::UserPromptSubmit:
      return "user-prompt-submit";
  }
  return {};
}

std::string_view handler_type_text(HookHandlerType type) {
  switch (type) {
    case HookHandlerType::Command:
      return "command";
    case HookHandlerType::Prompt:
      return "prompt";
    case HookHandlerType::Agent:
      return "agent";
  }
  return {};
}

// The enum and the variant list their cases in the same order, so the active index is the type: an
// AgentHook has index 2, which is Agent. Reordering either one alone would mislabel handlers.
HookHandlerType handler_type(const HookHandlerConfig& handler) {
  return static_cast<HookHandlerType>(handler.index());
}

// Without a "hooks" member the optional stays empty, and the file is valid with no groups for any
// event.
ReadResult<HooksFile> read_hooks_file(JsonView root) {
  std::optional<Groups> groups;
  ReadStatus status =
      read_struct(root, "HooksFile", {optional_field("hooks", groups, &read_events)});
  HooksFile file;
  if (groups) file.groups = std::move(*groups);
  return finish(std::move(status), std::move(file));
}

std::optional<HooksFile> load_hooks_file(const std::filesystem::path& path,
                                         std::vector<std::string>& errors) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  auto pass_over = [&](std::string_view why) {
    vorandel_platform::warn_once_per_file_state(kLogTarget, path,
                                                fmt::format(kPassedOver, display_path(path), why));
    return std::nullopt;
  };
  // Must come before the existence test: a link with a missing target looks nonexistent to
  // status() and would otherwise be skipped without a word.
  if (error && vorandel_platform::is_unresolved_link(path, error.value())) {
    return pass_over(vorandel_platform::kUnresolvedLinkText);
  }
  if (!std::filesystem::exists(status)) return std::nullopt;
  // status() follows links, so a link to a regular file passes while a directory does not.
  if (!std::filesystem::is_regular_file(status)) {
    return pass_over(vorandel_platform::kNotRegularFileText);
  }
  // Read as a regular file only: a FIFO swapped in after the look above is refused, not waited on.
  auto text = vorandel_platform::read_utf8_file(path, kMaxHooksFileBytes);
  if (!text) {
    errors.push_back(fmt::format(kReadFailed, display_path(path), text.error().message()));
    return std::nullopt;
  }
  auto file = vorandel_platform::read_json_text(*text, read_hooks_file);
  if (!file) {
    errors.push_back(fmt::format(kParseFailed, display_path(path), file.error().message()));
    return std::nullopt;
  }
  return std::move(*file);
}

std::string display_path(const std::filesystem::path& path) {
  return vorandel_platform::utf8_lossy(path.native());
}

}  // namespace vorandel_cli_core::handler::hooks
