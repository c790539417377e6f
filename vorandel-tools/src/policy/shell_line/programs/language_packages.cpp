// The package managers of languages: npm, pnpm and yarn, pip, gem and
// cargo. Installing a package runs that package's code (its install
// scripts, its setup.py, its build script), and a project's own scripts run
// when its packages are installed: that is the install's job, and the
// reader leaves it to them, as it leaves a Makefile to make. What is read is
// what the line chooses besides: the shell npm runs scripts with, the
// programs a setting names (a git, an editor, a Python, cargo's rustc
// wrapper, runner and linker), wherever the line sets it (an option, a
// variable, a settings file the line writes, which makes the line
// unreadable), and the commands a subcommand runs. npm 9 to 11, pnpm 8 to
// 10, yarn 1 and 4, pip 23, RubyGems 3.3 to 3.5 and cargo 1.66 to 1.9x.
// The interpreter each runs on takes its own variables (NODE_OPTIONS,
// PYTHONPATH, RUBYOPT): those stay outside, as interpreters do.

#include <array>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/programs/command_values.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// npm's settings ("key=value" in an .npmrc, --key, npm_config_key,
// pnpm's --config.key): those that name a program it runs, a shell line,
// or a file of more settings. Keys are case-insensitive, "_" standing for
// "-".
std::string npm_key(std::string_view name) {
  std::string key = vorandel_platform::to_lower_ascii(name);
  for (const std::string_view prefix : {"--config.", "--", "npm_config_", "pnpm_config_"}) {
    if (key.starts_with(prefix)) {
      key.erase(0, prefix.size());
      break;
    }
  }
  for (char& c : key) {
    if (c == '_') c = '-';
  }
  return key;
}

std::vector<ValueRun> npm_setting_of(std::string_view key, const Word& value) {
  if (key == "script-shell" || key == "shell" || key == "git" || key == "browser" ||
      key == "viewer" || key == "node-gyp" || key == "npm-path") {
    if (!is_literal(value)) return unreadable_value(value);
    return program_named(value);
  }
  if (key == "editor") {
    if (!is_literal(value)) return unreadable_value(value);
    return command_line(value);
  }
  if (key == "call") return {{Use::ShellLine, value}};
  if (key == "userconfig" || key == "globalconfig" || key == "init-module" ||
      key == "onload-script" || key == "pnpmfile" || key == "global-pnpmfile") {
    return {{Use::Settings, value}};
  }
  // The folder whose .npmrc holds the project's settings, and whose
  // etc/npmrc the global ones.
  if (key == "prefix") {
    if (!is_literal(value)) return unreadable_value(value);
    return {{Use::Settings, literal_word(value.text + "/.npmrc")},
            {Use::Settings, literal_word(value.text + "/etc/npmrc")}};
  }
  return {};
}

// A setting given as "NAME=VALUE": a variable, pnpm's --config.KEY.
std::vector<ValueRun> npm_named_setting(const Word& setting) {
  const std::size_t equals = setting.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string_view name = std::string_view(setting.text).substr(0, equals);
  const std::string lowered = vorandel_platform::to_lower_ascii(name);
  if (!lowered.starts_with("npm_config_") && !lowered.starts_with("pnpm_config_") &&
      !lowered.starts_with("--config.")) {
    return {};
  }
  return npm_setting_of(npm_key(name), part_of(setting, equals + 1));
}

// An option's value, by the option's name.
template <const std::string_view& Key>
std::vector<ValueRun> npm_option(const Word& value) {
  return npm_setting_of(Key, value);
}

// "npm config set KEY VALUE" writes a setting later npm commands read:
// one that names a program, or the editor "config edit" opens, is not read.
std::vector<ValueRun> npm_config_operand(const Word& operand) {
  if (!is_literal(operand)) return unreadable_value(operand);
  const std::string key = npm_key(operand.text.substr(0, operand.text.find('=')));
  if (key == "edit" || !npm_setting_of(key, literal_word("x")).empty()) {
    return unreadable_value(operand);
  }
  return {};
}

