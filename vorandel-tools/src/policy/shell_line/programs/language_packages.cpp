// The package managers of languages: npm and npx, pnpm and yarn, pip, gem
// and cargo. Installing a package runs that package's code (its install
// scripts, its setup.py, its build script), and a project's own scripts run
// when its packages are installed or its scripts are run (npm run, npm
// test, a package.json's scripts): that is the install's and the project's
// job, and the reader leaves it to them, as it leaves a Makefile to make.
// What is read is what the line chooses besides: the shell npm runs
// scripts with, the programs a setting names (a git, an editor, a Python,
// cargo's rustc wrapper, runner and linker), wherever the line sets it (an
// option, a variable, a settings file the line writes, which makes the
// line unreadable), the line npm exec --call and npx -c run, the command
// npm exec, npx, pnpm exec and dlx, yarn exec and npm explore run, and the
// words a script is given. Each table holds every option of the program
// and of each of its commands, as the version named in its list takes them
// (tests/policy/option_lists/): an option or a command it does not list is
// not read. The interpreter each runs on takes its own variables
// (NODE_OPTIONS, PYTHONPATH, RUBYOPT): those stay outside, as interpreters
// do.

#include <algorithm>
#include <array>
#include <optional>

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

// A command's operands as a line of the script shell: the first as it is
// (npm exec's, npx's, "npx 'tsc -p x'"), the others quoted onto it where
// the program quotes them, else joined by blanks (npm explore's). None
// where a word is known only when the line runs.
std::optional<std::string> operands_line(const std::vector<Word>& words,
                                         std::span<const std::size_t> operands, bool quoted) {
  std::string line;
  for (const std::size_t at : operands) {
    const Word& word = words[at];
    if (!is_literal(word)) return std::nullopt;
    if (!line.empty()) line += ' ';
    if (!quoted || at == operands.front()) {
      line += word.text;
      continue;
    }
    line += '\'';
    for (const char c : word.text) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

std::vector<Word> shell_running(std::string line) {
  return {literal_word("sh"), literal_word("-c"), literal_word(std::move(line))};
}

// npm exec (and npx): the first operand is a line its script shell runs,
// the others quoted onto it; with --call (-c) the call's line, read as
// that option's value; with neither, a shell that reads its input.
template <const OptionGrammar& Options>
std::optional<std::vector<Word>> npm_exec_command(std::span<const Word> given) {
  const std::vector<Word> words(given.begin(), given.end());
  const ReadWords read = read_words(Options, words, 0);
  if (read.unknown) return std::nullopt;
  if (read.operands.empty()) {
    const bool call = std::any_of(read.options.begin(), read.options.end(),
                                  [](const ReadOption& option) { return is_option(option, {"c", "--call"}); });
    if (call) return std::vector<Word>{};
    return std::nullopt;
  }
  const auto line = operands_line(words, read.operands, true);
  if (!line) return std::nullopt;
  return shell_running(*line);
}

// npm explore PACKAGE -- CMD: the words after the package joined into a
// line its script shell runs in the package's folder; without them, a
// shell that reads its input.
std::optional<std::vector<Word>> npm_explore_command(std::span<const Word> given);

// npm's commands that open an editor on a package (npm edit): what the
// editor runs is not read.
std::optional<std::vector<Word>> not_read(std::span<const Word>) { return std::nullopt; }

// What npm's settings are, as options: the programs and shells it runs,
// the line --call runs, its files of settings.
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
                                  {"--init.module", Use::Text, npm_option<kInitModule>},
                                  {"--node-gyp", Use::Text, npm_option<kNodeGyp>},
                                  {"--prefix", Use::Text, npm_option<kPrefix>},
                                  {"C", Use::Text, npm_option<kPrefix>}};
// npm's options (nopt): every setting as --key or --key=value, a unique
// prefix of one, --no-key for a setting of yes or no, its shorthands.
// Every command takes them all. See option_lists/npm.txt.
constexpr Names kNpmFlags[] = {
    "--all", "--allow-same-version", "--allow-scripts-pending", "--allow-scripts-pin",
    "--audit", "--bin-links", "--bypass-2fa", "--color", "--commit-hooks",
    "--dangerously-allow-all-scripts", "--dd", "--ddd", "--desc", "--description", "--dev",
    "--diff-ignore-all-space", "--diff-name-only", "--diff-no-prefix", "--diff-text",
    "--dry-run", "--engine-strict", "--expect-results", "--force", "--foreground-scripts",
    "--format-package-lock", "--fund", "--git-tag-version", "--global", "--global-style",
    "--help", "--if-present", "--ignore-scripts", "--include-attestations",
    "--include-staged", "--include-workspace-root", "--init-private", "--install-links",
    "--iwr", "--json", "--legacy-bundling", "--legacy-peer-deps", "--link", "--local",
    "--long", "--no", "--no-all", "--no-allow-same-version", "--no-allow-scripts-pending",
    "--no-allow-scripts-pin", "--no-audit", "--no-bin-links", "--no-bypass-2fa", "--no-color",
    "--no-commit-hooks", "--no-dangerously-allow-all-scripts", "--no-description", "--no-dev",
    "--no-diff-ignore-all-space", "--no-diff-name-only", "--no-diff-no-prefix",
    "--no-diff-text", "--no-dry-run", "--no-engine-strict", "--no-expect-results",
    "--no-force", "--no-foreground-scripts", "--no-format-package-lock", "--no-fund",
    "--no-git-tag-version", "--no-global", "--no-global-style", "--no-if-present",
    "--no-ignore-scripts", "--no-include-attestations", "--no-include-staged",
    "--no-include-workspace-root", "--no-init-private", "--no-install-links", "--no-json",
    "--no-legacy-bundling", "--no-legacy-peer-deps", "--no-link", "--no-long", "--no-offline",
    "--no-omit-lockfile-registry-resolved", "--no-optional", "--no-package-lock",
    "--no-package-lock-only", "--no-packages-all", "--no-parseable", "--no-prefer-dedupe",
    "--no-prefer-offline", "--no-prefer-online", "--no-production", "--no-progress",
    "--no-provenance", "--no-read-only", "--no-rebuild-bundle", "--no-save",
    "--no-save-bundle", "--no-save-dev", "--no-save-exact", "--no-save-optional",
    "--no-save-peer", "--no-save-prod", "--no-shrinkwrap", "--no-sign-git-commit",
    "--no-sign-git-tag", "--no-strict-allow-scripts", "--no-strict-peer-deps",
    "--no-strict-ssl", "--no-timing", "--no-unicode", "--no-update-notifier", "--no-usage",
    "--no-version", "--no-versions", "--no-workspaces", "--no-workspaces-update", "--no-yes",
    "--offline", "--omit-lockfile-registry-resolved", "--optional", "--package-lock",
    "--package-lock-only", "--packages-all", "--parseable", "--porcelain", "--prefer-dedupe",
    "--prefer-offline", "--prefer-online", "--production", "--progress", "--provenance",
    "--quiet", "--read-only", "--readonly", "--rebuild-bundle", "--save", "--save-bundle",
    "--save-dev", "--save-exact", "--save-optional", "--save-peer", "--save-prod",
    "--shrinkwrap", "--sign-git-commit", "--sign-git-tag", "--silent",
    "--strict-allow-scripts", "--strict-peer-deps", "--strict-ssl", "--timing", "--unicode",
    "--update-notifier", "--usage", "--verbose", "--version", "--versions", "--workspaces",
    "--workspaces-update", "--ws", "--yes", "-dd", "-ddd", "-desc", "-help", "-iwr", "-local",
    "-no", "-porcelain", "-quiet", "-readonly", "-silent", "-verbose", "-ws"};
constexpr Names kNpmValues[] = {
    "--_auth", "--access", "--allow-directory", "--allow-file", "--allow-git",
    "--allow-remote", "--allow-scripts", "--also", "--audit-level", "--auth-type", "--before",
    "--browser", "--ca", "--cache", "--cache-max", "--cache-min", "--cafile", "--call",
    "--cert", "--ci-name", "--cidr", "--cpu", "--depth", "--diff", "--diff-dst-prefix",
    "--diff-src-prefix", "--diff-unified", "--editor", "--enjoy-by", "--expect-result-count",
    "--expires", "--fetch-retries", "--fetch-retry-factor", "--fetch-retry-maxtimeout",
    "--fetch-retry-mintimeout", "--fetch-timeout", "--git", "--globalconfig", "--heading",
    "--https-proxy", "--include", "--init-author-email", "--init-author-name",
    "--init-author-url", "--init-license", "--init-module", "--init-type", "--init-version",
    "--init.author.email", "--init.author.name", "--init.author.url", "--init.license",
    "--init.module", "--init.version", "--install-strategy", "--key", "--libc",
    "--local-address", "--location", "--lockfile-version", "--loglevel", "--logs-dir",
    "--logs-max", "--maxsockets", "--message", "--min-release-age",
    "--min-release-age-exclude", "--name", "--node-gyp", "--node-options", "--noproxy",
    "--omit", "--only", "--orgs", "--orgs-permission", "--os", "--otp", "--pack-destination",
    "--package", "--packages", "--packages-and-scopes-permission", "--password", "--prefix",
    "--preid", "--provenance-file", "--proxy", "--reg", "--registry",
    "--replace-registry-host", "--save-prefix", "--sbom-format", "--sbom-type", "--scope",
    "--scopes", "--script-shell", "--searchexclude", "--searchlimit", "--searchopts",
    "--searchstaleness", "--shell", "--tag", "--tag-version-prefix", "--tmp",
    "--token-description", "--umask", "--user-agent", "--userconfig", "--viewer", "--which",
    "--workspace", "-enjoy-by", "-reg"};
constexpr OptionGrammar kNpmOwnOptions = {.flag_letters = "?BDEHOPSadfghlnpqsvy", .value_letters = "CLcmw", .flag_names = kNpmFlags, .value_names = kNpmValues};
constexpr OptionGrammar kNpmOptions = {.flag_letters = "?BDEHOPSadfghlnpqsvy", .value_letters = "CLcmw", .flag_names = kNpmFlags, .value_names = kNpmValues, .permutes = true};
constexpr SubcommandGrammar kNpmSubcommands[] = {
    {.name = "access", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "adduser", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "audit", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "bugs", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "cache", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "ci", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "completion", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "config", .options = kNpmOptions, .values = kNpmRoles, .operand_reader = npm_config_operand},
    {.name = "dedupe", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "deprecate", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "diff", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "dist-tag", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "docs", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "doctor", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "edit", .options = kNpmOptions, .values = kNpmRoles, .command_of = not_read},
    {.name = "exec", .options = kNpmOptions, .values = kNpmRoles, .command_of = npm_exec_command<kNpmOptions>},
    {.name = "explain", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "explore", .options = kNpmOptions, .values = kNpmRoles, .command_of = npm_explore_command},
    {.name = "find-dupes", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "fund", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "get", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "help", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "help-search", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "hook", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "init", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "install", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "install-ci-test", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "install-test", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "link", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "ll", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "login", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "logout", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "ls", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "org", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "outdated", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "owner", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "pack", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "ping", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "pkg", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "prefix", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "profile", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "prune", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "publish", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "query", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "rebuild", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "repo", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "restart", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "root", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "run-script", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "search", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "set", .options = kNpmOptions, .values = kNpmRoles, .operand_reader = npm_config_operand},
    {.name = "shrinkwrap", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "star", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "stars", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "start", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "stop", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "team", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "test", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "token", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "uninstall", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "unpublish", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "unstar", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "update", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "version", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "view", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "whoami", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "author", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "home", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "issues", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "info", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "show", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "find", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "add", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "unlink", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "remove", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "rm", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "r", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "un", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "rb", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "list", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "ln", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "create", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "i", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "it", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "cit", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "up", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "c", .options = kNpmOptions, .values = kNpmRoles, .operand_reader = npm_config_operand},
    {.name = "s", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "se", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "tst", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "t", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "ddp", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "v", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "run", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "clean-install", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "clean-install-test", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "x", .options = kNpmOptions, .values = kNpmRoles, .command_of = npm_exec_command<kNpmOptions>},
    {.name = "why", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "la", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "verison", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "ic", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "innit", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "in", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "ins", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "inst", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "insta", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "instal", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "isnt", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "isnta", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "isntal", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "isntall", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "install-clean", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "isntall-clean", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "hlep", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "dist-tags", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "upgrade", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "udpate", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "rum", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "sit", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "urn", .options = kNpmOptions, .values = kNpmRoles, .operands = OperandUse::Judged},
    {.name = "ogr", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "add-user", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "approve-scripts", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "deny-scripts", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "install-scripts", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "sbom", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "stage", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "trust", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "undeprecate", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "u", .options = kNpmOptions, .values = kNpmRoles}};

// npx's --shell is npm's --script-shell.
constexpr ValueUse kNpxRoles[] = {{"--script-shell", Use::Text, npm_option<kScriptShell>},
                                  {"--shell", Use::Text, npm_option<kScriptShell>},
                                  {"--git", Use::Text, npm_option<kGit>},
                                  {"--call", Use::Text, npm_option<kCall>},
                                  {"c", Use::Text, npm_option<kCall>},
                                  {"--userconfig", Use::Text, npm_option<kUserconfig>},
                                  {"--globalconfig", Use::Text, npm_option<kGlobalconfig>},
                                  {"--node-gyp", Use::Text, npm_option<kNodeGyp>},
                                  {"--prefix", Use::Text, npm_option<kPrefix>},
                                  {"C", Use::Text, npm_option<kPrefix>}};
// npx: npm exec, its options ending at the command it runs. See
// option_lists/npx.txt.
constexpr Names kNpxOwnFlags[] = {
    "--always-spawn", "--ignore-existing", "--no-install", "--shell-auto-fallback"};
constexpr Names kNpxOwnValues[] = {"--node-arg", "--npm"};
constexpr auto kNpxFlags = joined(kNpmFlags, kNpxOwnFlags);
constexpr auto kNpxValues = joined(kNpmValues, kNpxOwnValues);
constexpr OptionGrammar kNpxOptions = {.flag_letters = "?BDEHOPSadfghlqsvy", .value_letters = "CLcmnpw", .flag_names = kNpxFlags, .value_names = kNpxValues};

std::optional<std::vector<Word>> npm_explore_command(std::span<const Word> given) {
  const std::vector<Word> words(given.begin(), given.end());
  const ReadWords read = read_words(kNpmOptions, words, 0);
  if (read.unknown || read.operands.size() < 2) return std::nullopt;
  const auto line = operands_line(words, std::span(read.operands).subspan(1), false);
  if (!line) return std::nullopt;
  return shell_running(*line);
}


// A program's options read in order: those after the first operand are
// the operand's (a script's, a command's).
constexpr OptionGrammar in_order(OptionGrammar options) {
  options.permutes = false;
  return options;
}

// pnpm test and the commands like it hand their script every word after
// them, an option pnpm does not know among them.
constexpr OptionGrammar for_script(OptionGrammar options) {
  options.permutes = false;
  options.lenient = true;
  return options;
}

// pnpm exec and dlx run their first operand with the words after it; with
// --shell-mode (-c) the words joined into a line a shell runs.
template <const OptionGrammar& Options>
std::optional<std::vector<Word>> pnpm_command(std::span<const Word> given) {
  const std::vector<Word> words(given.begin(), given.end());
  const ReadWords read = read_words(in_order(Options), words, 0);
  if (read.unknown || read.operands.empty()) return std::nullopt;
  const bool shell = std::any_of(read.options.begin(), read.options.end(), [](const ReadOption& option) {
    return is_option(option, {"c", "--shell-mode"});
  });
  if (shell) {
    const auto line = operands_line(words, read.operands, false);
    if (!line) return std::nullopt;
    return shell_running(*line);
  }
  std::vector<Word> command;
  for (const std::size_t at : read.operands) command.push_back(words[at]);
  return command;
}

// The folder pnpm runs in (-C, --dir), whose .npmrc, workspace file and
// .pnpmfile.cjs it reads.
std::vector<ValueRun> pnpm_folder(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  return {{Use::Settings, literal_word(value.text + "/.npmrc")},
          {Use::Settings, literal_word(value.text + "/pnpm-workspace.yaml")},
          {Use::Settings, literal_word(value.text + "/.pnpmfile.cjs")}};
}

constexpr ValueUse kPnpmRoles[] = {{"--npm-path", Use::Text, npm_option<kNpmPath>},
                                   {"--pnpmfile", Use::Text, npm_option<kPnpmfile>},
                                   {"--global-pnpmfile", Use::Text, npm_option<kPnpmfile>},
                                   {"C", Use::Text, pnpm_folder},
                                   {"--dir", Use::Text, pnpm_folder},
                                   {"--prefix", Use::Text, pnpm_folder},
                                   {"--config.*", Use::Text, npm_named_setting, {}, true}};

// pnpm and yarn run a word that names none of their commands as a script
// of the project (or, where it has none by that name, a program of its
// node_modules/.bin or along PATH): "pnpm build" is "pnpm run build".
std::optional<std::vector<std::string>> script_named(std::span<const ReadOption>,
                                                     std::string_view name) {
  return std::vector<std::string>{"run", std::string(name)};
}


// pnpm's options (nopt, as npm's): those of every command, then each
// command's own; a command not listed is a script. See option_lists/pnpm.txt.
constexpr Names kPnpmFlags[] = {
    "--aggregate-output", "--color", "--dd", "--ddd", "--development", "--fail-if-no-match",
    "--ignore-workspace", "--include-workspace-root", "--local", "--no-aggregate-output",
    "--no-color", "--no-fail-if-no-match", "--no-ignore-workspace",
    "--no-include-workspace-root", "--no-parseable", "--no-stream", "--no-use-stderr",
    "--no-workspace-root", "--parseable", "--porcelain", "--prod", "--quiet", "--silent",
    "--stream", "--usage", "--use-stderr", "--verbose", "--workspace-root", "-dd", "-ddd",
    "-development", "-local", "-porcelain", "-prod", "-quiet", "-silent", "-usage", "-verbose"};
constexpr Names kPnpmValues[] = {
    "--changed-files-ignore-pattern", "--dir", "--filter", "--filter-prod", "--loglevel",
    "--prefix", "--reporter", "--test-pattern", "--workspace-packages"};
constexpr Names kPnpmAddOwnFlags[] = {
    "--engine-strict", "--force", "--global", "--hoist", "--ignore-pnpmfile",
    "--ignore-scripts", "--ignore-workspace-root-check", "--link-workspace-packages",
    "--lockfile", "--lockfile-only", "--no-engine-strict", "--no-force", "--no-global",
    "--no-hoist", "--no-ignore-pnpmfile", "--no-ignore-scripts",
    "--no-ignore-workspace-root-check", "--no-link-workspace-packages", "--no-lockfile",
    "--no-lockfile-only", "--no-offline", "--no-optional", "--no-prefer-offline",
    "--no-production", "--no-recursive", "--no-save", "--no-save-dev", "--no-save-exact",
    "--no-save-optional", "--no-save-peer", "--no-save-prod", "--no-save-workspace-protocol",
    "--no-shamefully-flatten", "--no-shamefully-hoist", "--no-shared-workspace-lockfile",
    "--no-side-effects-cache", "--no-side-effects-cache-readonly",
    "--no-strict-peer-dependencies", "--no-unsafe-perm", "--no-use-running-store-server",
    "--no-use-store-server", "--no-verify-store-integrity", "--no-workspace", "--offline",
    "--optional", "--prefer-offline", "--production", "--recursive", "--save", "--save-dev",
    "--save-exact", "--save-optional", "--save-peer", "--save-prod",
    "--save-workspace-protocol", "--shamefully-flatten", "--shamefully-hoist",
    "--shared-workspace-lockfile", "--side-effects-cache", "--side-effects-cache-readonly",
    "--strict-peer-dependencies", "--unsafe-perm", "--use-running-store-server",
    "--use-store-server", "--verify-store-integrity", "--workspace"};
constexpr Names kPnpmAddOwnValues[] = {
    "--cache-dir", "--child-concurrency", "--fetch-retries", "--fetch-retry-factor",
    "--fetch-retry-maxtimeout", "--fetch-retry-mintimeout", "--fetch-timeout",
    "--global-bin-dir", "--global-dir", "--global-pnpmfile", "--hoist-pattern",
    "--https-proxy", "--lockfile-dir", "--lockfile-directory", "--modules-dir",
    "--network-concurrency", "--node-linker", "--noproxy", "--npm-path", "--only",
    "--package-import-method", "--pnpmfile", "--proxy", "--public-hoist-pattern",
    "--registry", "--save-prefix", "--store-dir", "--virtual-store-dir"};
constexpr auto kPnpmAddFlags = joined(kPnpmFlags, kPnpmAddOwnFlags);
constexpr auto kPnpmAddValues = joined(kPnpmValues, kPnpmAddOwnValues);
constexpr OptionGrammar kPnpmAddOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmAddFlags, .value_names = kPnpmAddValues, .permutes = true};
constexpr Names kPnpmAuditOwnFlags[] = {
    "--dev", "--fix", "--ignore-registry-errors", "--json", "--no-dev", "--no-fix",
    "--no-ignore-registry-errors", "--no-json", "--no-optional", "--no-production",
    "--optional", "--production"};
