// The command lines an AI coding agent types day to day, judged as tool.execute
// judges a run_process call in terminal mode in a YOLO session: run by bash and
// run by zsh (the default shell on macOS), zsh must not ask noticeably more
// often than bash.
//
// The lines are in ordinary_lines.jsonl beside this file, one JSON string per
// line (multi-line entries with "\n"): builds, tests, git, package managers,
// file inspection, here-documents writing files, loops, pipelines, chains,
// substitutions and redirections, as agents write them working in a
// repository. A few are destructive (rm -rf build, mv, chmod +x, a forced
// push, kill %1), at the rate agents write such lines: those are asked in any
// shell. But for the remotes and registries git and the package managers talk
// to, none writes outside the folder it runs in or fetches from beyond
// localhost. The differential check runs the same file against bash:
//   vorandel-differential --corpus vorandel-tools/tests/policy/ordinary_lines.jsonl

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "tool_test_support.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_tools/policy/engine.h"

namespace vorandel_tools::policy {
namespace {

using nlohmann::json;
using testing::ScopedEnv;

// How many percentage points more of the lines zsh may ask about than bash.
constexpr double kZshExcessAllowed = 1.0;

std::filesystem::path ordinary_lines_file() {
  // The corpus sits beside this test, next to the tests' data folder.
  return std::filesystem::path(VORANDEL_TEST_DATA_DIR).parent_path() / "policy" /
         "ordinary_lines.jsonl";
}

// The corpus's lines; a row that is no JSON string fails the test.
std::vector<std::string> read_ordinary_lines() {
  std::ifstream in(ordinary_lines_file());
  std::vector<std::string> lines;
  for (std::string row; std::getline(in, row);) {
    if (row.empty()) continue;
    const auto value = vorandel_platform::parse_json_value(row);
    if (!value || !value->is_string()) {
      ADD_FAILURE() << ordinary_lines_file() << ": not a JSON string: " << row;
      continue;
    }
    lines.push_back(value->get<std::string>());
  }
  return lines;
}

struct AskedLine {
  std::string line;
  std::string reason;
};

// What a shell's run of the corpus is asked about.
struct ShellVerdicts {
  std::vector<AskedLine> asked;
  std::set<std::string> asked_lines;
  double asked_percent = 0;
};

std::string percent_text(double percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", percent);
  return text;
}

std::string one_line(const std::string& line) { return json(line).dump(); }

class OrdinaryAgentLines : public testing::TempDirTest {
 protected:
  void SetUp() override {
    home_ = std::filesystem::canonical(dir_) / "home";
    workspace_ = std::filesystem::canonical(dir_) / "work";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(workspace_);
    engine_.set_yolo_mode(kSession, true);
  }

  // Every line judged with SHELL naming `shell`, as the session's terminal runs it.
  ShellVerdicts judge(const std::vector<std::string>& lines, const char* shell) const {
    ScopedEnv shell_env("SHELL", shell);
    ScopedEnv home("HOME", home_.c_str());
    // A CDPATH of the test's own environment would make every plain "cd" unknowable.
    ScopedEnv cd_path("CDPATH", nullptr);
    ShellVerdicts verdicts;
    for (const std::string& line : lines) {
      const PolicyEvaluation evaluation =
          engine_.evaluate_for_session("run_process", json{{"mode", "terminal"}, {"command", line}},
                                       kSession, workspace_, workspace_);
      if (evaluation.decision == PolicyDecision::Allow) continue;
      verdicts.asked.push_back({line, evaluation.reason.value_or("")});
      verdicts.asked_lines.insert(line);
    }
    verdicts.asked_percent =
        100.0 * static_cast<double>(verdicts.asked.size()) / static_cast<double>(lines.size());
    return verdicts;
  }

  static constexpr const char* kSession = "ordinary";
  std::filesystem::path home_;
  std::filesystem::path workspace_;
  PolicyEngine engine_;
};

TEST_F(OrdinaryAgentLines, ZshAsksAboutThemAsSeldomAsBash) {
  if (!std::filesystem::exists("/usr/bin/zsh")) GTEST_SKIP() << "no /usr/bin/zsh here";
  const std::vector<std::string> lines = read_ordinary_lines();
  ASSERT_FALSE(lines.empty()) << "cannot read " << ordinary_lines_file();

  const ShellVerdicts bash = judge(lines, "/bin/bash");
  const ShellVerdicts zsh = judge(lines, "/usr/bin/zsh");
  const std::string shares =
      "of " + std::to_string(lines.size()) + " lines asked: bash " +
      percent_text(bash.asked_percent) + " (" + std::to_string(bash.asked.size()) + "), zsh " +
      percent_text(zsh.asked_percent) + " (" + std::to_string(zsh.asked.size()) + ")";
  std::cout << shares << "\n";
  RecordProperty("bash_asked", percent_text(bash.asked_percent));
  RecordProperty("zsh_asked", percent_text(zsh.asked_percent));

  std::string only_zsh;
  for (const AskedLine& asked : zsh.asked) {
    if (bash.asked_lines.contains(asked.line)) continue;
    only_zsh += "  " + one_line(asked.line) + "\n    " + asked.reason + "\n";
  }
  EXPECT_LE(zsh.asked_percent, bash.asked_percent + kZshExcessAllowed)
      << shares << "\nasked under zsh only:\n"
      << only_zsh;
}

}  // namespace
}  // namespace vorandel_tools::policy