constexpr std::string_view kScriptShell = "script-shell";
constexpr std::string_view kShell = "shell";
constexpr std::string_view kGit = "git";
constexpr std::string_view kBrowser = "browser";
constexpr std::string_view kViewer = "viewer";
constexpr std::string_view kEditor = "editor";
constexpr std::string_view kCall = "call";
constexpr std::string_view kUserconfig = "userconfig";
constexpr std::string_view kGlobalconfig = "globalconfig";
constexpr std::string_view kInitModule = "init-module";
constexpr std::string_view kNodeGyp = "node-gyp";
constexpr std::string_view kPrefix = "prefix";
constexpr std::string_view kPnpmfile = "pnpmfile";
constexpr std::string_view kNpmPath = "npm-path";

// npm's options (nopt: any setting as --key or --key=value, a unique prefix
// of one, its shorthands). The settings that take a value are listed, so
// that a subcommand is told from a value; every other is a flag.
constexpr Names kNpmValues[] = {"--script-shell",
                                "--shell",
                                "--git",
                                "--browser",
                                "--viewer",
                                "--editor",
                                "--call",
                                "--userconfig",
                                "--globalconfig",
                                "--init-module",
                                "--node-gyp",
                                "--prefix",
                                "--registry",
                                "--tag",
                                "--omit",
                                "--include",
                                "--workspace",
                                "--cache",
                                "--loglevel",
                                "--otp",
                                "--access",
                                "--auth-type",
                                "--before",
                                "--cafile",
                                "--ca",
                                "--cert",
                                "--key",
                                "--cidr",
                                "--depth",
                                "--fetch-retries",
                                "--fetch-timeout",
                                "--https-proxy",
                                "--proxy",
                                "--noproxy",
                                "--install-strategy",
                                "--location",
                                "--lockfile-version",
                                "--logs-dir",
                                "--logs-max",
                                "--maxsockets",
                                "--message",
                                "--node-options",
                                "--pack-destination",
                                "--package",
                                "--preid",
                                "--scope",
                                "--tag-version-prefix",
                                "--userconfig",
                                "--user-agent",
                                "--init-author-name",
                                "--init-author-email",
                                "--init-author-url",
                                "--init-license",
                                "--init-version",
                                "--init-type",
                                "--init-private",
                                "--expect-result-count",
                                "--format",
                                "--replace-registry-host",
                                "--sbom-format",
                                "--sbom-type",
                                "--color",
                                "--audit-level",
                                "--save-prefix",
                                "--filter",
                                "--dir",
                                "--reporter",
                                "--store-dir",
                                "--virtual-store-dir",
                                "--modules-dir",
                                "--node-linker",
                                "--pnpmfile",
                                "--global-pnpmfile",
                                "--npm-path",
                                "--cwd",
                                "--network-timeout",
                                "--modules-folder",
                                "--cache-folder",
                                "--use-yarnrc",
                                "--mutex",
                                "--link-folder",
                                "--global-folder",
                                "--preferred-cache-folder",
                                "--child-concurrency",
                                "--network-concurrency",
                                "-reg",
                                "--mode"};
constexpr ValueUse kNpmRoles[] = {{"--script-shell", Use::Text, npm_option<kScriptShell>},
                                  {"--shell", Use::Text, npm_option<kShell>},
                                  {"--git", Use::Text, npm_option<kGit>},
                                  {"--browser", Use::Text, npm_option<kBrowser>},
                                  {"--viewer", Use::Text, npm_option<kViewer>},
                                  {"--editor", Use::Text, npm_option<kEditor>},
                                  {"--call", Use::Text, npm_option<kCall>},
                                  {"c", Use::Text, npm_option<kCall>},
                                  {"--userconfig", Use::Text, npm_option<kUserconfig>},
                                  {"--globalconfig", Use::Text, npm_option<kGlobalconfig>},
                                  {"--init-module", Use::Text, npm_option<kInitModule>},
                                  {"--node-gyp", Use::Text, npm_option<kNodeGyp>},
                                  {"--prefix", Use::Text, npm_option<kPrefix>},
                                  {"C", Use::Text, npm_option<kPrefix>},
                                  {"--pnpmfile", Use::Text, npm_option<kPnpmfile>},
                                  {"--global-pnpmfile", Use::Text, npm_option<kPnpmfile>},
                                  {"--npm-path", Use::Text, npm_option<kNpmPath>},
                                  {"--config.*", Use::Text, npm_named_setting, {}, true},
                                  // yarn 1's own file of settings, whose yarn-path it runs.
                                  {"--use-yarnrc", Use::Settings}};
constexpr OptionGrammar kNpmOptions = {.flag_letters = "aBdDEfgHhlnOPpqSsvyrRWT",
                                       .value_letters = "cCwmF",
                                       .value_names = kNpmValues,
                                       .permutes = true,
                                       .lenient = true};