constexpr Names kPnpmAuditOwnValues[] = {"--audit-level", "--only", "--registry"};
constexpr auto kPnpmAuditFlags = joined(kPnpmFlags, kPnpmAuditOwnFlags);
constexpr auto kPnpmAuditValues = joined(kPnpmValues, kPnpmAuditOwnValues);
constexpr OptionGrammar kPnpmAuditOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmAuditFlags, .value_names = kPnpmAuditValues, .permutes = true};
constexpr Names kPnpmBinOwnFlags[] = {"--global", "--no-global"};
constexpr auto kPnpmBinFlags = joined(kPnpmFlags, kPnpmBinOwnFlags);
constexpr OptionGrammar kPnpmBinOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmBinFlags, .value_names = kPnpmValues, .permutes = true};
constexpr Names kPnpmCacheOwnValues[] = {"--registry", "--store-dir"};
constexpr auto kPnpmCacheValues = joined(kPnpmValues, kPnpmCacheOwnValues);
constexpr OptionGrammar kPnpmCacheOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmFlags, .value_names = kPnpmCacheValues, .permutes = true};
constexpr Names kPnpmConfigOwnFlags[] = {"--global", "--json", "--no-global", "--no-json"};
constexpr Names kPnpmConfigOwnValues[] = {"--location"};
constexpr auto kPnpmConfigFlags = joined(kPnpmFlags, kPnpmConfigOwnFlags);
constexpr auto kPnpmConfigValues = joined(kPnpmValues, kPnpmConfigOwnValues);
constexpr OptionGrammar kPnpmConfigOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmConfigFlags, .value_names = kPnpmConfigValues, .permutes = true};
constexpr Names kPnpmDedupeOwnFlags[] = {
    "--check", "--dev", "--engine-strict", "--global", "--hoist", "--ignore-pnpmfile",
    "--ignore-scripts", "--link-workspace-packages", "--lockfile", "--lockfile-only",
    "--merge-git-branch-lockfiles", "--no-check", "--no-dev", "--no-engine-strict",
    "--no-global", "--no-hoist", "--no-ignore-pnpmfile", "--no-ignore-scripts",
    "--no-link-workspace-packages", "--no-lockfile", "--no-lockfile-only",
    "--no-merge-git-branch-lockfiles", "--no-offline", "--no-optional",
    "--no-prefer-frozen-lockfile", "--no-prefer-offline", "--no-production",
    "--no-save-workspace-protocol", "--no-shamefully-flatten", "--no-shamefully-hoist",
    "--no-shared-workspace-lockfile", "--no-side-effects-cache",
    "--no-side-effects-cache-readonly", "--no-strict-peer-dependencies", "--no-unsafe-perm",
    "--no-use-running-store-server", "--no-use-store-server", "--no-verify-store-integrity",
    "--offline", "--optional", "--prefer-frozen-lockfile", "--prefer-offline", "--production",
    "--save-workspace-protocol", "--shamefully-flatten", "--shamefully-hoist",
    "--shared-workspace-lockfile", "--side-effects-cache", "--side-effects-cache-readonly",
    "--strict-peer-dependencies", "--unsafe-perm", "--use-running-store-server",
    "--use-store-server", "--verify-store-integrity"};
constexpr Names kPnpmDedupeOwnValues[] = {
    "--cache-dir", "--child-concurrency", "--fetch-retries", "--fetch-retry-factor",
    "--fetch-retry-maxtimeout", "--fetch-retry-mintimeout", "--fetch-timeout", "--global-dir",
    "--global-pnpmfile", "--hoist-pattern", "--https-proxy", "--lockfile-dir",
    "--lockfile-directory", "--merge-git-branch-lockfiles-branch-pattern", "--modules-dir",
    "--network-concurrency", "--node-linker", "--noproxy", "--only",
    "--package-import-method", "--pnpmfile", "--proxy", "--public-hoist-pattern",
    "--registry", "--scripts-prepend-node-path", "--store-dir", "--virtual-store-dir"};
constexpr auto kPnpmDedupeFlags = joined(kPnpmFlags, kPnpmDedupeOwnFlags);
constexpr auto kPnpmDedupeValues = joined(kPnpmValues, kPnpmDedupeOwnValues);
constexpr OptionGrammar kPnpmDedupeOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmDedupeFlags, .value_names = kPnpmDedupeValues, .permutes = true};
constexpr Names kPnpmCreateOwnValues[] = {"--use-node-version"};
constexpr auto kPnpmCreateValues = joined(kPnpmValues, kPnpmCreateOwnValues);
constexpr OptionGrammar kPnpmCreateOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmFlags, .value_names = kPnpmCreateValues, .permutes = true};
constexpr Names kPnpmDeployOwnFlags[] = {
    "--dev", "--engine-strict", "--fix-lockfile", "--force", "--frozen-lockfile", "--global",
    "--hoist", "--ignore-pnpmfile", "--ignore-scripts", "--link-workspace-packages",
    "--lockfile", "--lockfile-only", "--merge-git-branch-lockfiles", "--no-dev",
    "--no-engine-strict", "--no-fix-lockfile", "--no-force", "--no-frozen-lockfile",
    "--no-global", "--no-hoist", "--no-ignore-pnpmfile", "--no-ignore-scripts",
    "--no-link-workspace-packages", "--no-lockfile", "--no-lockfile-only",
    "--no-merge-git-branch-lockfiles", "--no-offline", "--no-optional",
    "--no-prefer-frozen-lockfile", "--no-prefer-offline", "--no-production", "--no-recursive",
    "--no-resolution-only", "--no-save-workspace-protocol", "--no-shamefully-flatten",
    "--no-shamefully-hoist", "--no-shared-workspace-lockfile", "--no-side-effects-cache",
    "--no-side-effects-cache-readonly", "--no-strict-peer-dependencies", "--no-unsafe-perm",
    "--no-use-running-store-server", "--no-use-store-server", "--no-verify-store-integrity",
    "--offline", "--optional", "--prefer-frozen-lockfile", "--prefer-offline", "--production",
    "--recursive", "--resolution-only", "--save-workspace-protocol", "--shamefully-flatten",
    "--shamefully-hoist", "--shared-workspace-lockfile", "--side-effects-cache",
    "--side-effects-cache-readonly", "--strict-peer-dependencies", "--unsafe-perm",
    "--use-running-store-server", "--use-store-server", "--verify-store-integrity"};
constexpr Names kPnpmDeployOwnValues[] = {
    "--cache-dir", "--child-concurrency", "--fetch-retries", "--fetch-retry-factor",
    "--fetch-retry-maxtimeout", "--fetch-retry-mintimeout", "--fetch-timeout", "--global-dir",
    "--global-pnpmfile", "--hoist-pattern", "--https-proxy", "--lockfile-dir",
    "--lockfile-directory", "--merge-git-branch-lockfiles-branch-pattern", "--modules-dir",
    "--network-concurrency", "--node-linker", "--noproxy", "--only",
    "--package-import-method", "--pnpmfile", "--proxy", "--public-hoist-pattern",
    "--registry", "--scripts-prepend-node-path", "--store-dir", "--virtual-store-dir"};
constexpr auto kPnpmDeployFlags = joined(kPnpmFlags, kPnpmDeployOwnFlags);
constexpr auto kPnpmDeployValues = joined(kPnpmValues, kPnpmDeployOwnValues);
constexpr OptionGrammar kPnpmDeployOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmDeployFlags, .value_names = kPnpmDeployValues, .permutes = true};
constexpr Names kPnpmDlxOwnFlags[] = {"--no-shell-mode", "--shell-mode"};
constexpr Names kPnpmDlxOwnValues[] = {"--package", "--use-node-version"};
constexpr auto kPnpmDlxFlags = joined(kPnpmFlags, kPnpmDlxOwnFlags);
constexpr auto kPnpmDlxValues = joined(kPnpmValues, kPnpmDlxOwnValues);
constexpr OptionGrammar kPnpmDlxOptions = {.flag_letters = "?DEHLOPScdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmDlxFlags, .value_names = kPnpmDlxValues, .permutes = true};
constexpr Names kPnpmEnvOwnFlags[] = {"--global", "--no-global", "--no-remote", "--remote"};
constexpr auto kPnpmEnvFlags = joined(kPnpmFlags, kPnpmEnvOwnFlags);
constexpr OptionGrammar kPnpmEnvOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmEnvFlags, .value_names = kPnpmValues, .permutes = true};
constexpr Names kPnpmExecOwnFlags[] = {
    "--bail", "--no-bail", "--no-recursive", "--no-report-summary",
    "--no-reporter-hide-prefix", "--no-reverse", "--no-shell-mode", "--no-sort",
    "--no-unsafe-perm", "--parallel", "--recursive", "--report-summary",
    "--reporter-hide-prefix", "--reverse", "--shell-mode", "--sort", "--unsafe-perm",
    "-parallel"};
constexpr Names kPnpmExecOwnValues[] = {
    "--resume-from", "--use-node-version", "--workspace-concurrency"};
constexpr auto kPnpmExecFlags = joined(kPnpmFlags, kPnpmExecOwnFlags);
constexpr auto kPnpmExecValues = joined(kPnpmValues, kPnpmExecOwnValues);
constexpr OptionGrammar kPnpmExecOptions = {.flag_letters = "?DEHLOPScdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmExecFlags, .value_names = kPnpmExecValues, .permutes = true};
constexpr Names kPnpmInstallTestOwnFlags[] = {
    "--dev", "--engine-strict", "--fix-lockfile", "--force", "--frozen-lockfile", "--global",
    "--hoist", "--ignore-pnpmfile", "--ignore-scripts", "--link-workspace-packages",
    "--lockfile", "--lockfile-only", "--merge-git-branch-lockfiles", "--no-dev",
    "--no-engine-strict", "--no-fix-lockfile", "--no-force", "--no-frozen-lockfile",
    "--no-global", "--no-hoist", "--no-ignore-pnpmfile", "--no-ignore-scripts",
    "--no-link-workspace-packages", "--no-lockfile", "--no-lockfile-only",
    "--no-merge-git-branch-lockfiles", "--no-offline", "--no-optional",
    "--no-prefer-frozen-lockfile", "--no-prefer-offline", "--no-production", "--no-recursive",
    "--no-resolution-only", "--no-save-workspace-protocol", "--no-shamefully-flatten",
    "--no-shamefully-hoist", "--no-shared-workspace-lockfile", "--no-side-effects-cache",
    "--no-side-effects-cache-readonly", "--no-strict-peer-dependencies", "--no-unsafe-perm",
    "--no-use-running-store-server", "--no-use-store-server", "--no-verify-store-integrity",
    "--offline", "--optional", "--prefer-frozen-lockfile", "--prefer-offline", "--production",
    "--recursive", "--resolution-only", "--save-workspace-protocol", "--shamefully-flatten",
    "--shamefully-hoist", "--shared-workspace-lockfile", "--side-effects-cache",
    "--side-effects-cache-readonly", "--strict-peer-dependencies", "--unsafe-perm",
    "--use-running-store-server", "--use-store-server", "--verify-store-integrity"};
constexpr Names kPnpmInstallTestOwnValues[] = {
    "--cache-dir", "--child-concurrency", "--fetch-retries", "--fetch-retry-factor",
    "--fetch-retry-maxtimeout", "--fetch-retry-mintimeout", "--fetch-timeout", "--global-dir",
    "--global-pnpmfile", "--hoist-pattern", "--https-proxy", "--lockfile-dir",
    "--lockfile-directory", "--merge-git-branch-lockfiles-branch-pattern", "--modules-dir",
    "--network-concurrency", "--node-linker", "--noproxy", "--only",
    "--package-import-method", "--pnpmfile", "--proxy", "--public-hoist-pattern",
    "--registry", "--scripts-prepend-node-path", "--store-dir", "--virtual-store-dir"};
constexpr auto kPnpmInstallTestFlags = joined(kPnpmFlags, kPnpmInstallTestOwnFlags);
constexpr auto kPnpmInstallTestValues = joined(kPnpmValues, kPnpmInstallTestOwnValues);
constexpr OptionGrammar kPnpmInstallTestOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmInstallTestFlags, .value_names = kPnpmInstallTestValues, .permutes = true};
constexpr Names kPnpmLinkOwnFlags[] = {
    "--global", "--no-global", "--no-production", "--no-save-dev", "--no-save-exact",
    "--no-save-optional", "--no-unsafe-perm", "--production", "--save-dev", "--save-exact",
    "--save-optional", "--unsafe-perm"};
constexpr Names kPnpmLinkOwnValues[] = {
    "--global-dir", "--only", "--package-import-method", "--registry", "--save-prefix"};
