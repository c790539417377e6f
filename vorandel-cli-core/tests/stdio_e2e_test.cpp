// Drives the real `vorandel` binary over pipes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "agent/stdio_driver.h"
#include "vorandel_binary.h"
#include "vorandel_platform/process.h"
#include "vorandel_platform/testing/proc.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vorandel_cli_core::testing::kVorandelBinary;
using vorandel_platform::CancellationToken;
using vorandel_platform::EnvMode;
using vorandel_platform::ProcessSpec;

// Starts the binary as a child process and judges it by its output, its exit status and the lock
// file it leaves. Most tests go through run(), which passes the whole input at once and hands back
// the output after the exit; tests that must watch a live server use a StdioDriver instead. The
// home, the lock and the stderr log live in a temporary directory belonging to the fixture, which
// gtest builds anew for each test. Whatever a test puts in extra_env_ reaches run() only, and has
// to be set before the call.
class VorandelBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home");
    // Only the path is set: the "run" directory does not exist yet, so a server given this lock
    // has to create it first.
    lock_ = dir_ / "run" / "stdio.lock";
  }

  // Runs the binary with a private HOME and lock file; nothing reaches the real home.
  vorandel_platform::ProcessResult run(std::vector<std::string> args,
                                       std::optional<std::string> input = std::nullopt,
                                       std::optional<std::string> lock_file = std::nullopt,
                                       bool set_lock = true) {
    ProcessSpec spec;
    spec.argv = {kVorandelBinary};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    // With the environment replaced, the child depends on the entries listed here, so HOME and
    // PATH have to be given explicitly.
    spec.env_mode = EnvMode::Replace;
    spec.env = {{"HOME", (dir_ / "home").string()}, {"PATH", "/usr/bin:/bin"}};
    // An empty string counts as a given path and reaches the child as an empty variable; only
    // nullopt falls back to lock_. With set_lock false the variable is left out and the binary
    // picks its own default.
    if (set_lock) spec.env.emplace_back("VORANDEL_LOCK_FILE", lock_file.value_or(lock_.string()));
    spec.env.insert(spec.env.end(), extra_env_.begin(), extra_env_.end());
    // No input and empty input are the same to the child: a server started this way meets the end
    // of its input at once.
    spec.stdin_data = input.value_or("");
    // The deadline is a point in time, not a duration, so it has to be worked out anew for each
    // run.
    spec.deadline = ProcessSpec::Clock::now() + std::chrono::seconds(120);
    auto result = vorandel_platform::run_child_process(spec, CancellationToken());
    EXPECT_TRUE(result) << (result ? "" : result.error());
    // Callers compare exit_code, which says something only about a process that exited by itself.
    EXPECT_EQ(result->end, vorandel_platform::ProcessEnd::Exited);
    return std::move(*result);
  }

  // Splits at line feeds, so "a\nb" and "a\nb\n" both give {a, b}. Empty lines in the middle are
  // kept as empty strings, a carriage return stays on its line, and empty text gives an empty
  // list.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) out.push_back(line);
    return out;
  }

  // Finds out whether a lock is free by taking it for a moment; closing the descriptor gives it
  // back. There is no O_CREAT, so a lock file that was never made counts as a failure instead of
  // being created by the check.
  static bool can_lock(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes a held lock fail at once; without it the test would hang until the holder let
    // go.
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
  }

  // Environment the next runs add to HOME, PATH and the lock file.
  std::vector<std::pair<std::string, std::string>> extra_env_;

  // The server on pipes, for tests that must talk to it while it runs.
  std::unique_ptr<vorandel_cli_core::testing::StdioDriver> start_server() {
    // The lock path is the one run() uses by default, so can_lock(lock_) works for both. Stderr
    // goes to a file that stderr_text() reads back.
    return std::make_unique<vorandel_cli_core::testing::StdioDriver>(
        std::vector<std::string>{kVorandelBinary, "stdio"},
        std::vector<std::pair<std::string, std::string>>{{"HOME", (dir_ / "home").string()},
                                                         {"PATH", "/usr/bin:/bin"},
                                                         {"VORANDEL_LOCK_FILE", lock_.string()}},
        dir_ / "stderr.log");
  }

  // Gives "" when the log cannot be opened. Read it after the server has exited, or the last lines
  // may still be missing.
  std::string stderr_text() const {
    std::ifstream file(dir_ / "stderr.log");
    return std::string((std::istreambuf_iterator<char>(file)), {});
  }

  vorandel_platform::testing::TempDir temp_{"vorandel-e2e"};
  // Refers into temp_, which therefore has to be declared first: members are initialized in the
  // order of their declaration.
  const fs::path& dir_ = temp_.path();
  fs::path lock_;
};