constexpr OptionGrammar kNpmOwnOptions = {.flag_letters = "aBdDEfgHhlnOPpqSsvyrRWT",
                                          .value_letters = "cCwmF",
                                          .value_names = kNpmValues,
                                          .lenient = true};

constexpr Names kNpmCommands[] = {"install",
                                  "i",
                                  "in",
                                  "ins",
                                  "inst",
                                  "insta",
                                  "instal",
                                  "isnt",
                                  "isnta",
                                  "isntal",
                                  "isntall",
                                  "add",
                                  "ci",
                                  "clean-install",
                                  "ic",
                                  "install-clean",
                                  "isntall-clean",
                                  "uninstall",
                                  "unlink",
                                  "remove",
                                  "rm",
                                  "r",
                                  "un",
                                  "update",
                                  "up",
                                  "upgrade",
                                  "udpate",
                                  "ls",
                                  "list",
                                  "la",
                                  "ll",
                                  "outdated",
                                  "view",
                                  "v",
                                  "info",
                                  "show",
                                  "audit",
                                  "fund",
                                  "dedupe",
                                  "ddp",
                                  "prune",
                                  "rebuild",
                                  "rb",
                                  "cache",
                                  "explain",
                                  "why",
                                  "doctor",
                                  "ping",
                                  "prefix",
                                  "root",
                                  "search",
                                  "s",
                                  "se",
                                  "find",
                                  "whoami",
                                  "pack",
                                  "publish",
                                  "version",
                                  "link",
                                  "ln",
                                  "get",
                                  "query",
                                  "sbom",
                                  "shrinkwrap",
                                  "dist-tag",
                                  "dist-tags",
                                  "deprecate",
                                  "owner",
                                  "token",
                                  "team",
                                  "org",
                                  "access",
                                  "star",
                                  "unstar",
                                  "stars",
                                  "hook",
                                  "completion",
                                  "help",
                                  "help-search",
                                  "login",
                                  "logout",
                                  "adduser",
                                  "profile",
                                  "diff",
                                  "pkg",
                                  "unpublish",
                                  "bin",
                                  "import",
                                  "fetch",
                                  "store",
                                  "licenses",
                                  "patch",
                                  "patch-commit",
                                  "deploy",
                                  "upgrade-interactive",
                                  "check",
                                  "autoclean",
                                  "global",
                                  "policies",
                                  "tag",
                                  "versions"};
constexpr auto kNpmSubcommands = subcommands_named(kNpmCommands, kNpmOptions, kNpmRoles);
constexpr SubcommandGrammar kNpmConfigCommands[] = {{.name = "config",
                                                     .options = kNpmOptions,
                                                     .values = kNpmRoles,
                                                     .operand_reader = npm_config_operand},
                                                    {.name = "c",
                                                     .options = kNpmOptions,
                                                     .values = kNpmRoles,
                                                     .operand_reader = npm_config_operand},
                                                    {.name = "set",
                                                     .options = kNpmOptions,
                                                     .values = kNpmRoles,
                                                     .operand_reader = npm_config_operand}};
constexpr auto kNpmAllSubcommands = [] {
  std::array<SubcommandGrammar, std::size(kNpmCommands) + std::size(kNpmConfigCommands)> all{};
  std::size_t at = 0;
  for (const SubcommandGrammar& one : kNpmSubcommands) all[at++] = one;
  for (const SubcommandGrammar& one : kNpmConfigCommands) all[at++] = one;
  return all;
}();

// Every variable npm reads as a setting (npm_config_KEY, in any case), and
// git's, which it runs for a package a git address names.
constexpr ValueUse kNpmOwnEnvironment[] = {{"*", Use::Text, npm_named_setting, {}, true}};
constexpr auto kNpmEnvironment = joined(kGitRunEnvironment, kNpmOwnEnvironment);
// The project's .npmrc (in the folder of its package.json, which npm looks
// for upwards) and the user's.
constexpr Names kNpmOwnSettings[] = {".npmrc", "~/.npmrc"};
constexpr auto kNpmSettings = joined(kNpmOwnSettings, kGitRunSettings);
// pnpm's: its workspace file holds settings too.
constexpr Names kPnpmOwnSettings[] = {".npmrc", "~/.npmrc", "pnpm-workspace.yaml",
                                      "~/.config/pnpm/rc", "~/Library/Preferences/pnpm/rc"};
