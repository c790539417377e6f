// git as it reads its words: its own options before the subcommand (git
// 2.39's, and those newer git takes), each subcommand's options
// (git_options.cpp), what they and the operands run, imply or name, and the
// files and folders of settings and hooks git reads as it starts.

#include <algorithm>
#include <array>

#include "policy/shell_line/programs/git.h"
#include "policy/shell_line/programs/program_values.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// git's own options, compared whole: no group of letters, no shortened
// name, no value glued to a letter ("-ckey=value" is refused).
constexpr Names kOwnFlags[] = {"-p",
                               "--paginate",
                               "-P",
                               "--no-pager",
                               "--no-replace-objects",
                               "--bare",
                               "--literal-pathspecs",
                               "--no-literal-pathspecs",
                               "--glob-pathspecs",
                               "--noglob-pathspecs",
                               "--icase-pathspecs",
                               "--no-optional-locks",
                               "--html-path",
                               "--man-path",
                               "--info-path",
                               "--exec-path",
                               "--list-cmds",
                               "--no-lazy-fetch",
                               "--no-advice",
                               "-v",
                               "--version",
                               "-h",
                               "--help"};
constexpr Names kOwnValues[] = {"-C",           "-c",
                                "--git-dir",    "--work-tree",
                                "--namespace",  "--super-prefix",
                                "--config-env", "--shallow-file",
                                "--attr-source"};

// "-C DIR": the repository git finds there, and above it. A folder known
// only when the line runs ("for d in */; do git -C \"$d\" pull; done") is
// no place the line can write by name either.
std::vector<ValueRun> directory_settings(const Word& value) {
  const auto text = known_text(value);
  if (!text) return {};
  return git_repository_settings(*text, false);
}

std::vector<ValueRun> git_dir_settings(const Word& value) {
  const auto text = known_text(value);
  if (!text) return {};
  return git_repository_settings(*text, true);
}

// A folder whose every file git may run (--exec-path=DIR, --template=DIR).
std::vector<ValueRun> git_program_folder(const Word& value) {
  const auto text = known_text(value);
  if (!text) return unreadable(value);
  return {{Use::Settings, literal_word(text->ends_with('/') ? *text : *text + "/")}};
}

std::vector<ValueRun> tool(const Word& value) { return git_tool_runs(value); }
std::vector<ValueRun> browser(const Word& value) { return git_browser_runs(value); }
std::vector<ValueRun> strategy(const Word& value) { return git_strategy_runs(value); }

// send-email's SMTP server: a host, or a program like sendmail by its path.
std::vector<ValueRun> smtp_server(const Word& value) {
  const auto text = known_text(value);
  if (!text) return unreadable(value);
  if (text->starts_with('/')) return {{Use::Program, value}};
  return {};
}

constexpr ValueUse kOwnRoles[] = {{"-c", Use::Text, git_setting_runs},
                                  {"--config-env", Use::Text, git_setting_from_environment_runs},
                                  {"-C", Use::Text, directory_settings},
                                  {"--git-dir", Use::Text, git_dir_settings},
                                  {"--exec-path", Use::Text, git_program_folder}};

// "-c alias.NAME=VALUE" among git's own options: the words NAME stands for,
// where VALUE is git's own words (a "!" alias is a shell line, read as one).
std::optional<std::vector<std::string>> alias_of(std::span<const ReadOption> options,
                                                 std::string_view name) {
  const std::string key = "alias." + vorandel_platform::to_lower_ascii(name) + "=";
  std::optional<std::vector<std::string>> words;
  for (const ReadOption& option : options) {
    if (option.name != "-c" || !option.value) continue;
    const auto text = known_text(*option.value);
    if (!text || !vorandel_platform::to_lower_ascii(*text).starts_with(key)) continue;
    const std::string value = text->substr(key.size());
    words = value.starts_with('!') ? std::nullopt : split_command_words(value);
  }
  return words;
}

// git push's refspecs: "+SRC:DST" forces, ":DST" deletes.
std::vector<std::string> push_refspec_options(std::span<const Word> operands) {
  std::vector<std::string> options;
  for (std::size_t i = 1; i < operands.size(); ++i) {
    const std::string& refspec = operands[i].text;
    if (refspec.starts_with('+')) options.emplace_back("--force");
    if (refspec.starts_with(':') && refspec.size() > 1) options.emplace_back("--delete");
  }
  return options;
}

