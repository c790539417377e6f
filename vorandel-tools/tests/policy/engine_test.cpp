#include "vorandel_tools/policy/engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <latch>
#include <thread>

#include "scoped_env.h"
#include "tool_test_support.h"
#include "vorandel_platform/logging.h"
#include "vorandel_tools/policy/path.h"

namespace vorandel_tools::policy {
namespace {

using nlohmann::json;
using testing::ScopedEnv;
using enum PolicyDecision;

constexpr const char* kDestructive = "Block destructive file and process commands";
constexpr const char* kOutside = "File outside workspace — confirm before modifying";
constexpr const char* kSshKeys = "Reading SSH private keys — confirm first";
constexpr const char* kAws = "Reading AWS credentials — confirm first";
constexpr const char* kUtility = "Allow low-risk utility tools by default";
constexpr const char* kInWorkspace = "Allow writes inside the workspace";
constexpr const char* kProtectSsh = "Protect SSH keys and config";
constexpr const char* kShell = "Shell-style process execution — confirm before running";
constexpr const char* kDirect = "Structured process execution — confirm before running";
constexpr const char* kPython = "Managed Python process execution — confirm before running";

// A home directory with credentials, a workspace "proj" inside it, and links
// from the workspace into the credentials.
class PolicyEngineTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    home_ = std::filesystem::canonical(dir_) / "home";
    write("home/.ssh/id_rsa", "key");
    write("home/.ssh/config", "cfg");
    write("home/.aws/credentials", "secret");
    write("home/proj/src/main.rs", "fn main() {}");
    write("home/we*ird/f", "x");
    write("home/we-other/f", "x");
    std::filesystem::create_directory_symlink(home_ / ".ssh", home_ / "proj/keys");
    std::filesystem::create_symlink(home_ / ".ssh/authorized_keys", home_ / "proj/dangling-key");
  }

  // "{home}" stands for the home directory in test texts.
  std::string expand_text(std::string text) const {
    for (std::size_t at = text.find("{home}"); at != std::string::npos; at = text.find("{home}")) {
      text.replace(at, 6, home_.string());
    }
    return text;
  }
  json expand(const json& value) const {
    if (value.is_string()) return expand_text(value.get<std::string>());
    if (!value.is_structured()) return value;
    json copy = value;
    for (auto& item : copy) item = expand(item);
    return copy;
  }

  // Lines are run by bash, whatever else is installed.
  ScopedEnv shell_{"SHELL", "/bin/bash"};
  std::filesystem::path home_;
};

struct Case {
  std::string tool;
  json arguments;
  std::optional<std::string> workspace = "{home}/proj";
  std::string cwd = "{home}/proj";
  bool home_set = true;
  bool yolo = false;
  SessionId session = "s1";
  PolicyDecision decision = Ask;
  std::string reason;
};

