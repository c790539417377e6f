#include "vorandel_tools/process/run_process_tool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "backup/backup_test_support.h"
#include "python/python_test_support.h"
#include "scoped_env.h"
#include "tool_test_support.h"
#include "vorandel_platform/testing/proc.h"
#include "vorandel_platform/testing/wait.h"
#include "vorandel_platform/thread.h"
#include "vorandel_tools/process/direct_command.h"
#include "vorandel_tools/process/output.h"
#include "vorandel_tools/process/target.h"

namespace vorandel_tools::run_process {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::text_of;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vorandel_platform::testing::eventually;
using vorandel_platform::testing::pid_in;
using vorandel_platform::testing::process_ended;

// The largest resident size since the last reset of the mark.
std::size_t peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  }
  return 0;
}

void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

class RunProcessToolTest : public testing::TempDirTest {
 protected:
  // A home of its own, whose package-index health is fresh: a package command
  // never probes the real indexes.
  void SetUp() override {
    ASSERT_TRUE(python_runtime::write_json_file(dir_ / "home/.vorandel/pypi-index-health.json",
                                                testing::healthy_index_state({})));
  }

  types::ToolResult call(const json& arguments, const types::ToolUpdate* on_update = nullptr,
                         const vorandel_platform::CancellationToken& cancel = {}) const {
    return tool_.execute(arguments, cancel, on_update);
  }
  json terminal(const std::string& command) const {
    return {{"mode", "terminal"}, {"command", command}};
  }

  testing::ScopedEnv home_{"HOME", (dir_ / "home").c_str()};
  RunProcessTool tool_{dir_};
};

TEST_F(RunProcessToolTest, ArgumentChecksStopAtTheFirstFault) {
  const std::string mode_error = "Parameter mode must be one of: direct, terminal. Got: shell";
  const std::pair<json, std::string_view> cases[] = {
      {json::object(), kMissingMode},
      {nullptr, kMissingMode},
      {{{"mode", 3}}, kMissingMode},
      {{{"mode", "shell"}, {"command", "ls"}}, mode_error},
      {{{"mode", "terminal"}, {"command", "ls"}, {"args", json::array()}},
       kTerminalCommandRequired},
      {{{"mode", "terminal"}, {"command", "ls"}, {"args", nullptr}}, kTerminalCommandRequired},
      {{{"mode", "terminal"}}, kTerminalCommandRequired},
      {{{"mode", "terminal"}, {"command", 5}}, kTerminalCommandRequired},
      {{{"mode", "terminal"}, {"command", " \t\n"}}, kTerminalEmptyCommand},
      {{{"mode", "direct"}}, kMissingProgramError},
      {{{"mode", "direct"}, {"program", nullptr}}, kMissingProgramError},
      {{{"mode", "direct"}, {"program", "echo"}, {"args", {"a", 1}}}, kInvalidArgs},
      {{{"mode", "direct"}, {"program", "echo"}, {"args", "a b"}}, kInvalidArgs},
      {{{"mode", "direct"}, {"program", "echo"}, {"args", nullptr}}, kInvalidArgs},
      {{{"mode", "direct"}, {"program", "echo"}, {"args", 5}, {"env", 5}}, kInvalidArgs},
      {{{"mode", "direct"}, {"program", "echo"}, {"env", {{"A", "1"}, {"B", 2}}}}, kInvalidEnv},
      {{{"mode", "direct"}, {"program", "echo"}, {"env", nullptr}}, kInvalidEnv},
      {{{"mode", "terminal"}, {"command", "ls"}, {"env", json::array()}}, kInvalidEnv},
  };
  for (const auto& [arguments, expected] : cases) {
    const auto result = call(arguments);
    EXPECT_EQ(text_of(result), expected) << arguments.dump();
    EXPECT_TRUE(result.is_error);
  }
}

TEST_F(RunProcessToolTest, DescribesItselfToTheModel) {
  EXPECT_EQ(tool_.name(), "run_process");
  EXPECT_EQ(tool_.tags(), (std::vector<std::string_view>{"process", "command", "argv", "python",
                                                         "uv", "git", "windows"}));
  EXPECT_EQ(tool_.prompt_guidelines()->size(), 14u);
  const json schema = types::tool_to_schema(tool_);
  EXPECT_EQ(schema["input_schema"]["required"], json({"mode"}));
  EXPECT_EQ(schema["input_schema"]["properties"]["mode"]["enum"], json({"direct", "terminal"}));
  EXPECT_EQ(schema["input_schema"]["properties"].size(), 7u);
  // Each mode's own default, as a call without "timeout" gets it.
  EXPECT_EQ(schema["input_schema"]["properties"]["timeout"]["description"],
            "Seconds without output after which the process is stopped (default: 120 in "
            "mode=direct, 15 in mode=terminal)");
  EXPECT_TRUE(schema["prompt_snippet"].get<std::string>().starts_with("Use run_process for"));
}

