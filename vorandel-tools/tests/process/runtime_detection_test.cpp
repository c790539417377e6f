/*
 * Tests runtime detection in three layers: picking a version out of printed text, probing
 * executables, and keeping the answer for the process. The probe tests write small shell scripts
 * that play the runtimes, point PATH at them, and may pass a second directory that plays the
 * shipped install. PATH must be set before the probe runs, since it decides which scripts are
 * found.
 */
#include "vorandel_tools/process/runtime_detection.h"

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "tool_test_support.h"

namespace vorandel_tools::runtime_detection {
namespace {

TEST(FindVersionToken, TakesTheFirstVersionLikeWord) {
  // A word needs a dot to count, so "version 1" gives nothing, and a capital V is refused.
  // Brackets and commas around the word are dropped, and the wide space U+2003 separates words
  // like a plain one.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"v20.11.1", "v20.11.1"},
      {"uv 0.5.11 (build 2024-12-19)", "0.5.11"},
      {"Python 3.12.1", "3.12.1"},
      {"(3.9.0),", "3.9.0"},
      {"bun\u2003v1.1.38\n", "v1.1.38"},
      {"version 1", std::nullopt},
      {"version one", std::nullopt},
      {"V1.2", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [output, expected] : cases) {
    EXPECT_EQ(find_version_token(output), expected) << output;
  }
}

// Fake runtimes: shell scripts on a PATH of their own, and a fake install
// beside a fake executable directory.
class ProbeRuntimesTest : public testing::TempDirTest {
 protected:
  // PATH holds only the fake directory while these run, so a body should stay with what the shell
  // has built in, such as echo, printf and exit.
  void script(const std::string& relative, const std::string& body) {
    write(relative, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path(relative), std::filesystem::perms(0755));
  }
  std::string path_bin() const { return path("path").string(); }

  testing::ScopedEnv path_{"PATH", nullptr};
};

TEST_F(ProbeRuntimesTest, FindsEachRuntimeOnThePathAndBesideTheExecutable) {
  ::setenv("PATH", path_bin().c_str(), 1);
  script("path/node", "echo v20.11.1");
  // Bun prints a bare number here, yet the expected version gains a prefix: 1.1.38 becomes
  // v1.1.38. The uv version stays bare.
  script("path/bun", "echo 1.1.38");
  // Printed to stderr, where the version must be found as well.
  script("path/uv", "echo 'uv 0.5.11 (build 2024-12-19)' >&2");
  // The warning precedes the JSON report, so the probe has to look past the first line. Passing $0
  // makes the script report itself as the executable.
  script("path/python3",
         "echo 'warning: site customisation'\n"
         "printf '{\"executable\": \"%s\", \"version\": \"3.12.1\", \"extra\": 1}\\n' \"$0\"");
  script("root/bin/uv", "echo 'uv 0.6.0'; exit 2");
  script("root/bin/bun", "echo v1.2.0");
  script("root/runtime/python/bin/python", "echo 'Python 3.12.1'");

  const auto runtimes = probe_runtimes(path("root/bin"));
  EXPECT_EQ(runtimes.node, (RuntimeInfo{"node", "v20.11.1", false}));
  EXPECT_EQ(runtimes.bun, (RuntimeInfo{"bun", "v1.1.38", false}));
  EXPECT_EQ(runtimes.uv, (RuntimeInfo{"uv", "0.5.11", false}));
  EXPECT_EQ(runtimes.python, (RuntimeInfo{std::filesystem::canonical(path("path/python3")).string(),
                                          "3.12.1", false}));
  EXPECT_EQ(runtimes.shipped_bun, (RuntimeInfo{path("root/bin/bun").string(), "v1.2.0", true}));
  EXPECT_EQ(runtimes.shipped_uv, std::nullopt);  // exit status 2
  EXPECT_EQ(runtimes.shipped_python,
            (RuntimeInfo{path("root/runtime/python/bin/python").string(), "3.12.1", true}));
  // Both a PATH bun and a shipped one were found, and the shipped one wins.
  EXPECT_EQ(runtimes.preferred_bun(), runtimes.shipped_bun);
}

TEST_F(ProbeRuntimesTest, SkipsWhatCannotServe) {
  ::setenv("PATH", path_bin().c_str(), 1);
  script("path/node", "echo v20.11.1; exit 1");  // fails
  script("path/bun", "echo 'version one'");      // no version
  script("path/python3", "echo 'not json'");     // no report
  // The report is well formed and names an existing file, so it is version 2.7.18 that rules this
  // one out.
  script("path/python", "printf '{\"executable\": \"%s\", \"version\": \"2.7.18\"}\\n' \"$0\"");

  const auto runtimes = probe_runtimes(std::nullopt);
  EXPECT_EQ(runtimes, DetectedRuntimes{});
  EXPECT_EQ(runtimes.preferred_bun(), std::nullopt);
}

TEST_F(ProbeRuntimesTest, PassesOverTheStoreAliasAndMissingInterpreters) {
  ::setenv("PATH", path_bin().c_str(), 1);
  script("alias/AppData/Local/Microsoft/WindowsApps/python3.exe", "");
  script("path/python3",
         "printf '{\"executable\": \"%s\", \"version\": \"3.11.0\"}\\n' \"" +
             path("alias/AppData/Local/Microsoft/WindowsApps/python3.exe").string() + "\"");
  script("path/python",
         "printf '{\"executable\": \"/nonexistent/python\", \"version\": \"3.11.0\"}\\n'");
  EXPECT_EQ(probe_runtimes(std::nullopt).python, std::nullopt);

  // python3 still names the alias, so this passes only if a rejected python3 lets the search go on
  // to python.
  script("path/python", "printf '{\"executable\": \"%s\", \"version\": \"3.11.0\"}\\n' \"$0\"");
  EXPECT_EQ(probe_runtimes(std::nullopt).python->path,
            std::filesystem::canonical(path("path/python")).string());
}

TEST(DetectedRuntimes, FirstAnswerServesTheWholeProcess) {
  // Both calls must agree although their arguments differ: the first result is kept for the
  // process. The tests above therefore call probe_runtimes, which looks afresh.
  const auto first = DetectedRuntimes::detect(std::nullopt);
  EXPECT_EQ(DetectedRuntimes::detect(std::filesystem::path("/nonexistent")), first);
}

}  // namespace
}  // namespace vorandel_tools::runtime_detection