constexpr auto kPnpmLinkFlags = joined(kPnpmFlags, kPnpmLinkOwnFlags);
constexpr auto kPnpmLinkValues = joined(kPnpmValues, kPnpmLinkOwnValues);
constexpr OptionGrammar kPnpmLinkOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmLinkFlags, .value_names = kPnpmLinkValues, .permutes = true};
constexpr Names kPnpmListOwnFlags[] = {
    "--dev", "--exclude-peers", "--global", "--json", "--long", "--no-dev",
    "--no-exclude-peers", "--no-global", "--no-json", "--no-long", "--no-only-projects",
    "--no-optional", "--no-production", "--no-recursive", "--only-projects", "--optional",
    "--production", "--recursive"};
constexpr Names kPnpmListOwnValues[] = {"--depth", "--global-dir", "--only"};
constexpr auto kPnpmListFlags = joined(kPnpmFlags, kPnpmListOwnFlags);
constexpr auto kPnpmListValues = joined(kPnpmValues, kPnpmListOwnValues);
constexpr OptionGrammar kPnpmListOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmListFlags, .value_names = kPnpmListValues, .permutes = true};
constexpr Names kPnpmLlOwnFlags[] = {
    "--dev", "--exclude-peers", "--global", "--json", "--no-dev", "--no-exclude-peers",
    "--no-global", "--no-json", "--no-only-projects", "--no-optional", "--no-production",
    "--no-recursive", "--only-projects", "--optional", "--production", "--recursive"};
constexpr Names kPnpmLlOwnValues[] = {"--depth", "--global-dir", "--only"};
constexpr auto kPnpmLlFlags = joined(kPnpmFlags, kPnpmLlOwnFlags);
constexpr auto kPnpmLlValues = joined(kPnpmValues, kPnpmLlOwnValues);
constexpr OptionGrammar kPnpmLlOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmLlFlags, .value_names = kPnpmLlValues, .permutes = true};
constexpr Names kPnpmLicensesOwnFlags[] = {
    "--compatible", "--dev", "--global", "--json", "--long", "--no-compatible", "--no-dev",
    "--no-global", "--no-json", "--no-long", "--no-optional", "--no-production",
    "--no-recursive", "--no-table", "--optional", "--production", "--recursive", "--table"};
constexpr Names kPnpmLicensesOwnValues[] = {"--global-dir"};
constexpr auto kPnpmLicensesFlags = joined(kPnpmFlags, kPnpmLicensesOwnFlags);
constexpr auto kPnpmLicensesValues = joined(kPnpmValues, kPnpmLicensesOwnValues);
constexpr OptionGrammar kPnpmLicensesOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmLicensesFlags, .value_names = kPnpmLicensesValues, .permutes = true};
constexpr Names kPnpmOutdatedOwnFlags[] = {
    "--compatible", "--dev", "--global", "--json", "--long", "--no-compatible", "--no-dev",
    "--no-global", "--no-long", "--no-optional", "--no-production", "--no-recursive",
    "--no-table", "--optional", "--production", "--recursive", "--table", "-json",
    "-no-table", "-table"};
constexpr Names kPnpmOutdatedOwnValues[] = {
    "--depth", "--format", "--global-dir", "--sort-by"};
constexpr auto kPnpmOutdatedFlags = joined(kPnpmFlags, kPnpmOutdatedOwnFlags);
constexpr auto kPnpmOutdatedValues = joined(kPnpmValues, kPnpmOutdatedOwnValues);
constexpr OptionGrammar kPnpmOutdatedOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmOutdatedFlags, .value_names = kPnpmOutdatedValues, .permutes = true};
constexpr Names kPnpmPackOwnFlags[] = {"--json", "--no-json"};
constexpr Names kPnpmPackOwnValues[] = {"--pack-destination", "--pack-gzip-level"};
constexpr auto kPnpmPackFlags = joined(kPnpmFlags, kPnpmPackOwnFlags);
constexpr auto kPnpmPackValues = joined(kPnpmValues, kPnpmPackOwnValues);
constexpr OptionGrammar kPnpmPackOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmPackFlags, .value_names = kPnpmPackValues, .permutes = true};
constexpr Names kPnpmPatchOwnFlags[] = {"--ignore-existing", "--no-ignore-existing"};
constexpr Names kPnpmPatchOwnValues[] = {"--edit-dir"};
constexpr auto kPnpmPatchFlags = joined(kPnpmFlags, kPnpmPatchOwnFlags);
constexpr auto kPnpmPatchValues = joined(kPnpmValues, kPnpmPatchOwnValues);
constexpr OptionGrammar kPnpmPatchOptions = {.flag_letters = "?DEHLOPSfghilpqrsvw", .value_letters = "CFd", .flag_names = kPnpmPatchFlags, .value_names = kPnpmPatchValues, .permutes = true};
constexpr Names kPnpmPatchCommitOwnValues[] = {"--patches-dir"};
constexpr auto kPnpmPatchCommitValues = joined(kPnpmValues, kPnpmPatchCommitOwnValues);
constexpr OptionGrammar kPnpmPatchCommitOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmFlags, .value_names = kPnpmPatchCommitValues, .permutes = true};
constexpr Names kPnpmPruneOwnFlags[] = {
    "--dev", "--ignore-scripts", "--no-dev", "--no-ignore-scripts", "--no-optional",
    "--no-production", "--optional", "--production"};
constexpr auto kPnpmPruneFlags = joined(kPnpmFlags, kPnpmPruneOwnFlags);
constexpr OptionGrammar kPnpmPruneOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmPruneFlags, .value_names = kPnpmValues, .permutes = true};
constexpr Names kPnpmPublishOwnFlags[] = {
    "--dry-run", "--embed-readme", "--force", "--git-checks", "--ignore-scripts", "--json",
    "--no-dry-run", "--no-embed-readme", "--no-force", "--no-git-checks",
    "--no-ignore-scripts", "--no-json", "--no-provenance", "--no-recursive",
    "--no-report-summary", "--no-unsafe-perm", "--provenance", "--recursive",
    "--report-summary", "--unsafe-perm"};
constexpr Names kPnpmPublishOwnValues[] = {
    "--access", "--npm-path", "--otp", "--publish-branch", "--registry", "--tag"};
constexpr auto kPnpmPublishFlags = joined(kPnpmFlags, kPnpmPublishOwnFlags);
constexpr auto kPnpmPublishValues = joined(kPnpmValues, kPnpmPublishOwnValues);
constexpr OptionGrammar kPnpmPublishOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmPublishFlags, .value_names = kPnpmPublishValues, .permutes = true};
constexpr Names kPnpmRebuildOwnFlags[] = {
    "--no-pending", "--no-recursive", "--no-unsafe-perm", "--pending", "--recursive",
    "--unsafe-perm"};
constexpr Names kPnpmRebuildOwnValues[] = {
    "--npm-path", "--scripts-prepend-node-path", "--store-dir"};
constexpr auto kPnpmRebuildFlags = joined(kPnpmFlags, kPnpmRebuildOwnFlags);
constexpr auto kPnpmRebuildValues = joined(kPnpmValues, kPnpmRebuildOwnValues);
constexpr OptionGrammar kPnpmRebuildOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmRebuildFlags, .value_names = kPnpmRebuildValues, .permutes = true};
constexpr Names kPnpmRemoveOwnFlags[] = {
    "--force", "--global", "--lockfile", "--lockfile-only", "--no-force", "--no-global",
    "--no-lockfile", "--no-lockfile-only", "--no-recursive", "--no-save-dev",
    "--no-save-optional", "--no-save-prod", "--no-shared-workspace-lockfile",
    "--no-strict-peer-dependencies", "--recursive", "--save-dev", "--save-optional",
    "--save-prod", "--shared-workspace-lockfile", "--strict-peer-dependencies"};
constexpr Names kPnpmRemoveOwnValues[] = {
    "--cache-dir", "--global-dir", "--global-pnpmfile", "--lockfile-dir",
    "--lockfile-directory", "--node-linker", "--package-import-method", "--pnpmfile",
    "--store-dir", "--virtual-store-dir"};
constexpr auto kPnpmRemoveFlags = joined(kPnpmFlags, kPnpmRemoveOwnFlags);
constexpr auto kPnpmRemoveValues = joined(kPnpmValues, kPnpmRemoveOwnValues);
constexpr OptionGrammar kPnpmRemoveOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmRemoveFlags, .value_names = kPnpmRemoveValues, .permutes = true};
constexpr Names kPnpmRestartOwnFlags[] = {"--if-present", "--no-if-present"};
constexpr auto kPnpmRestartFlags = joined(kPnpmFlags, kPnpmRestartOwnFlags);
constexpr OptionGrammar kPnpmRestartOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmRestartFlags, .value_names = kPnpmValues, .permutes = true};
constexpr Names kPnpmRunOwnFlags[] = {
    "--bail", "--if-present", "--no-bail", "--no-if-present", "--no-recursive",
    "--no-report-summary", "--no-reporter-hide-prefix", "--no-reverse", "--no-sort",
    "--no-unsafe-perm", "--parallel", "--recursive", "--report-summary",
    "--reporter-hide-prefix", "--reverse", "--sequential", "--sort", "--unsafe-perm",
    "-parallel", "-sequential"};
constexpr Names kPnpmRunOwnValues[] = {
    "--resume-from", "--scripts-prepend-node-path", "--use-node-version",
    "--workspace-concurrency"};
constexpr auto kPnpmRunFlags = joined(kPnpmFlags, kPnpmRunOwnFlags);
constexpr auto kPnpmRunValues = joined(kPnpmValues, kPnpmRunOwnValues);
constexpr OptionGrammar kPnpmRunOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmRunFlags, .value_names = kPnpmRunValues, .permutes = true};
constexpr Names kPnpmServerOwnFlags[] = {
    "--background", "--ignore-stop-requests", "--ignore-upload-requests", "--no-background",
    "--no-ignore-stop-requests", "--no-ignore-upload-requests"};
constexpr Names kPnpmServerOwnValues[] = {"--port", "--protocol", "--store-dir"};
constexpr auto kPnpmServerFlags = joined(kPnpmFlags, kPnpmServerOwnFlags);
constexpr auto kPnpmServerValues = joined(kPnpmValues, kPnpmServerOwnValues);
constexpr OptionGrammar kPnpmServerOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmServerFlags, .value_names = kPnpmServerValues, .permutes = true};
constexpr Names kPnpmSetupOwnFlags[] = {"--force", "--no-force"};
constexpr auto kPnpmSetupFlags = joined(kPnpmFlags, kPnpmSetupOwnFlags);
constexpr OptionGrammar kPnpmSetupOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmSetupFlags, .value_names = kPnpmValues, .permutes = true};
constexpr Names kPnpmStoreOwnFlags[] = {"--force", "--no-force"};
constexpr Names kPnpmStoreOwnValues[] = {"--registry", "--store-dir"};
constexpr auto kPnpmStoreFlags = joined(kPnpmFlags, kPnpmStoreOwnFlags);
constexpr auto kPnpmStoreValues = joined(kPnpmValues, kPnpmStoreOwnValues);
constexpr OptionGrammar kPnpmStoreOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmStoreFlags, .value_names = kPnpmStoreValues, .permutes = true};
constexpr Names kPnpmUpdateOwnFlags[] = {
    "--dev", "--engine-strict", "--force", "--global", "--ignore-pnpmfile",
    "--ignore-scripts", "--interactive", "--latest", "--lockfile",
    "--lockfile-include-tarball-url", "--lockfile-only", "--no-dev", "--no-engine-strict",
    "--no-force", "--no-global", "--no-ignore-pnpmfile", "--no-ignore-scripts",
    "--no-interactive", "--no-latest", "--no-lockfile", "--no-lockfile-include-tarball-url",
    "--no-lockfile-only", "--no-offline", "--no-optional", "--no-prefer-offline",
    "--no-production", "--no-recursive", "--no-save", "--no-save-exact",
    "--no-save-workspace-protocol", "--no-shamefully-flatten", "--no-shamefully-hoist",
    "--no-shared-workspace-lockfile", "--no-side-effects-cache",
    "--no-side-effects-cache-readonly", "--no-unsafe-perm", "--no-use-running-store-server",
    "--no-workspace", "--offline", "--optional", "--prefer-offline", "--production",
    "--recursive", "--save", "--save-exact", "--save-workspace-protocol",
    "--shamefully-flatten", "--shamefully-hoist", "--shared-workspace-lockfile",
    "--side-effects-cache", "--side-effects-cache-readonly", "--unsafe-perm",
    "--use-running-store-server", "--workspace"};
constexpr Names kPnpmUpdateOwnValues[] = {
    "--cache-dir", "--depth", "--fetch-retries", "--fetch-retry-factor",
    "--fetch-retry-maxtimeout", "--fetch-retry-mintimeout", "--fetch-timeout", "--global-dir",
    "--global-pnpmfile", "--https-proxy", "--lockfile-dir", "--lockfile-directory",
    "--network-concurrency", "--noproxy", "--npm-path", "--only", "--package-import-method",
    "--pnpmfile", "--proxy", "--registry", "--save-prefix", "--scripts-prepend-node-path",
    "--store-dir"};
constexpr auto kPnpmUpdateFlags = joined(kPnpmFlags, kPnpmUpdateOwnFlags);
constexpr auto kPnpmUpdateValues = joined(kPnpmValues, kPnpmUpdateOwnValues);
constexpr OptionGrammar kPnpmUpdateOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmUpdateFlags, .value_names = kPnpmUpdateValues, .permutes = true};
constexpr Names kPnpmWhyOwnFlags[] = {
    "--dev", "--exclude-peers", "--global", "--json", "--long", "--no-dev",
    "--no-exclude-peers", "--no-global", "--no-json", "--no-long", "--no-optional",
    "--no-production", "--no-recursive", "--optional", "--production", "--recursive"};
