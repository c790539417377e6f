/*
 * Checks how a host directory gets its project files, lock and environment, and when an existing
 * one is kept, repaired or refused. Most tests go through ensure(), which calls the set-up with no
 * token or deadline of its own, and then read the files and the fake uv's log. A full set-up logs
 * a lock and then a venv call, so the total tells which steps ran again. Tests of limits and
 * overlap hold the fake uv first. The last ones call the version check and the state file writer
 * directly.
 */
#include "vorandel_tools/python/setup.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>

#include "python_test_support.h"
#include "vorandel_tools/python/layout.h"
#include "vorandel_tools/python/state_file.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using ErrorKind = PythonRuntimeError::Kind;
using testing::base_python_version;

class SetupTest : public testing::PythonRuntimeTest {
 protected:
  // The binding is passed through into the context: 0 for the scratch directories, 1 where a test
  // treats the host as a workspace.
  RuntimeResult<PythonExecutionContext> ensure(const fs::path& host, std::uint8_t binding = 0) {
    return ensure_python_environment(host, *toolchain().base_python, toolchain(), binding, {},
                                     std::nullopt);
  }
  std::string version_line() const { return base_python_version() + "\n"; }
};

TEST_F(SetupTest, BuildsTheEnvironmentOnceAndThenWritesAndRunsNothing) {
  const fs::path host = scratch("s1");
  auto context = ensure(host);
  ASSERT_TRUE(context) << context.error().message();
  EXPECT_EQ(context->python, (host / ".venv/bin/python").string());
  EXPECT_EQ(context->venv, (host / ".venv").string());
  EXPECT_TRUE(context->args.empty());
  EXPECT_EQ(context->workspace_binding, 0);
  // Asserted before the entries are read by index.
  ASSERT_EQ(context->env.size(), 4u);
  EXPECT_EQ(context->env[1].first, "VIRTUAL_ENV");
  EXPECT_EQ(context->env[2], (std::pair<std::string, std::string>{
                                 "UV_CACHE_DIR", (home() / ".vorandel/uv-cache").string()}));
  EXPECT_EQ(context->env[3],
            (std::pair<std::string, std::string>{"VORANDEL_PYTHON_RUNTIME_ROOT", host.string()}));
  EXPECT_EQ(read("home/.vorandel/scratch/s1/pyproject.toml"), kProjectFile);
  EXPECT_EQ(read("home/.vorandel/scratch/s1/.python-version"), version_line());
  // Ignores everything in the state directory except this file itself, which keeps the runtime's
  // state out of Git.
  EXPECT_EQ(read("home/.vorandel/scratch/s1/.vorandel/.gitignore"), "*\n!.gitignore\n");
  // The lock comes before the environment, and both calls forbid network access and Python
  // downloads.
  const std::vector<std::string> expected_calls = {
      "lock --directory " + host.string() +
          " --python /usr/bin/python3 --offline "
          "--no-python-downloads",
      "venv " + (host / ".venv").string() +
          " --python /usr/bin/python3 --allow-existing --offline --no-python-downloads"};
  EXPECT_EQ(uv_calls(), expected_calls);
  // One line for each uv call, so both were given the cache directory inside the test's home.
  EXPECT_EQ(read("tools/uv-cache.log"), (home() / ".vorandel/uv-cache").string() + "\n" +
                                            (home() / ".vorandel/uv-cache").string() + "\n");

  // The time stamp shows a rewrite even when the content stays the same, which comparing the text
  // would miss.
  const auto stamp = fs::last_write_time(host / "pyproject.toml");
  auto again = ensure(host);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *context);
  EXPECT_EQ(uv_calls().size(), 2u);
  EXPECT_EQ(fs::last_write_time(host / "pyproject.toml"), stamp);
}