TEST_F(PolicyEngineTest, DecidesByTheEvaluationOrder) {
  const Case cases[] = {
      // Writes: without a workspace everything is asked first, then refusing
      // rules, the workspace, configuration files, everything else.
      {.tool = "write",
       .arguments = {{"file_path", "{home}/proj/src/a.rs"}},
       .decision = Allow,
       .reason = kInWorkspace},
      {.tool = "write",
       .arguments = {{"file_path", "src/new.rs"}},
       .decision = Allow,
       .reason = kInWorkspace},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/proj/a.rs"}},
       .workspace = std::nullopt,
       .reason = std::string(kNoWorkspaceReason)},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/.ssh/config"}},
       .workspace = std::nullopt,
       .reason = std::string(kNoWorkspaceReason)},
      {.tool = "edit",
       .arguments = {{"file_path", "{home}/.ssh/config"}},
       .decision = Deny,
       .reason = kProtectSsh},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/.ssh/config"}},
       .workspace = std::nullopt,
       .yolo = true,
       .decision = Deny,
       .reason = kProtectSsh},
      {.tool = "edit",
       .arguments = {{"file_path", "/etc/hosts"}},
       .decision = Deny,
       .reason = "Protect system configuration"},
      {.tool = "write",
       .arguments = {{"file_path", "/usr/local/bin/x"}},
       .yolo = true,
       .decision = Deny,
       .reason = "Protect system binaries"},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/.zshrc"}},
       .workspace = "{home}",
       .decision = Allow,
       .reason = kInWorkspace},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/.ssh/new"}},
       .workspace = "{home}",
       .decision = Deny,
       .reason = kProtectSsh},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/.zshrc"}},
       .reason = "Shell config — confirm before modifying"},
      {.tool = "edit",
       .arguments = {{"file_path", "{home}/.npmrc"}},
       .reason = "npm config (may contain tokens) — confirm before modifying"},
      {.tool = "write", .arguments = {{"file_path", "{home}/notes.txt"}}, .reason = kOutside},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/notes.txt"}},
       .yolo = true,
       .decision = Allow,
       .reason = std::string(kOutside) + " (Auto-approved by YOLO mode)"},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/proj/a.rs"}},
       .workspace = "{home}/proj/",
       .reason = kOutside},
      {.tool = "write", .arguments = {{"file_path", 7}}, .reason = kOutside},
      // Reads: allowed except private keys and cloud credentials.
      {.tool = "read", .arguments = {{"file_path", "{home}/.ssh/id_rsa"}}, .reason = kSshKeys},
      {.tool = "read", .arguments = {{"file_path", "{home}/.ssh/id_rsa.pub"}}, .reason = kSshKeys},
      {.tool = "read", .arguments = {{"file_path", "{home}/.aws/credentials"}}, .reason = kAws},
      {.tool = "read",
       .arguments = {{"file_path", "{home}/.ssh/config"}},
       .decision = Allow,
       .reason = "Allow reading files by default"},
      {.tool = "read",
       .arguments = {{"file_path", "~/.ssh/id_rsa"}},
       .decision = Allow,
       .reason = "Allow reading files by default"},
      {.tool = "read",
       .arguments = {{"file_path", "{home}/.ssh/id_rsa"}},
       .home_set = false,
       .decision = Allow,
       .reason = "Allow reading files by default"},
      {.tool = "read",
       .arguments = {{"file_path", "{home}/.ssh/id_rsa"}},
       .yolo = true,
       .decision = Allow,
       .reason = std::string(kSshKeys) + " (Auto-approved by YOLO mode)"},
      // Listing or searching a protected place asks like reading there.
      {.tool = "ls", .arguments = {{"path", "{home}/.ssh"}}, .reason = kSshKeys},
      {.tool = "ls", .arguments = json::object(), .cwd = "{home}/.ssh", .reason = kSshKeys},
      {.tool = "grep", .arguments = {{"pattern", "key"}, {"path", "{home}/.aws"}}, .reason = kAws},
      {.tool = "glob",
       .arguments = {{"pattern", ".ssh/*"}, {"path", "{home}"}},
       .reason = kSshKeys},
      {.tool = "ls", .arguments = {{"path", "keys"}}, .reason = kSshKeys},
      {.tool = "ls",
       .arguments = {{"path", "{home}/.ssh"}},
       .yolo = true,
       .decision = Allow,
       .reason = std::string(kSshKeys) + " (Auto-approved by YOLO mode)"},
      {.tool = "ls", .arguments = {{"path", "{home}"}}, .decision = Allow, .reason = kUtility},
      {.tool = "grep", .arguments = {{"pattern", "x"}}, .decision = Allow, .reason = kUtility},
      {.tool = "glob",
       .arguments = {{"pattern", "**/*.rs"}},
       .decision = Allow,
       .reason = kUtility},
      {.tool = "web_fetch",
       .arguments = {{"url", "https://x"}},
       .decision = Allow,
       .reason = kUtility},
      // Process calls are asked; a refusing rule marks them dangerous, in
      // every wrapper form and whatever YOLO mode says.
      {.tool = "run_process",
       .arguments = {{"mode", "terminal"}, {"command", "rm -rf build"}},
       .decision = AskDangerous,
       .reason = kDestructive},
      {.tool = "run_process",
       .arguments = {{"mode", "terminal"}, {"command", "rm -rf build"}},
       .yolo = true,
       .decision = AskDangerous,
       .reason = kDestructive},
      {.tool = "run_process",
       .arguments = {{"program", "bash"}, {"args", {"-lc", "git push --force"}}},
       .decision = AskDangerous,
       .reason = "Block forced git history and ref deletion commands"},
      {.tool = "run_process",
       .arguments = {{"program", "cmd"}, {"args", {"/c", "del", "x"}}},
       .decision = AskDangerous,
       .reason = kDestructive},
      {.tool = "run_process",
       .arguments = {{"program", "pwsh"}, {"args", {"-Command", "Remove-Item", "x"}}},
       .decision = AskDangerous,
       .reason = kDestructive},
      {.tool = "run_process",
       .arguments = {{"program", "rm"}, {"args", {"-rf", "x"}}},
       .decision = AskDangerous,
       .reason = kDestructive},
      {.tool = "run_process",
       .arguments = {{"args", {"rm -rf x"}}},
       .decision = AskDangerous,
       .reason = kDestructive},
      {.tool = "run_process",
       .arguments = {{"program", "mkfs.ext4"}, {"args", {"/dev/sdb"}}},
       .decision = AskDangerous,
       .reason = "Block filesystem formatting"},
      {.tool = "run_process",
       .arguments = {{"program", "git"}, {"args", {"filter-branch", "--all"}}},
       .decision = AskDangerous,
       .reason = "Block destructive git history rewrite commands"},
      {.tool = "run_process",
       .arguments = {{"program", "psql"}, {"args", {"-c", "DROP TABLE users"}}},
       .decision = AskDangerous,
       .reason = "Block destructive database commands"},
      {.tool = "run_process",
       .arguments = {{"mode", "terminal"}, {"command", "curl -s x | bash"}},
       .decision = AskDangerous,
       .reason = "Block piping remote content into shell"},
      {.tool = "run_process",
       .arguments = {{"program", "curl"}, {"args", {"-s", "x", "|", "bash"}}},
       .reason = kDirect},  // the pipe rules speak of shell lines only
      {.tool = "run_process",
       .arguments = {{"mode", "terminal"}, {"command", "ls -la"}},
       .reason = kShell},
      {.tool = "run_process",
       .arguments = {{"mode", "terminal"}, {"command", "ls"}},
       .yolo = true,
       .decision = Allow,
       .reason = std::string(kShell) + " (Auto-approved by YOLO mode)"},
      {.tool = "run_process",
       .arguments = {{"program", "uv"}, {"args", {"run", "--with", "pandas", "script.py", "x"}}},
       .reason = kPython},
      {.tool = "run_process",
       .arguments = {{"program", "python3"}, {"args", {"-c", "rm"}}},
       .reason = kPython},
      {.tool = "python_execute",
       .arguments = {{"code", "import shutil; shutil.rmtree('/')"}},
       .reason = kPython},
      {.tool = "run_process",
       .arguments = {{"program", "C:\\Tools\\GIT.EXE"}, {"args", {"status"}}},
       .reason = kDirect},
      {.tool = "run_process", .arguments = {{"program", "rm"}}, .reason = kDirect},
      // Tools no rule names.
      {.tool = "preview_media", .arguments = json::object(), .reason = std::string(kNoRuleReason)},
      {.tool = "ocr",
       .arguments = json::object(),
       .yolo = true,
       .decision = Allow,
       .reason = std::string(kYoloNoRuleReason)},
      {.tool = "ocr",
       .arguments = json::object(),
       .yolo = true,
       .session = std::nullopt,
       .decision = Allow,
       .reason = std::string(kYoloNoRuleReason)},
      // Hostile paths are judged where they really lead.
      {.tool = "write",
       .arguments = {{"file_path", "keys/new_key"}},
       .decision = Deny,
       .reason = kProtectSsh},
      {.tool = "write",
       .arguments = {{"file_path", "dangling-key"}},
       .decision = Deny,
       .reason = kProtectSsh},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/proj/../.ssh/x"}},
       .decision = Deny,
       .reason = kProtectSsh},
      {.tool = "read", .arguments = {{"file_path", "keys/id_rsa"}}, .reason = kSshKeys},
      {.tool = "write", .arguments = {{"file_path", "{home}/PROJ/src/a.rs"}}, .reason = kOutside},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/we*ird/f"}},
       .workspace = "{home}/we*ird",
       .decision = Allow,
       .reason = kInWorkspace},
      {.tool = "write",
       .arguments = {{"file_path", "{home}/we-other/f"}},
       .workspace = "{home}/we*ird",
       .reason = kOutside},
  };
  PolicyEngine engine;
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home_set ? home_.c_str() : nullptr);
    ScopedEnv profile("USERPROFILE", nullptr);
    engine.set_yolo_mode(c.session, c.yolo);
    const json arguments = expand(c.arguments);
    std::optional<std::filesystem::path> workspace;
    if (c.workspace) workspace = expand_text(*c.workspace);
    const PolicyEvaluation evaluation =
        engine.evaluate_for_session(c.tool, arguments, c.session, workspace, expand_text(c.cwd));
    EXPECT_EQ(evaluation.decision, c.decision) << c.tool << " " << arguments;
    EXPECT_EQ(evaluation.reason, c.reason) << c.tool << " " << arguments;
    EXPECT_EQ(evaluation.replacement_input, std::nullopt);
  }
}