constexpr auto kPnpmSettings = joined(kPnpmOwnSettings, kGitRunSettings);

// yarn's settings: yarn 1's yarn-path and yarn 4's yarnPath and plugins
// run a file of the project's choosing with node; a variable names either.
std::vector<ValueRun> yarn_named_setting(const Word& setting) {
  const std::size_t equals = setting.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string name = vorandel_platform::to_lower_ascii(setting.text.substr(0, equals));
  if (name == "yarn_yarn_path" || name == "yarn_plugins" || name == "yarn_rc_filename" ||
      name == "yarn_inject_environment_files") {
    return unreadable_value(setting);
  }
  return npm_named_setting(setting);
}
constexpr ValueUse kYarnOwnEnvironment[] = {{"*", Use::Text, yarn_named_setting, {}, true}};
constexpr auto kYarnEnvironment = joined(kGitRunEnvironment, kYarnOwnEnvironment);
constexpr Names kYarnOwnSettings[] = {".yarnrc",       ".yarnrc.yml", "~/.yarnrc",
                                      "~/.yarnrc.yml", ".npmrc",      "~/.npmrc"};
constexpr auto kYarnSettings = joined(kYarnOwnSettings, kGitRunSettings);

// pip's options (optparse: a unique prefix of a long one, letters grouped);
// those taking a value. --python runs pip under another interpreter.
constexpr Names kPipValues[] = {"--python",
                                "--log",
                                "--log-file",
                                "--local-log",
                                "--keyring-provider",
                                "--proxy",
                                "--retries",
                                "--timeout",
                                "--exists-action",
                                "--trusted-host",
                                "--cert",
                                "--client-cert",
                                "--cache-dir",
                                "--use-feature",
                                "--use-deprecated",
                                "--root-user-action",
                                "--requirement",
                                "--constraint",
                                "--editable",
                                "--target",
                                "--platform",
                                "--python-version",
                                "--implementation",
                                "--abi",
                                "--root",
                                "--prefix",
                                "--src",
                                "--upgrade-strategy",
                                "--config-settings",
                                "--global-option",
                                "--build-option",
                                "--install-option",
                                "--no-binary",
                                "--only-binary",
                                "--progress-bar",
                                "--report",
                                "--index-url",
                                "--extra-index-url",
                                "--find-links",
                                "--dest",
                                "--wheel-dir",
                                "--format",
                                "--path",
                                "--exclude",
                                "--algorithm",
                                "--group",
                                "--editor",
                                "--dependency-groups"};
constexpr ValueUse kPipRoles[] = {{"--python", Use::Text, program_named}};
// The options pip takes before its command: its general ones.
constexpr Names kPipGeneralValues[] = {
    "--python", "--log",         "--log-file",  "--local-log",     "--keyring-provider",
    "--proxy",  "--retries",     "--timeout",   "--exists-action", "--trusted-host",
    "--cert",   "--client-cert", "--cache-dir", "--use-feature",   "--use-deprecated"};
constexpr OptionGrammar kPipOptions = {.flag_letters = "hvVqUIylfeuo",
                                       .value_letters = "rcetidwCfa",
                                       .value_names = kPipValues,
                                       .permutes = true,
                                       .lenient = true};
constexpr OptionGrammar kPipOwnOptions = {
    .flag_letters = "hvVq", .value_names = kPipGeneralValues, .lenient = true};
// PIP_OPTION sets --option: --python and the file of settings matter.
std::vector<ValueRun> pip_named_setting(const Word& setting) {
  const std::size_t equals = setting.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string_view name = std::string_view(setting.text).substr(0, equals);
  const Word value = part_of(setting, equals + 1);
  if (name == "PIP_PYTHON") return program_named(value);
  if (name == "PIP_CONFIG_FILE") return {{Use::Settings, value}};
  return {};
}
constexpr ValueUse kPipOwnEnvironment[] = {{"PIP_*", Use::Text, pip_named_setting, {}, true}};
constexpr auto kPipEnvironment = joined(kPipOwnEnvironment, kGitRunEnvironment);
// pip.conf: the user's (Linux, macOS, the old place) and a virtual
// environment's own.
constexpr Names kPipOwnSettings[] = {"~/.config/pip/pip.conf", "~/.pip/pip.conf",
                                     "~/Library/Application Support/pip/pip.conf", ".venv/pip.conf",
                                     "venv/pip.conf"};
