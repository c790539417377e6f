/*
 * Runs the Python tool with a real interpreter and a fake uv, then judges calls by their result
 * text, the uv log and the files left behind. The fixture's call() passes JSON arguments to one
 * tool bound to session s1, and pip_calls() filters what the fake uv logged. Files put into the uv
 * directory make the fake uv fail in a chosen way, so they must be written before the call. The
 * index health file decides which package index is tried first and takes up the failures.
 */
#include "vorandel_tools/python/python_execute_tool.h"

#include <gtest/gtest.h>

#include "python_test_support.h"
#include "vorandel_tools/backup/manifest.h"
#include "vorandel_tools/python/index_health.h"

namespace vorandel_tools::python_execute {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::text_of;
using types::ToolResult;

// The id must be one of the built-in candidates, because the result of the lookup is dereferenced
// unchecked.
std::string index_url(const std::string& id) {
  return python_runtime::find_candidate(python_runtime::default_public_index_candidates(), id)
      ->index_url;
}

// Runs calls in a session's scratch directory, with the fake uv as the
// runtime's uv and package-index health measured just now.
class PythonExecuteTest : public testing::PythonRuntimeTest {
 protected:
  // The base set-up goes first because it creates the home directory and the fake uv. The ids get
  // total times of 100, 300, 500 and 700 ms in the order given, so tuna ranks first and ustc
  // second.
  void SetUp() override {
    PythonRuntimeTest::SetUp();
    ASSERT_TRUE(python_runtime::write_json_file(
        health_file(), testing::healthy_index_state({"tuna", "ustc", "aliyun", "pypi"})));
  }

  ToolResult call(const json& arguments) const {
    return tool_.execute(arguments, vorandel_platform::CancellationToken(), nullptr);
  }
  // The lock and venv calls that set up a runtime land in the same log, so the prefix keeps just
  // the installs.
  std::vector<std::string> pip_calls() const {
    std::vector<std::string> calls;
    for (const auto& line : uv_calls()) {
      if (line.starts_with("pip ")) calls.push_back(line);
    }
    return calls;
  }

