/*
 * Holds the built-in policy rules as one ordered table and compiles it once for the whole process.
 * The small helpers each build one kind of rule, by path glob, by command regex or by subject
 * alone; builtin_rules lists them and compiled_builtin_rules keeps the compiled list that the
 * engine reads. The engine goes through the list twice, first for the Deny rules and then for the
 * first match among the others, so the order of the Ask and Allow rules decides the outcome.
 */
#include "vorandel_tools/policy/defaults.h"

#include <string_view>

namespace vorandel_tools::policy::defaults {
namespace {

// The programs that remove, overwrite or move files or stop processes, and
// find with -delete, which removes whatever it finds.
constexpr std::string_view kDestructiveCommands =
    R"((?i)^\s*((rm|delete|unlink|shred|dd|truncate|kill|chmod|del|erase|rd|rmdir|ri|remove-item|mv|copy|xcopy|cpi|copy-item|mi|move|move-item|set-content|out-file)(\s|$)|find(\s.*)?\s-delete(\s|$)))";
// The \S* takes in the variants named after a filesystem, such as "mkfs.ext4 /dev/x".
constexpr std::string_view kFormatting = R"((?i)^\s*mkfs\S*(\s|$))";
// The space required before the option keeps a name like "feature-f" from matching. A hyphen ends
// a word, so "--force-with-lease" matches as "--force" does.
constexpr std::string_view kForcedGit =
    R"((?i)^\s*git\b.*(\s(-f|-D|-d)\b|\s--(hard|force|fd|delete)\b))";
// The word may stand anywhere after git, so "git pull --rebase" matches as well as "git rebase
// main".
constexpr std::string_view kGitRewrite = R"((?i)^\s*git\b.*\b(filter-branch|filter-repo|rebase)\b)";
// Needs both a database client at the start and a destructive word later: psql -c "DROP TABLE t"
// matches, psql -c "SELECT 1" does not.
constexpr std::string_view kDestructiveDatabase =
    R"((?i)^\s*(mysql\w*|psql|pg_\w*|sqlplus|sqlcmd|mssql-cli|mongo\w*|redis-cli|hbase|cqlsh)\b.*\b(alter|delete|drop|truncate|remove|del|destroy|purge|clear|flush|unlink|flushdb|flushall|hdel|srem|zrem)\b)";

PolicyRule glob(std::string_view pattern, std::vector<std::string> subjects,
                std::string_view reason, PolicyDecision decision) {
  return {GlobMatcher{std::string(pattern)}, std::move(subjects), std::string(reason), decision};
}

// Takes one subject, so a pattern meant for terminal and direct calls is listed twice. The
// decision is Deny, but for a process call with a command the engine turns a match into
// AskDangerous.
PolicyRule regex(std::string_view pattern, std::string subject, std::string_view reason) {
  return {RegexMatcher{std::string(pattern)},
          {std::move(subject)},
          std::string(reason),
          PolicyDecision::Deny};
}

PolicyRule any(std::vector<std::string> subjects, std::string_view reason,
               PolicyDecision decision) {
  return {AnyMatcher{}, std::move(subjects), std::string(reason), decision};
}

// The engine judges files written by shell lines as "write" calls, so dropping "write" here would
// lift these rules from redirections too.
std::vector<std::string> writers() { return {"write", "edit"}; }

}  // namespace

std::vector<PolicyRule> builtin_rules() {
  using enum PolicyDecision;
  constexpr std::string_view kShellConfig = "Shell config — confirm before modifying";
  constexpr std::string_view kSystemConfig = "Protect system configuration";
  constexpr std::string_view kDestructive = "Block destructive file and process commands";
  constexpr std::string_view kFormat = "Block filesystem formatting";
  constexpr std::string_view kGitForce = "Block forced git history and ref deletion commands";
  constexpr std::string_view kGitHistory = "Block destructive git history rewrite commands";
  constexpr std::string_view kDatabase = "Block destructive database commands";
  // Both must be the same strings as kTerminalSubject and kDirectSubject, or these rules would
  // match no process call.
  const std::string terminal = "run_process_terminal";
  const std::string direct = "run_process_direct";
  // A Deny rule wins wherever it stands: with the home directory as workspace, "~/.ssh/k" is
  // refused although the workspace rule comes first. Among the others a catch-all has to follow
  // the narrower rules for its subject; with the general "read" rule above "~/.ssh/id_*", reading
  // a key would be allowed unasked. The regexes without "^" are for terminal lines, where a pipe
  // or redirection can come after other commands.
  return {
      glob("${workspace}/**", writers(), "Allow writes inside the workspace", Allow),
      glob("~/.ssh/**", writers(), "Protect SSH keys and config", Deny),
      glob("~/.aws/**", writers(), "Protect AWS credentials", Deny),
      glob("~/.gnupg/**", writers(), "Protect GPG keys", Deny),
      glob("~/.config/gcloud/**", writers(), "Protect GCP credentials", Deny),
      glob("~/.kube/**", writers(), "Protect Kubernetes config", Deny),
      glob("~/.docker/**", writers(), "Protect Docker credentials", Deny),
      glob("/etc/**", writers(), kSystemConfig, Deny),
      glob("/private/etc/**", writers(), "Protect system configuration (macOS canonical path)",
           Deny),
      glob("/System/**", writers(), "Protect macOS system files", Deny),
      glob("/usr/**", writers(), "Protect system binaries", Deny),
      glob("C:/Windows/**", writers(), "Protect Windows system directory", Deny),
      glob("~/.zshrc", writers(), kShellConfig, Ask),
      glob("~/.bashrc", writers(), kShellConfig, Ask),
      glob("~/.bash_profile", writers(), kShellConfig, Ask),
      glob("~/.gitconfig", writers(), "Git global config — confirm before modifying", Ask),
      glob("~/.npmrc", writers(), "npm config (may contain tokens) — confirm before modifying",
           Ask),
      any(writers(), "File outside workspace — confirm before modifying", Ask),
      glob("~/.ssh/id_*", {"read"}, "Reading SSH private keys — confirm first", Ask),
      glob("~/.aws/credentials", {"read"}, "Reading AWS credentials — confirm first", Ask),
      any({"read"}, "Allow reading files by default", Allow),
      any({"glob", "grep", "ls", "web_fetch", "web_search", "render_ui", "preview_file",
           "tool_search"},
          "Allow low-risk utility tools by default", Allow),
      regex(kDestructiveCommands, terminal, kDestructive),
      regex(kDestructiveCommands, direct, kDestructive),
      regex(kFormatting, terminal, kFormat),
      regex(kFormatting, direct, kFormat),
      regex(kForcedGit, terminal, kGitForce),
      regex(kForcedGit, direct, kGitForce),
      regex(kGitRewrite, terminal, kGitHistory),
      regex(kGitRewrite, direct, kGitHistory),
      regex(kDestructiveDatabase, terminal, kDatabase),
      regex(kDestructiveDatabase, direct, kDatabase),
      regex(R"((curl|wget)\s+.*\|\s*(ba)?sh)", terminal, "Block piping remote content into shell"),
      regex(R"(>\s*/dev/sd)", terminal, "Block writes to block devices"),
      regex(R"(rm\s+(-\w*)?r\w*f\w*\s+/)", terminal, "Block recursive forced deletion from root"),
      regex(R"(chmod\s+(-\w*)?R\w*\s+777\s+/)", terminal,
            "Block recursive world-writable from root"),
      any({terminal}, "Shell-style process execution — confirm before running", Ask),
      any({direct}, "Structured process execution — confirm before running", Ask),
      any({"run_process_python"}, "Managed Python process execution — confirm before running", Ask),
  };
}

const std::vector<rule::CompiledRule>& compiled_builtin_rules() {
  // A local static is built by the first caller while others wait, then shared. The engine keeps
  // pointers to its elements while judging writes, so the list must not change afterwards.
  static const std::vector<rule::CompiledRule> compiled = [] {
    std::vector<rule::CompiledRule> rules;
    for (const PolicyRule& rule : builtin_rules()) {
      // A rule that compile gives nothing for is left out without a message, and the rest still
      // load; check a new pattern by a call it should match.
      if (auto rule_compiled = rule::compile(rule)) rules.push_back(std::move(*rule_compiled));
    }
    return rules;
  }();
  return compiled;
}

}  // namespace vorandel_tools::policy::defaults
