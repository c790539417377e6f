/*
 * Checks by exact string two text helpers: the one-line summary of an environment and the message
 * for a failed process.
 */
#include "vorandel_tools/process/run_once.h"

#include <gtest/gtest.h>

namespace vorandel_tools::run_process {
namespace {

TEST(SummarizeEnvironment, ShowsThePathHeadAndFewValuesOnly) {
  // In the first row len=14 counts the whole PATH string, though head stops after four of its five
  // entries.
  const std::pair<EnvPairs, std::string> cases[] = {
      {{{"PATH", "/a:/b:/c:/d:/e"}, {"EDITOR", "vi"}, {"UV_DEFAULT_INDEX", "idx"}},
       R"(PATH(len=14, head=["/a", "/b", "/c", "/d"]); UV_DEFAULT_INDEX=idx)"},
      {{{"EDITOR", "vi"}, {"API_TOKEN", "secret"}}, "keys-only"},
      {{}, "keys-only"},
      {{{"UV_DEFAULT_INDEX", "https://user:pw@mirror.example/simple"}, {"VIRTUAL_ENV", "/w/.venv"}},
       "UV_DEFAULT_INDEX=https://***@mirror.example/simple; VIRTUAL_ENV=/w/.venv"},
  };
  for (const auto& [env, expected] : cases) {
    EXPECT_EQ(summarize_environment(env), expected);
  }
}

TEST(ProcessErrorMessage, FirstStderrLineOrTheExitCode) {
  EXPECT_EQ(process_error_message(3, ""), "process exited with code 3");
  // A missing exit code is shown as -1, and stderr holding only whitespace counts as empty.
  EXPECT_EQ(process_error_message(std::nullopt, " \n"), "process exited with code -1");
  EXPECT_EQ(process_error_message(1, "\n  boom\r\nmore\n"), "boom");
}

}  // namespace
}  // namespace vorandel_tools::run_process