std::vector<std::string> fetch_refspec_options(std::span<const Word> operands) {
  std::vector<std::string> options;
  for (std::size_t i = 1; i < operands.size(); ++i) {
    if (operands[i].text.starts_with('+')) options.emplace_back("--force");
  }
  return options;
}

// A repository git push reaches by its path runs that repository's hooks,
// as its settings say.
std::vector<ValueRun> pushed_repository(std::span<const ReadOption>,
                                        std::span<const Word> operands) {
  if (operands.empty()) return {};
  std::string path = operands.front().text;
  if (path.starts_with("file://")) path.erase(0, 7);
  // A remote's name, a URL, or "host:path", which git reaches over ssh.
  const std::size_t slash = path.find('/');
  if (slash == std::string::npos && path != "." && path != "..") return {};
  if (path.find(':') < slash || !is_literal(operands.front())) return {};
  std::vector<ValueRun> runs = git_repository_settings(path, true);
  for (ValueRun& run : git_repository_settings(path + "/.git", true))
    runs.push_back(std::move(run));
  return runs;
}

// git config KEY VALUE (with --add, --replace-all, a file or a scope, or
// newer git's "git config set KEY VALUE") writes a setting a later git
// reads: read as that setting. Reading, unsetting and listing write none.
std::vector<ValueRun> config_writes(std::span<const ReadOption> options,
                                    std::span<const Word> operands) {
  for (const ReadOption& option : options) {
    if (option.name.starts_with("--get") || option.name.starts_with("--unset") ||
        is_option(option, {"l", "--list", "--rename-section", "--remove-section", "e", "--edit",
                           "--show-origin", "--show-scope"})) {
      return {};
    }
  }
  std::size_t key = 0;
  if (!operands.empty() && is_literal(operands.front())) {
    const std::string& first = operands.front().text;
    constexpr std::string_view kReaders[] = {"list",           "get", "unset", "rename-section",
                                             "remove-section", "edit"};
    if (first == "set") {
      key = 1;
    } else if (std::find(std::begin(kReaders), std::end(kReaders), first) != std::end(kReaders)) {
      return {};
    }
  }
  if (operands.size() < key + 2) return {};
  const Word& name = operands[key];
  const Word& value = operands[key + 1];
  if (!is_literal(name)) return unreadable(name);
  Word setting = literal_word(name.text + "=" + value.text);
  if (!is_literal(value)) {
    // A value known only when the line runs: the key decides whether that
    // matters.
    setting.expands = true;
    setting.pieces = {{Piece::Kind::Literal, name.text + "="}, {Piece::Kind::Unknown, {}}};
  }
  return git_setting_runs(setting);
}

// What the options of each subcommand run or imply, and what its operands
// are; a subcommand not named here runs nothing of the line's choosing.
struct Roles {
  std::string_view subcommand;
  std::span<const ValueUse> values = {};
  std::span<const ImpliedOption> implied = {};
  OperandUse operands = OperandUse::Text;
  OperandOptions operand_options = nullptr;
  OperandRuns operand_runs = nullptr;
  SettingOptions setting_options = nullptr;
  InputCommands input = nullptr;
};

constexpr ValueUse kUploadPack[] = {{"--upload-pack", Use::ShellLine}, {"--exec", Use::ShellLine}};
constexpr ValueUse kReceivePack[] = {{"--receive-pack", Use::ShellLine},
                                     {"--exec", Use::ShellLine}};
constexpr ValueUse kClone[] = {{"u", Use::ShellLine},
                               {"--upload-pack", Use::ShellLine},
                               {"c", Use::Text, git_setting_runs},
                               {"--config", Use::Text, git_setting_runs},
                               {"--template", Use::Text, git_program_folder}};
constexpr ValueUse kInit[] = {{"--template", Use::Text, git_program_folder}};
constexpr ValueUse kPull[] = {{"--upload-pack", Use::ShellLine},
                              {"s", Use::Text, strategy},
                              {"--strategy", Use::Text, strategy}};
constexpr ValueUse kMerge[] = {{"s", Use::Text, strategy}, {"--strategy", Use::Text, strategy}};
constexpr ValueUse kRebase[] = {{"x", Use::ShellLine},
                                {"--exec", Use::ShellLine},
                                {"s", Use::Text, strategy},
                                {"--strategy", Use::Text, strategy}};
