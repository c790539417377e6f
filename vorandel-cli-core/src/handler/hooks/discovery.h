#pragma once

// Finding the user's hooks: the user file beside the configuration file and the
// project file in "<cwd>/.vorandel/", flattened into one list in display order.
// Each handler gets a key made of its file and position, the SHA-256 of its
// content, the enabled flag stored under its key, and a trust status: a command
// runs only while the hash trusted for its key is the hash of what it is now,
// so editing a hook revokes its trust.
//
// Nothing is cached: every call reads both files and the configuration again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "handler/hooks/config.h"

namespace vorandel_cli_core::handler::hooks {

enum class HookSource : std::uint8_t { User, Project };
enum class HookTrustStatus : std::uint8_t { Untrusted, Trusted, Modified };

// "user", "project".
std::string_view source_text(HookSource source);

// One discovered handler as listed; the JSON form leaves absent members out.
struct HookMetadata {
  std::string key;  // "{file}:{event key segment}:{group index}:{handler index}"
  HookEventName event_name = HookEventName::PreToolUse;
  HookHandlerType handler_type = HookHandlerType::Command;
  std::optional<std::string> matcher;
  // Command handlers only.
  std::optional<std::string> command;
  std::optional<std::string> command_windows;
  std::optional<std::uint64_t> timeout_sec;  // as configured, not clamped
  bool async = false;
  std::optional<std::string> status_message;
  std::string source_path;
  HookSource source = HookSource::User;
  std::uint64_t display_order = 0;  // position in the flattened list
  bool enabled = true;
  std::string current_hash;  // 64 lower-case hexadecimal digits
  HookTrustStatus trust_status = HookTrustStatus::Untrusted;
  bool requires_trust = true;  // command handlers
};

nlohmann::json to_json(const HookMetadata& hook);

struct HookDiscoveryEntry {
  HookMetadata metadata;
  HookHandlerConfig handler;

  // True without a matcher; else only for a subject byte for byte equal to it.
  bool matches(const std::optional<std::string>& subject) const;
};

// The result of "hooks.list".
struct HooksListResult {
  std::vector<HookMetadata> hooks;
  std::vector<std::string> warnings;              // in display order
  std::vector<std::string> errors;                // in the order the files are read
  std::string user_hooks_path;                    // also when the file does not exist
  std::optional<std::string> project_hooks_path;  // only with a working directory
};

nlohmann::json to_json(const HooksListResult& result);

std::filesystem::path resolve_project_hooks_path(const std::filesystem::path& cwd);

// SHA-256 over the compact JSON {"event_name", "matcher", "handler"}, absent
// values written as null, so that only a change of what the hook does (and
// not of how the file spells it) changes the hash.
std::string compute_hook_hash(HookEventName event, const std::optional<std::string>& matcher,
                              const HookHandlerConfig& handler);

// The configuration file is `config_path`, else the default one; the project
// file exists only with a working directory. Read and parse errors are dropped.
std::vector<HookDiscoveryEntry> discover_hook_entries(const std::optional<std::string>& config_path,
                                                      const std::optional<std::string>& cwd);

// The same walk, with its warnings and errors.
HooksListResult discover_hooks(const std::optional<std::string>& config_path,
                               const std::optional<std::string>& cwd);

}  // namespace vorandel_cli_core::handler::hooks