constexpr auto kPipSettings = joined(kPipOwnSettings, kGitRunSettings);
constexpr Names kPipCommands[] = {
    "install", "download", "uninstall",  "freeze", "inspect", "list",  "show",  "check",
    "wheel",   "hash",     "completion", "debug",  "help",    "index", "cache", "search"};
constexpr auto kPipPlainSubcommands = subcommands_named(kPipCommands, kPipOptions, kPipRoles);
// "pip config set KEY VALUE" writes a setting later pip commands read: its
// Python is not read, nor the editor "config edit" opens.
std::vector<ValueRun> pip_config_operand(const Word& operand) {
  const std::string key = vorandel_platform::to_lower_ascii(operand.text);
  if (!is_literal(operand) || key == "edit" || key.ends_with("python") ||
      key.find("python=") != std::string::npos) {
    return unreadable_value(operand);
  }
  return {};
}
constexpr auto kPipSubcommands = [] {
  std::array<SubcommandGrammar, std::size(kPipCommands) + 1> all{};
  std::size_t at = 0;
  for (const SubcommandGrammar& one : kPipPlainSubcommands) all[at++] = one;
  all[at] = {.name = "config",
             .options = kPipOptions,
             .values = kPipRoles,
             .operand_reader = pip_config_operand};
  return all;
}();
constexpr Names kPipNames[] = {"pip3",    "pip3.8",  "pip3.9",  "pip3.10",
                               "pip3.11", "pip3.12", "pip3.13", "pip3.14"};

// gem's options (Ruby's OptionParser: letters grouped, a unique prefix of a
// long one): those taking a value. Its file of settings names options for
// every command.
constexpr Names kGemValues[] = {"--platform",
                                "--version",
                                "--install-dir",
                                "--bindir",
                                "--document",
                                "--build-root",
                                "--trust-policy",
                                "--file",
                                "--without",
                                "--source",
                                "--http-proxy",
                                "--config-file",
                                "--bulk-threshold",
                                "--target-rbconfig",
                                "--format-executable",
                                "--spec",
                                "--key",
                                "--cert",
                                "--otp",
                                "--host",
                                "--output",
                                "--target",
                                "--vendor",
                                "--only",
                                "--dir",
                                "--port",
                                "--bind"};
constexpr ValueUse kGemRoles[] = {{"--config-file", Use::Settings}};
constexpr OptionGrammar kGemOptions = {.flag_letters = "NfqEwlrbVhaudeRpyx",
                                       .value_letters = "vingPBspko",
                                       .value_names = kGemValues,
                                       .permutes = true,
                                       .lenient = true};
constexpr Names kGemCommands[] = {
    "install",     "i",      "uninstall", "update",        "list",          "info",
    "search",      "query",  "fetch",     "specification", "dependency",    "contents",
    "environment", "which",  "outdated",  "cleanup",       "pristine",      "sources",
    "owner",       "push",   "yank",      "signin",        "signout",       "cert",
    "check",       "help",   "lock",      "mirror",        "rdoc",          "server",
    "stale",       "unpack", "build",     "rebuild",       "generate_index"};
constexpr auto kGemSubcommands = subcommands_named(kGemCommands, kGemOptions, kGemRoles);
constexpr ValueUse kGemEnvironment[] = {{"GEMRC", Use::Settings}};
constexpr Names kGemSettings[] = {"~/.gemrc"};

// cargo's settings (--config KEY=VALUE in TOML, .cargo/config.toml, a
// CARGO_ variable): the compiler, its wrappers and flags, the runner of
// what it builds, the linker, the browser, and the settings that run a
// command of another's (aliases, an environment for every program,
// credential providers).
std::vector<ValueRun> cargo_setting_of(std::string_view key, const Word& value);

// A TOML value: a string in quotes, an array of them, or a bare word.
std::optional<std::string> toml_words(std::string_view text) {
  std::string words;
  bool array = text.starts_with('[');
  if (array) {
    if (!text.ends_with(']')) return std::nullopt;
    text = text.substr(1, text.size() - 2);
  }
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == ',' || c == '\t') {
      ++at;
      continue;
    }
    if (c != '"' && c != '\'') {
      if (array) return std::nullopt;
      return std::string(text);
    }
    const std::size_t close = text.find(c, at + 1);
    const std::string_view part = text.substr(at + 1, close - at - 1);
    if (close == std::string_view::npos || part.find('\\') != std::string_view::npos) {
      return std::nullopt;
    }
    if (!words.empty()) words += ' ';
    // Each element one word, where the program does not split it.
    words += array && part.find(' ') != std::string_view::npos ? "'" + std::string(part) + "'"
                                                               : std::string(part);
    at = close + 1;
  }
  return words;
}