constexpr Names kPnpmWhyOwnValues[] = {"--depth", "--global-dir", "--only"};
constexpr auto kPnpmWhyFlags = joined(kPnpmFlags, kPnpmWhyOwnFlags);
constexpr auto kPnpmWhyValues = joined(kPnpmValues, kPnpmWhyOwnValues);
constexpr OptionGrammar kPnpmWhyOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmWhyFlags, .value_names = kPnpmWhyValues, .permutes = true};
constexpr OptionGrammar kPnpmOwnOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmFlags, .value_names = kPnpmValues};
constexpr OptionGrammar kPnpmOptions = {.flag_letters = "?DEHLOPSdfghilpqrsvw", .value_letters = "CF", .flag_names = kPnpmFlags, .value_names = kPnpmValues, .permutes = true};
constexpr SubcommandGrammar kPnpmSubcommands[] = {
    {.name = "add", .options = kPnpmAddOptions, .values = kPnpmRoles},
    {.name = "audit", .options = kPnpmAuditOptions, .values = kPnpmRoles},
    {.name = "bin", .options = kPnpmBinOptions, .values = kPnpmRoles},
    {.name = "root", .options = kPnpmBinOptions, .values = kPnpmRoles},
    {.name = "cache", .options = kPnpmCacheOptions, .values = kPnpmRoles},
    {.name = "ci", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "clean-install", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "ic", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "install-clean", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "doctor", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "completion", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "import", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "self-update", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "init", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "patch-remove", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "recursive", .options = kPnpmOptions, .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "multi", .options = kPnpmOptions, .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "m", .options = kPnpmOptions, .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "cat-file", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "cat-index", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "find-hash", .options = kPnpmOptions, .values = kPnpmRoles},
    {.name = "access", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "adduser", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "bugs", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "deprecate", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "dist-tag", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "docs", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "edit", .options = kNpmOptions, .values = kNpmRoles, .command_of = not_read},
    {.name = "info", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "login", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "logout", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "owner", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "ping", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "prefix", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "profile", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "pkg", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "repo", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "s", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "se", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "search", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "set-script", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "show", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "star", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "stars", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "team", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "token", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "unpublish", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "unstar", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "v", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "version", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "view", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "whoami", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "xmas", .options = kNpmOptions, .values = kNpmRoles},
    {.name = "config", .options = kPnpmConfigOptions, .values = kPnpmRoles, .operand_reader = npm_config_operand},
    {.name = "c", .options = kPnpmConfigOptions, .values = kPnpmRoles, .operand_reader = npm_config_operand},
    {.name = "get", .options = kPnpmConfigOptions, .values = kPnpmRoles},
    {.name = "set", .options = kPnpmConfigOptions, .values = kPnpmRoles, .operand_reader = npm_config_operand},
    {.name = "dedupe", .options = kPnpmDedupeOptions, .values = kPnpmRoles},
    {.name = "create", .options = kPnpmCreateOptions, .values = kPnpmRoles},
    {.name = "deploy", .options = kPnpmDeployOptions, .values = kPnpmRoles},
    {.name = "fetch", .options = kPnpmDeployOptions, .values = kPnpmRoles},
    {.name = "install", .options = kPnpmDeployOptions, .values = kPnpmRoles},
    {.name = "i", .options = kPnpmDeployOptions, .values = kPnpmRoles},
    {.name = "dlx", .options = in_order(kPnpmDlxOptions), .values = kPnpmRoles, .command_of = pnpm_command<kPnpmDlxOptions>},
    {.name = "env", .options = kPnpmEnvOptions, .values = kPnpmRoles},
    {.name = "exec", .options = in_order(kPnpmExecOptions), .values = kPnpmRoles, .command_of = pnpm_command<kPnpmExecOptions>},
    {.name = "install-test", .options = for_script(kPnpmInstallTestOptions), .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "it", .options = for_script(kPnpmInstallTestOptions), .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "unlink", .options = kPnpmInstallTestOptions, .values = kPnpmRoles},
    {.name = "dislink", .options = kPnpmInstallTestOptions, .values = kPnpmRoles},
    {.name = "link", .options = kPnpmLinkOptions, .values = kPnpmRoles},
    {.name = "ln", .options = kPnpmLinkOptions, .values = kPnpmRoles},
    {.name = "list", .options = kPnpmListOptions, .values = kPnpmRoles},
    {.name = "ls", .options = kPnpmListOptions, .values = kPnpmRoles},
    {.name = "ll", .options = kPnpmLlOptions, .values = kPnpmRoles},
    {.name = "la", .options = kPnpmLlOptions, .values = kPnpmRoles},
    {.name = "licenses", .options = kPnpmLicensesOptions, .values = kPnpmRoles},
    {.name = "outdated", .options = kPnpmOutdatedOptions, .values = kPnpmRoles},
    {.name = "pack", .options = kPnpmPackOptions, .values = kPnpmRoles},
    {.name = "patch", .options = kPnpmPatchOptions, .values = kPnpmRoles},
    {.name = "patch-commit", .options = kPnpmPatchCommitOptions, .values = kPnpmRoles},
    {.name = "prune", .options = kPnpmPruneOptions, .values = kPnpmRoles},
    {.name = "publish", .options = kPnpmPublishOptions, .values = kPnpmRoles},
    {.name = "rebuild", .options = kPnpmRebuildOptions, .values = kPnpmRoles},
    {.name = "rb", .options = kPnpmRebuildOptions, .values = kPnpmRoles},
    {.name = "remove", .options = kPnpmRemoveOptions, .values = kPnpmRoles},
    {.name = "uninstall", .options = kPnpmRemoveOptions, .values = kPnpmRoles},
    {.name = "rm", .options = kPnpmRemoveOptions, .values = kPnpmRoles},
    {.name = "un", .options = kPnpmRemoveOptions, .values = kPnpmRoles},
    {.name = "uni", .options = kPnpmRemoveOptions, .values = kPnpmRoles},
    {.name = "restart", .options = for_script(kPnpmRestartOptions), .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "run", .options = in_order(kPnpmRunOptions), .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "run-script", .options = in_order(kPnpmRunOptions), .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "test", .options = for_script(kPnpmRunOptions), .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "t", .options = for_script(kPnpmRunOptions), .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "tst", .options = for_script(kPnpmRunOptions), .values = kPnpmRoles, .operands = OperandUse::Judged},
    {.name = "server", .options = kPnpmServerOptions, .values = kPnpmRoles},
    {.name = "setup", .options = kPnpmSetupOptions, .values = kPnpmRoles},
    {.name = "store", .options = kPnpmStoreOptions, .values = kPnpmRoles},
    {.name = "update", .options = kPnpmUpdateOptions, .values = kPnpmRoles},
    {.name = "up", .options = kPnpmUpdateOptions, .values = kPnpmRoles},
    {.name = "upgrade", .options = kPnpmUpdateOptions, .values = kPnpmRoles},
    {.name = "why", .options = kPnpmWhyOptions, .values = kPnpmRoles}};

// yarn 1's folder (--cwd), whose .yarnrc and .npmrc it reads.
std::vector<ValueRun> yarn_folder(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  return {{Use::Settings, literal_word(value.text + "/.yarnrc")},
          {Use::Settings, literal_word(value.text + "/.npmrc")}};
}
constexpr ValueUse kYarnRoles[] = {{"--use-yarnrc", Use::Settings}, {"--cwd", Use::Text, yarn_folder}};

// "yarn config set yarn-path FILE": a later yarn runs FILE.
std::vector<ValueRun> yarn_config_operand(const Word& operand) {
  if (!is_literal(operand)) return unreadable_value(operand);
  const std::string key = npm_key(operand.text.substr(0, operand.text.find('=')));
  if (key == "yarn-path" || key == "yarnpath") return unreadable_value(operand);
  return npm_config_operand(operand);
}
std::optional<std::vector<Word>> yarn_exec_command(std::span<const Word> given);
std::optional<std::vector<Word>> yarn_node_command(std::span<const Word> given);
std::optional<std::vector<Word>> yarn_workspace_command(std::span<const Word> given);

// yarn 1's options (commander): those of every command, then each
// command's own. See option_lists/yarn.txt.
constexpr Names kYarnFlags[] = {
    "--check-files", "--disable-pnp", "--emoji", "--enable-pnp", "--flat", "--focus",
    "--force", "--frozen-lockfile", "--har", "--help", "--ignore-engines",
    "--ignore-optional", "--ignore-platform", "--ignore-scripts", "--json",
    "--link-duplicates", "--no-bin-links", "--no-default-rc", "--no-lockfile",
    "--no-node-version-check", "--no-progress", "--non-interactive", "--offline", "--pnp",
    "--prefer-offline", "--prod", "--production", "--pure-lockfile",
    "--scripts-prepend-node-path", "--silent", "--skip-integrity-check", "--strict-semver",
    "--update-checksums", "--verbose", "--version"};
constexpr Names kYarnValues[] = {
    "--cache-folder", "--cwd", "--global-folder", "--https-proxy", "--link-folder",
    "--modules-folder", "--mutex", "--network-concurrency", "--network-timeout", "--otp",
    "--preferred-cache-folder", "--proxy", "--registry", "--use-yarnrc"};
constexpr Names kYarnAddOwnFlags[] = {
    "--audit", "--dev", "--exact", "--ignore-workspace-root-check", "--optional", "--peer",
    "--tilde"};
constexpr auto kYarnAddFlags = joined(kYarnFlags, kYarnAddOwnFlags);
constexpr OptionGrammar kYarnAddOptions = {.flag_letters = "ADEOPTWhsv", .flag_names = kYarnAddFlags, .value_names = kYarnValues, .permutes = true};
constexpr Names kYarnAuditOwnFlags[] = {"--summary"};
constexpr Names kYarnAuditOwnValues[] = {"--groups", "--level"};
constexpr auto kYarnAuditFlags = joined(kYarnFlags, kYarnAuditOwnFlags);
constexpr auto kYarnAuditValues = joined(kYarnValues, kYarnAuditOwnValues);
constexpr OptionGrammar kYarnAuditOptions = {.flag_letters = "hsv", .flag_names = kYarnAuditFlags, .value_names = kYarnAuditValues, .permutes = true};
constexpr Names kYarnAutocleanOwnFlags[] = {"--force", "--init"};
constexpr auto kYarnAutocleanFlags = joined(kYarnFlags, kYarnAutocleanOwnFlags);
constexpr OptionGrammar kYarnAutocleanOptions = {.flag_letters = "FIhsv", .flag_names = kYarnAutocleanFlags, .value_names = kYarnValues, .permutes = true};
constexpr Names kYarnCacheOwnFlags[] = {"--pattern"};
constexpr auto kYarnCacheFlags = joined(kYarnFlags, kYarnCacheOwnFlags);
constexpr OptionGrammar kYarnCacheOptions = {.flag_letters = "hsv", .flag_names = kYarnCacheFlags, .value_names = kYarnValues, .permutes = true};
constexpr Names kYarnCheckOwnFlags[] = {"--integrity", "--verify-tree"};
constexpr auto kYarnCheckFlags = joined(kYarnFlags, kYarnCheckOwnFlags);
constexpr OptionGrammar kYarnCheckOptions = {.flag_letters = "hsv", .flag_names = kYarnCheckFlags, .value_names = kYarnValues, .permutes = true};
constexpr Names kYarnGenerateLockEntryOwnValues[] = {
    "--registry", "--resolved", "--use-manifest"};
constexpr auto kYarnGenerateLockEntryValues = joined(kYarnValues, kYarnGenerateLockEntryOwnValues);
constexpr OptionGrammar kYarnGenerateLockEntryOptions = {.flag_letters = "hsv", .flag_names = kYarnFlags, .value_names = kYarnGenerateLockEntryValues, .permutes = true};
constexpr Names kYarnGlobalOwnFlags[] = {"--latest"};
constexpr Names kYarnGlobalOwnValues[] = {"--prefix"};
constexpr auto kYarnGlobalFlags = joined(kYarnFlags, kYarnGlobalOwnFlags);
constexpr auto kYarnGlobalValues = joined(kYarnValues, kYarnGlobalOwnValues);
constexpr OptionGrammar kYarnGlobalOptions = {.flag_letters = "hsv", .flag_names = kYarnGlobalFlags, .value_names = kYarnGlobalValues, .permutes = true};
constexpr Names kYarnInitOwnFlags[] = {"--private", "--yes"};
constexpr Names kYarnInitOwnValues[] = {"--install"};
constexpr auto kYarnInitFlags = joined(kYarnFlags, kYarnInitOwnFlags);
constexpr auto kYarnInitValues = joined(kYarnValues, kYarnInitOwnValues);
constexpr OptionGrammar kYarnInitOptions = {.flag_letters = "2hpsvy", .value_letters = "i", .flag_names = kYarnInitFlags, .value_names = kYarnInitValues, .permutes = true};
constexpr Names kYarnInstallOwnFlags[] = {
    "--audit", "--global", "--save", "--save-dev", "--save-exact", "--save-optional",
    "--save-peer", "--save-tilde"};
constexpr auto kYarnInstallFlags = joined(kYarnFlags, kYarnInstallOwnFlags);
constexpr OptionGrammar kYarnInstallOptions = {.flag_letters = "ADEOPSTghsv", .flag_names = kYarnInstallFlags, .value_names = kYarnValues, .permutes = true};
constexpr Names kYarnListOwnFlags[] = {"--depth", "--pattern"};
constexpr auto kYarnListFlags = joined(kYarnFlags, kYarnListOwnFlags);
constexpr OptionGrammar kYarnListOptions = {.flag_letters = "hsv", .flag_names = kYarnListFlags, .value_names = kYarnValues, .permutes = true};
constexpr Names kYarnNodeOwnValues[] = {"--into"};
constexpr auto kYarnNodeValues = joined(kYarnValues, kYarnNodeOwnValues);
constexpr OptionGrammar kYarnNodeOptions = {.flag_letters = "hsv", .flag_names = kYarnFlags, .value_names = kYarnNodeValues, .permutes = true};
constexpr Names kYarnPackOwnValues[] = {"--filename"};
constexpr auto kYarnPackValues = joined(kYarnValues, kYarnPackOwnValues);
constexpr OptionGrammar kYarnPackOptions = {.flag_letters = "hsv", .value_letters = "f", .flag_names = kYarnFlags, .value_names = kYarnPackValues, .permutes = true};
constexpr Names kYarnPublishOwnFlags[] = {
    "--access", "--major", "--message", "--minor", "--new-version", "--no-commit-hooks",
    "--no-git-tag-version", "--patch", "--preid", "--premajor", "--preminor", "--prepatch",
    "--prerelease", "--tag"};
constexpr auto kYarnPublishFlags = joined(kYarnFlags, kYarnPublishOwnFlags);
constexpr OptionGrammar kYarnPublishOptions = {.flag_letters = "hsv", .flag_names = kYarnPublishFlags, .value_names = kYarnValues, .permutes = true};
constexpr Names kYarnRemoveOwnFlags[] = {"--ignore-workspace-root-check"};
constexpr auto kYarnRemoveFlags = joined(kYarnFlags, kYarnRemoveOwnFlags);
constexpr OptionGrammar kYarnRemoveOptions = {.flag_letters = "Whsv", .flag_names = kYarnRemoveFlags, .value_names = kYarnValues, .permutes = true};
constexpr Names kYarnUnplugOwnFlags[] = {"--clear", "--clear-all"};
constexpr auto kYarnUnplugFlags = joined(kYarnFlags, kYarnUnplugOwnFlags);
constexpr OptionGrammar kYarnUnplugOptions = {.flag_letters = "hsv", .flag_names = kYarnUnplugFlags, .value_names = kYarnValues, .permutes = true};
constexpr Names kYarnUpgradeOwnFlags[] = {
    "--audit", "--caret", "--exact", "--latest", "--pattern", "--tilde"};
constexpr Names kYarnUpgradeOwnValues[] = {"--scope"};
constexpr auto kYarnUpgradeFlags = joined(kYarnFlags, kYarnUpgradeOwnFlags);
constexpr auto kYarnUpgradeValues = joined(kYarnValues, kYarnUpgradeOwnValues);
constexpr OptionGrammar kYarnUpgradeOptions = {.flag_letters = "ACELPThsv", .value_letters = "S", .flag_names = kYarnUpgradeFlags, .value_names = kYarnUpgradeValues, .permutes = true};
constexpr Names kYarnUpgradeInteractiveOwnFlags[] = {
    "--caret", "--exact", "--latest", "--tilde"};
constexpr Names kYarnUpgradeInteractiveOwnValues[] = {"--scope"};
constexpr auto kYarnUpgradeInteractiveFlags = joined(kYarnFlags, kYarnUpgradeInteractiveOwnFlags);
constexpr auto kYarnUpgradeInteractiveValues = joined(kYarnValues, kYarnUpgradeInteractiveOwnValues);
constexpr OptionGrammar kYarnUpgradeInteractiveOptions = {.flag_letters = "CEThsv", .value_letters = "S", .flag_names = kYarnUpgradeInteractiveFlags, .value_names = kYarnUpgradeInteractiveValues, .permutes = true};
constexpr Names kYarnVersionOwnFlags[] = {
    "--major", "--message", "--minor", "--new-version", "--no-commit-hooks",
    "--no-git-tag-version", "--patch", "--preid", "--premajor", "--preminor", "--prepatch",
    "--prerelease"};
constexpr auto kYarnVersionFlags = joined(kYarnFlags, kYarnVersionOwnFlags);
constexpr OptionGrammar kYarnVersionOptions = {.flag_letters = "hsv", .flag_names = kYarnVersionFlags, .value_names = kYarnValues, .permutes = true};
constexpr OptionGrammar kYarnOwnOptions = {.flag_letters = "hsv", .flag_names = kYarnFlags, .value_names = kYarnValues};
constexpr OptionGrammar kYarnOptions = {.flag_letters = "hsv", .flag_names = kYarnFlags, .value_names = kYarnValues, .permutes = true};

// yarn exec CMD, yarn node ARGS, yarn workspace NAME CMD: the command, node
// given the words, yarn's command in the workspace.
std::optional<std::vector<Word>> yarn_exec_command(std::span<const Word> given) {
  const std::vector<Word> words(given.begin(), given.end());
  const ReadWords read = read_words(kYarnOwnOptions, words, 0);
  if (read.unknown || read.operands.empty()) return std::nullopt;
  std::vector<Word> command;
  for (const std::size_t at : read.operands) command.push_back(words[at]);
  return command;
}
std::optional<std::vector<Word>> yarn_node_command(std::span<const Word> given) {
  std::vector<Word> command = {literal_word("node")};
  command.insert(command.end(), given.begin(), given.end());
  return command;
}
std::optional<std::vector<Word>> yarn_workspace_command(std::span<const Word> given) {
  const std::vector<Word> words(given.begin(), given.end());
  const ReadWords read = read_words(kYarnOwnOptions, words, 0);
  if (read.unknown || read.operands.size() < 2) return std::nullopt;
  std::vector<Word> command = {literal_word("yarn")};
  for (const std::size_t at : std::span(read.operands).subspan(1)) command.push_back(words[at]);
  return command;
}