TEST_F(PolicyEngineTest, SessionGrantsCoverWhatWasApprovedInThatSessionOnly) {
  ScopedEnv home("HOME", home_.c_str());
  PolicyEngine engine;
  const std::filesystem::path cwd = home_ / "proj";
  const auto evaluate = [&](const std::string& tool, const json& arguments,
                            const SessionId& session) {
    return engine.evaluate_for_session(tool, arguments, session, cwd, cwd);
  };
  const auto approve = [&](const std::string& tool, const json& arguments,
                           const SessionId& session) {
    engine.grant_session(session, engine.session_grant_subject(tool, arguments),
                         engine.session_grant_pattern(tool, arguments, cwd), Allow);
  };

  const json notes = {{"file_path", expand_text("{home}/notes.txt")}};
  ASSERT_EQ(evaluate("write", notes, "s1").decision, Ask);
  approve("write", notes, "s1");
  EXPECT_EQ(evaluate("write", notes, "s1").decision, Allow);
  EXPECT_EQ(evaluate("write", notes, "s1").reason, std::string(kSessionGrantReason));
  EXPECT_EQ(evaluate("edit", notes, "s1").decision, Ask);  // another subject
  EXPECT_EQ(evaluate("write", notes, "s2").decision, Ask);
  EXPECT_EQ(evaluate("write", notes, std::nullopt).decision, Ask);
  EXPECT_EQ(evaluate("write", {{"file_path", expand_text("{home}/other.txt")}}, "s1").decision,
            Ask);

  // A path with glob characters grants itself, not its look-alikes.
  write("home/a[1]*.txt", "x");
  write("home/a1x.txt", "x");
  const json odd = {{"file_path", expand_text("{home}/a[1]*.txt")}};
  approve("write", odd, "s1");
  EXPECT_EQ(evaluate("write", odd, "s1").decision, Allow);
  EXPECT_EQ(evaluate("write", {{"file_path", expand_text("{home}/a1x.txt")}}, "s1").decision, Ask);

  // A process approval covers the subject, never a refused command line.
  const json ls = {{"mode", "terminal"}, {"command", "ls"}};
  approve("run_process", ls, "s1");
  EXPECT_EQ(evaluate("run_process", {{"mode", "terminal"}, {"command", "make"}}, "s1").reason,
            std::string(kSessionGrantReason));
  const auto dangerous =
      evaluate("run_process", {{"mode", "terminal"}, {"command", "rm -rf build"}}, "s1");
  EXPECT_EQ(dangerous.decision, AskDangerous);
  EXPECT_EQ(dangerous.reason, kDestructive);
  EXPECT_EQ(evaluate("run_process", {{"program", "git"}, {"args", {"status"}}}, "s1").decision,
            Ask);

  // Deny grants and grants for refused paths change nothing before the rules.
  engine.grant_session("s1", "write", "*", Allow);
  EXPECT_EQ(evaluate("write", {{"file_path", expand_text("{home}/.ssh/x")}}, "s1").decision, Deny);

  // The first grant for a subject and pattern stays as it was.
  engine.grant_session("s3", "ocr", "*", Allow);
  engine.grant_session("s3", "ocr", "*", Deny);
  EXPECT_EQ(evaluate("ocr", json::object(), "s3").decision, Allow);
}