TEST_F(VorandelBinary, StdioAnswersRequestsAndSkipsBlankLines) {
  // 17 lines, two of them blank, which leaves the 15 replies counted below. They cover a missing
  // id, a numeric id, the array form and a last line without its line feed.
  std::string input =
      "{\"id\":\"1\",\"method\":\"ping\"}\n"
      "{\"method\":\"version\",\"params\":{\"x\":1}}\n"
      "\n"
      "   \t \r\n"
      "hello\n"
      "{\"id\":7,\"method\":\"ping\"}\n"
      "[\"p\",\"ping\"]\n"
      "{\"id\":\"c\",\"method\":\"config.unknown\"}\n"
      "{\"id\":\"u\",\"method\":\"PING\"}\n"
      "{\"id\":\"s\",\"method\":\"session.list\"}\n"
      "{\"id\":\"i1\",\"method\":\"request.cancel\"}\n"
      "{\"id\":\"i2\",\"method\":\"agent.cancel\",\"params\":{\"target_id\":\"zz\"}}\n"
      "{\"id\":\"i3\",\"method\":\"tool.respond\",\"params\":{\"request_id\":\"toolrpc-9\"}}\n"
      "{\"id\":\"i4\",\"method\":\"tool.update\"}\n"
      "{\"id\":\"i5\",\"method\":\"tool.respond\",\"params\":"
      "{\"request_id\":\"toolrpc-9\",\"result\":{\"content\":[]}}}\n"
      "{\"id\":\"a\",\"method\":\"agent.chat\"}\n"
      "{\"id\":\"last\",\"method\":\"ping\"}";  // no final line feed
  auto result = run({"stdio"}, input);
  EXPECT_EQ(result.exit_code, 0);
  auto out = lines(result.stdout_data);
  // Replies are looked up by content, since apart from the inline methods their order is not
  // fixed.
  auto has = [&](const std::string& line) {
    return std::find(out.begin(), out.end(), line) != out.end();
  };
  EXPECT_TRUE(has(R"({"id":"1","result":"pong"})"));
  // A request without an id is still answered, with a null id, and the params that version has no
  // use for do no harm.
  EXPECT_TRUE(has(R"({"id":null,"result":"0.2.1"})"));
  EXPECT_TRUE(has(
      R"({"id":null,"error":{"code":-2,"message":"invalid JSON: expected value at line 1 column 1"}})"));
  // In the array form the first element is the id and the second the method.
  EXPECT_TRUE(has(R"({"id":"p","result":"pong"})"));
  EXPECT_TRUE(has(R"({"id":"c","error":{"code":-1,"message":"unknown config method: config.unknown"}})"));
  // Method names are matched with their case, so PING is not ping.
  EXPECT_TRUE(has(R"({"id":"u","error":{"code":-1,"message":"unknown method: PING"}})"));
  EXPECT_TRUE(has(R"({"id":"last","result":"pong"})"));
  // agent.chat without params is refused (its texts belong to the agent handler's tests).
  EXPECT_EQ(std::count_if(out.begin(), out.end(),
                          [](const std::string& line) {
                            // This error line has "error" before "id", unlike the other error
                            // replies here, so it is recognized by its start and its end.
                            return line.starts_with(R"({"error":)") &&
                                   line.ends_with(R"(,"id":"a"})");
                          }),
            1);
  int invalid_json = 0;
  for (const auto& line : out) {
    // The reply to version has a null id too, but carries a result, so this prefix does not count
    // it.
    if (line.starts_with(R"({"id":null,"error":{"code":-2,"message":"invalid JSON: )")) {
      ++invalid_json;
    }
  }
  EXPECT_EQ(invalid_json, 2);  // "hello" and the numeric id
  EXPECT_EQ(out.size(), 15u);  // one line per request; the blank lines gave nothing

  // The inline methods leave in input order.
  std::vector<std::string> inline_replies;
  // Of the ids sent, only i1 to i5 begin with "i", so the prefix picks out just the inline
  // methods.
  for (const auto& line : out) {
    if (line.starts_with(R"({"id":"i)")) inline_replies.push_back(line);
  }
  // Comparing whole vectors checks the order as well as the texts. i3 lacks a result and fails on
  // its params; i5 has one, so it gets as far as the lookup of its request id. i1 has no params at
  // all and is reported with an empty id, while i4 is told that they are missing.
  EXPECT_EQ(inline_replies,
            (std::vector<std::string>{
                R"({"id":"i1","error":{"code":-2,"message":"no active request with id: "}})",
                R"({"id":"i2","error":{"code":-2,"message":"no active agent with id: zz"}})",
                R"({"id":"i3","error":{"code":-2,"message":"invalid tool.respond params"}})",
                R"({"id":"i4","error":{"code":-2,"message":"missing params"}})",
                R"({"id":"i5","error":{"code":-2,"message":"unknown tool RPC request: toolrpc-9"}})",
            }));
  EXPECT_NE(result.stderr_data.find("stdio starting runtime=vorandel version=0.2.1"),
            std::string::npos);
  EXPECT_NE(result.stderr_data.find("stdin EOF"), std::string::npos);
  EXPECT_TRUE(can_lock(lock_));  // created under a missing directory, and released
}

// Two lines of a little over 8 MiB each go ahead of a short ping, so a reader that cut a long line
// or lost its place after one would fail here.
TEST_F(VorandelBinary, HugeLinesAreReadWholeAndTheLinesBehindThemAnswered) {
  // Megabytes of small integers as params: the read loop checks them and leaves them to
  // the method, which for a ping never reads them.
  std::string params = "[";
  while (params.size() < (8u << 20)) params += "7,";
  // The loop leaves a comma at the end, so one more element is needed before the bracket to make
  // the array valid.
  params += "7]";
  const std::string huge = R"({"id":"huge","method":"ping","params":)" + params + "}";
  // The same with a fault at its very end, which must be found and placed.
  const std::string bad =
      R"({"id":"bad","method":"ping","params":)" + params.substr(0, params.size() - 1) + ",]}";
  // The faulty line ends in a carriage return and line feed and the last line in nothing, so
  // neither ending may disturb the replies.
  auto result = run({"stdio"}, huge + "\n" + bad + "\r\n" + R"({"id":"behind","method":"ping"})");
  EXPECT_EQ(result.exit_code, 0);
  auto out = lines(result.stdout_data);
  std::sort(out.begin(), out.end());  // tasks answer in the order they finish
  // A quote sorts before the "n" of null, which puts the error last. Its id is null although the
  // line names "bad", because the line never parsed. The fault is placed at the bracket behind the
  // comma: rfind() counts from 0 and columns from 1, hence the + 1.
  EXPECT_EQ(out, (std::vector<std::string>{
                     R"({"id":"behind","result":"pong"})", R"({"id":"huge","result":"pong"})",
                     R"({"id":null,"error":{"code":-2,"message":"invalid JSON: trailing comma )"
                     R"(at line 1 column )" +
                         std::to_string(bad.rfind(']') + 1) + R"("}})"}));
}