constexpr SubcommandGrammar kYarnSubcommands[] = {
    {.name = "access", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "bin", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "config", .options = kYarnOptions, .values = kYarnRoles, .operand_reader = yarn_config_operand},
    {.name = "create", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "exec", .options = kYarnOwnOptions, .values = kYarnRoles, .command_of = yarn_exec_command},
    {.name = "help", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "import", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "info", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "licenses", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "link", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "login", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "logout", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "outdated", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "owner", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "policies", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "run", .options = kYarnOwnOptions, .values = kYarnRoles, .operands = OperandUse::Judged},
    {.name = "tag", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "team", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "unlink", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "versions", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "why", .options = kYarnOptions, .values = kYarnRoles},
    {.name = "workspace", .options = kYarnOwnOptions, .values = kYarnRoles, .command_of = yarn_workspace_command},
    {.name = "workspaces", .options = kYarnOptions, .values = kYarnRoles, .operands = OperandUse::Judged},
    {.name = "add", .options = kYarnAddOptions, .values = kYarnRoles},
    {.name = "audit", .options = kYarnAuditOptions, .values = kYarnRoles},
    {.name = "autoclean", .options = kYarnAutocleanOptions, .values = kYarnRoles},
    {.name = "cache", .options = kYarnCacheOptions, .values = kYarnRoles},
    {.name = "check", .options = kYarnCheckOptions, .values = kYarnRoles},
    {.name = "generate-lock-entry", .options = kYarnGenerateLockEntryOptions, .values = kYarnRoles},
    {.name = "generateLockEntry", .options = kYarnGenerateLockEntryOptions, .values = kYarnRoles},
    {.name = "global", .options = kYarnGlobalOptions, .values = kYarnRoles},
    {.name = "init", .options = kYarnInitOptions, .values = kYarnRoles},
    {.name = "install", .options = kYarnInstallOptions, .values = kYarnRoles},
    {.name = "list", .options = kYarnListOptions, .values = kYarnRoles},
    {.name = "node", .options = in_order(kYarnNodeOptions), .values = kYarnRoles, .command_of = yarn_node_command},
    {.name = "pack", .options = kYarnPackOptions, .values = kYarnRoles},
    {.name = "publish", .options = kYarnPublishOptions, .values = kYarnRoles},
    {.name = "remove", .options = kYarnRemoveOptions, .values = kYarnRoles},
    {.name = "unplug", .options = kYarnUnplugOptions, .values = kYarnRoles},
    {.name = "upgrade", .options = kYarnUpgradeOptions, .values = kYarnRoles},
    {.name = "upgrade-interactive", .options = kYarnUpgradeInteractiveOptions, .values = kYarnRoles},
    {.name = "upgradeInteractive", .options = kYarnUpgradeInteractiveOptions, .values = kYarnRoles},
    {.name = "version", .options = kYarnVersionOptions, .values = kYarnRoles}};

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

// pip's --python runs pip under another interpreter; pip config edit opens
// its --editor.
constexpr ValueUse kPipRoles[] = {{"--python", Use::Text, program_named},
                                  {"--editor", Use::Text, command_line}};