constexpr ValueUse kDifftool[] = {{"x", Use::ShellLine},
                                  {"--extcmd", Use::ShellLine},
                                  {"t", Use::Text, tool},
                                  {"--tool", Use::Text, tool}};
constexpr ValueUse kMergetool[] = {{"t", Use::Text, tool}, {"--tool", Use::Text, tool}};
constexpr ValueUse kGrep[] = {{"O", Use::ShellLine}, {"--open-files-in-pager", Use::ShellLine}};
constexpr ValueUse kFilterBranch[] = {
    {"--setup", Use::ShellLine},         {"--env-filter", Use::ShellLine},
    {"--tree-filter", Use::ShellLine},   {"--index-filter", Use::ShellLine},
    {"--parent-filter", Use::ShellLine}, {"--msg-filter", Use::ShellLine},
    {"--commit-filter", Use::ShellLine}, {"--tag-name-filter", Use::ShellLine}};
constexpr ValueUse kSendEmail[] = {{"--to-cmd", Use::ShellLine},
                                   {"--cc-cmd", Use::ShellLine},
                                   {"--header-cmd", Use::ShellLine},
                                   {"--sendmail-cmd", Use::ShellLine},
                                   {"--smtp-server", Use::Text, smtp_server}};
constexpr ValueUse kInstaweb[] = {{"d", Use::ProgramWords},
                                  {"--httpd", Use::ProgramWords},
                                  {"b", Use::Text, browser},
                                  {"--browser", Use::Text, browser}};
constexpr ValueUse kWebBrowse[] = {{"b", Use::Text, browser}, {"--browser", Use::Text, browser},
                                   {"t", Use::Text, browser}, {"--tool", Use::Text, browser},
                                   {"c", Use::Unreadable},    {"--config", Use::Unreadable}};
constexpr ValueUse kDaemon[] = {{"--access-hook", Use::Program}};
// git shell -c runs the command it is given if git allows it, or one of the
// user's own along ~/git-shell-commands.
constexpr ValueUse kGitShell[] = {{"c", Use::Unreadable}};
// git svn: a program its output names authors by, run by the shell; log's
// pager; Subversion's folder of settings, whose tunnels run commands.
constexpr ValueUse kGitSvn[] = {{"--authors-prog", Use::ShellLine},
                                {"--pager", Use::ShellLine},
                                {"--config-dir", Use::Text, git_program_folder},
                                {"--strategy", Use::Text, strategy}};
constexpr ValueUse kGitP4[] = {{"--git-dir", Use::Text, git_dir_settings}};

// Options that do what the rules name by another name: "--mirror" and
// "--prune" delete the remote's refs the local repository lacks, and
// "--mirror" forces the others; switch's "--discard-changes" is its
// "--force".
constexpr ImpliedOption kPushImplied[] = {
    {"--mirror", "--delete"}, {"--mirror", "--force"}, {"--prune", "--delete"}};
// send-pack's --mirror deletes as push's does, but forces nothing.
constexpr ImpliedOption kSendPackImplied[] = {{"--mirror", "--delete"}};
constexpr ImpliedOption kSwitchImplied[] = {{"--discard-changes", "--force"}};

std::vector<ValueRun> ext_command(std::span<const ReadOption>, std::span<const Word> operands) {
  // git remote-ext REMOTE COMMAND: a command in ext::'s own syntax.
  if (operands.size() < 2) return {};
  return unreadable(operands[1]);
}

