#pragma once

// Runs the real `vorandel` binary with arguments, the way a user does from a
// shell: a private home and working directory, nothing on stdin. Tests compare
// what it printed on each stream and its exit status.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_binary.h"
#include "vorandel_platform/process.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_cli_core::testing {

struct CommandOutput {
  int exit_code = -1;
  std::string out;
  std::string err;

  bool operator==(const CommandOutput&) const = default;
};

inline void PrintTo(const CommandOutput& output, std::ostream* os) {
  *os << "exit " << output.exit_code << "\n--- stdout\n"
      << output.out << "--- stderr\n"
      << output.err << "---";
}

// One command of a sequence and what it must print, exactly.
struct CommandStep {
  std::vector<std::string> args;
  CommandOutput expected;
};

inline CommandOutput printed(std::string out) { return {0, std::move(out), ""}; }
inline CommandOutput failed(std::string message) { return {1, "", "error: " + message + "\n"}; }

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(work_);
  }

  CommandOutput run(std::vector<std::string> args) const {
    vorandel_platform::ProcessSpec spec;
    spec.argv = {kVorandelBinary};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = work_.string();
    spec.env_mode = vorandel_platform::EnvMode::Replace;
    spec.env = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}};
    spec.stdin_data = "";
    spec.deadline = vorandel_platform::ProcessSpec::Clock::now() + std::chrono::seconds(120);
    auto result =
        vorandel_platform::run_child_process(spec, vorandel_platform::CancellationToken());
    if (!result) {
      ADD_FAILURE() << result.error();
      return {};
    }
    EXPECT_EQ(result->end, vorandel_platform::ProcessEnd::Exited);
    return {result->exit_code.value_or(-1), result->stdout_data, result->stderr_data};
  }

  // Runs the steps in order, each against what the earlier ones left behind.
  void run_steps(const std::vector<CommandStep>& steps) const {
    for (const auto& step : steps) {
      std::string joined;
      for (const auto& arg : step.args) joined += arg + " ";
      SCOPED_TRACE(joined);
      EXPECT_EQ(run(step.args), step.expected);
    }
  }

  // A file in the working directory; the name is what the command line gives.
  std::string write_file(const std::string& name, std::string_view bytes) const {
    vorandel_platform::testing::write_bytes(work_ / name, bytes);
    return name;
  }

  // stdout of a successful command read as JSON, for results that carry fresh ids
  // or times.
  static nlohmann::json json_of(const CommandOutput& output) {
    EXPECT_EQ(output.exit_code, 0) << output.err;
    EXPECT_EQ(output.err, "");
    return nlohmann::json::parse(output.out, nullptr, false);
  }

  vorandel_platform::testing::TempDir temp_{"vorandel-cli-e2e"};
  const std::filesystem::path home_ = temp_.path() / "home";
  const std::filesystem::path work_ = temp_.path() / "work";
};

}  // namespace vorandel_cli_core::testing