// PIP_OPTION sets --option: --python and the file of settings matter.
std::vector<ValueRun> pip_named_setting(const Word& setting) {
  const std::size_t equals = setting.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string_view name = std::string_view(setting.text).substr(0, equals);
  const Word value = part_of(setting, equals + 1);
  if (name == "PIP_PYTHON") return program_named(value);
  if (name == "PIP_CONFIG_FILE") return {{Use::Settings, value}};
  if (name == "PIP_EDITOR") return command_line(value);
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
// pip's options (optparse: letters grouped, a unique prefix of a long
// one): its general ones, before its command and after it, and each
// command's own. See option_lists/pip.txt.
constexpr Names kPipFlags[] = {
    "--debug", "--disable-pip-version-check", "--help", "--isolated", "--no-cache-dir",
    "--no-color", "--no-input", "--no-python-version-warning", "--quiet", "--require-venv",
    "--require-virtualenv", "--verbose", "--version"};
constexpr Names kPipValues[] = {
    "--cache-dir", "--cert", "--client-cert", "--default-timeout", "--exists-action",
    "--keyring-provider", "--local-log", "--log", "--log-file", "--proxy", "--python",
    "--retries", "--timeout", "--trusted-host", "--use-deprecated", "--use-feature"};
constexpr Names kPipInstallOwnFlags[] = {
    "--break-system-packages", "--check-build-dependencies", "--compile", "--dry-run",
    "--force-reinstall", "--ignore-installed", "--ignore-requires-python",
    "--no-build-isolation", "--no-clean", "--no-compile", "--no-dependencies", "--no-deps",
    "--no-index", "--no-use-pep517", "--no-user", "--no-warn-conflicts",
    "--no-warn-script-location", "--pre", "--prefer-binary", "--require-hashes", "--upgrade",
    "--use-pep517", "--user"};
constexpr Names kPipInstallOwnValues[] = {
    "--abi", "--config-settings", "--constraint", "--editable", "--extra-index-url",
    "--find-links", "--global-option", "--implementation", "--index-url", "--install-option",
    "--no-binary", "--only-binary", "--platform", "--prefix", "--progress-bar", "--pypi-url",
    "--python-version", "--report", "--requirement", "--root", "--root-user-action",
    "--source", "--source-dir", "--source-directory", "--src", "--target",
    "--upgrade-strategy"};
constexpr auto kPipInstallFlags = joined(kPipFlags, kPipInstallOwnFlags);
constexpr auto kPipInstallValues = joined(kPipValues, kPipInstallOwnValues);
constexpr OptionGrammar kPipInstallOptions = {.flag_letters = "IUVhqv", .value_letters = "Ccefirt", .flag_names = kPipInstallFlags, .value_names = kPipInstallValues, .permutes = true};
constexpr Names kPipDownloadOwnFlags[] = {
    "--check-build-dependencies", "--ignore-requires-python", "--no-build-isolation",
    "--no-clean", "--no-dependencies", "--no-deps", "--no-index", "--no-use-pep517", "--pre",
    "--prefer-binary", "--require-hashes", "--use-pep517"};
constexpr Names kPipDownloadOwnValues[] = {
    "--abi", "--constraint", "--dest", "--destination-dir", "--destination-directory",
    "--extra-index-url", "--find-links", "--global-option", "--implementation", "--index-url",
    "--no-binary", "--only-binary", "--platform", "--progress-bar", "--pypi-url",
    "--python-version", "--requirement", "--source", "--source-dir", "--source-directory",
    "--src"};
constexpr auto kPipDownloadFlags = joined(kPipFlags, kPipDownloadOwnFlags);
constexpr auto kPipDownloadValues = joined(kPipValues, kPipDownloadOwnValues);
constexpr OptionGrammar kPipDownloadOptions = {.flag_letters = "Vhqv", .value_letters = "cdfir", .flag_names = kPipDownloadFlags, .value_names = kPipDownloadValues, .permutes = true};
constexpr Names kPipUninstallOwnFlags[] = {"--break-system-packages", "--yes"};
constexpr Names kPipUninstallOwnValues[] = {"--requirement", "--root-user-action"};
constexpr auto kPipUninstallFlags = joined(kPipFlags, kPipUninstallOwnFlags);
constexpr auto kPipUninstallValues = joined(kPipValues, kPipUninstallOwnValues);
constexpr OptionGrammar kPipUninstallOptions = {.flag_letters = "Vhqvy", .value_letters = "r", .flag_names = kPipUninstallFlags, .value_names = kPipUninstallValues, .permutes = true};
constexpr Names kPipFreezeOwnFlags[] = {"--all", "--exclude-editable", "--local", "--user"};
constexpr Names kPipFreezeOwnValues[] = {"--exclude", "--path", "--requirement"};
constexpr auto kPipFreezeFlags = joined(kPipFlags, kPipFreezeOwnFlags);
constexpr auto kPipFreezeValues = joined(kPipValues, kPipFreezeOwnValues);
constexpr OptionGrammar kPipFreezeOptions = {.flag_letters = "Vhlqv", .value_letters = "r", .flag_names = kPipFreezeFlags, .value_names = kPipFreezeValues, .permutes = true};
constexpr Names kPipInspectOwnFlags[] = {"--local", "--user"};
constexpr Names kPipInspectOwnValues[] = {"--path"};
constexpr auto kPipInspectFlags = joined(kPipFlags, kPipInspectOwnFlags);
constexpr auto kPipInspectValues = joined(kPipValues, kPipInspectOwnValues);
constexpr OptionGrammar kPipInspectOptions = {.flag_letters = "Vhqv", .flag_names = kPipInspectFlags, .value_names = kPipInspectValues, .permutes = true};
constexpr Names kPipListOwnFlags[] = {
    "--editable", "--exclude-editable", "--include-editable", "--local", "--no-index",
    "--not-required", "--outdated", "--pre", "--uptodate", "--user"};
constexpr Names kPipListOwnValues[] = {
    "--exclude", "--extra-index-url", "--find-links", "--format", "--index-url", "--path",
    "--pypi-url"};
constexpr auto kPipListFlags = joined(kPipFlags, kPipListOwnFlags);
constexpr auto kPipListValues = joined(kPipValues, kPipListOwnValues);
constexpr OptionGrammar kPipListOptions = {.flag_letters = "Vehloquv", .value_letters = "fi", .flag_names = kPipListFlags, .value_names = kPipListValues, .permutes = true};
constexpr Names kPipShowOwnFlags[] = {"--files"};
constexpr auto kPipShowFlags = joined(kPipFlags, kPipShowOwnFlags);
constexpr OptionGrammar kPipShowOptions = {.flag_letters = "Vfhqv", .flag_names = kPipShowFlags, .value_names = kPipValues, .permutes = true};
constexpr Names kPipConfigOwnFlags[] = {"--global", "--site", "--user"};
constexpr Names kPipConfigOwnValues[] = {"--editor"};
constexpr auto kPipConfigFlags = joined(kPipFlags, kPipConfigOwnFlags);
constexpr auto kPipConfigValues = joined(kPipValues, kPipConfigOwnValues);
constexpr OptionGrammar kPipConfigOptions = {.flag_letters = "Vhqv", .flag_names = kPipConfigFlags, .value_names = kPipConfigValues, .permutes = true};
constexpr Names kPipSearchOwnValues[] = {"--index"};
constexpr auto kPipSearchValues = joined(kPipValues, kPipSearchOwnValues);
constexpr OptionGrammar kPipSearchOptions = {.flag_letters = "Vhqv", .value_letters = "i", .flag_names = kPipFlags, .value_names = kPipSearchValues, .permutes = true};
constexpr Names kPipCacheOwnValues[] = {"--format"};
constexpr auto kPipCacheValues = joined(kPipValues, kPipCacheOwnValues);
constexpr OptionGrammar kPipCacheOptions = {.flag_letters = "Vhqv", .flag_names = kPipFlags, .value_names = kPipCacheValues, .permutes = true};
constexpr Names kPipIndexOwnFlags[] = {"--ignore-requires-python", "--no-index", "--pre"};
constexpr Names kPipIndexOwnValues[] = {
    "--abi", "--extra-index-url", "--find-links", "--implementation", "--index-url",
    "--no-binary", "--only-binary", "--platform", "--pypi-url", "--python-version"};
constexpr auto kPipIndexFlags = joined(kPipFlags, kPipIndexOwnFlags);
constexpr auto kPipIndexValues = joined(kPipValues, kPipIndexOwnValues);
constexpr OptionGrammar kPipIndexOptions = {.flag_letters = "Vhqv", .value_letters = "fi", .flag_names = kPipIndexFlags, .value_names = kPipIndexValues, .permutes = true};
constexpr Names kPipWheelOwnFlags[] = {
    "--check-build-dependencies", "--ignore-requires-python", "--no-build-isolation",
    "--no-clean", "--no-dependencies", "--no-deps", "--no-index", "--no-use-pep517",
    "--no-verify", "--pre", "--prefer-binary", "--require-hashes", "--use-pep517"};
constexpr Names kPipWheelOwnValues[] = {
    "--build-option", "--config-settings", "--constraint", "--editable", "--extra-index-url",
    "--find-links", "--global-option", "--index-url", "--no-binary", "--only-binary",
    "--progress-bar", "--pypi-url", "--requirement", "--source", "--source-dir",
    "--source-directory", "--src", "--wheel-dir"};
constexpr auto kPipWheelFlags = joined(kPipFlags, kPipWheelOwnFlags);
constexpr auto kPipWheelValues = joined(kPipValues, kPipWheelOwnValues);
constexpr OptionGrammar kPipWheelOptions = {.flag_letters = "Vhqv", .value_letters = "Ccefirw", .flag_names = kPipWheelFlags, .value_names = kPipWheelValues, .permutes = true};
constexpr Names kPipHashOwnValues[] = {"--algorithm"};
constexpr auto kPipHashValues = joined(kPipValues, kPipHashOwnValues);
constexpr OptionGrammar kPipHashOptions = {.flag_letters = "Vhqv", .value_letters = "a", .flag_names = kPipFlags, .value_names = kPipHashValues, .permutes = true};
constexpr Names kPipCompletionOwnFlags[] = {"--bash", "--fish", "--powershell", "--zsh"};
constexpr auto kPipCompletionFlags = joined(kPipFlags, kPipCompletionOwnFlags);
constexpr OptionGrammar kPipCompletionOptions = {.flag_letters = "Vbfhpqvz", .flag_names = kPipCompletionFlags, .value_names = kPipValues, .permutes = true};
constexpr Names kPipDebugOwnValues[] = {
    "--abi", "--implementation", "--platform", "--python-version"};
constexpr auto kPipDebugValues = joined(kPipValues, kPipDebugOwnValues);
constexpr OptionGrammar kPipDebugOptions = {.flag_letters = "Vhqv", .flag_names = kPipFlags, .value_names = kPipDebugValues, .permutes = true};
constexpr OptionGrammar kPipOwnOptions = {.flag_letters = "Vhqv", .flag_names = kPipFlags, .value_names = kPipValues};
constexpr OptionGrammar kPipOptions = {.flag_letters = "Vhqv", .flag_names = kPipFlags, .value_names = kPipValues, .permutes = true};
constexpr SubcommandGrammar kPipSubcommands[] = {
    {.name = "install", .options = kPipInstallOptions, .values = kPipRoles},
    {.name = "download", .options = kPipDownloadOptions, .values = kPipRoles},
    {.name = "uninstall", .options = kPipUninstallOptions, .values = kPipRoles},
    {.name = "freeze", .options = kPipFreezeOptions, .values = kPipRoles},
    {.name = "inspect", .options = kPipInspectOptions, .values = kPipRoles},
    {.name = "list", .options = kPipListOptions, .values = kPipRoles},
    {.name = "show", .options = kPipShowOptions, .values = kPipRoles},
    {.name = "check", .options = kPipOptions, .values = kPipRoles},
    {.name = "help", .options = kPipOptions, .values = kPipRoles},
    {.name = "config", .options = kPipConfigOptions, .values = kPipRoles, .operand_reader = pip_config_operand},
    {.name = "search", .options = kPipSearchOptions, .values = kPipRoles},
    {.name = "cache", .options = kPipCacheOptions, .values = kPipRoles},
    {.name = "index", .options = kPipIndexOptions, .values = kPipRoles},
    {.name = "wheel", .options = kPipWheelOptions, .values = kPipRoles},
    {.name = "hash", .options = kPipHashOptions, .values = kPipRoles},
    {.name = "completion", .options = kPipCompletionOptions, .values = kPipRoles},
    {.name = "debug", .options = kPipDebugOptions, .values = kPipRoles}};
constexpr Names kPipNames[] = {"pip3",    "pip3.8",  "pip3.9",  "pip3.10",
                               "pip3.11", "pip3.12", "pip3.13", "pip3.14"};

// gem's file of settings names options for every command; gem open opens
// an editor on a gem.
constexpr ValueUse kGemRoles[] = {{"--config-file", Use::Settings}};
// gem's options (Ruby's OptionParser: letters grouped, a unique prefix of a
// long one): those every command takes, and each command's own. See
// option_lists/gem.txt.
constexpr Names kGemFlags[] = {
    "--backtrace", "--debug", "--help", "--no-verbose", "--norc", "--quiet", "--silent",
    "--verbose", "--version"};
constexpr Names kGemValues[] = {"--config-file"};
constexpr Names kGemCommonFlags[] = {
    "--backtrace", "--debug", "--help", "--no-verbose", "--norc", "--quiet", "--silent",
    "--verbose"};
constexpr Names kGemCommonValues[] = {"--config-file"};
constexpr Names kGemBuildOwnFlags[] = {"--force", "--strict"};
constexpr Names kGemBuildOwnValues[] = {"--output", "--platform"};
constexpr auto kGemBuildFlags = joined(kGemCommonFlags, kGemBuildOwnFlags);
constexpr auto kGemBuildValues = joined(kGemCommonValues, kGemBuildOwnValues);
constexpr OptionGrammar kGemBuildOptions = {.flag_letters = "Vhq", .value_letters = "Co", .flag_names = kGemBuildFlags, .value_names = kGemBuildValues, .permutes = true};
constexpr Names kGemCertOwnFlags[] = {"--re-sign"};
constexpr Names kGemCertOwnValues[] = {
    "--add", "--build", "--certificate", "--days", "--key-algorithm", "--list",
    "--private-key", "--remove", "--sign"};
constexpr auto kGemCertFlags = joined(kGemCommonFlags, kGemCertOwnFlags);
constexpr auto kGemCertValues = joined(kGemCommonValues, kGemCertOwnValues);
constexpr OptionGrammar kGemCertOptions = {.flag_letters = "RVhq", .value_letters = "ACKabdlrs", .flag_names = kGemCertFlags, .value_names = kGemCertValues, .permutes = true};
constexpr Names kGemCheckOwnFlags[] = {
    "--alien", "--doctor", "--dry-run", "--gems", "--no-alien", "--no-doctor", "--no-dry-run",
    "--no-gems"};
constexpr Names kGemCheckOwnValues[] = {"--version"};
constexpr auto kGemCheckFlags = joined(kGemCommonFlags, kGemCheckOwnFlags);
constexpr auto kGemCheckValues = joined(kGemCommonValues, kGemCheckOwnValues);
constexpr OptionGrammar kGemCheckOptions = {.flag_letters = "Vahq", .value_letters = "v", .flag_names = kGemCheckFlags, .value_names = kGemCheckValues, .permutes = true};
constexpr Names kGemCleanupOwnFlags[] = {
    "--check-development", "--dry-run", "--dryrun", "--no-check-development", "--no-dry-run",
    "--no-user-install", "--user-install"};
constexpr auto kGemCleanupFlags = joined(kGemCommonFlags, kGemCleanupOwnFlags);
constexpr OptionGrammar kGemCleanupOptions = {.flag_letters = "DVdhnq", .flag_names = kGemCleanupFlags, .value_names = kGemCommonValues, .permutes = true};
constexpr Names kGemContentsOwnFlags[] = {
    "--all", "--lib-only", "--no-lib-only", "--no-prefix", "--no-show-install-dir",
    "--prefix", "--show-install-dir"};
constexpr Names kGemContentsOwnValues[] = {"--spec-dir", "--version"};
constexpr auto kGemContentsFlags = joined(kGemCommonFlags, kGemContentsOwnFlags);
constexpr auto kGemContentsValues = joined(kGemCommonValues, kGemContentsOwnValues);
constexpr OptionGrammar kGemContentsOptions = {.flag_letters = "Vhlq", .value_letters = "sv", .flag_names = kGemContentsFlags, .value_names = kGemContentsValues, .permutes = true};
constexpr Names kGemDependencyOwnFlags[] = {
    "--both", "--clear-sources", "--local", "--no-http-proxy", "--no-prerelease",
    "--no-reverse-dependencies", "--no-update-sources", "--pipe", "--prerelease", "--remote",
    "--reverse-dependencies", "--update-sources"};
constexpr Names kGemDependencyOwnValues[] = {
    "--bulk-threshold", "--http-proxy", "--platform", "--source", "--version"};
constexpr auto kGemDependencyFlags = joined(kGemCommonFlags, kGemDependencyOwnFlags);
constexpr auto kGemDependencyValues = joined(kGemCommonValues, kGemDependencyOwnValues);
constexpr OptionGrammar kGemDependencyOptions = {.flag_letters = "RVbhlpqru", .value_letters = "Bsv", .flag_names = kGemDependencyFlags, .value_names = kGemDependencyValues, .permutes = true};
constexpr Names kGemFetchOwnFlags[] = {
    "--clear-sources", "--no-http-proxy", "--no-prerelease", "--no-suggestions",
    "--prerelease", "--suggestions"};
constexpr Names kGemFetchOwnValues[] = {
    "--bulk-threshold", "--http-proxy", "--platform", "--source", "--version"};
constexpr auto kGemFetchFlags = joined(kGemCommonFlags, kGemFetchOwnFlags);
constexpr auto kGemFetchValues = joined(kGemCommonValues, kGemFetchOwnValues);
constexpr OptionGrammar kGemFetchOptions = {.flag_letters = "Vhq", .value_letters = "Bpsv", .flag_names = kGemFetchFlags, .value_names = kGemFetchValues, .permutes = true};
constexpr Names kGemGenerateIndexOwnFlags[] = {"--modern", "--no-modern", "--update"};
constexpr Names kGemGenerateIndexOwnValues[] = {"--directory"};
constexpr auto kGemGenerateIndexFlags = joined(kGemCommonFlags, kGemGenerateIndexOwnFlags);
constexpr auto kGemGenerateIndexValues = joined(kGemCommonValues, kGemGenerateIndexOwnValues);
constexpr OptionGrammar kGemGenerateIndexOptions = {.flag_letters = "Vhq", .value_letters = "d", .flag_names = kGemGenerateIndexFlags, .value_names = kGemGenerateIndexValues, .permutes = true};
constexpr Names kGemInfoOwnFlags[] = {
    "--all", "--both", "--clear-sources", "--exact", "--installed", "--local",
    "--no-http-proxy", "--no-installed", "--no-prerelease", "--no-update-sources",
    "--no-versions", "--prerelease", "--remote", "--update-sources", "--versions"};
constexpr Names kGemInfoOwnValues[] = {
    "--bulk-threshold", "--http-proxy", "--source", "--version"};
constexpr auto kGemInfoFlags = joined(kGemCommonFlags, kGemInfoOwnFlags);
constexpr auto kGemInfoValues = joined(kGemCommonValues, kGemInfoOwnValues);
constexpr OptionGrammar kGemInfoOptions = {.flag_letters = "IVabehilqru", .value_letters = "Bpsv", .flag_names = kGemInfoFlags, .value_names = kGemInfoValues, .permutes = true};
constexpr Names kGemInstallOwnFlags[] = {
    "--both", "--clear-sources", "--conservative", "--default", "--development",
    "--development-all", "--env-shebang", "--explain", "--force", "--format-executable",
    "--ignore-dependencies", "--local", "--lock", "--minimal-deps", "--no-document",
    "--no-env-shebang", "--no-force", "--no-format-executable", "--no-http-proxy",
    "--no-lock", "--no-minimal-deps", "--no-post-install-message", "--no-prerelease",
    "--no-suggestions", "--no-update-sources", "--no-user-install", "--no-wrappers",
    "--post-install-message", "--prerelease", "--remote", "--suggestions", "--update-sources",
    "--user-install", "--vendor", "--wrappers"};
constexpr Names kGemInstallOwnValues[] = {
    "--bindir", "--build-root", "--bulk-threshold", "--document", "--file", "--http-proxy",
    "--install-dir", "--platform", "--source", "--trust-policy", "--version", "--without"};
constexpr auto kGemInstallFlags = joined(kGemCommonFlags, kGemInstallOwnFlags);
constexpr auto kGemInstallValues = joined(kGemCommonValues, kGemInstallOwnValues);
constexpr OptionGrammar kGemInstallOptions = {.flag_letters = "ENVbfhlqruw", .value_letters = "BPginpsv", .flag_names = kGemInstallFlags, .value_names = kGemInstallValues, .permutes = true};
constexpr Names kGemListOwnFlags[] = {
    "--all", "--both", "--clear-sources", "--details", "--exact", "--installed", "--local",
    "--no-details", "--no-http-proxy", "--no-installed", "--no-prerelease",
    "--no-update-sources", "--no-versions", "--prerelease", "--remote", "--update-sources",
    "--versions"};
constexpr Names kGemListOwnValues[] = {
    "--bulk-threshold", "--http-proxy", "--source", "--version"};
constexpr auto kGemListFlags = joined(kGemCommonFlags, kGemListOwnFlags);
constexpr auto kGemListValues = joined(kGemCommonValues, kGemListOwnValues);
constexpr OptionGrammar kGemListOptions = {.flag_letters = "IVabdehilqru", .value_letters = "Bpsv", .flag_names = kGemListFlags, .value_names = kGemListValues, .permutes = true};
constexpr Names kGemLockOwnFlags[] = {"--no-strict", "--strict"};
constexpr auto kGemLockFlags = joined(kGemCommonFlags, kGemLockOwnFlags);
constexpr OptionGrammar kGemLockOptions = {.flag_letters = "Vhqs", .flag_names = kGemLockFlags, .value_names = kGemCommonValues, .permutes = true};
constexpr Names kGemOpenOwnValues[] = {"--editor", "--version"};
constexpr auto kGemOpenValues = joined(kGemCommonValues, kGemOpenOwnValues);
constexpr OptionGrammar kGemOpenOptions = {.flag_letters = "Vhq", .value_letters = "ev", .flag_names = kGemCommonFlags, .value_names = kGemOpenValues, .permutes = true};
constexpr Names kGemOutdatedOwnFlags[] = {
    "--both", "--clear-sources", "--local", "--no-http-proxy", "--no-update-sources",
    "--remote", "--update-sources"};
constexpr Names kGemOutdatedOwnValues[] = {
    "--bulk-threshold", "--http-proxy", "--platform", "--source"};
constexpr auto kGemOutdatedFlags = joined(kGemCommonFlags, kGemOutdatedOwnFlags);
constexpr auto kGemOutdatedValues = joined(kGemCommonValues, kGemOutdatedOwnValues);
constexpr OptionGrammar kGemOutdatedOptions = {.flag_letters = "Vbhlqru", .value_letters = "Bps", .flag_names = kGemOutdatedFlags, .value_names = kGemOutdatedValues, .permutes = true};
constexpr Names kGemOwnerOwnFlags[] = {"--no-http-proxy"};
constexpr Names kGemOwnerOwnValues[] = {
    "--add", "--host", "--http-proxy", "--key", "--otp", "--remove"};
constexpr auto kGemOwnerFlags = joined(kGemCommonFlags, kGemOwnerOwnFlags);
constexpr auto kGemOwnerValues = joined(kGemCommonValues, kGemOwnerOwnValues);
constexpr OptionGrammar kGemOwnerOptions = {.flag_letters = "Vq", .value_letters = "ahkpr", .flag_names = kGemOwnerFlags, .value_names = kGemOwnerValues, .permutes = true};
constexpr Names kGemPristineOwnFlags[] = {
    "--all", "--env-shebang", "--extensions", "--no-env-shebang", "--no-extensions",
    "--only-executables", "--only-plugins"};
constexpr Names kGemPristineOwnValues[] = {
    "--bindir", "--install-dir", "--skip", "--version"};
constexpr auto kGemPristineFlags = joined(kGemCommonFlags, kGemPristineOwnFlags);
constexpr auto kGemPristineValues = joined(kGemCommonValues, kGemPristineOwnValues);
constexpr OptionGrammar kGemPristineOptions = {.flag_letters = "EVhq", .value_letters = "inv", .flag_names = kGemPristineFlags, .value_names = kGemPristineValues, .permutes = true};
constexpr Names kGemPushOwnFlags[] = {"--no-http-proxy"};
constexpr Names kGemPushOwnValues[] = {"--host", "--http-proxy", "--key", "--otp"};
constexpr auto kGemPushFlags = joined(kGemCommonFlags, kGemPushOwnFlags);
constexpr auto kGemPushValues = joined(kGemCommonValues, kGemPushOwnValues);
constexpr OptionGrammar kGemPushOptions = {.flag_letters = "Vhq", .value_letters = "kp", .flag_names = kGemPushFlags, .value_names = kGemPushValues, .permutes = true};
constexpr Names kGemQueryOwnFlags[] = {
    "--all", "--both", "--clear-sources", "--details", "--exact", "--installed", "--local",
    "--no-details", "--no-http-proxy", "--no-installed", "--no-prerelease",
    "--no-update-sources", "--no-versions", "--prerelease", "--remote", "--update-sources",
    "--versions"};
constexpr Names kGemQueryOwnValues[] = {
    "--bulk-threshold", "--http-proxy", "--name-matches", "--source", "--version"};
constexpr auto kGemQueryFlags = joined(kGemCommonFlags, kGemQueryOwnFlags);
constexpr auto kGemQueryValues = joined(kGemCommonValues, kGemQueryOwnValues);
constexpr OptionGrammar kGemQueryOptions = {.flag_letters = "IVabdehilqru", .value_letters = "Bnpsv", .flag_names = kGemQueryFlags, .value_names = kGemQueryValues, .permutes = true};
constexpr Names kGemRdocOwnFlags[] = {
    "--all", "--no-overwrite", "--no-rdoc", "--no-ri", "--overwrite", "--rdoc", "--ri"};
constexpr Names kGemRdocOwnValues[] = {"--version"};
constexpr auto kGemRdocFlags = joined(kGemCommonFlags, kGemRdocOwnFlags);
constexpr auto kGemRdocValues = joined(kGemCommonValues, kGemRdocOwnValues);
constexpr OptionGrammar kGemRdocOptions = {.flag_letters = "Vhq", .value_letters = "v", .flag_names = kGemRdocFlags, .value_names = kGemRdocValues, .permutes = true};
constexpr Names kGemSigninOwnValues[] = {"--host", "--otp"};
constexpr auto kGemSigninValues = joined(kGemCommonValues, kGemSigninOwnValues);
constexpr OptionGrammar kGemSigninOptions = {.flag_letters = "Vhq", .flag_names = kGemCommonFlags, .value_names = kGemSigninValues, .permutes = true};
constexpr Names kGemSourcesOwnFlags[] = {
    "--clear-all", "--force", "--list", "--no-force", "--no-http-proxy", "--update"};
constexpr Names kGemSourcesOwnValues[] = {"--add", "--http-proxy", "--remove"};
constexpr auto kGemSourcesFlags = joined(kGemCommonFlags, kGemSourcesOwnFlags);
constexpr auto kGemSourcesValues = joined(kGemCommonValues, kGemSourcesOwnValues);
constexpr OptionGrammar kGemSourcesOptions = {.flag_letters = "Vcfhlqu", .value_letters = "apr", .flag_names = kGemSourcesFlags, .value_names = kGemSourcesValues, .permutes = true};
constexpr Names kGemSpecificationOwnFlags[] = {
    "--all", "--both", "--clear-sources", "--local", "--marshal", "--no-http-proxy",
    "--no-prerelease", "--no-update-sources", "--prerelease", "--remote", "--ruby",
    "--update-sources", "--yaml"};
constexpr Names kGemSpecificationOwnValues[] = {
    "--bulk-threshold", "--http-proxy", "--platform", "--source", "--version"};
constexpr auto kGemSpecificationFlags = joined(kGemCommonFlags, kGemSpecificationOwnFlags);
constexpr auto kGemSpecificationValues = joined(kGemCommonValues, kGemSpecificationOwnValues);
constexpr OptionGrammar kGemSpecificationOptions = {.flag_letters = "Vbhlqru", .value_letters = "Bpsv", .flag_names = kGemSpecificationFlags, .value_names = kGemSpecificationValues, .permutes = true};
constexpr Names kGemUninstallOwnFlags[] = {
    "--abort-on-dependent", "--all", "--check-development", "--executables", "--force",
    "--format-executable", "--ignore-dependencies", "--no-abort-on-dependent", "--no-all",
    "--no-check-development", "--no-executables", "--no-force", "--no-format-executable",
    "--no-ignore-dependencies", "--no-user-install", "--user-install", "--vendor"};
constexpr Names kGemUninstallOwnValues[] = {
    "--bindir", "--install-dir", "--platform", "--version"};
constexpr auto kGemUninstallFlags = joined(kGemCommonFlags, kGemUninstallOwnFlags);
constexpr auto kGemUninstallValues = joined(kGemCommonValues, kGemUninstallOwnValues);
constexpr OptionGrammar kGemUninstallOptions = {.flag_letters = "DIVahqx", .value_letters = "inv", .flag_names = kGemUninstallFlags, .value_names = kGemUninstallValues, .permutes = true};
constexpr Names kGemUnpackOwnFlags[] = {"--spec"};
constexpr Names kGemUnpackOwnValues[] = {"--target", "--trust-policy", "--version"};
constexpr auto kGemUnpackFlags = joined(kGemCommonFlags, kGemUnpackOwnFlags);
constexpr auto kGemUnpackValues = joined(kGemCommonValues, kGemUnpackOwnValues);
constexpr OptionGrammar kGemUnpackOptions = {.flag_letters = "Vhq", .value_letters = "Pv", .flag_names = kGemUnpackFlags, .value_names = kGemUnpackValues, .permutes = true};
constexpr Names kGemUpdateOwnFlags[] = {
    "--both", "--clear-sources", "--conservative", "--default", "--development",
    "--development-all", "--env-shebang", "--explain", "--force", "--format-executable",
    "--ignore-dependencies", "--local", "--lock", "--minimal-deps", "--no-document",
    "--no-env-shebang", "--no-force", "--no-format-executable", "--no-http-proxy",
    "--no-lock", "--no-minimal-deps", "--no-post-install-message", "--no-prerelease",
    "--no-suggestions", "--no-update-sources", "--no-user-install", "--no-wrappers",
    "--post-install-message", "--prerelease", "--remote", "--suggestions", "--update-sources",
    "--user-install", "--vendor", "--wrappers"};
constexpr Names kGemUpdateOwnValues[] = {
    "--bindir", "--build-root", "--bulk-threshold", "--document", "--file", "--http-proxy",
    "--install-dir", "--platform", "--source", "--system", "--trust-policy", "--without"};
constexpr auto kGemUpdateFlags = joined(kGemCommonFlags, kGemUpdateOwnFlags);
constexpr auto kGemUpdateValues = joined(kGemCommonValues, kGemUpdateOwnValues);
constexpr OptionGrammar kGemUpdateOptions = {.flag_letters = "ENVbfhlqruw", .value_letters = "BPginps", .flag_names = kGemUpdateFlags, .value_names = kGemUpdateValues, .permutes = true};
constexpr Names kGemWhichOwnFlags[] = {
    "--all", "--gems-first", "--no-all", "--no-gems-first"};
constexpr auto kGemWhichFlags = joined(kGemCommonFlags, kGemWhichOwnFlags);
constexpr OptionGrammar kGemWhichOptions = {.flag_letters = "Vaghq", .flag_names = kGemWhichFlags, .value_names = kGemCommonValues, .permutes = true};
constexpr Names kGemYankOwnValues[] = {
    "--host", "--key", "--otp", "--platform", "--version"};
constexpr auto kGemYankValues = joined(kGemCommonValues, kGemYankOwnValues);
constexpr OptionGrammar kGemYankOptions = {.flag_letters = "Vhq", .value_letters = "kv", .flag_names = kGemCommonFlags, .value_names = kGemYankValues, .permutes = true};
constexpr OptionGrammar kGemOwnOptions = {.flag_letters = "Vhqv", .flag_names = kGemFlags, .value_names = kGemValues};
constexpr OptionGrammar kGemOptions = {.flag_letters = "Vhqv", .flag_names = kGemFlags, .value_names = kGemValues, .permutes = true};
constexpr OptionGrammar kGemCommonOptions = {.flag_letters = "Vhq", .flag_names = kGemCommonFlags, .value_names = kGemCommonValues, .permutes = true};
constexpr SubcommandGrammar kGemSubcommands[] = {
    {.name = "build", .options = kGemBuildOptions, .values = kGemRoles},
    {.name = "cert", .options = kGemCertOptions, .values = kGemRoles},
    {.name = "check", .options = kGemCheckOptions, .values = kGemRoles},
    {.name = "cleanup", .options = kGemCleanupOptions, .values = kGemRoles},
    {.name = "contents", .options = kGemContentsOptions, .values = kGemRoles},
    {.name = "dependency", .options = kGemDependencyOptions, .values = kGemRoles},
    {.name = "environment", .options = kGemCommonOptions, .values = kGemRoles},
    {.name = "help", .options = kGemCommonOptions, .values = kGemRoles},
    {.name = "mirror", .options = kGemCommonOptions, .values = kGemRoles},
    {.name = "server", .options = kGemCommonOptions, .values = kGemRoles},
    {.name = "signout", .options = kGemCommonOptions, .values = kGemRoles},
    {.name = "logout", .options = kGemCommonOptions, .values = kGemRoles},
    {.name = "stale", .options = kGemCommonOptions, .values = kGemRoles},
    {.name = "fetch", .options = kGemFetchOptions, .values = kGemRoles},
    {.name = "generate_index", .options = kGemGenerateIndexOptions, .values = kGemRoles},
    {.name = "info", .options = kGemInfoOptions, .values = kGemRoles},
    {.name = "install", .options = kGemInstallOptions, .values = kGemRoles},
    {.name = "i", .options = kGemInstallOptions, .values = kGemRoles},
    {.name = "list", .options = kGemListOptions, .values = kGemRoles},
    {.name = "search", .options = kGemListOptions, .values = kGemRoles},
    {.name = "lock", .options = kGemLockOptions, .values = kGemRoles},
    {.name = "open", .options = kGemOpenOptions, .values = kGemRoles, .command_of = not_read},
    {.name = "outdated", .options = kGemOutdatedOptions, .values = kGemRoles},
    {.name = "owner", .options = kGemOwnerOptions, .values = kGemRoles},
    {.name = "pristine", .options = kGemPristineOptions, .values = kGemRoles},
    {.name = "push", .options = kGemPushOptions, .values = kGemRoles},
    {.name = "query", .options = kGemQueryOptions, .values = kGemRoles},
    {.name = "rdoc", .options = kGemRdocOptions, .values = kGemRoles},
    {.name = "signin", .options = kGemSigninOptions, .values = kGemRoles},
    {.name = "login", .options = kGemSigninOptions, .values = kGemRoles},
    {.name = "sources", .options = kGemSourcesOptions, .values = kGemRoles},
    {.name = "specification", .options = kGemSpecificationOptions, .values = kGemRoles},
    {.name = "uninstall", .options = kGemUninstallOptions, .values = kGemRoles},
    {.name = "unpack", .options = kGemUnpackOptions, .values = kGemRoles},
    {.name = "update", .options = kGemUpdateOptions, .values = kGemRoles},
    {.name = "which", .options = kGemWhichOptions, .values = kGemRoles},
    {.name = "yank", .options = kGemYankOptions, .values = kGemRoles}};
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

constexpr ValueUse kCargoRoles[] = {{"--config", Use::Text, cargo_config}};
// cargo's options (clap: letters grouped, long options only whole): its
// own, and each command's with those every command takes. cargo rustc,
// rustdoc and clippy hand the words after "--" to rustc. A command not
// listed (an alias of the project's settings, a cargo-NAME program along
// PATH) is not read. See option_lists/cargo.txt.
constexpr Names kCargoFlags[] = {
    "--frozen", "--help", "--list", "--locked", "--offline", "--quiet", "--verbose",
    "--version"};
constexpr Names kCargoValues[] = {"--color", "--config", "--explain"};
constexpr Names kCargoCommonFlags[] = {
    "--frozen", "--help", "--locked", "--offline", "--quiet", "--verbose"};
constexpr Names kCargoCommonValues[] = {"--color", "--config"};
constexpr Names kCargoAddOwnFlags[] = {
    "--build", "--default-features", "--dev", "--dry-run", "--ignore-rust-version",
    "--no-default-features", "--no-optional", "--no-public", "--optional", "--public"};
constexpr Names kCargoAddOwnValues[] = {
    "--base", "--branch", "--features", "--git", "--manifest-path", "--package", "--path",
    "--registry", "--rename", "--rev", "--tag", "--target"};
constexpr auto kCargoAddFlags = joined(kCargoCommonFlags, kCargoAddOwnFlags);
constexpr auto kCargoAddValues = joined(kCargoCommonValues, kCargoAddOwnValues);
constexpr OptionGrammar kCargoAddOptions = {.flag_letters = "hnqv", .value_letters = "CFZp", .flag_names = kCargoAddFlags, .value_names = kCargoAddValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoBenchOwnFlags[] = {
    "--all", "--all-features", "--all-targets", "--benches", "--bins", "--examples",
    "--ignore-rust-version", "--keep-going", "--lib", "--no-default-features",
    "--no-fail-fast", "--no-run", "--tests", "--timings", "--unit-graph", "--workspace"};
constexpr Names kCargoBenchOwnValues[] = {
    "--bench", "--bin", "--example", "--exclude", "--features", "--jobs", "--manifest-path",
    "--message-format", "--package", "--path", "--profile", "--target", "--target-dir",
    "--test"};
constexpr auto kCargoBenchFlags = joined(kCargoCommonFlags, kCargoBenchOwnFlags);
constexpr auto kCargoBenchValues = joined(kCargoCommonValues, kCargoBenchOwnValues);
constexpr OptionGrammar kCargoBenchOptions = {.flag_letters = "hqv", .value_letters = "CFZjp", .flag_names = kCargoBenchFlags, .value_names = kCargoBenchValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoBuildOwnFlags[] = {
    "--all", "--all-features", "--all-targets", "--benches", "--bins", "--build-plan",
    "--examples", "--future-incompat-report", "--ignore-rust-version", "--keep-going",
    "--lib", "--no-default-features", "--release", "--tests", "--timings", "--unit-graph",
    "--workspace"};
constexpr Names kCargoBuildOwnValues[] = {
    "--artifact-dir", "--bench", "--bin", "--example", "--exclude", "--features", "--jobs",
    "--manifest-path", "--message-format", "--out-dir", "--package", "--path", "--profile",
    "--target", "--target-dir", "--test"};
constexpr auto kCargoBuildFlags = joined(kCargoCommonFlags, kCargoBuildOwnFlags);
constexpr auto kCargoBuildValues = joined(kCargoCommonValues, kCargoBuildOwnValues);
constexpr OptionGrammar kCargoBuildOptions = {.flag_letters = "hqrv", .value_letters = "CFZjp", .flag_names = kCargoBuildFlags, .value_names = kCargoBuildValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoCheckOwnFlags[] = {
    "--all", "--all-features", "--all-targets", "--benches", "--bins", "--examples",
    "--future-incompat-report", "--ignore-rust-version", "--keep-going", "--lib",
    "--no-default-features", "--release", "--tests", "--timings", "--unit-graph",
    "--workspace"};
constexpr Names kCargoCheckOwnValues[] = {
    "--bench", "--bin", "--example", "--exclude", "--features", "--jobs", "--manifest-path",
    "--message-format", "--package", "--path", "--profile", "--target", "--target-dir",
    "--test"};
constexpr auto kCargoCheckFlags = joined(kCargoCommonFlags, kCargoCheckOwnFlags);
constexpr auto kCargoCheckValues = joined(kCargoCommonValues, kCargoCheckOwnValues);
constexpr OptionGrammar kCargoCheckOptions = {.flag_letters = "hqrv", .value_letters = "CFZjp", .flag_names = kCargoCheckFlags, .value_names = kCargoCheckValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoCleanOwnFlags[] = {"--doc", "--dry-run", "--release", "--workspace"};
constexpr Names kCargoCleanOwnValues[] = {
    "--manifest-path", "--package", "--path", "--profile", "--target", "--target-dir"};
constexpr auto kCargoCleanFlags = joined(kCargoCommonFlags, kCargoCleanOwnFlags);
constexpr auto kCargoCleanValues = joined(kCargoCommonValues, kCargoCleanOwnValues);
constexpr OptionGrammar kCargoCleanOptions = {.flag_letters = "hnqrv", .value_letters = "CZp", .flag_names = kCargoCleanFlags, .value_names = kCargoCleanValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoDocOwnFlags[] = {
    "--all", "--all-features", "--bins", "--document-private-items", "--examples",
    "--ignore-rust-version", "--keep-going", "--lib", "--no-default-features", "--no-deps",
    "--open", "--release", "--timings", "--unit-graph", "--workspace"};
constexpr Names kCargoDocOwnValues[] = {
    "--bin", "--example", "--exclude", "--features", "--jobs", "--manifest-path",
    "--message-format", "--package", "--path", "--profile", "--target", "--target-dir"};
constexpr auto kCargoDocFlags = joined(kCargoCommonFlags, kCargoDocOwnFlags);
constexpr auto kCargoDocValues = joined(kCargoCommonValues, kCargoDocOwnValues);
constexpr OptionGrammar kCargoDocOptions = {.flag_letters = "hqrv", .value_letters = "CFZjp", .flag_names = kCargoDocFlags, .value_names = kCargoDocValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoFetchOwnValues[] = {"--manifest-path", "--path", "--target"};
constexpr auto kCargoFetchValues = joined(kCargoCommonValues, kCargoFetchOwnValues);
constexpr OptionGrammar kCargoFetchOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoCommonFlags, .value_names = kCargoFetchValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoFixOwnFlags[] = {
    "--all", "--all-features", "--all-targets", "--allow-dirty", "--allow-no-vcs",
    "--allow-staged", "--benches", "--bins", "--broken-code", "--edition", "--edition-idioms",
    "--examples", "--ignore-rust-version", "--keep-going", "--lib", "--no-default-features",
    "--release", "--tests", "--timings", "--workspace"};
constexpr Names kCargoFixOwnValues[] = {
    "--bench", "--bin", "--example", "--exclude", "--features", "--jobs", "--manifest-path",
    "--message-format", "--package", "--path", "--profile", "--target", "--target-dir",
    "--test"};
constexpr auto kCargoFixFlags = joined(kCargoCommonFlags, kCargoFixOwnFlags);
constexpr auto kCargoFixValues = joined(kCargoCommonValues, kCargoFixOwnValues);
constexpr OptionGrammar kCargoFixOptions = {.flag_letters = "hqrv", .value_letters = "CFZjp", .flag_names = kCargoFixFlags, .value_names = kCargoFixValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoGenerateLockfileOwnFlags[] = {"--ignore-rust-version"};
constexpr Names kCargoGenerateLockfileOwnValues[] = {
    "--manifest-path", "--path", "--publish-time"};
constexpr auto kCargoGenerateLockfileFlags = joined(kCargoCommonFlags, kCargoGenerateLockfileOwnFlags);
constexpr auto kCargoGenerateLockfileValues = joined(kCargoCommonValues, kCargoGenerateLockfileOwnValues);
constexpr OptionGrammar kCargoGenerateLockfileOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoGenerateLockfileFlags, .value_names = kCargoGenerateLockfileValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoInfoOwnValues[] = {"--index", "--registry"};
constexpr auto kCargoInfoValues = joined(kCargoCommonValues, kCargoInfoOwnValues);
constexpr OptionGrammar kCargoInfoOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoCommonFlags, .value_names = kCargoInfoValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoInitOwnFlags[] = {"--bin", "--lib"};
constexpr Names kCargoInitOwnValues[] = {"--edition", "--name", "--registry", "--vcs"};
constexpr auto kCargoInitFlags = joined(kCargoCommonFlags, kCargoInitOwnFlags);
constexpr auto kCargoInitValues = joined(kCargoCommonValues, kCargoInitOwnValues);
constexpr OptionGrammar kCargoInitOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoInitFlags, .value_names = kCargoInitValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoInstallOwnFlags[] = {
    "--all-features", "--bins", "--debug", "--dry-run", "--examples", "--force",
    "--ignore-rust-version", "--keep-going", "--list", "--no-default-features", "--no-track",
    "--timings"};
constexpr Names kCargoInstallOwnValues[] = {
    "--bin", "--branch", "--example", "--features", "--git", "--index", "--jobs",
    "--message-format", "--path", "--profile", "--registry", "--rev", "--root", "--tag",
    "--target", "--target-dir", "--vers", "--version"};
constexpr auto kCargoInstallFlags = joined(kCargoCommonFlags, kCargoInstallOwnFlags);
constexpr auto kCargoInstallValues = joined(kCargoCommonValues, kCargoInstallOwnValues);
constexpr OptionGrammar kCargoInstallOptions = {.flag_letters = "fhnqv", .value_letters = "CFZj", .flag_names = kCargoInstallFlags, .value_names = kCargoInstallValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoLocateProjectOwnFlags[] = {"--workspace"};
constexpr Names kCargoLocateProjectOwnValues[] = {
    "--manifest-path", "--message-format", "--path"};
constexpr auto kCargoLocateProjectFlags = joined(kCargoCommonFlags, kCargoLocateProjectOwnFlags);
constexpr auto kCargoLocateProjectValues = joined(kCargoCommonValues, kCargoLocateProjectOwnValues);
constexpr OptionGrammar kCargoLocateProjectOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoLocateProjectFlags, .value_names = kCargoLocateProjectValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoLoginOwnValues[] = {"--registry"};
constexpr auto kCargoLoginValues = joined(kCargoCommonValues, kCargoLoginOwnValues);
constexpr OptionGrammar kCargoLoginOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoCommonFlags, .value_names = kCargoLoginValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoMetadataOwnFlags[] = {
    "--all-features", "--no-default-features", "--no-deps"};
constexpr Names kCargoMetadataOwnValues[] = {
    "--features", "--filter-platform", "--format-version", "--manifest-path", "--path"};
constexpr auto kCargoMetadataFlags = joined(kCargoCommonFlags, kCargoMetadataOwnFlags);
constexpr auto kCargoMetadataValues = joined(kCargoCommonValues, kCargoMetadataOwnValues);
constexpr OptionGrammar kCargoMetadataOptions = {.flag_letters = "hqv", .value_letters = "CFZ", .flag_names = kCargoMetadataFlags, .value_names = kCargoMetadataValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoOwnerOwnFlags[] = {"--list"};
constexpr Names kCargoOwnerOwnValues[] = {
    "--add", "--index", "--registry", "--remove", "--token"};
constexpr auto kCargoOwnerFlags = joined(kCargoCommonFlags, kCargoOwnerOwnFlags);
constexpr auto kCargoOwnerValues = joined(kCargoCommonValues, kCargoOwnerOwnValues);
constexpr OptionGrammar kCargoOwnerOptions = {.flag_letters = "hlqv", .value_letters = "CZar", .flag_names = kCargoOwnerFlags, .value_names = kCargoOwnerValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoPackageOwnFlags[] = {
    "--all-features", "--allow-dirty", "--exclude-lockfile", "--keep-going", "--list",
    "--no-default-features", "--no-metadata", "--no-verify", "--workspace"};
constexpr Names kCargoPackageOwnValues[] = {
    "--exclude", "--features", "--index", "--jobs", "--manifest-path", "--message-format",
    "--package", "--path", "--registry", "--target", "--target-dir"};
constexpr auto kCargoPackageFlags = joined(kCargoCommonFlags, kCargoPackageOwnFlags);
constexpr auto kCargoPackageValues = joined(kCargoCommonValues, kCargoPackageOwnValues);
constexpr OptionGrammar kCargoPackageOptions = {.flag_letters = "hlqv", .value_letters = "CFZjp", .flag_names = kCargoPackageFlags, .value_names = kCargoPackageValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoPkgidOwnValues[] = {"--manifest-path", "--package", "--path"};
constexpr auto kCargoPkgidValues = joined(kCargoCommonValues, kCargoPkgidOwnValues);
constexpr OptionGrammar kCargoPkgidOptions = {.flag_letters = "hqv", .value_letters = "CZp", .flag_names = kCargoCommonFlags, .value_names = kCargoPkgidValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoPublishOwnFlags[] = {
    "--all-features", "--allow-dirty", "--dry-run", "--keep-going", "--no-default-features",
    "--no-verify", "--workspace"};
constexpr Names kCargoPublishOwnValues[] = {
    "--exclude", "--features", "--index", "--jobs", "--manifest-path", "--package", "--path",
    "--registry", "--target", "--target-dir", "--token"};
constexpr auto kCargoPublishFlags = joined(kCargoCommonFlags, kCargoPublishOwnFlags);
constexpr auto kCargoPublishValues = joined(kCargoCommonValues, kCargoPublishOwnValues);
constexpr OptionGrammar kCargoPublishOptions = {.flag_letters = "hnqv", .value_letters = "CFZjp", .flag_names = kCargoPublishFlags, .value_names = kCargoPublishValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoRemoveOwnFlags[] = {"--build", "--dev", "--dry-run"};
constexpr Names kCargoRemoveOwnValues[] = {
    "--manifest-path", "--package", "--path", "--target"};
constexpr auto kCargoRemoveFlags = joined(kCargoCommonFlags, kCargoRemoveOwnFlags);
constexpr auto kCargoRemoveValues = joined(kCargoCommonValues, kCargoRemoveOwnValues);
constexpr OptionGrammar kCargoRemoveOptions = {.flag_letters = "hnqv", .value_letters = "CZp", .flag_names = kCargoRemoveFlags, .value_names = kCargoRemoveValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoReportOwnValues[] = {"--id", "--package"};
constexpr auto kCargoReportValues = joined(kCargoCommonValues, kCargoReportOwnValues);
constexpr OptionGrammar kCargoReportOptions = {.flag_letters = "hqv", .value_letters = "CZp", .flag_names = kCargoCommonFlags, .value_names = kCargoReportValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoRunOwnFlags[] = {
    "--all-features", "--ignore-rust-version", "--keep-going", "--no-default-features",
    "--release", "--timings", "--unit-graph"};
constexpr Names kCargoRunOwnValues[] = {
    "--bin", "--example", "--features", "--jobs", "--manifest-path", "--message-format",
    "--package", "--path", "--profile", "--target", "--target-dir"};
constexpr auto kCargoRunFlags = joined(kCargoCommonFlags, kCargoRunOwnFlags);
constexpr auto kCargoRunValues = joined(kCargoCommonValues, kCargoRunOwnValues);
constexpr OptionGrammar kCargoRunOptions = {.flag_letters = "hqrv", .value_letters = "CFZjp", .flag_names = kCargoRunFlags, .value_names = kCargoRunValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoRustcOwnFlags[] = {
    "--all-features", "--all-targets", "--benches", "--bins", "--examples",
    "--future-incompat-report", "--ignore-rust-version", "--keep-going", "--lib",
    "--no-default-features", "--release", "--tests", "--timings", "--unit-graph"};
constexpr Names kCargoRustcOwnValues[] = {
    "--bench", "--bin", "--crate-type", "--example", "--features", "--jobs",
    "--manifest-path", "--message-format", "--package", "--path", "--print", "--profile",
    "--target", "--target-dir", "--test"};
constexpr auto kCargoRustcFlags = joined(kCargoCommonFlags, kCargoRustcOwnFlags);
constexpr auto kCargoRustcValues = joined(kCargoCommonValues, kCargoRustcOwnValues);
constexpr OptionGrammar kCargoRustcOptions = {.flag_letters = "hqrv", .value_letters = "CFZjp", .flag_names = kCargoRustcFlags, .value_names = kCargoRustcValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoRustdocOwnFlags[] = {
    "--all-features", "--all-targets", "--benches", "--bins", "--examples",
    "--ignore-rust-version", "--keep-going", "--lib", "--no-default-features", "--open",
    "--release", "--tests", "--timings", "--unit-graph"};
constexpr Names kCargoRustdocOwnValues[] = {
    "--bench", "--bin", "--example", "--features", "--jobs", "--manifest-path",
    "--message-format", "--output-format", "--package", "--path", "--profile", "--target",
    "--target-dir", "--test"};
constexpr auto kCargoRustdocFlags = joined(kCargoCommonFlags, kCargoRustdocOwnFlags);
constexpr auto kCargoRustdocValues = joined(kCargoCommonValues, kCargoRustdocOwnValues);
constexpr OptionGrammar kCargoRustdocOptions = {.flag_letters = "hqrv", .value_letters = "CFZjp", .flag_names = kCargoRustdocFlags, .value_names = kCargoRustdocValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoSearchOwnValues[] = {"--index", "--limit", "--registry"};
constexpr auto kCargoSearchValues = joined(kCargoCommonValues, kCargoSearchOwnValues);
constexpr OptionGrammar kCargoSearchOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoCommonFlags, .value_names = kCargoSearchValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoTestOwnFlags[] = {
    "--all", "--all-features", "--all-targets", "--benches", "--bins", "--doc", "--examples",
    "--future-incompat-report", "--ignore-rust-version", "--keep-going", "--lib",
    "--no-default-features", "--no-fail-fast", "--no-run", "--release", "--tests",
    "--timings", "--unit-graph", "--workspace"};
constexpr Names kCargoTestOwnValues[] = {
    "--bench", "--bin", "--example", "--exclude", "--features", "--jobs", "--manifest-path",
    "--message-format", "--package", "--path", "--profile", "--target", "--target-dir",
    "--test"};
constexpr auto kCargoTestFlags = joined(kCargoCommonFlags, kCargoTestOwnFlags);
constexpr auto kCargoTestValues = joined(kCargoCommonValues, kCargoTestOwnValues);
constexpr OptionGrammar kCargoTestOptions = {.flag_letters = "hqrv", .value_letters = "CFZjp", .flag_names = kCargoTestFlags, .value_names = kCargoTestValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoTreeOwnFlags[] = {
    "--all", "--all-features", "--all-targets", "--duplicates", "--no-dedupe",
    "--no-default-features", "--workspace"};
constexpr Names kCargoTreeOwnValues[] = {
    "--charset", "--depth", "--edges", "--exclude", "--features", "--format", "--invert",
    "--manifest-path", "--package", "--path", "--prefix", "--prune", "--target"};
constexpr auto kCargoTreeFlags = joined(kCargoCommonFlags, kCargoTreeOwnFlags);
constexpr auto kCargoTreeValues = joined(kCargoCommonValues, kCargoTreeOwnValues);
constexpr OptionGrammar kCargoTreeOptions = {.flag_letters = "dhqv", .value_letters = "CFZefip", .flag_names = kCargoTreeFlags, .value_names = kCargoTreeValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoUninstallOwnValues[] = {"--bin", "--package", "--root"};
constexpr auto kCargoUninstallValues = joined(kCargoCommonValues, kCargoUninstallOwnValues);
constexpr OptionGrammar kCargoUninstallOptions = {.flag_letters = "hqv", .value_letters = "CZp", .flag_names = kCargoCommonFlags, .value_names = kCargoUninstallValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoUpdateOwnFlags[] = {
    "--aggressive", "--breaking", "--dry-run", "--ignore-rust-version", "--recursive",
    "--workspace"};
constexpr Names kCargoUpdateOwnValues[] = {
    "--manifest-path", "--package", "--path", "--precise"};
constexpr auto kCargoUpdateFlags = joined(kCargoCommonFlags, kCargoUpdateOwnFlags);
constexpr auto kCargoUpdateValues = joined(kCargoCommonValues, kCargoUpdateOwnValues);
constexpr OptionGrammar kCargoUpdateOptions = {.flag_letters = "bhnqvw", .value_letters = "CZp", .flag_names = kCargoUpdateFlags, .value_names = kCargoUpdateValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoVendorOwnFlags[] = {
    "--no-delete", "--respect-source-config", "--versioned-dirs"};
constexpr Names kCargoVendorOwnValues[] = {"--manifest-path", "--path", "--sync"};
constexpr auto kCargoVendorFlags = joined(kCargoCommonFlags, kCargoVendorOwnFlags);
constexpr auto kCargoVendorValues = joined(kCargoCommonValues, kCargoVendorOwnValues);
constexpr OptionGrammar kCargoVendorOptions = {.flag_letters = "hqv", .value_letters = "CZs", .flag_names = kCargoVendorFlags, .value_names = kCargoVendorValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoVerifyProjectOwnValues[] = {"--manifest-path", "--path"};
constexpr auto kCargoVerifyProjectValues = joined(kCargoCommonValues, kCargoVerifyProjectOwnValues);
constexpr OptionGrammar kCargoVerifyProjectOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoCommonFlags, .value_names = kCargoVerifyProjectValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoYankOwnFlags[] = {"--undo"};
constexpr Names kCargoYankOwnValues[] = {
    "--index", "--registry", "--token", "--vers", "--version"};
constexpr auto kCargoYankFlags = joined(kCargoCommonFlags, kCargoYankOwnFlags);
constexpr auto kCargoYankValues = joined(kCargoCommonValues, kCargoYankOwnValues);
constexpr OptionGrammar kCargoYankOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoYankFlags, .value_names = kCargoYankValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoFmtOwnFlags[] = {"--all", "--check", "--version"};
constexpr Names kCargoFmtOwnValues[] = {"--manifest-path", "--message-format", "--package"};
constexpr auto kCargoFmtFlags = joined(kCargoCommonFlags, kCargoFmtOwnFlags);
constexpr auto kCargoFmtValues = joined(kCargoCommonValues, kCargoFmtOwnValues);
constexpr OptionGrammar kCargoFmtOptions = {.flag_letters = "hqv", .value_letters = "CZp", .flag_names = kCargoFmtFlags, .value_names = kCargoFmtValues, .whole_long_names = true, .permutes = true};
constexpr Names kCargoClippyOwnFlags[] = {
    "--all", "--all-features", "--all-targets", "--benches", "--bins", "--examples", "--fix",
    "--future-incompat-report", "--ignore-rust-version", "--keep-going", "--lib",
    "--no-default-features", "--no-deps", "--release", "--tests", "--timings", "--unit-graph",
    "--version", "--workspace"};
constexpr Names kCargoClippyOwnValues[] = {
    "--allow", "--bench", "--bin", "--deny", "--example", "--exclude", "--explain",
    "--features", "--forbid", "--jobs", "--manifest-path", "--message-format", "--package",
    "--profile", "--target", "--target-dir", "--test", "--warn"};
constexpr auto kCargoClippyFlags = joined(kCargoCommonFlags, kCargoClippyOwnFlags);
constexpr auto kCargoClippyValues = joined(kCargoCommonValues, kCargoClippyOwnValues);
constexpr OptionGrammar kCargoClippyOptions = {.flag_letters = "Vhqrv", .value_letters = "ACDFWZjp", .flag_names = kCargoClippyFlags, .value_names = kCargoClippyValues, .whole_long_names = true, .permutes = true};
constexpr OptionGrammar kCargoOwnOptions = {.flag_letters = "Vhqv", .value_letters = "CZ", .flag_names = kCargoFlags, .value_names = kCargoValues, .whole_long_names = true};
constexpr OptionGrammar kCargoOptions = {.flag_letters = "Vhqv", .value_letters = "CZ", .flag_names = kCargoFlags, .value_names = kCargoValues, .whole_long_names = true, .permutes = true};
constexpr OptionGrammar kCargoCommonOptions = {.flag_letters = "hqv", .value_letters = "CZ", .flag_names = kCargoCommonFlags, .value_names = kCargoCommonValues, .whole_long_names = true, .permutes = true};
constexpr SubcommandGrammar kCargoSubcommands[] = {
    {.name = "add", .options = kCargoAddOptions, .values = kCargoRoles},
    {.name = "bench", .options = kCargoBenchOptions, .values = kCargoRoles},
    {.name = "build", .options = kCargoBuildOptions, .values = kCargoRoles},
    {.name = "b", .options = kCargoBuildOptions, .values = kCargoRoles},
    {.name = "check", .options = kCargoCheckOptions, .values = kCargoRoles},
    {.name = "c", .options = kCargoCheckOptions, .values = kCargoRoles},
    {.name = "clean", .options = kCargoCleanOptions, .values = kCargoRoles},
    {.name = "config", .options = kCargoCommonOptions, .values = kCargoRoles},
    {.name = "help", .options = kCargoCommonOptions, .values = kCargoRoles},
    {.name = "version", .options = kCargoCommonOptions, .values = kCargoRoles},
    {.name = "doc", .options = kCargoDocOptions, .values = kCargoRoles},
    {.name = "d", .options = kCargoDocOptions, .values = kCargoRoles},
    {.name = "fetch", .options = kCargoFetchOptions, .values = kCargoRoles},
    {.name = "fix", .options = kCargoFixOptions, .values = kCargoRoles},
    {.name = "generate-lockfile", .options = kCargoGenerateLockfileOptions, .values = kCargoRoles},
    {.name = "info", .options = kCargoInfoOptions, .values = kCargoRoles},
    {.name = "init", .options = kCargoInitOptions, .values = kCargoRoles},
    {.name = "new", .options = kCargoInitOptions, .values = kCargoRoles},
    {.name = "install", .options = kCargoInstallOptions, .values = kCargoRoles},
    {.name = "locate-project", .options = kCargoLocateProjectOptions, .values = kCargoRoles},
    {.name = "login", .options = kCargoLoginOptions, .values = kCargoRoles},
    {.name = "logout", .options = kCargoLoginOptions, .values = kCargoRoles},
    {.name = "metadata", .options = kCargoMetadataOptions, .values = kCargoRoles},
    {.name = "owner", .options = kCargoOwnerOptions, .values = kCargoRoles},
    {.name = "package", .options = kCargoPackageOptions, .values = kCargoRoles},
    {.name = "pkgid", .options = kCargoPkgidOptions, .values = kCargoRoles},
    {.name = "publish", .options = kCargoPublishOptions, .values = kCargoRoles},
    {.name = "remove", .options = kCargoRemoveOptions, .values = kCargoRoles},
    {.name = "rm", .options = kCargoRemoveOptions, .values = kCargoRoles},
    {.name = "report", .options = kCargoReportOptions, .values = kCargoRoles},
    {.name = "run", .options = kCargoRunOptions, .values = kCargoRoles},
    {.name = "r", .options = kCargoRunOptions, .values = kCargoRoles},
    {.name = "rustc", .options = kCargoRustcOptions, .values = kCargoRoles, .command_of = rustc_words_after},
    {.name = "rustdoc", .options = kCargoRustdocOptions, .values = kCargoRoles, .command_of = rustc_words_after},
    {.name = "search", .options = kCargoSearchOptions, .values = kCargoRoles},
    {.name = "test", .options = kCargoTestOptions, .values = kCargoRoles},
    {.name = "t", .options = kCargoTestOptions, .values = kCargoRoles},
    {.name = "tree", .options = kCargoTreeOptions, .values = kCargoRoles},
    {.name = "uninstall", .options = kCargoUninstallOptions, .values = kCargoRoles},
    {.name = "update", .options = kCargoUpdateOptions, .values = kCargoRoles},
    {.name = "vendor", .options = kCargoVendorOptions, .values = kCargoRoles},
    {.name = "verify-project", .options = kCargoVerifyProjectOptions, .values = kCargoRoles},
    {.name = "yank", .options = kCargoYankOptions, .values = kCargoRoles},
    {.name = "fmt", .options = kCargoFmtOptions, .values = kCargoRoles},
    {.name = "clippy", .options = kCargoClippyOptions, .values = kCargoRoles, .command_of = rustc_words_after}};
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
                   .subcommands = kNpmSubcommands,
                   .environment = kNpmEnvironment,
                   .settings_files = kNpmSettings},
    ProgramGrammar{.name = "npx",
                   .options = kNpxOptions,
                   .values = kNpxRoles,
                   .command_of = npm_exec_command<kNpxOptions>,
                   .environment = kNpmEnvironment,
                   .settings_files = kNpmSettings},
    ProgramGrammar{.name = "pnpm",
                   .options = kPnpmOwnOptions,
                   .values = kPnpmRoles,
                   .subcommands = kPnpmSubcommands,
                   .alias = script_named,
                   .environment = kNpmEnvironment,
                   .settings_files = kPnpmSettings},
    ProgramGrammar{.name = "yarn",
                   .options = kYarnOwnOptions,
                   .values = kYarnRoles,
                   .subcommands = kYarnSubcommands,
                   .alias = script_named,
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
                   .options = kGemOwnOptions,
                   .values = kGemRoles,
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