TEST_F(RunProcessToolTest, RunsAndReportsHowTheChildEnded) {
  fs::create_directories(path("sub"));
  // Direct runs pass the caller's environment on as it is; build machines set CI themselves.
  const testing::ScopedEnv no_ci("CI", nullptr);
  // Terminal commands run in the caller's $SHELL, and how a missing program fails depends
  // on what $PATH holds (a directory that cannot be searched turns it into EACCES).
  const testing::ScopedEnv shell("SHELL", "/bin/sh");
  const testing::ScopedEnv search_path("PATH", "/usr/bin:/bin");
  struct Case {
    json arguments;
    std::string text;
    bool is_error;
  };
  const Case cases[] = {
      {{{"mode", "direct"}, {"program", "printf"}, {"args", {"%s|%s\n", "a b", "$HOME"}}},
       "a b|$HOME\n",
       false},
      {{{"mode", "direct"}, {"program", "printf printf %s x"}},
       "Error: No such file or directory",
       true},  // a packed non-Python command stays one program name
      {{{"mode", "direct"}, {"args", {"printf", "--", "x"}}}, "x", false},
      {{{"mode", "direct"}, {"program", "true"}}, "(no output)", false},
      {terminal("echo out; echo err >&2; exit 3"), "out\nerr\n\n[Exit code: 3]", true},
      {terminal("printf x; exit 3"), "x\n[Exit code: 3]", true},
      {terminal("printf partial; kill -9 $$"), "partial\n[Process killed by signal]", true},
      {{{"mode", "direct"}, {"program", "vorandel-no-such-program"}},
       "Error: No such file or directory",
       true},
      {{{"mode", "direct"},
        {"program", "sh"},
        {"args", {"-c", "printf '%s %s' \"$FOO\" \"$CI\""}},
        {"env", {{"FOO", "bar"}}}},
       "bar ",
       false},
      {{{"mode", "terminal"},
        {"command", "printf '%s %s %s' \"$CI\" \"$TERM\" \"$PWD\""},
        {"cwd", "sub"},
        {"env", {{"CI", "0"}}}},
       "1 dumb " + path("sub").string(),
       false},
      {{{"mode", "terminal"}, {"command", "printf x"}, {"program", "python"}}, "x", false},
      {terminal("ls && python3 -c 'print(1)'"), std::string(kTerminalBlocksPython), true},
      {{{"mode", "direct"}, {"program", "python"}, {"args", {"x.py"}}},
       std::string(kNoIsolatedPython),
       true},
      {{{"mode", "direct"}, {"program", "pip"}, {"args", {"install", "rich"}}},
       std::string(kNoIsolatedPython),
       true},
  };
  for (const auto& c : cases) {
    const auto result = call(c.arguments);
    EXPECT_EQ(text_of(result), c.text) << c.arguments.dump();
    EXPECT_EQ(result.is_error, c.is_error) << c.arguments.dump();
  }
}

TEST_F(RunProcessToolTest, TimeOutAndCancelLeaveNoProcessBehind) {
  // A process's first run detects the runtimes: done here, it is out of the calls below.
  ASSERT_EQ(text_of(call(terminal("true"))), "(no output)");
  // The shell starts a background sleeper, names it, and waits; both must go. The call reaps
  // the shell; the sleeper, named once `echo` has written the whole line, must end.
  auto expect_sleeper_ended = [&](const fs::path& pid_file) {
    const auto sleeper = pid_in(pid_file);
    ASSERT_TRUE(sleeper) << "the shell never named its sleeper in " << pid_file;
    EXPECT_TRUE(eventually([&] { return process_ended(*sleeper); }));
  };
  auto sleeper_line = [](const std::string& pid_file) {
    return "sleep 30 & echo $! > " + pid_file + "; wait";
  };

  // The silence counts from the start of the shell, which a busy machine can make too late
  // for the shell to name its sleeper within the first time-out: a longer one is tried then.
  const std::pair<double, std::string> timeouts[] = {{1.5, "1.5s"}, {6, "6s"}, {24, "24s"}};
  for (const auto& [seconds, shown] : timeouts) {
    json arguments = terminal(sleeper_line("timeout.pid"));
    arguments["timeout"] = seconds;
    const auto result = call(arguments);
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(text_of(result), "Command timed out after " + shown);
    if (pid_in(path("timeout.pid"))) break;
  }
  expect_sleeper_ended(path("timeout.pid"));

  // Cancelled once the sleeper has been named.
  vorandel_platform::CancellationToken token;
  vorandel_platform::JoiningThread canceller(std::thread([&, token] {
    eventually([&] { return pid_in(path("cancel.pid")) || token.is_cancelled(); });
    token.cancel();
  }));
  json arguments = terminal(sleeper_line("cancel.pid"));
  arguments["timeout"] = 120;
  const auto result = call(arguments, nullptr, token);
  token.cancel();
  EXPECT_TRUE(result.is_error);
  EXPECT_EQ(text_of(result), "Command cancelled");
  expect_sleeper_ended(path("cancel.pid"));
}