  // Built before SetUp() writes the fake uv, which works because toolchain() puts the uv path
  // together without looking for the file.
  python_runtime::ScopedPythonToolchain uv_{toolchain()};
  PythonExecuteTool tool_{scratch("s1")};
};

TEST_F(PythonExecuteTest, RunsCodeWithItsArgumentsAsTheyAre) {
  auto result = call({{"code", "import sys; print(sys.argv)"}, {"args", {"a", "b c"}}});
  EXPECT_FALSE(result.is_error) << text_of(result);
  EXPECT_EQ(text_of(result), "['-c', 'a', 'b c']\n");
  EXPECT_TRUE(pip_calls().empty());  // no packages: uv installs nothing

  // Code that begins and ends with the same quote is not taken apart.
  auto quoted = call({{"code", "'start'; print('middle'); 'end'"}});
  // Stripped of its outer quotes the code would read start'; print('middle'); 'end, which is not
  // valid Python.
  EXPECT_EQ(text_of(quoted), "middle\n");
}

TEST_F(PythonExecuteTest, InstallsPackagesIntoTheSameRuntimeFirst) {
  auto result = call({{"code", "import fakepkg; print(fakepkg.VALUE)"}, {"packages", {"fakepkg"}}});
  EXPECT_FALSE(result.is_error) << text_of(result);
  EXPECT_EQ(text_of(result), "42\n");
  const std::string venv = (scratch("s1") / ".venv").string();
  // The install names the session's own .venv, and the import above succeeds only if the code runs
  // in that same environment.
  EXPECT_EQ(pip_calls(), std::vector<std::string>{"pip install --python " + venv + " fakepkg"});
  EXPECT_EQ(read("tools/uv-index.log"), index_url("tuna") + "\n");
}

TEST_F(PythonExecuteTest, InstallFallsBackToTheNextIndexOnNetworkErrors) {
  // Makes the first-ranked index the unreachable one, so the install has to go on to ustc.
  vorandel_platform::testing::write_bytes(uv_dir() / "unreachable", index_url("tuna"));
  auto result = call({{"code", "import fakepkg; print(fakepkg.VALUE)"}, {"packages", {"fakepkg"}}});
  EXPECT_EQ(text_of(result), "42\n");
  EXPECT_EQ(read("tools/uv-index.log"), index_url("tuna") + "\n" + index_url("ustc") + "\n");
  auto health = python_runtime::read_json_file(health_file());
  ASSERT_TRUE(health);
  // The failure is written back to the health file, where tuna is still the first record.
  EXPECT_EQ(health->sources.at(0).id, "tuna");
  EXPECT_EQ(health->sources.at(0).last_failure_class, "dns");
  EXPECT_EQ(health->sources.at(0).consecutive_failures, 1u);
}

TEST_F(PythonExecuteTest, FailedInstallationStopsTheCall) {
  vorandel_platform::testing::write_bytes(uv_dir() / "unsolvable", "");
  // The code would leave a file named ran in the scratch directory, so its absence below proves
  // that the code did not start.
  auto result = call({{"code", "open('ran', 'w').write('x')"}, {"packages", {"nosuchpkg"}}});
  EXPECT_TRUE(result.is_error);
  EXPECT_TRUE(text_of(result).starts_with("Package installation failed:\n")) << text_of(result);
  EXPECT_NE(text_of(result).find("No solution found"), std::string::npos) << text_of(result);
  EXPECT_EQ(pip_calls().size(), 1u);  // not a network failure: no other index tried
  EXPECT_FALSE(fs::exists(scratch("s1") / "ran"));
}

TEST_F(PythonExecuteTest, FailingCodeReportsItsOutputAsAnError) {
  fs::create_directories(scratch("s1") / "sub");
  auto result = call({{"code", "import sys; print('out'); sys.exit(3)"}, {"cwd", "sub"}});
  EXPECT_TRUE(result.is_error);
  EXPECT_NE(text_of(result).find("out"), std::string::npos) << text_of(result);
  // A package entry that is really an option is turned down before uv runs, although the code
  // itself is fine.
  auto refused = call({{"code", "print(1)"}, {"packages", {"--index-url=https://x.example"}}});
  EXPECT_EQ(refused, ToolResult::error("Parameter packages must hold package names or "
                                       "requirement specifiers, not options: "
                                       "--index-url=https://x.example"));
  EXPECT_TRUE(pip_calls().empty());
}

TEST_F(PythonExecuteTest, RecordsTheFilesTheCodeCreated) {
  fs::create_directories(path("ws"));
  auto manager = backup::BackupManager::create_session_in(path("checkpoints"), path("ws"));
  ASSERT_TRUE(manager) << manager.error().message();
  ASSERT_TRUE((*manager)->begin_turn("t1"));
  const auto tool = PythonExecuteTool(scratch("s1"), path("ws")).with_backup(*manager);
  const std::string target = (path("ws") / "report.md").string();
  // Dumping the path as JSON gives a quoted and escaped string that Python reads as a literal too.
  auto result = tool.execute({{"code", "open(" + json(target).dump() + ", 'w').write('# hi')"}},
                             vorandel_platform::CancellationToken(), nullptr);
  EXPECT_FALSE(result.is_error) << text_of(result);
  auto manifest = backup::manifest::read_manifest((*manager)->turn_dir("t1"));
  ASSERT_TRUE(manifest) << manifest.error().message();
  // Exactly one change: the files of the runtime's own set-up must not show up in the turn.
  ASSERT_EQ(manifest->changes.size(), 1u);
  EXPECT_EQ(manifest->changes[0].op, backup::manifest::ChangeOp::Create);
  EXPECT_EQ(fs::path(manifest->changes[0].path).filename(), "report.md");
}

TEST_F(PythonExecuteTest, DescribesItself) {
  EXPECT_EQ(tool_.name(), "python_execute");
  EXPECT_FALSE(tool_.deferred());
  EXPECT_EQ(tool_.tags(), (std::vector<std::string_view>{"python", "code", "execute_code",
                                                         "packages", "docx", "xlsx", "windows"}));
  const json schema = tool_.parameters();
  EXPECT_EQ(schema["required"], json({"code"}));
  EXPECT_EQ(schema["properties"]["env"]["additionalProperties"], json({{"type", "string"}}));
  EXPECT_EQ(schema["properties"]["timeout"]["type"], "number");
  ASSERT_TRUE(tool_.prompt_guidelines());
  EXPECT_EQ(tool_.prompt_guidelines()->size(), 6u);
}

}  // namespace
}  // namespace vorandel_tools::python_execute