std::vector<ValueRun> cargo_setting_of(std::string_view key, const Word& value) {
  const auto ends = [&](std::string_view suffix) { return key.ends_with(suffix); };
  const bool program = key == "build.rustc" || key == "build.rustc-wrapper" ||
                       key == "build.rustc-workspace-wrapper" || key == "build.rustdoc" ||
                       ends(".linker") || ends(".ar") || key == "doc.browser";
  const bool flags = ends("rustflags") || ends("rustdocflags");
  const bool runner = ends(".runner");
  if (key.starts_with("alias.") || key.starts_with("env.") || key == "alias" || key == "env" ||
      key.find("credential-provider") != std::string_view::npos || key == "include") {
    return unreadable_value(value);
  }
  // The other settings of builds and targets, which name no program.
  const bool plain = ends("jobs") || ends("target") || ends("-dir") || ends("incremental") ||
                     ends("dep-info-basedir") || ends("pipelining") || ends("warnings") ||
                     ends("sbom");
  const bool of_builds =
      key.starts_with("target.") || key.starts_with("build.") || key.starts_with("host.");
  if (of_builds && !program && !flags && !runner && !plain) return unreadable_value(value);
  if (!program && !flags && !runner) return {};
  if (!is_literal(value)) return unreadable_value(value);
  const auto words = toml_words(value.text);
  if (!words) return unreadable_value(value);
  if (flags) return {{Use::CommandWords, literal_word("rustc " + *words)}};
  if (runner) return command_line(literal_word(*words));
  return program_named(literal_word(*words));
}

// --config KEY=VALUE, or the path of a file of settings.
std::vector<ValueRun> cargo_config(const Word& value) {
  const std::size_t equals = value.text.find('=');
  if (equals == std::string::npos) return {{Use::Settings, value}};
  std::string key;
  for (const char c : value.text.substr(0, equals)) {
    if (c != ' ' && c != '"' && c != '\'') key += c;
  }
  std::string_view setting = std::string_view(value.text).substr(equals + 1);
  while (setting.starts_with(' ')) setting.remove_prefix(1);
  Word word = part_of(value, equals + 1);
  word.text = std::string(setting);
  return cargo_setting_of(key, word);
}

// CARGO_SECTION_KEY variables, and the programs' own variables cargo reads.
std::vector<ValueRun> cargo_named_setting(const Word& setting) {
  const std::size_t equals = setting.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string name = setting.text.substr(0, equals);
  const Word value = part_of(setting, equals + 1);
  if (name == "RUSTC" || name == "RUSTC_WRAPPER" || name == "RUSTC_WORKSPACE_WRAPPER" ||
      name == "RUSTDOC" || name == "BROWSER") {
    return program_named(value);
  }
  if (name == "RUSTFLAGS" || name == "RUSTDOCFLAGS") {
    if (!is_literal(value)) return unreadable_value(value);
    return {{Use::CommandWords, literal_word("rustc " + value.text)}};
  }
  if (name == "CARGO_ENCODED_RUSTFLAGS" || name == "CARGO_ENCODED_RUSTDOCFLAGS") {
    if (!is_literal(value)) return unreadable_value(value);
    std::string words = "rustc";
    for (const std::string& flag : split_text(value.text, '\x1f')) {
      if (flag.find_first_of(" '\"\\") != std::string::npos) return unreadable_value(value);
      words += " " + flag;
    }
    return {{Use::CommandWords, literal_word(words)}};
  }
  if (name == "CARGO_HOME") {
    if (!is_literal(value)) return unreadable_value(value);
    return {{Use::Settings, literal_word(value.text + "/config.toml")},
            {Use::Settings, literal_word(value.text + "/config")},
            {Use::Programs, literal_word(value.text + "/bin/")}};
  }
  if (!name.starts_with("CARGO_")) return {};
  // CARGO_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUNNER is target.<triple>.runner.
  std::string key = vorandel_platform::to_lower_ascii(name.substr(6));
  for (char& c : key) {
    if (c == '_') c = '-';
  }
  for (const std::string_view section :
       {"build-", "target-", "host-", "doc-", "registry-", "registries-", "alias-"}) {
    if (key.starts_with(section)) {
      key[section.size() - 1] = '.';
      break;
    }
  }
  if (key.starts_with("alias.")) return unreadable_value(value);
  // host.linker, host.rustflags: no triple between.
  if (key.starts_with("host.") && key.find('-', 5) == std::string::npos) {
    return cargo_setting_of(key, value);
  }
  if (key.starts_with("target.") || key.starts_with("host.")) {
    for (const std::string_view last : {"-runner", "-linker", "-rustflags", "-ar"}) {
      if (key.ends_with(last)) {
        key[key.size() - last.size()] = '.';
        return cargo_setting_of(key, value);
      }
    }
    return {};
  }
  return cargo_setting_of(key, value);
}