// The bytes ff and fe never occur in UTF-8. The ping before them is answered, the valid one behind
// them is not, and the exit status is still 0; only the log tells this end from a plain end of
// input.
TEST_F(VorandelBinary, InvalidUtf8EndsInputLikeEof) {
  auto result = run({"stdio"}, "{\"id\":\"a\",\"method\":\"ping\"}\n\xff\xfe\n"
                               "{\"id\":\"b\",\"method\":\"ping\"}\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout_data, "{\"id\":\"a\",\"result\":\"pong\"}\n");
  EXPECT_NE(result.stderr_data.find("stdin read error: "), std::string::npos);
}

TEST_F(VorandelBinary, EndsWhenTheHostNeverReadsItsOutput) {
  auto server = start_server();
  ASSERT_TRUE(server->started());
  // Far more replies than the output pipe holds; nobody ever reads them.
  std::string burst;
  // Each reply takes 73 bytes with its line feed, about 1.4 MB in all, while a Linux pipe holds 64
  // KiB by default.
  for (int i = 0; i < 20000; ++i) {
    burst += R"({"id":"x","method":"agent.cancel","params":{"target_id":"none"}})";
    burst += '\n';
  }
  ASSERT_TRUE(server->send(burst));
  // The end of input is what starts the shutdown; with the pipe left open the server would go on
  // waiting for requests.
  server->close_input();
  auto status = server->wait_exit(std::chrono::seconds(60));
  // The status is empty if the time runs out, so this has to stop the test before the status is
  // read.
  ASSERT_TRUE(status) << "the server kept running while its output went unread";
  // This is a raw wait status: the exit code inside it means something only if the process exited
  // normally.
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(can_lock(lock_));  // released, so a new server can start
  // Shows that the server gave up on its output, and did not end merely because the pipe took all
  // of it.
  EXPECT_NE(stderr_text().find("dropping the unwritten output"), std::string::npos);
}

TEST_F(VorandelBinary, LockHeldElsewhereExits41) {
  fs::create_directories(lock_.parent_path());
  // Gives the file some content, so that the size check at the end can tell whether it was
  // truncated.
  std::ofstream(lock_) << "old content";
  // O_CLOEXEC keeps the descriptor out of the child. An flock lock belongs to the open file, so a
  // child that inherited it would share the lock.
  int fd = ::open(lock_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string error_line = "VORANDEL_STARTUP_ERROR {\"details\":{\"lock_path\":\"" +
                                 lock_.string() +
                                 "\"},\"kind\":\"lock_conflict\",\"message\":\"another "
                                 "vorandel stdio instance is already running\"}";
  // Stderr holds the server's first log line, unless the log filter leaves info lines
  // out, and then the error line, last.
  for (const char* filter : {"info", "error"}) {
    SCOPED_TRACE(filter);
    // The assignment replaces the entry from the round before, so only one filter is passed at a
    // time.
    extra_env_ = {{"VORANDEL_LOG", filter}};
    auto result = run({"stdio"}, "{\"id\":\"a\",\"method\":\"ping\"}\n");
    EXPECT_EQ(result.exit_code, 41);
    // The ping in the input gets no reply: the conflict ends the server before it serves anything.
    EXPECT_EQ(result.stdout_data, "");
    auto err = lines(result.stderr_data);
    // Wrapping "info" in a string compares the text; two char pointers would compare addresses.
    ASSERT_EQ(err.size(), filter == std::string("info") ? 2u : 1u) << result.stderr_data;
    if (err.size() == 2) {
      EXPECT_TRUE(err[0].ends_with(" INFO stdio starting runtime=vorandel version=0.2.1"))
          << err[0];
    }
    EXPECT_EQ(err.back(), error_line);
  }
  ::close(fd);
  EXPECT_EQ(fs::file_size(lock_), 0u);  // truncated even by the loser
}

TEST_F(VorandelBinary, UncreatableLockExits42) {
  fs::create_directories(dir_ / "a-directory");
  // Serves two cases: as the target of the planted link, and as a plain file used in a path where
  // a directory would have to be.
  std::ofstream(dir_ / "victim") << "keep me";
  fs::create_symlink(dir_ / "victim", dir_ / "planted-link");
  struct Case {
    std::string path;
    std::string message_start;
  };
  // Only the empty path is checked down to the system's error text; the others are checked up to
  // the path or the fixed words before it. With an empty path nothing stands between "file" and
  // the colon.
  const Case cases[] = {
      {"", "cannot create lock file : No such file or directory (os error 2)"},
      {(dir_ / "a-directory").string(), "cannot create lock file " +
                                            (dir_ / "a-directory").string() + ": "},
      {(dir_ / "victim" / "under-a-file").string(), "cannot create lock file "},
      {(dir_ / "planted-link").string(), "cannot create lock file " +
                                             (dir_ / "planted-link").string() + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = run({"stdio"}, "", c.path);
    EXPECT_EQ(result.exit_code, 42);
    EXPECT_EQ(result.stdout_data, "");
    auto err = lines(result.stderr_data);
    ASSERT_FALSE(err.empty());
    const std::string prefix = "VORANDEL_STARTUP_ERROR {\"details\":{\"lock_path\":\"" + c.path +
                               "\"},\"kind\":\"lock_file_create_failed\",\"message\":\"" +
                               c.message_start;
    EXPECT_TRUE(err.back().starts_with(prefix)) << err.back();
    // The message ends in a closing parenthesis, as in "(os error 2)", followed by the end of the
    // JSON.
    EXPECT_TRUE(err.back().ends_with(")\"}")) << err.back();
  }
  std::ifstream victim(dir_ / "victim");
  std::string content((std::istreambuf_iterator<char>(victim)), {});
  EXPECT_EQ(content, "keep me");  // the planted link was not followed
}

// The HTTP library, and the many libraries it brings, are loaded by the first request that
// goes out: a server that has sent none has none of them mapped.
TEST_F(VorandelBinary, StdioLoadsNoHttpLibraryBeforeARequestGoesOut) {
  // Without /proc there is no maps file to look into.
  VORANDEL_SKIP_WITHOUT_PROC("the libraries the server has mapped");
  vorandel_cli_core::testing::StdioDriver driver({kVorandelBinary, "stdio"},
                                                 {{"HOME", (dir_ / "home").string()},
                                                  {"PATH", "/usr/bin:/bin"},
                                                  {"VORANDEL_LOCK_FILE", lock_.string()}},
                                                 dir_ / "stderr.log");
  ASSERT_TRUE(driver.started());
  driver.send(R"({"id":"1","method":"ping"})");
  // The reply proves that the server has finished starting and served a request; maps read earlier
  // could lack the library just because loading was not done.
  ASSERT_EQ(driver.next_line(), R"({"id":"1","result":"pong"})");
  const std::string maps =
      vorandel_platform::testing::read_bytes("/proc/" + std::to_string(driver.pid()) + "/maps");
  // Both searches below would pass on an empty text without having looked at anything.
  ASSERT_FALSE(maps.empty());
  EXPECT_EQ(maps.find("libcurl"), std::string::npos);
  EXPECT_EQ(maps.find("libssl"), std::string::npos);
}

// SetUp makes the home but not the .vorandel directory in it, so the server has to create that as
// well.
TEST_F(VorandelBinary, DefaultLockLivesUnderHome) {
  auto result = run({"stdio"}, "", std::nullopt, /*set_lock=*/false);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(can_lock(dir_ / "home" / ".vorandel" / "vorandel.lock"));
}

TEST_F(VorandelBinary, FreshLockDirectoryAndFileArePrivate) {
  // Whatever the umask lets through, only the owner may enter the directory or touch the lock.
  const mode_t old_mask = ::umask(0);
  auto result = run({"stdio"}, "", std::nullopt, /*set_lock=*/false);
  auto nested = run({"stdio"}, "", (dir_ / "run" / "a" / "b" / "stdio.lock").string());
  ::umask(old_mask);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(nested.exit_code, 0);
  // Masking with 07777 drops the file type and keeps the permission, set-id and sticky bits, so a
  // directory's 040700 becomes 0700. A path that cannot be examined gives 0, which equals none of
  // the expected modes.
  auto mode = [](const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  };
  EXPECT_EQ(mode(dir_ / "home" / ".vorandel"), 0700u);
  EXPECT_EQ(mode(dir_ / "home" / ".vorandel" / "vorandel.lock"), 0600u);
  // All three levels were missing, so each has to be private, not just the one that holds the
  // lock.
  for (const auto& dir : {dir_ / "run", dir_ / "run" / "a", dir_ / "run" / "a" / "b"}) {
    EXPECT_EQ(mode(dir), 0700u) << dir;
  }
  EXPECT_EQ(mode(dir_ / "run" / "a" / "b" / "stdio.lock"), 0600u);
}

TEST_F(VorandelBinary, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string stdout_start;  // "" with nonzero status: stdout must be empty
    std::string stderr_part;
  };
  // A group named without a subcommand prints its help to stderr and exits with 2, while "session
  // help" prints it to stdout and exits with 0. The page number 18446744073709551615 is 2^64 - 1,
  // the largest unsigned 64-bit value, and is accepted where -1 and x are refused.
  const Case cases[] = {
      {{"version"}, 0, "0.2.1\n", ""},
      {{"ping"}, 0, "pong\n", ""},
      {{"--help"}, 0, "Vorandel CLI — AI agent runtime", ""},
      {{"--version"}, 0, "vorandel 0.2.1", ""},
      {{"help", "session", "load"}, 0, "Load messages from a session", ""},
      {{"session", "help"}, 0, "Session management", ""},
      {{"agent", "chat", "--help"}, 0, "Send a message and receive streaming response", ""},
      {{}, 2, "", "Vorandel CLI — AI agent runtime"},
      {{"session"}, 2, "", "Session management"},
      {{"agent"}, 2, "", "Agent interaction"},
      {{"--no-such-flag"}, 2, "", ""},
      {{"ping", "extra"}, 2, "", ""},
      {{"stdio", "--version"}, 2, "", ""},
      {{"config", "--version"}, 2, "", ""},
      {{"session", "list", "--page", "-1"}, 2, "", ""},
      {{"session", "list", "--page", "x"}, 2, "", ""},
      {{"session", "exists", "--session-id", "s1"}, 2, "", ""},
      {{"agent", "compact", "--message", "hi"}, 2, "", ""},
      {{"agent", "chat"}, 2, "", ""},
      {{"config", "get-provider"}, 2, "", ""},
      {{"help", "nope"}, 2, "", ""},
      // Accepted by the grammar and answered by the handlers.
      {{"session", "list", "--page", "18446744073709551615"}, 0, "{\n", ""},
      {{"config", "set-default"}, 0, "{\n", ""},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Puts the command line into the trace, since a failure would otherwise not say which row it
    // came from.
    for (const auto& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    auto result = run(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    if (c.exit_code == 0) {
      // Only the start is compared, so help texts can grow behind their first words. stderr_part
      // is not looked at for these rows.
      EXPECT_TRUE(result.stdout_data.starts_with(c.stdout_start)) << result.stdout_data;
    } else {
      EXPECT_EQ(result.stdout_data, "");
      EXPECT_FALSE(result.stderr_data.empty());
      // An empty stderr_part is found in any text, so for those rows the check above, that stderr
      // is not empty, is the one that counts.
      EXPECT_NE(result.stderr_data.find(c.stderr_part), std::string::npos)
          << result.stderr_data;
    }
  }
}

}  // namespace