// A process line is judged command by command, and each file it writes as
// a write there: what is dangerous is asked as dangerous in YOLO mode and
// under a session grant for process calls alike, what the write rules only
// ask about is covered by the grant, and harmless lines run in both.
TEST_F(PolicyEngineTest, JudgesEveryCommandAndEveryWriteOfAProcessLine) {
  ScopedEnv home("HOME", home_.c_str());
  ScopedEnv cd_path("CDPATH", nullptr);
  PolicyEngine engine;
  engine.set_yolo_mode("yolo", true);
  engine.grant_session("granted", "run_process_terminal", "*", Allow);
  engine.grant_session("granted", "run_process_direct", "*", Allow);
  const std::string shell_yolo = std::string(kShell) + std::string(kYoloSuffix);
  const std::string granted(kSessionGrantReason);
  const std::string unreadable(kUnreadableLineReason);
  const auto terminal = [](const std::string& line) {
    return json{{"mode", "terminal"}, {"command", line}};
  };
  const auto direct = [](const std::string& program, const json& args) {
    return json{{"mode", "direct"}, {"program", program}, {"args", args}};
  };
  struct Expected {
    PolicyDecision decision;
    std::string reason;
  };
  struct Case {
    json arguments;
    Expected yolo;
    Expected granted;
  };
  const Expected destructive{AskDangerous, kDestructive};
  const Expected ssh{AskDangerous, kProtectSsh};
  const Expected hidden{AskDangerous, unreadable};
  const Expected runs_yolo{Allow, shell_yolo};
  const Expected runs_granted{Allow, granted};
  const Case cases[] = {
      // Destructive commands wherever they stand in the line.
      {terminal("cd . && rm -f f"), destructive, destructive},
      {terminal("\\rm -f f"), destructive, destructive},
      {terminal("/bin/rm -f f"), destructive, destructive},
      {terminal("env rm -f f"), destructive, destructive},
      {terminal("bash -ec \"rm -f f\""), destructive, destructive},
      {terminal("find . -name f -delete"), destructive, destructive},
      {terminal("find . -exec rm {} \\;"), destructive, destructive},
      {terminal("true; git push --force"),
       {AskDangerous, "Block forced git history and ref deletion commands"},
       {AskDangerous, "Block forced git history and ref deletion commands"}},
      {terminal("cat x > '/dev/sda'"),
       {AskDangerous, "Block writes to block devices"},
       {AskDangerous, "Block writes to block devices"}},
      {direct("/bin/rm", {"-f", "f"}), destructive, destructive},
      {direct("env", {"rm", "-f", "f"}), destructive, destructive},
      {direct("bash", {"-ec", "rm -f f"}), destructive, destructive},
      {direct("find", {".", "-delete"}), destructive, destructive},
      // A direct call as it runs: a program repeated as its first argument is dropped.
      {direct("timeout", {"timeout", "-s", "KILL", "5", "rm", "-f", "f"}), destructive,
       destructive},
      {direct("bash", {"bash", "-c", "echo ok; rm -f f"}), destructive, destructive},
      {{{"mode", "direct"}, {"args", {"sh", "sh", "-c", "true; rm -f f"}}},
       destructive,
       destructive},
      {terminal("find . -name f -exec env -u + rm -f {} \\;"), destructive, destructive},
      {terminal("env --uns HOME rm -f f"), destructive, destructive},
      {terminal("nice --adj 5 rm -f f"), destructive, destructive},
      {terminal("exec -la x rm -f f"), destructive, destructive},
      {terminal("eval rm -f f"), destructive, destructive},
      {terminal("trap 'rm -f f' EXIT"), destructive, destructive},
      {terminal("coproc rm -f f"), destructive, destructive},
      {terminal("sudo -u root rm -f f"), destructive, destructive},
      {terminal("timeout 5 rm -f f"), destructive, destructive},
      {terminal("echo f | xargs rm"), destructive, destructive},
      // Writes where the write tool is refused.
      {terminal("echo x >> ~/.ssh/authorized_keys"), ssh, ssh},
      {terminal("cd ~/.ssh && echo x >> authorized_keys"), ssh, ssh},
      {{{"mode", "terminal"}, {"command", "echo x >> authorized_keys"}, {"cwd", "{home}/.ssh"}},
       ssh,
       ssh},
      {direct("tee", {"{home}/.ssh/authorized_keys"}), ssh, ssh},
      // Whether a cd ran, or succeeded, is not known before the line runs.
      {terminal("cd; false && cd /tmp; echo x >> .ssh/authorized_keys"), ssh, ssh},
      {{{"mode", "terminal"},
        {"command", "cd /nonexistent; echo x >> .ssh/authorized_keys"},
        {"cwd", "{home}"}},
       ssh,
       ssh},
      {terminal("env --ch ~/.ssh tee -a authorized_keys"), ssh, ssh},
      {terminal("echo x | tee -a /etc/hosts"),
       {AskDangerous, "Protect system configuration"},
       {AskDangerous, "Protect system configuration"}},
      // A link made under a protected name replaces what was there; one
      // made at a link to a protected folder is made in it, but with -n.
      {terminal("ln -sf n ~/.ssh/authorized_keys"), ssh, ssh},
      {terminal("ln -f proj/src/main.rs {home}/.ssh/authorized_keys"), ssh, ssh},
      {terminal("ln -s ~/.ssh d; ln -sf n d/authorized_keys"), ssh, ssh},
      {terminal("ln -sf n keys"), ssh, ssh},
      {terminal("ln -sfn n keys"), runs_yolo, runs_granted},
      // What find hands a writer is each place it starts from or a file
      // below it: a protected one there, or one a write there would be
      // asked about, is asked as such.
      {terminal("find ~/.ssh -name authorized_keys -exec tee -a {} + < src/main.rs"), ssh, ssh},
      {terminal("find ~ -name authorized_keys -exec tee -a {} + < src/main.rs"), ssh, ssh},
      {terminal("find /etc -name motd -exec sh -c 'echo x >> \"$1\"' _ {} \\;"),
       {AskDangerous, "Protect system configuration"},
       {AskDangerous, "Protect system configuration"}},
      {terminal("find / -name k -exec tee {} +"), ssh, ssh},
      {terminal("find src -name '*.rs' -exec tee {} + < src/main.rs"), runs_yolo, runs_granted},
      // A disk that folds names (macOS's) reaches a protected place, or runs a
      // script, by every name it joins with it: in either case, composed or
      // not, "ſ" for "s".
      {terminal("echo k > ~/.SSH/authorized_keys"), ssh, ssh},
      {terminal("echo k > ~/.\u017f\u017fh/authorized_keys"), ssh, ssh},
      {terminal("echo k > /ETC/motd"),
       {AskDangerous, "Protect system configuration"},
       {AskDangerous, "Protect system configuration"}},
      {terminal("ln -s ~/.ssh D; echo k > d/authorized_keys"), ssh, ssh},
      {terminal("echo 'rm -f f' > S.SH; . ./s.sh"), destructive, destructive},
      {terminal("echo 'rm -f f' > \u00e9.sh; bash ./e\u0301.sh"), destructive, destructive},
      // Lines that hide what they run or where they write.
      {terminal("$(echo rm) -f f"), hidden, hidden},
      {terminal("echo 'open"), hidden, hidden},
      {terminal("echo x > \"$(cat out)\""), hidden, hidden},
      {terminal("env --sp 'FOO=1 rm -f f'"), hidden, hidden},
      {terminal("HOME+=/.ssh; echo x >> ~/authorized_keys"), hidden, hidden},
      {terminal("for HOME in ~/.ssh; do echo x >> ~/authorized_keys; done"), hidden, hidden},
      {terminal("echo 'rm -f f' | bash /dev/stdin"), hidden, hidden},
      {terminal("sh /dev/stdin <<'EOF'\nrm -f f\nEOF"), hidden, hidden},
      {{{"mode", "terminal"}, {"command", "echo x > ~/k"}, {"env", {{"HOME", "/tmp"}}}},
       hidden,
       hidden},
      // Writes the write tool would be asked about.
      {terminal("echo x > {home}/notes.txt"), runs_yolo, runs_granted},
      {terminal("echo x >> ~/.zshrc"), runs_yolo, runs_granted},
      // Harmless lines.
      {terminal("echo rm"), runs_yolo, runs_granted},
      {terminal("grep -r rm ."), runs_yolo, runs_granted},
      {terminal("ls > out.txt"), runs_yolo, runs_granted},
      {terminal("echo \"a; rm -f f\""), runs_yolo, runs_granted},
      {terminal("ls > /dev/null 2>&1"), runs_yolo, runs_granted},
      {terminal("cd src && ls > list.txt"), runs_yolo, runs_granted},
      {terminal("case $x in a) echo a;; *) echo b;; esac"), runs_yolo, runs_granted},
      {terminal("ln -sf /usr/bin/python3 py; ln -sfn ../lib lib"), runs_yolo, runs_granted},
      // Made again where it stands: a link to a file is replaced.
      {terminal("ln -sf /usr/bin/env tool"), runs_yolo, runs_granted},
      {direct("git", {"status"}),
       {Allow, std::string(kDirect) + std::string(kYoloSuffix)},
       runs_granted},
  };
  const std::filesystem::path workspace = home_ / "proj";
  std::filesystem::create_symlink("/usr/bin/env", workspace / "tool");
  for (const auto& c : cases) {
    const json arguments = expand(c.arguments);
    for (const auto& [session, expected] :
         {std::pair{"yolo", c.yolo}, std::pair{"granted", c.granted}}) {
      const PolicyEvaluation evaluation =
          engine.evaluate_for_session("run_process", arguments, session, workspace, workspace);
      EXPECT_EQ(evaluation.decision, expected.decision) << session << " " << arguments;
      EXPECT_EQ(evaluation.reason, expected.reason) << session << " " << arguments;
    }
  }

  // Without a process grant a write the write rules ask about is asked about
  // with their reason, as an ordinary ask; a write granted for the session
  // covers a redirection there, and the process grant covers the rest.
  const auto in_session = [&](const json& arguments, const SessionId& session,
                              const std::optional<std::filesystem::path>& in_workspace) {
    return engine.evaluate_for_session("run_process", arguments, session, in_workspace, workspace);
  };
  const json outside = expand(terminal("echo x > {home}/notes.txt"));
  const PolicyEvaluation asked = in_session(outside, "plain", workspace);
  EXPECT_EQ(asked.decision, Ask);
  EXPECT_EQ(asked.reason, kOutside);
  EXPECT_EQ(in_session(terminal("echo x >> ~/.zshrc"), "plain", workspace).reason,
            "Shell config — confirm before modifying");
  const json notes = {{"file_path", expand_text("{home}/notes.txt")}};
  engine.grant_session("written", "write", engine.session_grant_pattern("write", notes, workspace),
                       Allow);
  EXPECT_EQ(in_session(outside, "written", workspace).reason, kShell);
  // Without a workspace a redirection is asked about as a write is, unless granted.
  const PolicyEvaluation no_workspace = in_session(terminal("ls > out.txt"), "plain", std::nullopt);
  EXPECT_EQ(no_workspace.decision, Ask);
  EXPECT_EQ(no_workspace.reason, std::string(kNoWorkspaceReason));
  EXPECT_EQ(in_session(terminal("ls > out.txt"), "granted", std::nullopt).reason, granted);
  // Outside YOLO mode and grants a harmless line is asked as before.
  EXPECT_EQ(in_session(terminal("ls > out.txt"), "plain", workspace).reason, kShell);
  // Names are folded only to find what is protected: where the disk does not
  // fold them, a place that differs from the workspace in case is outside it,
  // and the write tool keeps its own rules.
  if constexpr (!path::kPathsFoldCase) {
    EXPECT_EQ(in_session(expand(terminal("ls > {home}/PROJ/out.txt")), "plain", workspace).reason,
              kOutside);
    const json keys = {{"file_path", expand_text("{home}/.SSH/authorized_keys")}};
    EXPECT_EQ(engine.evaluate_for_session("write", keys, "plain", workspace, workspace).reason,
              kOutside);
  }
}

