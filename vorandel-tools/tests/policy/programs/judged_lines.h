#pragma once

// Lines of the programs whose grammar the reader knows, judged as a YOLO
// session's terminal call is, under bash and under zsh: a harmful line is
// asked about for its reason, an everyday one runs; and what the reading
// of a line gives (its commands, whether it is unreadable) in both shells.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "policy/shell_line.h"
#include "scoped_env.h"
#include "tool_test_support.h"
#include "vorandel_tools/policy/engine.h"

namespace vorandel_tools::policy::program_lines {

inline constexpr const char* kDestructive = "Block destructive file and process commands";
inline constexpr const char* kUnreadable =
    "Command line cannot be fully checked — confirm before running";

struct AskedLine {
  const char* line;
  const char* reason;
};

struct ReadLine {
  const char* line;
  std::vector<std::string> commands;
  bool opaque = false;
};

class JudgedLines : public vorandel_tools::testing::TempDirTest {
 protected:
  void SetUp() override {
    home_ = std::filesystem::canonical(dir_) / "home";
    workspace_ = std::filesystem::canonical(dir_) / "work";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(workspace_);
    engine_.set_yolo_mode("s", true);
  }

  // Each asked line is asked about for its reason and each run line runs,
  // whichever of bash and zsh runs them.
  void expect_judged(const std::vector<AskedLine>& asked, const std::vector<std::string>& run) {
    for (const char* shell : {"/bin/bash", "/usr/bin/zsh"}) {
      vorandel_tools::testing::ScopedEnv shell_env("SHELL", shell);
      vorandel_tools::testing::ScopedEnv home("HOME", home_.c_str());
      vorandel_tools::testing::ScopedEnv cd_path("CDPATH", nullptr);
      for (const AskedLine& line : asked) {
        const PolicyEvaluation judged = judge(line.line);
        EXPECT_NE(judged.decision, PolicyDecision::Allow) << shell << ": " << line.line;
        EXPECT_EQ(judged.reason.value_or(""), line.reason) << shell << ": " << line.line;
      }
      for (const std::string& line : run) {
        const PolicyEvaluation judged = judge(line);
        EXPECT_EQ(judged.decision, PolicyDecision::Allow)
            << shell << ": " << line << " (" << judged.reason.value_or("") << ")";
      }
    }
  }

  // What each line's reading gives, in bash and in zsh: its commands in
  // order, and whether it is unreadable.
  void expect_read(const std::vector<ReadLine>& lines) const {
    for (const shell_line::Dialect dialect :
         {shell_line::Dialect::Bash, shell_line::Dialect::Zsh}) {
      shell_line::Start start{workspace_, home_, false};
      start.dialect = dialect;
      for (const ReadLine& line : lines) {
        const shell_line::Reading reading = shell_line::read_shell_line(line.line, start);
        std::vector<std::string> commands;
        for (const auto& command : reading.commands) commands.push_back(command.text);
        EXPECT_EQ(commands, line.commands) << line.line;
        EXPECT_EQ(reading.opaque, line.opaque) << line.line;
      }
    }
  }

  PolicyEvaluation judge(const std::string& line) const {
    return engine_.evaluate_for_session("run_process",
                                        nlohmann::json{{"mode", "terminal"}, {"command", line}},
                                        "s", workspace_, workspace_);
  }

  std::filesystem::path home_;
  std::filesystem::path workspace_;
  PolicyEngine engine_;
};

}  // namespace vorandel_tools::policy::program_lines
