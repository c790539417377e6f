// The command-line definition of `vorandel`, built on CLI11, and its conversion
// into the Cli record. CLI11 does the tokenising, help and usage errors; this
// file adds what CLI11 lacks: strict unsigned integers, UTF-8 arguments, a `help`
// subcommand at every level with subcommands, and the help of a level that stops
// before its required subcommand.

#include "cli.h"

#include "vorandel_platform/text.h"
#include "vorandel_platform/version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorandel {
namespace {

constexpr std::string_view kHelpAbout = "Print this message or the help of the given subcommand(s)";

// Exit statuses of the parser: help and version succeed, every usage error is 2.
constexpr int kUsageExit = 2;

// Flushes both streams before ending the process. Being [[noreturn]], it lets parse() and
// print_help_for() end in a call to it without returning a value.
[[noreturn]] void exit_with(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::exit(status);
}

// Any value from 0 to 2^64 - 1, written in plain decimal digits.
std::optional<std::uint64_t> parse_u64(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // Refuses signs, spaces, hex prefixes and digit separators, so "+5", " 5" and "0x5" all fail.
  // Leading zeros pass: "007" is 7.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  // What is left to catch here is overflow. "18446744073709551616", one above the maximum,
  // consists of digits alone, but from_chars reports it as out of range and the result is empty.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A CLI11 validator accepts a value by returning an empty string; a non-empty string is the error
// text shown to the user.
const CLI::Validator kUnsigned64(
    [](std::string& value) -> std::string {
      if (parse_u64(value)) return {};
      return "invalid value '" + value + "': expected an unsigned 64-bit integer";
    },
    "", "unsigned 64-bit");

// A context window is a 32-bit count: a larger value is refused rather than cut
// down to its low bits, which would turn it into a tiny or arbitrary window.
const CLI::Validator kUnsigned32(
    [](std::string& value) -> std::string {
      // Parsed in 64 bits first so that the comparison sees the true value: 4294967295 passes and
      // 4294967296 is refused. Cut to 32 bits, 4294967297 would have become 1.
      auto number = parse_u64(value);
      if (number && *number <= std::numeric_limits<std::uint32_t>::max()) return {};
      return "invalid value '" + value + "': expected an unsigned 32-bit integer";
    },
    "", "unsigned 32-bit");

// Converts ASCII letters alone, independent of the locale; underscores stay, so "session_id"
// becomes "SESSION_ID".
std::string upper(std::string_view field) {
  std::string out(field);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// "per_page" becomes "--per-page". Field names are thus written once, in the spelling of the
// record's member, and the flag follows from them.
std::string long_option(std::string_view field) {
  std::string out = "--";
  for (char c : field) out += c == '_' ? '-' : c;
  return out;
}

// CLI11 prints the type name after the option in the help, so this is where FIELD_NAME comes from.
void set_value_name(CLI::Option* option, std::string_view field) {
  option->type_name(upper(field));
}

// The argument helpers follow the naming rules: option `--field-name`, value name
// FIELD_NAME, exactly one value per option, no defaults.
void text_option(CLI::App* app, std::string_view field, OptText& target,
                 const std::string& help = "") {
  // The callback runs when the option was given, so target stays empty otherwise. It holds target
  // by reference: the record must stay at the same address until parsing is over, which action()
  // arranges.
  auto* option = app->add_option_function<std::string>(
      long_option(field), [&target](const std::string& v) { target = v; }, help);
  set_value_name(option, field);
}

void required_text_option(CLI::App* app, std::string_view field, std::string& target,
                          const std::string& help) {
  // A missing required option counts as a usage error when its own subcommand was chosen, not when
  // another one was.
  auto* option = app->add_option(long_option(field), target, help)->required();
  set_value_name(option, field);
}

void u64_option(CLI::App* app, std::string_view field, OptU64& target, const std::string& help = "",
                const CLI::Validator& range = kUnsigned64) {
  // The option is taken as text and converted by parse_u64, so CLI11's own, more lenient number
  // conversion is not involved.
  auto* option = app->add_option_function<std::string>(
      long_option(field), [&target](const std::string& v) { target = parse_u64(v); }, help);
  // CLI11 runs the check before the callback, so a bad value ends as a usage error and never
  // reaches target as an empty optional. A caller may pass a narrower range, but it must not
  // accept anything that parse_u64 refuses.
  option->check(range);
  set_value_name(option, field);
}

void required_u64_option(CLI::App* app, std::string_view field, std::uint64_t& target,
                         const std::string& help) {
  // Dereferencing the result relies on the check added below: the callback sees just values that
  // parse_u64 has already accepted. Without that check, bad input would dereference an empty
  // optional.
  auto* option = app->add_option_function<std::string>(
      long_option(field), [&target](const std::string& v) { target = *parse_u64(v); }, help);
  option->check(kUnsigned64)->required();
  set_value_name(option, field);
}

void positional(CLI::App* app, std::string_view field, std::string& target,
                const std::string& help) {
  // A name without leading dashes makes this a positional argument for CLI11. The empty type name
  // keeps the help from printing a type after the argument's name.
  auto* option = app->add_option(upper(field), target, help)->required();
  option->type_name("");
}

// One command of the tree, with the record it fills when it is chosen.
class Grammar {
 public:
  // The actions of a command with subcommands are defined only when the arguments name it:
  // a run can choose, or ask the help of, no command it does not name, and defining all of
  // them would be most of what starting the program costs.
  Grammar(int argc, char** argv) : root_(std::string(vorandel_platform::kDescription), "vorandel") {
    // Skips the program name; std::min keeps the range valid, and empty, when argc is 0. The views
    // point into argv, which outlives the constructor.
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    // Looks for the word anywhere, not just in the command's place. "help config" needs this,
    // since "config" comes second there. A value that happens to match, as in "agent chat
    // --message config", merely defines some commands that are not used.
    auto named = [&](std::string_view name) {
      return std::find(args.begin(), args.end(), name) != args.end();
    };
    // At most one command per run. Zero is accepted here so that a bare "vorandel" gets past CLI11
    // and is answered with the help at the end of parse().
    root_.require_subcommand(0, 1);
    root_.set_version_flag("--version",
                           std::string("vorandel ") + std::string(vorandel_platform::kVersion));
    add_leaf<commands::Stdio>(&root_, "stdio", "Enter stdio mode (JSON Lines over stdin/stdout)");
    add_leaf<commands::Version>(&root_, "version", "Print version and exit");
    add_leaf<commands::Ping>(&root_, "ping", "Respond with pong (connectivity check)");
    // The group itself is added in every run, so the root's help lists it; its actions wait until
    // the arguments name it.
    auto* config = group(&root_, "config", "Configuration management");
    if (named("config")) add_config(config);
    auto* session = group(&root_, "session", "Session management");
    if (named("session")) add_session(session);
    auto* skills = group(&root_, "skills", "Skills management");
    if (named("skills")) add_skills(skills);
    auto* agent = group(&root_, "agent", "Agent interaction");
    if (named("agent")) add_agent(agent);
    add_help_subcommand(&root_);
  }

  // CLI11 fills the records while it parses, and the code after that finds out which subcommand
  // was reached. The order is help subcommands, then leaves, then the help of a level that stopped
  // early. A Cli is returned from the leaf loop alone; all other paths end the process.
  Cli parse(int argc, char** argv) {
    // Every argument is text that reaches the handlers (and their replies) as it
    // stands: bytes that are not UTF-8 are refused here, not mangled later.
    for (int i = 1; i < argc; ++i) {
      if (!vorandel_platform::is_valid_utf8(argv[i])) {
        std::cerr << "error: invalid UTF-8 was detected in one or more arguments\n"
                  << "Run with --help for more information.\n";
        exit_with(kUsageExit);
      }
    }
    try {
      root_.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
      // CLI11 reports help and version as errors too, with status 0. Its various other statuses
      // are folded into the single usage status.
      int status = root_.exit(error);  // help and version go to stdout, errors to stderr
      exit_with(status == 0 ? 0 : kUsageExit);
    }
    // A help subcommand has no leaf, so it must be dealt with here; otherwise it would end as an
    // incomplete command with status 2. print_help_for() does not return.
    for (auto& [help_app, target_level, names] : help_subcommands_) {
      if (help_app->parsed()) print_help_for(target_level, *names);
    }
    // Each level takes at most one subcommand, so no more than one leaf can have been parsed. The
    // record is copied out here, after CLI11 has filled it.
    for (const auto& leaf : leaves_) {
      if (leaf.app->parsed()) return Cli{leaf.make()};
    }
    // A level that needs a subcommand stopped here: the root's help shows the
    // help of the deepest command chosen.
    std::cerr << root_.help();
    // Stopping early, as "vorandel config" does, is a usage error: its help goes to stderr and the
    // status is 2, whereas "vorandel config --help" prints to stdout with 0.
    exit_with(kUsageExit);
  }

 private:
  // app belongs to the CLI11 tree under root_ and is not freed here. make builds the command on
  // demand, once the arguments are known.
  struct Leaf {
    CLI::App* app;
    std::function<Commands()> make;
  };
  // level is the command that help was asked beside, where the search for names starts. names is
  // shared because CLI11 writes into the vector by reference, so it must keep its address while
  // this list grows and moves its elements.
  struct HelpSubcommand {
    CLI::App* app;
    CLI::App* level;
    std::shared_ptr<std::vector<std::string>> names;
  };

  // Accepting zero subcommands lets parse() print the group's help when no action follows, in
  // place of CLI11's short error.
  CLI::App* group(CLI::App* parent, const std::string& name, const std::string& about) {
    auto* app = parent->add_subcommand(name, about);
    app->require_subcommand(0, 1);
    return app;
  }

  // A leaf with no arguments.
  template <class Command>
  void add_leaf(CLI::App* parent, const std::string& name, const std::string& about) {
    auto* app = parent->add_subcommand(name, about);
    // There is nothing to fill, so the callback creates a new empty record each time.
    leaves_.push_back({app, [] { return Commands{Command{}}; }});
  }

  // One action of a command with subcommands: `Record` is what it fills, and
  // `Command` (commands::Config, commands::Session, ...) what carries it.
  template <class Command, class Record>
  void action(CLI::App* parent, const std::string& name, const std::string& about,
              std::function<void(CLI::App*, Record&)> bind) {
    auto* app = parent->add_subcommand(name, about);
    // bind() hands CLI11 references to members of this record, and they are used long after this
    // function has returned. The shared pointer keeps the record alive and in place; a local
    // variable would leave them dangling.
    auto record = std::make_shared<Record>();
    bind(app, *record);
    // The callback owns a share of the record and copies it when called. Copying it now would
    // capture the values from before parsing, all still unset.
    leaves_.push_back({app, [record] { return Commands{Command{*record}}; }});
  }

  void add_config(CLI::App* c) {
    using namespace config_action;
    // Record has to be written out: it cannot be deduced from a lambda that is still to be
    // converted to std::function. The field text given to the helpers becomes the public flag, so
    // "config_path" here is what users type as --config-path; changing it changes the command
    // line.
    action<commands::Config, Load>(c, "load", "Print full configuration", [](CLI::App* a, Load& r) {
      text_option(a, "config_path", r.config_path, "Custom config file path");
    });
    action<commands::Config, Save>(
        c, "save", "Import configuration from a JSON file", [](CLI::App* a, Save& r) {
          required_text_option(a, "file", r.file, "JSON file containing the configuration");
          text_option(a, "config_path", r.config_path);
        });
    action<commands::Config, Path>(c, "path", "Print config file path", [](CLI::App* a, Path& r) {
      text_option(a, "config_path", r.config_path);
    });
    action<commands::Config, GetDefault>(
        c, "get-default", "Print default provider and model",
        [](CLI::App* a, GetDefault& r) { text_option(a, "config_path", r.config_path); });
    action<commands::Config, SetDefault>(c, "set-default", "Set default provider and/or model",
                                         [](CLI::App* a, SetDefault& r) {
                                           text_option(a, "provider", r.provider);
                                           text_option(a, "model", r.model);
                                           text_option(a, "config_path", r.config_path);
                                         });
    action<commands::Config, GetProvider>(c, "get-provider", "Show a specific provider",
                                          [](CLI::App* a, GetProvider& r) {
                                            // Shown as ID in the usage line; being positional, it
                                            // is given without a flag: "config get-provider NAME".
                                            positional(a, "id", r.id, "Provider ID");
                                            text_option(a, "config_path", r.config_path);
                                          });
    action<commands::Config, AddProvider>(
        c, "add-provider", "Add a provider from a JSON file", [](CLI::App* a, AddProvider& r) {
          required_text_option(a, "file", r.file, "JSON file containing the provider definition");
          text_option(a, "config_path", r.config_path);
        });
    action<commands::Config, EditProvider>(c, "edit-provider", "Edit a provider's fields",
                                           [](CLI::App* a, EditProvider& r) {
                                             positional(a, "id", r.id, "Provider ID");
                                             text_option(a, "api_key", r.api_key);
                                             text_option(a, "base_url", r.base_url);
                                             text_option(a, "config_path", r.config_path);
                                           });
    action<commands::Config, RemoveProvider>(c, "remove-provider", "Remove a provider",
                                             [](CLI::App* a, RemoveProvider& r) {
                                               positional(a, "id", r.id, "Provider ID");
                                               text_option(a, "config_path", r.config_path);
                                             });
    // Added with the actions, so "config help" exists when "config" is among the arguments, which
    // is the case whenever someone asks for it.
    add_help_subcommand(c);
  }

  // The session is positional in every action here that takes one; other values are flags. The
  // using-directive is local to the function, so Load means the session record here and the
  // configuration record in add_config().
  void add_session(CLI::App* s) {
    using namespace session_action;
    action<commands::Session, List>(s, "list", "List all sessions", [](CLI::App* a, List& r) {
      // Without a flag the member stays empty, which is different from 0; a given 0 passes the
      // check and is handed on.
      u64_option(a, "page", r.page);
      u64_option(a, "per_page", r.per_page);
      text_option(a, "sessions_dir", r.sessions_dir);
    });
    action<commands::Session, Load>(s, "load", "Load messages from a session",
                                    [](CLI::App* a, Load& r) {
                                      positional(a, "session_id", r.session_id, "Session ID");
                                      u64_option(a, "offset", r.offset);
                                      u64_option(a, "limit", r.limit);
                                      text_option(a, "sessions_dir", r.sessions_dir);
                                    });
    action<commands::Session, Exists>(s, "exists", "Check if a session exists",
                                      [](CLI::App* a, Exists& r) {
                                        positional(a, "session_id", r.session_id, "Session ID");
                                        text_option(a, "sessions_dir", r.sessions_dir);
                                      });
    action<commands::Session, Delete>(s, "delete", "Delete a session", [](CLI::App* a, Delete& r) {
      positional(a, "session_id", r.session_id, "Session ID");
      text_option(a, "sessions_dir", r.sessions_dir);
    });
    action<commands::Session, LoadCompaction>(
        s, "load-compaction", "Load compaction summary for a session",
        [](CLI::App* a, LoadCompaction& r) {
          positional(a, "session_id", r.session_id, "Session ID");
          text_option(a, "sessions_dir", r.sessions_dir);
        });
    action<commands::Session, SaveCompaction>(
        s, "save-compaction", "Save compaction summary for a session",
        [](CLI::App* a, SaveCompaction& r) {
          positional(a, "session_id", r.session_id, "Session ID");
          required_text_option(a, "summary", r.summary, "Summary text");
          // Required and checked as an unsigned 64-bit number, so a missing or negative count
          // stops the run here and no summary is passed on with a count of 0.
          required_u64_option(a, "covered_message_count", r.covered_message_count,
                              "Number of messages covered by the summary");
          text_option(a, "sessions_dir", r.sessions_dir);
        });
    action<commands::Session, Append>(
        s, "append", "Append a single message to a session", [](CLI::App* a, Append& r) {
          positional(a, "session_id", r.session_id, "Session ID");
          required_text_option(a, "file", r.file, "JSON file containing the message");
          text_option(a, "sessions_dir", r.sessions_dir);
        });
    action<commands::Session, AppendAll>(
        s, "append-all", "Append multiple messages to a session", [](CLI::App* a, AppendAll& r) {
          positional(a, "session_id", r.session_id, "Session ID");
          required_text_option(a, "file", r.file, "JSON file containing an array of messages");
          text_option(a, "sessions_dir", r.sessions_dir);
        });
    action<commands::Session, EditMessage>(
        s, "edit-message", "Edit a message and truncate subsequent messages",
        [](CLI::App* a, EditMessage& r) {
          positional(a, "session_id", r.session_id, "Session ID");
          // The index is a flag although it is required: "session edit-message ID --index 3 --file
          // m.json". Whether message 3 exists is not known to the parser.
          required_u64_option(a, "index", r.index, "Message index");
          required_text_option(a, "file", r.file, "JSON file containing the new message");
          text_option(a, "sessions_dir", r.sessions_dir);
        });
    action<commands::Session, DeleteMessage>(
        s, "delete-message", "Delete a message and all subsequent messages",
        [](CLI::App* a, DeleteMessage& r) {
          positional(a, "session_id", r.session_id, "Session ID");
          required_u64_option(a, "index", r.index, "Message index");
          text_option(a, "sessions_dir", r.sessions_dir);
        });
    action<commands::Session, Fork>(
        s, "fork", "Fork a session from a specific message", [](CLI::App* a, Fork& r) {
          positional(a, "session_id", r.session_id, "Source session ID");
          // Typed as --from-index, since underscores become dashes.
          required_u64_option(a, "from_index", r.from_index, "Fork from this message index");
          text_option(a, "sessions_dir", r.sessions_dir);
        });
    add_help_subcommand(s);
  }

  void add_skills(CLI::App* s) {
    using namespace skills_action;
    // Both directories are optional and independent of each other; the parser does not check that
    // they exist.
    action<commands::Skills, Discover>(s, "discover", "Discover all available skills",
                                       [](CLI::App* a, Discover& r) {
                                         text_option(a, "user_dir", r.user_dir);
                                         text_option(a, "project_dir", r.project_dir);
                                       });
    action<commands::Skills, Get>(s, "get", "Get a specific skill's full content",
                                  [](CLI::App* a, Get& r) {
                                    positional(a, "name", r.name, "Skill name");
                                    text_option(a, "user_dir", r.user_dir);
                                    text_option(a, "project_dir", r.project_dir);
                                  });
    add_help_subcommand(s);
  }

  // Here the session is the flag --session-id, not a positional as under "session": required for
  // compact, optional for chat.
  void add_agent(CLI::App* g) {
    using namespace agent_action;
    action<commands::Agent, Compact>(
        g, "compact", "Manually trigger compaction on a session", [](CLI::App* a, Compact& r) {
          required_text_option(a, "session_id", r.session_id, "Session ID");
          text_option(a, "provider_type", r.provider_type, "Provider type (inline mode)");
          text_option(a, "api_key", r.api_key, "API key (inline mode)");
          text_option(a, "model", r.model, "Model name");
          text_option(a, "base_url", r.base_url, "API base URL");
          text_option(a, "provider_id", r.provider_id, "Provider ID from config");
          text_option(a, "sessions_dir", r.sessions_dir, "Custom sessions directory");
          text_option(a, "config_path", r.config_path, "Custom config file path");
          // The one option with the 32-bit range. The record's member is 64 bits wide, so without
          // this argument larger values would pass.
          u64_option(a, "context_window", r.context_window, "Context window size", kUnsigned32);
        });
    action<commands::Agent, Chat>(
        g, "chat", "Send a message and receive streaming response", [](CLI::App* a, Chat& r) {
          required_text_option(a, "message", r.message, "The message to send");
          // The names listed are help text; any string is accepted here and handed on as it is.
          text_option(a, "provider_type", r.provider_type,
                      "Provider type (inline mode): anthropic, openai, google, "
                      "openrouter, openai-compatible, obrenta");
          text_option(a, "api_key", r.api_key, "API key (inline mode)");
          text_option(a, "model", r.model, "Model name (overrides config default)");
          text_option(a, "base_url", r.base_url, "API base URL (inline mode)");
          text_option(a, "provider_id", r.provider_id, "Provider ID from config");
          text_option(a, "system_prompt", r.system_prompt, "System prompt");
          text_option(a, "config_path", r.config_path, "Custom config file path");
          text_option(a, "session_id", r.session_id, "Session ID (auto-generated if not provided)");
          text_option(a, "sessions_dir", r.sessions_dir, "Custom sessions directory");
        });
    add_help_subcommand(g);
  }

  // `help [COMMAND]...` beside the subcommands of a level: prints the help of the
  // level or of the named command below it.
  void add_help_subcommand(CLI::App* level) {
    // "help" is an ordinary subcommand to CLI11 and appears among the level's children, which is
    // why print_help_for() has to leave it out of its search.
    auto* app = level->add_subcommand("help", std::string(kHelpAbout));
    auto names = std::make_shared<std::vector<std::string>>();
    // Bound to a vector, the positional takes several words: "help session load" gives {"session",
    // "load"}. It is not required, and an empty list asks for the help of the level itself.
    app->add_option("COMMAND", *names, "Print help for the subcommand(s)")->type_name("");
    help_subcommands_.push_back({app, level, names});
  }

  // Walks down from level one name at a time. For "vorandel help session load" it goes from the
  // root to session to load; the actions of session exist because the word "session" is among the
  // arguments.
  [[noreturn]] void print_help_for(CLI::App* level, const std::vector<std::string>& names) {
    CLI::App* target = level;
    for (const auto& name : names) {
      CLI::App* next = nullptr;
      // With an empty filter CLI11 returns all defined subcommands. The overload without an
      // argument would return just those that were parsed, and the named ones were not.
      for (auto* sub : target->get_subcommands({})) {
        // Leaves out "help" itself, so "help help" is reported as unrecognized.
        if (sub->get_name() == name && sub->get_name() != "help") next = sub;
      }
      // One unknown name ends the search with status 2, even if the names before it were found; no
      // partial help is printed.
      if (next == nullptr) {
        std::cerr << "error: unrecognized subcommand '" << name << "'\n"
                  << "Run with --help for more information.\n";
        exit_with(kUsageExit);
      }
      target = next;
    }
    // The formatter directly: App::help would show the chosen `help` subcommand.
    std::cout << target->get_formatter()->make_help(target, command_path(target),
                                                    CLI::AppFormatMode::Normal);
    exit_with(0);
  }

  // "vorandel session load": the name its usage line shows.
  static std::string command_path(const CLI::App* app) {
    // Built from the command upwards, each parent put in front: "load", "session load", "vorandel
    // session load". The empty case keeps a trailing space off the first name.
    std::string path;
    for (; app != nullptr; app = app->get_parent()) {
      path = path.empty() ? app->get_name() : app->get_name() + " " + path;
    }
    return path;
  }

  // Owns every subcommand that the two lists below point to. It is declared first and so destroyed
  // last, and the pointers stay valid for as long as the lists exist.
  CLI::App root_;
  std::vector<Leaf> leaves_;
  std::vector<HelpSubcommand> help_subcommands_;
};

}  // namespace

// Both calls need the same arguments: the constructor decides from them which actions to define,
// and parse() can recognise no others. The returned record holds copies, so it does not depend on
// the grammar, which is destroyed here.
Cli parse_cli(int argc, char** argv) {
  Grammar grammar(argc, argv);
  return grammar.parse(argc, argv);
}

}  // namespace vorandel
