/*
 * Carries a parsed command line from the parser to the code that runs it, as nested variants: Cli
 * holds one command, and a command with subcommands holds a variant of its action records. The
 * type held says which command was chosen, so consumers select their code by type, for example
 * with std::visit. A new action therefore needs a record in its namespace, an entry in the
 * matching variant and a definition in the grammar. The records check nothing themselves; values
 * are validated while they are parsed.
 */
#pragma once

// The records a successful parse of the command line yields: one top-level
// command, and for the commands with subcommands one action record each. Fields
// follow the order of the command's arguments; optional arguments that were not
// given stay empty.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vorandel {

using OptText = std::optional<std::string>;
using OptU64 = std::optional<std::uint64_t>;

namespace config_action {
struct Load { OptText config_path; };
// file is the path as typed, not the contents: the parser neither opens it nor checks that it
// exists.
struct Save { std::string file; OptText config_path; };
struct Path { OptText config_path; };
struct GetDefault { OptText config_path; };
// provider and model are independent, and the parser also accepts the command with neither.
struct SetDefault { OptText provider; OptText model; OptText config_path; };
struct GetProvider { std::string id; OptText config_path; };
struct AddProvider { std::string file; OptText config_path; };
struct EditProvider { std::string id; OptText api_key; OptText base_url; OptText config_path; };
struct RemoveProvider { std::string id; OptText config_path; };
}  // namespace config_action
using ConfigAction = std::variant<config_action::Load, config_action::Save, config_action::Path,
                                  config_action::GetDefault, config_action::SetDefault,
                                  config_action::GetProvider, config_action::AddProvider,
                                  config_action::EditProvider, config_action::RemoveProvider>;

namespace session_action {
struct List { OptU64 page; OptU64 per_page; OptText sessions_dir; };
// Shares its name with config_action::Load; the namespaces keep the two types, and so the
// variants' alternatives, apart.
struct Load { std::string session_id; OptU64 offset; OptU64 limit; OptText sessions_dir; };
struct Exists { std::string session_id; OptText sessions_dir; };
struct Delete { std::string session_id; OptText sessions_dir; };
struct LoadCompaction { std::string session_id; OptText sessions_dir; };
struct SaveCompaction {
  std::string session_id;
  std::string summary;
  // The zero is just an initial value: the option is required, so a successful parse has
  // overwritten it.
  std::uint64_t covered_message_count = 0;
  OptText sessions_dir;
};
struct Append { std::string session_id; std::string file; OptText sessions_dir; };
struct AppendAll { std::string session_id; std::string file; OptText sessions_dir; };
struct EditMessage {
  std::string session_id;
  std::uint64_t index = 0;
  std::string file;
  OptText sessions_dir;
};
struct DeleteMessage { std::string session_id; std::uint64_t index = 0; OptText sessions_dir; };
struct Fork { std::string session_id; std::uint64_t from_index = 0; OptText sessions_dir; };
}  // namespace session_action
using SessionAction =
    std::variant<session_action::List, session_action::Load, session_action::Exists,
                 session_action::Delete, session_action::LoadCompaction,
                 session_action::SaveCompaction, session_action::Append,
                 session_action::AppendAll, session_action::EditMessage,
                 session_action::DeleteMessage, session_action::Fork>;

namespace skills_action {
struct Discover { OptText user_dir; OptText project_dir; };
struct Get { std::string name; OptText user_dir; OptText project_dir; };
}  // namespace skills_action
using SkillsAction = std::variant<skills_action::Discover, skills_action::Get>;

namespace agent_action {
struct Compact {
  std::string session_id;
  OptText provider_type;
  OptText api_key;
  OptText model;
  OptText base_url;
  OptText provider_id;
  OptText sessions_dir;
  OptText config_path;
  // Held in 64 bits like the other numbers, but the parser refuses values above 4294967295.
  OptU64 context_window;
};
struct Chat {
  std::string message;
  OptText provider_type;
  OptText api_key;
  OptText model;
  OptText base_url;
  OptText provider_id;
  OptText system_prompt;
  OptText config_path;
  // Optional here, unlike in Compact: without it the chat starts a new session, while a compaction
  // needs an existing one to work on.
  OptText session_id;
  OptText sessions_dir;
};
}  // namespace agent_action
using AgentAction = std::variant<agent_action::Compact, agent_action::Chat>;

namespace commands {
// Commands without arguments are empty structs; their type is the whole message.
struct Stdio {};
struct Version {};
struct Ping {};
// The wrapper names the command group in Commands, and the action inside names the subcommand.
struct Config { ConfigAction action; };
struct Session { SessionAction action; };
struct Skills { SkillsAction action; };
struct Agent { AgentAction action; };
}  // namespace commands
using Commands = std::variant<commands::Stdio, commands::Version, commands::Ping, commands::Config,
                              commands::Session, commands::Skills, commands::Agent>;

struct Cli {
  Commands command;
};

// Parses the process's arguments into a Cli record. Returns only on success:
// help and --version end the process with status 0, usage errors with status 2.
Cli parse_cli(int argc, char** argv);

}  // namespace vorandel