TEST_F(SetupTest, RepositoryExcludeFileGetsTheStateDirectoryLineOnce) {
  // Each pair is the exclude file before and after. Where the last line has no newline, one is
  // added first, as *.o would otherwise run into the new entry and become *.o.vorandel/. An entry
  // with blanks or a carriage return around it counts as present, and so does one without a final
  // newline; the file then stays as it is, byte for byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", ".vorandel/\n"},
      {"*.o", "*.o\n.vorandel/\n"},
      {"*.o\n", "*.o\n.vorandel/\n"},
      {"  .vorandel/  \r\n", "  .vorandel/  \r\n"},
      {"a\n.vorandel/", "a\n.vorandel/"},
  };
  int n = 0;
  for (const auto& [before, after] : cases) {
    const std::string repo = "repo" + std::to_string(n++);
    write(repo + "/.git/info/exclude", before);
    // The host lies two levels below the repository, so its exclude file has to be found by going
    // up.
    const fs::path host = path(repo + "/deep/host");
    ASSERT_TRUE(ensure(host)) << before;
    EXPECT_EQ(read(repo + "/.git/info/exclude"), after) << before;
    // The exclude line takes the place of the state directory's own .gitignore, which a host
    // outside a repository gets.
    EXPECT_FALSE(fs::exists(host / ".vorandel")) << before;
  }
}

TEST_F(SetupTest, VersionWithLeadingLetterIsWrittenWithoutIt) {
  auto chain = toolchain();
  // Both letters and the trailing blank have to go: for a base version of 3.11.2 this is "vv3.11.2
  // ", and the file must hold 3.11.2 and a newline.
  chain.base_python->version = "vv" + base_python_version() + " ";
  const fs::path host = scratch("s1");
  ASSERT_TRUE(ensure_python_environment(host, *chain.base_python, chain, 0, {}, std::nullopt));
  EXPECT_EQ(read("home/.vorandel/scratch/s1/.python-version"), version_line());
}

TEST_F(SetupTest, ChangedBaseVersionRebuildsEnvironmentAndLock) {
  const fs::path host = scratch("s1");
  ASSERT_TRUE(ensure(host));
  // uv venv runs with --allow-existing and could leave this file in place, so its absence later
  // proves that the old directory was removed.
  write("home/.vorandel/scratch/s1/.venv/marker", "");
  // An environment that records another version is rebuilt with its lock file.
  write("home/.vorandel/scratch/s1/.venv/pyvenv.cfg", "version = 3.0.1\n");
  ASSERT_TRUE(ensure(host));
  EXPECT_FALSE(fs::exists(host / ".venv/marker"));
  // Two calls from the first set-up and two from the rebuild, which puts the second lock at index
  // 2.
  EXPECT_EQ(uv_calls().size(), 4u);
  EXPECT_TRUE(uv_calls()[2].starts_with("lock "));

  // A changed project file only drops the lock.
  write("home/.vorandel/scratch/s1/pyproject.toml",
        "[project]\nname = \"vorandel-ws-runtime\"\ndependencies = [\"rich\"]\n");
  // The changed file still carries the runtime's project name, so it may be put back, unlike the
  // file named "mine" in the test on other projects.
  ASSERT_TRUE(ensure(host));
  EXPECT_EQ(read("home/.vorandel/scratch/s1/pyproject.toml"), kProjectFile);
  // Just one call more, a lock: the environment itself still fits and is kept. The count also
  // guards the index below.
  ASSERT_EQ(uv_calls().size(), 5u);
  EXPECT_TRUE(uv_calls()[4].starts_with("lock "));
}

TEST_F(SetupTest, EnvironmentWithoutInterpreterIsRebuilt) {
  const fs::path host = scratch("s1");
  ASSERT_TRUE(ensure(host));
  // The recorded version still matches, so the missing interpreter alone has to cause the rebuild.
  fs::remove(host / ".venv/bin/python");
  ASSERT_TRUE(ensure(host));
  EXPECT_TRUE(fs::exists(host / ".venv/bin/python"));
  EXPECT_EQ(uv_calls().size(), 4u);
}