TEST_F(RunProcessToolTest, SilenceIsTheTimeOutNotRunTime) {
  // Output for three seconds, never more than about a tenth of a second apart.
  std::string expected;
  for (int i = 1; i <= 30; ++i) expected += std::to_string(i) + "\n";
  json arguments = terminal("for i in $(seq 1 30); do echo $i; sleep 0.1; done");
  arguments["timeout"] = 2;
  EXPECT_EQ(text_of(call(arguments)), expected);
}

// A child that never stops printing ends at the wall-clock cap, and what is
// kept of its output stays small however much it printed.
TEST_F(RunProcessToolTest, EndlessOutputEndsAtTheCapWithMemoryFlat) {
  // A process's first run detects the runtimes, which takes a second or more on a busy
  // machine and would count against the cap below: done here, it leaves the cap to the child.
  ASSERT_EQ(text_of(call(terminal("true"))), "(no output)");
  RunProcessTool capped(dir_, std::nullopt, std::nullopt,
                        RunLimits{.max_run_time = 2s, .terminate_grace = 200ms});
  std::size_t longest_update = 0;
  std::size_t updates = 0;
  types::ToolUpdate on_update = [&](const types::ToolResult& update) {
    longest_update = std::max(longest_update, text_of(update).size());
    ++updates;
  };
  reset_peak_resident();
  const std::size_t before = peak_resident_kib();
  json arguments = terminal("yes vorandel-endless-output");
  arguments["timeout"] = 60;
  const auto result = capped.execute(arguments, {}, &on_update);
  EXPECT_EQ(text_of(result), "Command timed out after 2s");
  EXPECT_GT(updates, 1u);
  EXPECT_LE(longest_update, kMaxOutputBytes + 40);  // the tail and the marker
  VORANDEL_SKIP_WITHOUT_PROC("this process's peak resident size");
  EXPECT_LT(peak_resident_kib() - before, 64u * 1024);
}

TEST_F(RunProcessToolTest, LiveUpdatesAreSpacedAndEndWithTheWholeOutput) {
  std::vector<std::pair<Clock::time_point, std::string>> updates;
  types::ToolUpdate on_update = [&](const types::ToolResult& update) {
    EXPECT_FALSE(update.is_error);
    updates.emplace_back(Clock::now(), text_of(update));
  };
  const auto result =
      call(terminal("for i in $(seq 1 40); do echo line $i; sleep 0.02; done"), &on_update);
  ASSERT_GE(updates.size(), 2u);
  for (std::size_t i = 1; i + 1 < updates.size(); ++i) {
    EXPECT_GT(updates[i].first - updates[i - 1].first, 100ms);
  }
  EXPECT_EQ(updates.back().second, text_of(result));
}

class RunProcessCaptureTest : public testing::BackupTest {
 protected:
  RunProcessTool tool() const {
    return RunProcessTool(workspace_, workspace_).with_backup(manager_);
  }
  types::ToolResult run_line(const std::string& command) const {
    return tool().execute({{"mode", "terminal"}, {"command", command}}, {}, nullptr);
  }
  std::vector<std::string> recorded(const std::string& turn_id) const {
    std::vector<std::string> out;
    for (const auto& change : manifest_of(turn_id).changes) {
      out.push_back((change.op == backup::manifest::ChangeOp::Modify ? "modify " : "create ") +
                    fs::path(change.path).lexically_relative(workspace_).string() +
                    (change.backup ? " (backup)" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(RunProcessCaptureTest, ARunsEditsAreRecordedAndRolledBack) {
  write(ws("a.txt"), "a before");
  write(ws("b.py"), "print('b')");
  write(ws("keep.md"), "same");
  begin("1");
  save_and_write(ws("earlier.txt"), "an earlier turn");
  begin("2");
  const auto result = run_line(
      "printf 'a after' > a.txt; rm b.py; printf new > new.py; printf x > data.bin; "
      "mkdir -p node_modules; printf y > node_modules/m.js; exit 1");
  EXPECT_TRUE(result.is_error);  // a failed run's changes count too
  EXPECT_EQ(recorded("2"), (std::vector<std::string>{"create new.py", "modify a.txt (backup)",
                                                     "modify b.py (backup)"}));

  auto restored = manager_->restore_to_turn("1");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(read(ws("a.txt")), "a before");
  EXPECT_EQ(read(ws("b.py")), "print('b')");
  EXPECT_FALSE(fs::exists(ws("new.py")));
  EXPECT_EQ(read(ws("keep.md")), "same");
  EXPECT_TRUE(fs::exists(ws("data.bin")));  // never tracked
}

TEST_F(RunProcessCaptureTest, NothingChangedOrNoTurnRecordsNothing) {
  write(ws("a.txt"), "a");
  EXPECT_EQ(text_of(run_line("printf changed > a.txt; printf ran")), "ran");  // no turn yet
  EXPECT_EQ(read(ws("a.txt")), "changed");
  EXPECT_TRUE(turns().empty());

  begin("1");
  EXPECT_EQ(text_of(run_line("cat a.txt")), "changed");
  EXPECT_TRUE(turns().empty());
  EXPECT_TRUE(fs::is_empty(manager_->turn_dir("1") / "originals"));
}

}  // namespace
}  // namespace vorandel_tools::run_process