// cargo rustc, rustdoc and clippy hand the words after "--" to rustc (or
// rustdoc, or clippy's driver, which reads rustc's): read with rustc's.
std::optional<std::vector<Word>> rustc_words_after(std::span<const Word> words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].text == "--" && is_literal(words[i])) {
      std::vector<Word> command = {literal_word("rustc")};
      command.insert(command.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                     words.end());
      return command;
    }
  }
  return std::vector<Word>{};
}

constexpr Names kCargoFlags[] = {"--all",
                                 "--all-features",
                                 "--all-targets",
                                 "--benches",
                                 "--bins",
                                 "--build-plan",
                                 "--check",
                                 "--debug",
                                 "--default-features",
                                 "--dev",
                                 "--doc",
                                 "--document-private-items",
                                 "--dry-run",
                                 "--examples",
                                 "--force",
                                 "--frozen",
                                 "--future-incompat-report",
                                 "--help",
                                 "--ignore-rust-version",
                                 "--keep-going",
                                 "--lib",
                                 "--list",
                                 "--locked",
                                 "--no-default-features",
                                 "--no-deps",
                                 "--no-fail-fast",
                                 "--no-optional",
                                 "--no-public",
                                 "--no-run",
                                 "--no-track",
                                 "--no-verify",
                                 "--offline",
                                 "--open",
                                 "--optional",
                                 "--public",
                                 "--quiet",
                                 "--release",
                                 "--tests",
                                 "--timings",
                                 "--unit-graph",
                                 "--verbose",
                                 "--workspace",
                                 "--allow-dirty",
                                 "--allow-staged",
                                 "--allow-no-vcs",
                                 "--broken-code",
                                 "--edition-idioms",
                                 "--build",
                                 "--aggressive",
                                 "--recursive",
                                 "--no-dedupe",
                                 "--duplicates",
                                 "--versioned-dirs",
                                 "--respect-source-config",
                                 "--no-delete",
                                 "--exclude-lockfile"};
constexpr Names kCargoValues[] = {"--artifact-dir",
                                  "--out-dir",
                                  "--base",
                                  "--bench",
                                  "--bin",
                                  "--branch",
                                  "--color",
                                  "--config",
                                  "--crate-type",
                                  "--edition",
                                  "--example",
                                  "--exclude",
                                  "--explain",
                                  "--features",
                                  "--git",
                                  "--index",
                                  "--jobs",
                                  "--manifest-path",
                                  "--lockfile-path",
                                  "--message-format",
                                  "--name",
                                  "--package",
                                  "--path",
                                  "--print",
                                  "--profile",
                                  "--registry",
                                  "--rename",
                                  "--rev",
                                  "--root",
                                  "--tag",
                                  "--target",
                                  "--target-dir",
                                  "--test",
                                  "--vcs",
                                  "--version",
                                  "--vers",
                                  "--depth",
                                  "--edges",
                                  "--format",
                                  "--invert",
                                  "--prefix",
                                  "--charset",
                                  "--precise",
                                  "--limit",
                                  "--token",
                                  "--add",
                                  "--remove",
                                  "--sync",
                                  "--format-version",
                                  "--filter-platform",
                                  "--reason",
                                  "--pkgid",
                                  "--output-format"};
constexpr ValueUse kCargoRoles[] = {{"--config", Use::Text, cargo_config}};
constexpr OptionGrammar kCargoOptions = {.flag_letters = "qvrhVnf",
                                         .value_letters = "pjFZC",
                                         .flag_names = kCargoFlags,
                                         .value_names = kCargoValues,
                                         .whole_long_names = true,
                                         .permutes = true};