TEST_F(SetupTest, FailuresNameTheirCause) {
  const fs::path host = scratch("s1");
  auto chain = toolchain();
  chain.uv.reset();
  auto no_uv = ensure_python_environment(host, *chain.base_python, chain, 0, {}, std::nullopt);
  ASSERT_FALSE(no_uv);
  EXPECT_EQ(no_uv.error().message(), kNoUv);
  EXPECT_EQ(read("home/.vorandel/scratch/s1/pyproject.toml"), kProjectFile);  // written first

  // The blanks and the newline around the text must not reach the message.
  make_uv_fail("  resolution failed: offline  \n");
  // The failed attempt above left the project file but no lock, so the lock is the step that runs
  // and fails here.
  auto failed = ensure(host);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::Failed);
  EXPECT_EQ(failed.error().message(),
            (uv_dir() / "uv").string() + " lock --directory " + host.string() +
                " --python /usr/bin/python3 --offline --no-python-downloads failed: "
                "resolution failed: offline");

  // With nothing on stderr the exit status takes the place of the cause.
  make_uv_fail("");
  auto silent = ensure(host);
  ASSERT_FALSE(silent);
  EXPECT_TRUE(
      silent.error().message().ends_with("failed: process exited with status exit status: 1"))
      << silent.error().message();

  chain = toolchain();
  // A uv that cannot be started is worded differently from one that runs and fails.
  chain.uv = (dir_ / "no-such-uv").string();
  auto missing = ensure_python_environment(host, *chain.base_python, chain, 0, {}, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("failed to execute " + *chain.uv + ": "))
      << missing.error().message();
}

TEST_F(SetupTest, CancelledOrLateUvEndsTheSetUp) {
  // Not released in this test, so a set-up that ignored its limits would hang instead of passing
  // by chance.
  hold_uv();
  vorandel_platform::CancellationToken cancelled;
  cancelled.cancel();
  auto stopped = ensure_python_environment(scratch("s1"), *toolchain().base_python, toolchain(), 0,
                                           cancelled, std::nullopt);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, ErrorKind::Cancelled);

  // The deadline has already passed when the call begins. A second session keeps the first
  // attempt's leftovers out of it.
  auto late = ensure_python_environment(scratch("s2"), *toolchain().base_python, toolchain(), 0, {},
                                        std::chrono::steady_clock::now());
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, ErrorKind::TimedOut);
}

TEST_F(SetupTest, SetUpsOfOneDirectoryRunOneAfterTheOther) {
  hold_uv();
  const fs::path host = scratch("s1");
  auto first = std::async(std::launch::async, [&] { return ensure(host); });
  // The first set-up now owns the directory and stays held, so the calls below are sure to meet
  // it.
  ASSERT_TRUE(eventually([&] { return uv_calls().size() == 1; }));  // inside its "uv lock"

  // A second set-up waits for the first, within its own limits, and runs no uv meanwhile.
  vorandel_platform::CancellationToken cancelled;
  cancelled.cancel();
  auto stopped =
      ensure_python_environment(host, *toolchain().base_python, toolchain(), 0, cancelled, {});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, ErrorKind::Cancelled);
  auto late = ensure_python_environment(host, *toolchain().base_python, toolchain(), 0, {},
                                        std::chrono::steady_clock::now());
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, ErrorKind::TimedOut);
  auto second = std::async(std::launch::async, [&] { return ensure(host); });
  // Holds whether or not the second thread has begun: the first is stuck in its lock call, and the
  // second must not run uv beside it.
  EXPECT_EQ(uv_calls().size(), 1u);

  release_uv();
  auto made = first.get();
  ASSERT_TRUE(made) << made.error().message();
  auto found = second.get();
  ASSERT_TRUE(found) << found.error().message();
  // The second set-up looks again after its wait and finds the finished environment instead of
  // building another.
  EXPECT_EQ(*found, *made);
  EXPECT_EQ(uv_calls().size(), 2u);  // the first set-up's lock and venv only
}