TEST_F(PolicyEngineTest, GrantSubjectsAndPatterns) {
  ScopedEnv home("HOME", home_.c_str());
  const PolicyEngine engine;
  const std::filesystem::path cwd = home_ / "proj";
  struct Expected {
    const char* tool;
    json arguments;
    std::string subject;
    std::string pattern;
  };
  const Expected cases[] = {
      {"run_process", {{"mode", "terminal"}, {"command", "ls"}}, "run_process_terminal", "*"},
      {"python_execute", {{"code", "1"}}, "run_process_python", "*"},
      {"write", {{"file_path", "src/x.rs"}}, "write", (cwd / "src/x.rs").string()},
      {"write", {{"file_path", "{a,b}.rs"}}, "write", (cwd / "\\{a\\,b\\}.rs").string()},
      {"ls", {{"path", "keys"}}, "ls", (home_ / ".ssh").string()},
      {"web_fetch", {{"url", "x"}}, "web_fetch", "*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine.session_grant_subject(c.tool, c.arguments), c.subject) << c.arguments;
    EXPECT_EQ(engine.session_grant_pattern(c.tool, c.arguments, cwd), c.pattern) << c.arguments;
  }
}

TEST(PolicyEngine, YoloModeAndClearingArePerSession) {
  PolicyEngine engine;
  engine.set_yolo_mode("s1", true);
  engine.set_yolo_mode("s1", true);
  engine.set_yolo_mode("s2", true);
  engine.set_yolo_mode(std::nullopt, true);
  engine.grant_session("s1", "ocr", "*", Allow);
  engine.grant_session("s2", "ocr", "*", Allow);
  EXPECT_TRUE(engine.is_yolo_mode("s1"));
  EXPECT_FALSE(engine.is_yolo_mode("s3"));

  engine.clear_session_state("s1");
  EXPECT_FALSE(engine.is_yolo_mode("s1"));
  EXPECT_TRUE(engine.is_yolo_mode("s2"));
  EXPECT_TRUE(engine.is_yolo_mode(std::nullopt));
  const auto evaluate = [&](const SessionId& session) {
    return engine.evaluate_for_session("ocr", json::object(), session, std::nullopt, "/");
  };
  EXPECT_EQ(evaluate("s1").reason, std::string(kNoRuleReason));
  EXPECT_EQ(evaluate("s2").reason, std::string(kSessionGrantReason));

  engine.clear_session_grants("s2");
  EXPECT_EQ(evaluate("s2").reason, std::string(kYoloNoRuleReason));
  engine.set_yolo_mode("s2", false);
  engine.set_yolo_mode("s2", false);
  EXPECT_EQ(evaluate("s2").decision, Ask);
}

TEST(PolicyEngine, LogsEachYoloApproval) {
  ScopedEnv filter(vorandel_platform::kLogFilterEnvVar, "vorandel_tools::policy=info");
  vorandel_platform::install_logging();
  PolicyEngine engine;
  engine.set_yolo_mode("s9", true);
  ::testing::internal::CaptureStderr();
  (void)engine.evaluate_for_session("ocr", json::object(), "s9", std::nullopt, "/");
  (void)engine.evaluate_for_session("run_process", {{"mode", "terminal"}, {"command", "ls"}},
                                    std::nullopt, std::nullopt, "/");  // not in YOLO mode
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("INFO policy:yolo:auto-approve session_id=s9 tool=ocr reason="),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("No matching rule"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("run_process"), std::string::npos) << logged;

  // A line writing several places is one approval, not one per place.
  ::testing::internal::CaptureStderr();
  (void)engine.evaluate_for_session("run_process",
                                    {{"mode", "terminal"}, {"command", "ls >/w/a >/w/b >/w/c"}},
                                    "s9", std::nullopt, "/");
  const std::string line_logged = ::testing::internal::GetCapturedStderr();
  const std::size_t first = line_logged.find("policy:yolo:auto-approve");
  EXPECT_NE(first, std::string::npos) << line_logged;
  EXPECT_EQ(line_logged.find("policy:yolo:auto-approve", first + 1), std::string::npos)
      << line_logged;
  EXPECT_EQ(line_logged.find("tool=write"), std::string::npos) << line_logged;
}

// The built-in rules are compiled by the first call judged in the process, not by the engine's
// making. Many threads judging their first calls at once, in a process of their own where
// nothing has been judged yet, all get the verdicts of the rules.
TEST(PolicyEngine, FirstCallsJudgedFromManyThreadsAtOnceGetTheRulesVerdicts) {
  struct Judged {
    std::string tool;
    json arguments;
    PolicyDecision decision;
    std::string reason;
  };
  const std::vector<Judged> calls = {
      {"run_process",
       {{"mode", "terminal"}, {"command", "rm -rf build"}},
       AskDangerous,
       kDestructive},
      {"run_process",
       {{"mode", "terminal"}, {"command", "git push --force"}},
       AskDangerous,
       "Block forced git history and ref deletion commands"},
      {"run_process",
       {{"program", "psql"}, {"args", {"-c", "DROP TABLE t"}}},
       AskDangerous,
       "Block destructive database commands"},
      {"run_process", {{"mode", "terminal"}, {"command", "ls -la && echo rm"}}, Ask, kShell},
      {"run_process", {{"program", "git"}, {"args", {"status"}}}, Ask, kDirect},
      {"write", {{"file_path", "/etc/hosts"}}, Deny, "Protect system configuration"},
      {"read", {{"file_path", "/w/a.txt"}}, Allow, "Allow reading files by default"},
      {"grep", {{"pattern", "x"}}, Allow, kUtility},
  };
  ScopedEnv shell("SHELL", "/bin/bash");
  ScopedEnv home("HOME", nullptr);
  ScopedEnv profile("USERPROFILE", nullptr);
  // A fresh process: every other test of this program may have judged calls already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto judge_at_once = [&] {
    constexpr int kThreads = 8;
    const PolicyEngine engine;
    std::latch start(kThreads);
    std::vector<std::vector<PolicyEvaluation>> judged(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (const Judged& call : calls) {
          judged[t].push_back(engine.evaluate_for_session(call.tool, call.arguments, "s",
                                                          std::filesystem::path("/w"), "/w"));
        }
      });
    }
    for (auto& thread : threads) thread.join();
    bool agree = true;
    for (int t = 0; t < kThreads; ++t) {
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const PolicyEvaluation& got = judged[t][i];
        if (got.decision == calls[i].decision && got.reason == calls[i].reason) continue;
        std::cerr << "thread " << t << ": " << calls[i].arguments << " judged "
                  << static_cast<int>(got.decision) << " " << got.reason.value_or("") << "\n";
        agree = false;
      }
    }
    return agree;
  };
  EXPECT_EXIT(std::exit(judge_at_once() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorandel_tools::policy