constexpr OptionGrammar kCargoOwnOptions = {.flag_letters = "qvhV",
                                            .value_letters = "ZC",
                                            .flag_names = kCargoFlags,
                                            .value_names = kCargoValues,
                                            .whole_long_names = true};
constexpr Names kCargoCommands[] = {"build",
                                    "b",
                                    "check",
                                    "c",
                                    "run",
                                    "r",
                                    "test",
                                    "t",
                                    "bench",
                                    "doc",
                                    "d",
                                    "clean",
                                    "new",
                                    "init",
                                    "add",
                                    "remove",
                                    "rm",
                                    "update",
                                    "search",
                                    "install",
                                    "uninstall",
                                    "publish",
                                    "package",
                                    "login",
                                    "logout",
                                    "owner",
                                    "yank",
                                    "tree",
                                    "metadata",
                                    "vendor",
                                    "fix",
                                    "generate-lockfile",
                                    "locate-project",
                                    "pkgid",
                                    "verify-project",
                                    "report",
                                    "help",
                                    "version",
                                    "fetch",
                                    "info",
                                    "fmt",
                                    "config"};
constexpr auto kCargoPlainSubcommands =
    subcommands_named(kCargoCommands, kCargoOptions, kCargoRoles);
constexpr auto kCargoSubcommands = [] {
  std::array<SubcommandGrammar, std::size(kCargoCommands) + 3> all{};
  std::size_t at = 0;
  for (const SubcommandGrammar& one : kCargoPlainSubcommands) all[at++] = one;
  for (const std::string_view name : {"rustc", "rustdoc", "clippy"}) {
    all[at++] = {.name = name,
                 .options = kCargoOptions,
                 .values = kCargoRoles,
                 .command_of = rustc_words_after};
  }
  return all;
}();
constexpr ValueUse kCargoOwnEnvironment[] = {{"*", Use::Text, cargo_named_setting, {}, true}};
constexpr auto kCargoEnvironment = joined(kGitRunEnvironment, kCargoOwnEnvironment);
// Its settings in the folder, each above it and the home; the toolchain
// rustup runs it from.
constexpr Names kCargoOwnSettings[] = {".cargo/config.toml",   ".cargo/config",
                                       "~/.cargo/config.toml", "~/.cargo/config",
                                       "rust-toolchain.toml",  "rust-toolchain"};
constexpr auto kCargoSettings = joined(kCargoOwnSettings, kGitRunSettings);

const std::array kLanguagePackageManagers = {
    ProgramGrammar{.name = "npm",
                   .options = kNpmOwnOptions,
                   .values = kNpmRoles,
                   .subcommands = kNpmAllSubcommands,
                   .environment = kNpmEnvironment,
                   .settings_files = kNpmSettings},
    ProgramGrammar{.name = "pnpm",
                   .options = kNpmOwnOptions,
                   .values = kNpmRoles,
                   .subcommands = kNpmAllSubcommands,
                   .environment = kNpmEnvironment,
                   .settings_files = kPnpmSettings},
    ProgramGrammar{.name = "yarn",
                   .options = kNpmOwnOptions,
                   .values = kNpmRoles,
                   .subcommands = kNpmAllSubcommands,
                   .environment = kYarnEnvironment,
                   .settings_files = kYarnSettings},
    ProgramGrammar{.name = "pip",
                   .other_names = kPipNames,
                   .options = kPipOwnOptions,
                   .values = kPipRoles,
                   .subcommands = kPipSubcommands,
                   .environment = kPipEnvironment,
                   .settings_files = kPipSettings},
    ProgramGrammar{.name = "gem",
                   .options = {.flag_letters = "hvV", .lenient = true},
                   .subcommands = kGemSubcommands,
                   .environment = kGemEnvironment,
                   .settings_files = kGemSettings},
    ProgramGrammar{.name = "cargo",
                   .options = kCargoOwnOptions,
                   .values = kCargoRoles,
                   .subcommands = kCargoSubcommands,
                   .environment = kCargoEnvironment,
                   .settings_files = kCargoSettings},
};

}  // namespace

std::span<const ProgramGrammar> language_package_grammars() { return kLanguagePackageManagers; }

}  // namespace vorandel_tools::policy::shell_line