TEST_F(SetupTest, FilesOfAnotherProjectAreNeverOverwrittenOrRemoved) {
  // Each file alone marks the directory as someone else's: a project of another name, or a version
  // or lock file with no runtime project beside it.
  const std::pair<std::string, std::string> cases[] = {
      {"pyproject.toml", "[project]\nname = \"mine\"\n"},
      {".python-version", "3.9.1\n"},
      {"uv.lock", "# mine\n"},
  };
  int n = 0;
  for (const auto& [name, content] : cases) {
    const std::string ws = "ws" + std::to_string(n++);
    write(ws + "/" + name, content);
    auto result = ensure(path(ws), 1);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().message(),
              fmt::format(fmt::runtime(kForeignFile), (path(ws) / name).string()));
    // A refusal must leave the content as it was, not just return an error.
    EXPECT_EQ(read(ws + "/" + name), content);
  }
  // An environment that was there before the runtime's project is left alone too.
  write("ws-venv/.venv/lib/keep", "x");
  auto result = ensure(path("ws-venv"), 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            fmt::format(fmt::runtime(kForeignFile), (path("ws-venv") / ".venv").string()));
  EXPECT_EQ(read("ws-venv/.venv/lib/keep"), "x");
  // All four refusals come before the first uv call, so uv cannot have changed these directories
  // either.
  EXPECT_TRUE(uv_calls().empty());
}

TEST_F(SetupTest, RecordedVersionDecidesWhetherToRebuild) {
  // The interpreter has to exist, or every case would ask for a rebuild whatever its configuration
  // says.
  write("v/bin/python", "");
  // The version key wins over version_info in either order: version_info 3.11.2 with version
  // 3.12.0 means a rebuild. Of two version_info lines the first counts. A leading v is dropped,
  // and a line without an equals sign is not read, which leaves no version and so a rebuild.
  const std::pair<std::string, bool> cases[] = {
      {"home = /usr/bin\nversion = 3.11.2\n", false},
      {"version=v3.11.2\n", false},
      {"version_info = 3.11.2\n", false},
      {"version_info = 3.11.2\nversion = 3.12.0\n", true},
      {"version = 3.11.2\nversion_info = 3.12.0\n", false},
      {"version_info = 3.12.0\nversion_info = 3.11.2\n", true},
      {"home = /usr/bin\n", true},
      {"version 3.11.2\n", true},
  };
  for (const auto& [config, expected] : cases) {
    write("v/pyvenv.cfg", config);
    auto answer = needs_recreate(path("v"), "3.11.2");
    ASSERT_TRUE(answer) << config;
    EXPECT_EQ(*answer, expected) << config;
  }
  fs::remove(path("v/pyvenv.cfg"));
  // A missing configuration or a missing directory is an answer, not an error: rebuild.
  EXPECT_TRUE(*needs_recreate(path("v"), "3.11.2"));
  EXPECT_TRUE(*needs_recreate(path("none"), "3.11.2"));
}

TEST_F(SetupTest, WritesOnlyWhenTheContentDiffers) {
  const fs::path file = path("a/b/state.json");
  // The result tells whether the file was written. The fallback is the opposite of the expected
  // value, so an error fails the check too.
  EXPECT_EQ(write_if_changed_with_status(file, "one").value_or(false), true);
  const auto stamp = fs::last_write_time(file);
  EXPECT_EQ(write_if_changed_with_status(file, "one").value_or(true), false);
  EXPECT_EQ(fs::last_write_time(file), stamp);
  EXPECT_EQ(write_if_changed_with_status(file, "two").value_or(false), true);
  EXPECT_EQ(read("a/b/state.json"), "two");
  // A plain file stands where the parent directory would have to be, so creating that directory
  // fails.
  write("blocker", "");
  auto blocked = write_if_changed_with_status(path("blocker/x"), "x");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("failed to create parent dir: ")) << blocked.error();
}

// Every state file is read back with a cap of kMaxOwnFileBytes: a larger one would
// never be read again, so it is not written.
TEST_F(SetupTest, NeverWritesMoreThanTheReaderTakes) {
  const fs::path file = path("state.json");
  ASSERT_TRUE(write_if_changed_with_status(file, "kept"));
  // One byte over the cap: 4194304 + 1 = 4194305, the number in the message.
  auto too_big = write_if_changed_with_status(file, std::string(kMaxOwnFileBytes + 1, 'x'));
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), "failed to write " + file.string() +
                                 ": refused to write 4194305 bytes: the file may hold at most "
                                 "4194304 bytes");
  // The size is refused before the old content is touched.
  EXPECT_EQ(read("state.json"), "kept");
  // The cap itself is still allowed, so the limit is inclusive.
  EXPECT_EQ(write_if_changed_with_status(file, std::string(kMaxOwnFileBytes, 'x')).value_or(false),
            true);
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