constexpr Roles kRoles[] = {
    {"clone", kClone},
    {"init", kInit},
    {"fetch",
     kUploadPack,
     {},
     OperandUse::Text,
     fetch_refspec_options,
     nullptr,
     git_fetch_setting_options},
    {"ls-remote", kUploadPack},
    {"fetch-pack", kUploadPack},
    {"pull", kPull, {}, OperandUse::Text, nullptr, nullptr, git_fetch_setting_options},
    {"push", kReceivePack, kPushImplied, OperandUse::Text, push_refspec_options, pushed_repository,
     git_push_setting_options},
    {"send-pack", kReceivePack, kSendPackImplied, OperandUse::Text, push_refspec_options,
     pushed_repository, nullptr, git_send_pack_input},
    {"update-ref",
     {},
     {},
     OperandUse::Text,
     git_update_ref_operand_options,
     nullptr,
     nullptr,
     git_update_ref_input},
    {"remote",
     {},
     {},
     OperandUse::Text,
     nullptr,
     git_remote_stored_settings,
     git_remote_setting_options},
    {"archive", kUploadPack},
    {"merge", kMerge},
    {"cherry-pick", kMerge},
    {"revert", kMerge},
    {"rebase", kRebase},
    {"difftool", kDifftool},
    {"mergetool", kMergetool},
    {"grep", kGrep},
    {"filter-branch", kFilterBranch},
    {"send-email", kSendEmail},
    {"instaweb", kInstaweb},
    {"web--browse", kWebBrowse},
    {"daemon", kDaemon},
    {"shell", kGitShell},
    {"svn", kGitSvn},
    {"p4", kGitP4},
    {"switch", {}, kSwitchImplied},
    {"config", {}, {}, OperandUse::Text, nullptr, config_writes},
    {"remote-ext", {}, {}, OperandUse::Text, nullptr, ext_command},
    // Operands that are commands: bisect run's, submodule foreach's line,
    // merge-index's program, for-each-repo's git words.
    {"bisect", {}, {}, OperandUse::Judged},
    {"submodule", {}, {}, OperandUse::Judged},
    {"merge-index", {}, {}, OperandUse::Judged},
    {"for-each-repo", {}, {}, OperandUse::Judged},
};

// Subcommands that change no file of the work tree their words name.
constexpr Names kLeaveFilesUnchanged[] = {"add",           "blame",       "branch",
                                          "commit",        "config",      "describe",
                                          "diff",          "fetch",       "grep",
                                          "init",          "log",         "ls-files",
                                          "push",          "remote",      "rev-parse",
                                          "shortlog",      "show",        "status",
                                          "tag",           "ls-remote",   "ls-tree",
                                          "cat-file",      "show-ref",    "for-each-ref",
                                          "rev-list",      "whatchanged", "count-objects",
                                          "cherry",        "name-rev",    "merge-base",
                                          "var",           "version",     "help",
                                          "diff-files",    "diff-index",  "diff-tree",
                                          "check-ignore",  "check-attr",  "check-ref-format",
                                          "verify-commit", "verify-tag",  "stage"};

std::vector<SubcommandGrammar> subcommands() {
  std::vector<SubcommandGrammar> all;
  for (const GitOptions& options : git_subcommand_options()) {
    SubcommandGrammar grammar{.name = options.subcommand, .options = options.options};
    const auto roles = std::find_if(std::begin(kRoles), std::end(kRoles), [&](const Roles& one) {
      return one.subcommand == options.subcommand;
    });
    if (roles != std::end(kRoles)) {
      grammar.values = roles->values;
      grammar.implied = roles->implied;
      grammar.operands = roles->operands;
      grammar.operand_options = roles->operand_options;
      grammar.operand_runs = roles->operand_runs;
      grammar.setting_options = roles->setting_options;
      grammar.input = roles->input;
    }
    grammar.leaves_files_unchanged =
        std::find(std::begin(kLeaveFilesUnchanged), std::end(kLeaveFilesUnchanged),
                  options.subcommand) != std::end(kLeaveFilesUnchanged);
    all.push_back(grammar);
  }
  return all;
}

// The settings files git reads, and the folder of the repository's hooks:
// the user's, the system's (Debian's, Homebrew's, Xcode's), and the
// repository's below the folder git runs in or any above it.
constexpr Names kSettingsFiles[] = {
    "~/.gitconfig",
    "~/.config/git/config",
    "/etc/gitconfig",
    "/usr/local/etc/gitconfig",
    "/opt/homebrew/etc/gitconfig",
    "/Library/Developer/CommandLineTools/usr/share/git-core/gitconfig",
    "/Applications/Xcode.app/Contents/Developer/usr/share/git-core/gitconfig",
    ".git",
    ".git/config",
    ".git/config.worktree",
    ".git/commondir",
    ".git/hooks/"};

}  // namespace

std::span<const ProgramGrammar> git_grammars() {
  static const std::vector<SubcommandGrammar> kSubcommands = subcommands();
  static const std::array kGit = {ProgramGrammar{
      .name = "git",
      .options = {.flag_names = kOwnFlags, .value_names = kOwnValues, .whole_long_names = true},
      .values = kOwnRoles,
      .subcommands = kSubcommands,
      .alias = alias_of,
      .external_prefix = "git-",
      .environment = git_environment(),
      .settings_files = kSettingsFiles}};
  return kGit;
}

}  // namespace vorandel_tools::policy::shell_line
