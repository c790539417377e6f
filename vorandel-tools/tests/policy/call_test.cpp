/*
 * Checks how a tool call is reduced to what the policy judges: a subject, a command, a file path,
 * and the argument list that a direct process call really starts. Most tests are tables that pair
 * a call's JSON arguments with the expected reading. The command matched by the rules and the
 * words started by the runner can differ for the same call, so they are checked both separately
 * and from one shared reading. The last test checks how a session grant is matched against a
 * subject, path and command.
 */
#include "vorandel_tools/policy/call.h"

#include <gtest/gtest.h>

#include "vorandel_tools/policy/types.h"

namespace vorandel_tools::policy {
namespace {

using nlohmann::json;

TEST(PolicySubjectAndCommand, ReadProcessCallsInEveryWrapperForm) {
  struct Case {
    const char* tool;
    json arguments;
    std::string subject;
    // Empty when the call yields no command, which is different from an empty command.
    std::optional<std::string> command;
  };
  // Shell wrappers are judged by the line they carry, and uv running Python by the Python command:
  // "uv run --with pandas script.py x" loses the option with its value and reads "python script.py
  // x". A shell without a usable inline line keeps the terminal subject but shows its full words,
  // as "cmd /c" with a blank line does. Arguments that are not strings are left out, so {1,
  // "x.py"} leaves "x.py". A single argument without a program is split into words.
  const Case cases[] = {
      {"python_execute", {{"code", "print(1)"}}, "run_process_python", "print(1)"},
      {"python_execute", {{"code", 1}}, "run_process_python", std::nullopt},
      {"run_process",
       {{"mode", "terminal"}, {"command", "rm -rf build"}},
       "run_process_terminal",
       "rm -rf build"},
      {"run_process", {{"mode", "terminal"}}, "run_process_terminal", std::nullopt},
      {"run_process",
       {{"program", "git"}, {"args", {"status"}}},
       "run_process_direct",
       "git status"},
      {"run_process",
       {{"mode", "direct"}, {"program", "C:\\Tools\\GIT.EXE"}, {"args", {"status"}}},
       "run_process_direct",
       "C:\\Tools\\GIT.EXE status"},
      {"run_process",
       {{"program", "bash"}, {"args", {"-lc", "git push --force"}}},
       "run_process_terminal",
       "git push --force"},
      {"run_process",
       {{"program", "/bin/sh"}, {"args", {"-e", "--command", "rm x", "y"}}},
       "run_process_terminal",
       "rm x"},
      {"run_process",
       {{"program", "bash"}, {"args", {"script.sh", "-c"}}},
       "run_process_terminal",
       "bash script.sh -c"},  // nothing after -c
      {"run_process",
       {{"program", "cmd.exe"}, {"args", {"/C", "del", "x"}}},
       "run_process_terminal",
       "del x"},
      {"run_process",
       {{"program", "cmd"}, {"args", {"/c", "  "}}},
       "run_process_terminal",
       "cmd /c   "},
      {"run_process",
       {{"program", "pwsh"}, {"args", {"-NoProfile", "-COMMAND", "Remove-Item", "x"}}},
       "run_process_terminal",
       "Remove-Item x"},
      {"run_process",
       {{"program", "powershell"}, {"args", {"-File", "a.ps1", "-c", "x"}}},
       "run_process_terminal",
       "powershell -File a.ps1 -c x"},
      {"run_process",
       {{"program", "uv"}, {"args", {"run", "--with", "pandas", "script.py", "x"}}},
       "run_process_python",
       "python script.py x"},
      {"run_process",
       {{"program", "uv"}, {"args", {"run", "--script", "-q", "python", "-V"}}},
       "run_process_python",
       "python -V"},
      {"run_process",
       {{"program", "uv"}, {"args", {"run", "--", "-x.py"}}},
       "run_process_python",
       "python -x.py"},
      {"run_process",
       {{"program", "uv"}, {"args", {"run", "ruff", "check"}}},
       "run_process_direct",
       "uv run ruff check"},
      {"run_process",
       {{"program", "uv"}, {"args", {"run", "x.pyc"}}},
       "run_process_direct",
       "uv run x.pyc"},
      {"run_process",
       {{"program", "uv"}, {"args", {"-c", "print(1)"}}},
       "run_process_python",
       "python -c print(1)"},
      {"run_process", {{"args", {"uv run x.py"}}}, "run_process_python", "python x.py"},
      {"run_process", {{"args", {"rm -rf build"}}}, "run_process_direct", "rm -rf build"},
      {"run_process",
       {{"program", "python3"}, {"args", {1, "x.py"}}},
       "run_process_python",
       "python3 x.py"},
      // Without a usable program nothing is known but the mode.
      {"run_process", {{"program", "rm"}}, "run_process_direct", std::nullopt},
      {"run_process", {{"args", json::array()}}, "run_process_direct", std::nullopt},
      {"run_process",
       {{"program", "python"}, {"args", {"'open quote"}}},
       "run_process_direct",
       std::nullopt},
      {"run_process",
       {{"mode", "other"}, {"program", "bash"}, {"args", {"-c", "x"}}},
       "run_process_terminal",
       std::nullopt},
      {"run_process", json::array(), "run_process_direct", std::nullopt},
      {"read", {{"file_path", "/x"}}, "read", std::nullopt},
      {"preview_media", json::object(), "preview_media", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derive_policy_subject(c.tool, c.arguments), c.subject) << c.arguments;
    // The subject shown in a permission prompt has to agree with the one the rules are matched on,
    // for each of these calls.
    EXPECT_EQ(permission_prompt_subject(c.tool, c.arguments), c.subject) << c.arguments;
    EXPECT_EQ(extract_command(c.tool, c.arguments), c.command) << c.arguments;
  }
}

// What the policy reads a direct call as, for judging what it runs: the
// runner's own reading, rewrites and repeated program included.
TEST(DirectCommandAsRun, IsWhatTheRunnerRuns) {
  using run_process::DirectCommand;
  // In these tables a repeated program is dropped where an option follows it, as in "timeout
  // timeout -s", but "git git status" keeps both words. "python -m pip" becomes "uv pip", and node
  // becomes Bun's run command. A call with no usable program or with an unclosed quote has no
  // reading.
  const std::pair<json, std::optional<DirectCommand>> cases[] = {
      {{{"program", "timeout"}, {"args", {"timeout", "-s", "KILL", "5", "rm", "v"}}},
       DirectCommand{"timeout", {"-s", "KILL", "5", "rm", "v"}}},
      {{{"args", {"bash", "bash", "-c", "rm v"}}}, DirectCommand{"bash", {"-c", "rm v"}}},
      {{{"program", "git"}, {"args", {"git", "status"}}}, DirectCommand{"git", {"git", "status"}}},
      {{{"program", "python"}, {"args", {"-m", "pip", "install", "x"}}},
       DirectCommand{"uv", {"pip", "install", "x"}}},
      // The policy's own reading of uv as Python is for its subject only.
      {{{"program", "uv"}, {"args", {"run", "x.py"}}}, DirectCommand{"uv", {"run", "x.py"}}},
      {{{"program", "node"}, {"args", {"x.js"}}}, DirectCommand{"/opt/bun", {"run", "x.js"}}},
      {{{"program", "rm"}}, std::nullopt},
      {{{"args", json::array()}}, std::nullopt},
      {{{"program", "python"}, {"args", {"'open quote"}}}, std::nullopt},
  };
  // A fixed path in place of a real lookup, so the expected words do not depend on whether Bun is
  // installed.
  const auto bun = [] { return std::optional<std::string>("/opt/bun"); };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(run_process_direct_command_as_run(arguments, bun), expected) << arguments;
  }
}

// One reading of a call serves the rules, which match the command it means
// (uv running Python read as Python, a shell wrapper's line), and the
// shell-line reader, which reads the argument list the runner really starts
// (Bun, uv pip, a repeated program dropped).
TEST(ProcessCallReading, HoldsWhatTheRulesMatchAndWhatTheRunnerStarts) {
  using Words = std::vector<std::string>;
  // One call with both of its readings: `command` is what the rules match, `run` what would be
  // started. They differ for "uv run x.py", which is matched as "python x.py" but started
  // unchanged.
  struct Case {
    json arguments;
    std::string subject;
    std::optional<std::string> command;
    std::optional<Words> run;  // the program, then its arguments
    // Whether reading the call may look for Bun at all; false unless a case sets it.
    bool asks_for_bun = false;
  };
  // Of these programs only node in a valid mode leads to Bun; npm is started as it is. A terminal
  // call has a command but no direct argument list, so its `run` is empty.
  const Case cases[] = {
      {{{"program", "node"}, {"args", {"x.js"}}},
       "run_process_direct",
       "node x.js",
       Words{"/opt/bun", "run", "x.js"},
       true},
      {{{"program", "npm"}, {"args", {"install"}}},
       "run_process_direct",
       "npm install",
       Words{"npm", "install"}},
      {{{"program", "uv"}, {"args", {"run", "x.py"}}},
       "run_process_python",
       "python x.py",
       Words{"uv", "run", "x.py"}},
      {{{"program", "python"}, {"args", {"-m", "pip", "install", "x"}}},
       "run_process_python",
       "python -m pip install x",
       Words{"uv", "pip", "install", "x"}},
      {{{"args", {"bash", "bash", "-c", "rm v"}}},
       "run_process_terminal",
       "rm v",
       Words{"bash", "-c", "rm v"}},
      {{{"program", "git"}, {"args", {"git", "--version"}}},
       "run_process_direct",
       "git git --version",
       Words{"git", "--version"}},
      {{{"mode", "terminal"}, {"command", "rm v"}}, "run_process_terminal", "rm v", std::nullopt},
      // A mode the runner refuses runs nothing: its program decides the
      // subject alone, and Bun is not looked for.
      {{{"mode", "other"}, {"program", "node"}, {"args", {"x.js"}}},
       "run_process_direct",
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Counted anew for each case, so that a lookup in one case cannot hide a missing or extra one
    // in another.
    int bun_asked = 0;
    const run_process::BunLocator bun = [&] {
      ++bun_asked;
      return std::optional<std::string>("/opt/bun");
    };
    // The call is read once, and the same result then serves both the rules' fields and the
    // argument list below.
    const ProcessCall call = read_tool_call("run_process", c.arguments);
    EXPECT_EQ(call.subject, c.subject) << c.arguments;
    EXPECT_EQ(call.command, c.command) << c.arguments;
    std::optional<Words> run;
    // Puts the program and its arguments into one list for comparison; `run` stays empty when
    // nothing would be started directly.
    if (const auto as_run = direct_command_as_run(call, bun)) {
      run = Words{as_run->program};
      run->insert(run->end(), as_run->args.begin(), as_run->args.end());
    }
    EXPECT_EQ(run, c.run) << c.arguments;
    // Catches a needless lookup as well as a repeated one: node asks exactly once, the other calls
    // not at all.
    EXPECT_EQ(bun_asked, c.asks_for_bun ? 1 : 0) << c.arguments;
  }
}

TEST(PolicyProgramName, OnlyAnExeEndingIsRemoved) {
  // Outer blanks and leading directories go, letters are lowered, and then an .exe ending is taken
  // off, so " C:\Tools\GIT.EXE " becomes "git". ".exe" alone leaves an empty name, which is still
  // a name, whereas a lone Unicode space gives none. "dir/" has nothing after its slash and stays
  // whole.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {" C:\\Tools\\GIT.EXE ", "git"}, {"/usr/bin/Bash", "bash"}, {".exe", ""},
      {"npm.cmd", "npm.cmd"},          {"dir/", "dir/"},          {"\u2003", std::nullopt},
  };
  for (const auto& [program, expected] : cases) {
    EXPECT_EQ(normalize_program_name(program), expected) << program;
  }
}

TEST(UnwrapShellCommand, CmdAndPowerShellForms) {
  using Args = std::vector<std::string>;
  // The words are joined by one space and only the ends trimmed: " dir " and "x " give "dir  x",
  // with both inner spaces kept.
  EXPECT_EQ(unwrap_cmd_shell_command(Args{"/K", " dir ", "x "}), "dir  x");
  // The switch that introduces the command must come first; another switch before it is not
  // skipped.
  EXPECT_EQ(unwrap_cmd_shell_command(Args{"/q", "dir"}), std::nullopt);
  EXPECT_EQ(unwrap_cmd_shell_command(Args{"/c"}), std::nullopt);
  EXPECT_EQ(unwrap_cmd_shell_command(Args{}), std::nullopt);
  EXPECT_EQ(unwrap_powershell_command(Args{"-NoLogo", "-C", "Get-Item", "x"}), "Get-Item x");
  // A script file option ends the search, so the later -Command belongs to the script and is not
  // unwrapped. In the line above, -NoLogo is passed over instead.
  EXPECT_EQ(unwrap_powershell_command(Args{"-f", "a.ps1", "-Command", "x"}), std::nullopt);
  EXPECT_EQ(unwrap_powershell_command(Args{"-Command"}), std::nullopt);
  EXPECT_EQ(unwrap_powershell_command(Args{"Get-Item"}), std::nullopt);
}

TEST(ExtractFilePath, FileToolsAndSearchedLocations) {
  // A directory that does not exist, so the expected paths come from the text alone and no link on
  // disk can change them.
  const std::filesystem::path cwd = "/no-such-cwd/sub";
  struct Case {
    const char* tool;
    json arguments;
    std::optional<std::filesystem::path> expected;
  };
  // Relative paths are resolved against the working directory and normalised. For glob, the
  // directories before the first wildcard count: ".ssh/id_*" under /no-such-home gives
  // /no-such-home/.ssh, dropping the partial name. A pattern without a wildcard is taken whole, so
  // "../../etc/passwd" climbs two levels to /etc/passwd. Tools that do not work on files give no
  // path, even when an argument looks like one.
  const Case cases[] = {
      {"read", {{"file_path", "../a.txt"}}, "/no-such-cwd/a.txt"},
      {"write", {{"file_path", "/x/./y"}}, "/x/y"},
      {"edit", {{"file_path", 5}}, std::nullopt},
      {"ls", json::object(), "/no-such-cwd/sub"},
      {"ls", {{"path", "/no-such-home/.ssh"}}, "/no-such-home/.ssh"},
      {"grep", {{"pattern", "x"}, {"path", ".."}}, "/no-such-cwd"},
      {"glob", {{"pattern", "**/*.ts"}}, "/no-such-cwd/sub"},
      {"glob", {{"pattern", ".ssh/id_*"}, {"path", "/no-such-home"}}, "/no-such-home/.ssh"},
      {"glob", {{"pattern", "/no-such-home/.aws/*"}}, "/no-such-home/.aws"},
      {"glob", {{"pattern", "../../etc/passwd"}}, "/etc/passwd"},
      {"run_process", {{"file_path", "/x"}}, std::nullopt},
      {"web_fetch", {{"path", "/x"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_file_path(c.tool, c.arguments, cwd), c.expected)
        << c.tool << " " << c.arguments;
  }
}

TEST(SessionGrantMatches, StarPathGlobOrExactCommand) {
  const SessionGrant any{"write", "*", PolicyDecision::Allow};
  const SessionGrant files{"write", "/users/me/a/*.txt", PolicyDecision::Allow};
  const SessionGrant command{"run_process_direct", "git status", PolicyDecision::Allow};
  // The star needs neither a path nor a command, but the tool must still be the one granted.
  EXPECT_TRUE(any.matches("write", std::nullopt, std::nullopt));
  EXPECT_FALSE(any.matches("edit", "/x", std::nullopt));
  EXPECT_TRUE(files.matches("write", "/users/me/a/b.txt", std::nullopt));
  // A single star stays within one directory, so a grant for a folder's text files does not reach
  // its subfolders.
  EXPECT_FALSE(files.matches("write", "/users/me/a/sub/b.txt", std::nullopt));
  // A path pattern is tried against the file path only; the same text given as a command does not
  // match.
  EXPECT_FALSE(files.matches("write", std::nullopt, "/users/me/a/b.txt"));
  EXPECT_TRUE(command.matches("run_process_direct", std::nullopt, "git status"));
  // Commands are compared exactly: a trailing space or another letter case is a different command,
  // and a call without a command matches none.
  EXPECT_FALSE(command.matches("run_process_direct", std::nullopt, "git status "));
  EXPECT_FALSE(command.matches("run_process_direct", std::nullopt, "GIT status"));
  EXPECT_FALSE(command.matches("run_process_direct", std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace vorandel_tools::policy
