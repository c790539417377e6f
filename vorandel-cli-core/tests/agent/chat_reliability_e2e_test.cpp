// End to end: chats that must survive what a crash, a hostile model or an exhausted machine
// does to them.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "agent/chat_e2e_fixture.h"
#include "vorandel_platform/process.h"
#include "vorandel_platform/testing/allocation_limit.h"

namespace {

using namespace vorandel_cli_core::testing;
using vorandel_platform::ProcessSpec;

TEST_F(ChatEndToEnd, ASessionWithATornLastLineLoadsGrowsAndKeepsEveryTurn) {
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Hel", "lo"})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Again"})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Third"})));
  const std::string done = R"("event":"done")";
  send(chat("c1", {{"message", "hi"}}));
  EXPECT_EQ(driver_->lines_until(done).back(),
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c1"})");

  // A crash in the middle of an append leaves part of a line, without its line feed.
  const fs::path file = dir_ / "sessions" / "s1.jsonl";
  std::string stored;
  {
    std::ifstream in(file);
    stored.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string last_line = stored.substr(stored.rfind('\n', stored.size() - 2) + 1);
  std::ofstream(file, std::ios::app) << last_line.substr(0, last_line.size() / 2);

  send(chat("c2", {{"message", "more"}}));
  EXPECT_EQ(driver_->lines_until(done).back(),
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c2"})");
  // The turn acknowledged by "done" is whole on disk: the next chat sends it to the model.
  send(chat("c3", {{"message", "last"}}));
  EXPECT_EQ(driver_->lines_until(done).back(),
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c3"})");

  auto bodies = requests_to("/v1/chat/completions");
  ASSERT_EQ(bodies.size(), 3u);
  std::vector<std::string> seen;  // after the system prompt
  for (const auto& message : bodies[2]["messages"]) {
    if (message["role"] != "system") seen.push_back(message["content"].get<std::string>());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"hi", "Hello", "more", "Again", "last"}));
  std::ifstream in(file);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_TRUE(json::accept(line)) << line;  // the torn piece was cut off
  }
  EXPECT_EQ(lines, 6);
  const std::string warnings = stderr_text();
  EXPECT_NE(warnings.find("s1.jsonl: skipped a final line of "), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("s1.jsonl: cut off a final line of "), std::string::npos) << warnings;
}

// A tool call runs out of memory after the host has seen the run's first events: the run
// ends as a failed run does, with "agent_end" and "error" and, for "agent.start", its
// reply, and the server goes on.
TEST_F(ChatEndToEnd, AToolCallThatRunsOutOfMemoryEndsTheRunAsAFailedRunDoes) {
  VORANDEL_SKIP_WITHOUT_PRELOAD();
  // Below the read tool's own cap, so that it reads the file whole.
  constexpr std::size_t kLimit = 4 * 1024 * 1024;
  std::vector<std::string> launcher = {"/usr/bin/env"};
  for (const auto& [name, value] : vorandel_platform::testing::allocation_limit_env(kLimit)) {
    launcher.push_back(name + "=" + value);
  }
  start_server(launcher);
  ASSERT_TRUE(driver_->started());
  std::ofstream(dir_ / "work" / "big.txt").close();
  fs::resize_file(dir_ / "work" / "big.txt", kLimit + kLimit / 2);
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_1", "read", {{"file_path", "big.txt"}})));

  send(chat("c1", {{"message", "read it"}}, "agent.start"));
  auto lines = driver_->lines_until(R"({"id":"c1","result")");
  EXPECT_EQ(tool_events(lines, "tool_start").size(), 1u);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 3, lines.end()),
      (std::vector<std::string>{
          R"({"data":{"error":"request failed","reason":"error"},"event":"agent_end","id":"c1"})",
          R"({"data":{"message":"request failed","session_id":"s1"},"event":"error","id":"c1"})",
          R"({"id":"c1","result":{"end_reason":"error","error":"request failed","messages":[],"session_id":"s1"}})"}));
  send({{"id", "p"}, {"method", "ping"}});
  EXPECT_EQ(driver_->next_line(), R"({"id":"p","result":"pong"})");
  EXPECT_NE(
      stderr_text().find("ERROR request failed method=agent.start id=c1 reason=out of memory"),
      std::string::npos)
      << stderr_text();
}

TEST_F(ChatEndToEnd, OverDeepToolInputIsRefusedAndTheSessionStillLoads) {
  // Arguments the reader still takes, nested so deep that a stored line around them is not.
  json nested = json::array();
  for (int i = 0; i < 124; ++i) nested = json::array({nested});
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_1", "read", {{"file_path", nested}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Sorry."})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Again"})));
  send(chat("c1", {{"message", "read it"}}));
  auto lines = driver_->lines_until(R"("event":"done")");
  std::vector<json> tool_ends;
  for (const auto& line : lines) {
    json event = json::parse(line);
    if (event["event"] == "tool_end") tool_ends.push_back(event["data"]);
  }
  ASSERT_EQ(tool_ends.size(), 1u);
  // Refused as unreadable arguments are: the tool ran without them and said so.
  EXPECT_EQ(tool_ends[0]["input"], json::object());
  EXPECT_EQ(tool_ends[0]["result"]["is_error"], true);
  EXPECT_NE(tool_ends[0]["result"]["content"][0]["text"].get<std::string>().find("file_path"),
            std::string::npos)
      << tool_ends[0].dump();

  send(chat("c2", {{"message", "more"}}));
  EXPECT_EQ(driver_->lines_until(R"("event":"done")").back(),
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":"c2"})");
  auto bodies = requests_to("/v1/chat/completions");
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[2]["messages"].size(), 6u) << bodies[2]["messages"].dump();
}

// A model stream that sends one piece and then stalls until the chat is cancelled.
ScriptedResponse stalled_stream() {
  ScriptedResponse response = event_stream(openai_text({"Hel"}));
  response.chunks.resize(1);
  response.hold_open = std::chrono::milliseconds(120000);
  return response;
}

// The number of threads of a process.
int thread_count(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// The number of threads of a process once it has not changed for a second: a thread that is
// ending (the model calls' watchdog, say) may take a while on a busy machine.
int settled_thread_count(int pid) {
  int last = thread_count(pid);
  for (int unchanged = 0, i = 0; unchanged < 10 && i < 600; ++i) {
    ::usleep(100000);
    const int now = thread_count(pid);
    unchanged = now == last ? unchanged + 1 : 0;
    last = now;
  }
  return last;
}

// Waits (a minute at most) until the threads of a finished request have ended.
void wait_for_threads_at_most(int pid, int threads) {
  for (int i = 0; i < 600 && thread_count(pid) > threads; ++i) ::usleep(100000);
  ASSERT_LE(thread_count(pid), threads);
}

// Sets the soft thread limit of `pid`, a process of `user`: only a process of the same user
// may, when root lacks the right to change another user's limits.
void limit_threads(int pid, const std::string& user, rlim_t threads) {
  ProcessSpec spec;
  spec.argv = {
      "/usr/bin/setpriv",
      "--reuid=" + user,
      "--regid=" + user,
      "--clear-groups",
      "/usr/bin/prlimit",
      "--pid",
      std::to_string(pid),
      "--nproc=" + (threads == RLIM_INFINITY ? "unlimited" : std::to_string(threads)) + ":"};
  spec.deadline = ProcessSpec::Clock::now() + std::chrono::seconds(60);
  auto result = vorandel_platform::run_child_process(spec, vorandel_platform::CancellationToken());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->exit_code, 0) << result->stderr_data;
}

// Whether this process may run the server as `user`: a container may map no other user, and
// a checkout under a private home is out of that user's reach.
bool can_run_as(const std::string& user) {
  ProcessSpec spec;
  spec.argv = {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user,
               "--clear-groups",   kVorandelBinary,   "version"};
  spec.deadline = ProcessSpec::Clock::now() + std::chrono::seconds(60);
  auto result = vorandel_platform::run_child_process(spec, vorandel_platform::CancellationToken());
  return result && result->exit_code == 0;
}

TEST_F(ChatEndToEnd, OutOfThreadsEveryRequestIsAnsweredAndTheServerGoesOn) {
  // The server runs as a user of its own, so that only its own threads count against the
  // limit, which the test then sets to what it already uses (plus one).
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/prlimit")) {
    GTEST_SKIP() << "needs root, setpriv and prlimit to run the server under a thread limit";
  }
  const std::string user = std::to_string(200000 + ::getpid() % 100000);
  if (!can_run_as(user)) GTEST_SKIP() << "cannot run the server as user " << user;
  const auto uid = static_cast<uid_t>(std::stoul(user));
  driver_.reset();  // the server of SetUp, whose lock file must change hands too
  ASSERT_EQ(::chown(dir_.c_str(), uid, uid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0);
  }
  start_server({"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups"});
  ASSERT_TRUE(driver_->started());
  server_.respond("/v1/chat/completions", stalled_stream());

  // Chats that keep their threads while the model stalls.
  const std::vector<std::string> running = {"c0", "c1", "c2"};
  for (const auto& id : running) send(chat(id, {{"message", "hi"}, {"persist_session", false}}));
  std::set<std::string> streaming;
  while (streaming.size() < running.size()) {
    auto line = driver_->next_line();
    ASSERT_TRUE(line) << "the server ended";
    json event = json::parse(*line);
    if (event.value("event", "") == "text_delta") streaming.insert(event["id"].get<std::string>());
  }
  const int threads = settled_thread_count(driver_->pid());
  ASSERT_GT(threads, 0);

  // The first line about `id`, skipping the events of the running chats.
  auto answer_to = [&](const std::string& id) -> json {
    while (auto line = driver_->next_line()) {
      json value = json::parse(*line);
      if (value.value("id", "") == id) return value;
    }
    ADD_FAILURE() << "the server ended before answering " << id;
    return json();
  };
  auto expect_no_thread = [](const json& line) {
    ASSERT_TRUE(line.is_object());
    const json& error = line.contains("error") ? line["error"] : line["data"];
    EXPECT_NE(error.value("message", "").find("cannot start a thread: "), std::string::npos)
        << line.dump();
  };

  // Not one thread more: the request itself cannot start, and is refused with -3.
  limit_threads(driver_->pid(), user, threads);
  send(chat("d0", {{"message", "hi"}, {"persist_session", false}}));
  json refused_chat = answer_to("d0");
  EXPECT_EQ(refused_chat["error"]["code"], -3);
  expect_no_thread(refused_chat);
  send({{"id", "p0"}, {"method", "ping"}});
  json refused_ping = answer_to("p0");
  EXPECT_EQ(refused_ping["error"]["code"], -3);
  expect_no_thread(refused_ping);

  // One thread more: the chat starts and runs until its model call needs a thread of its
  // own; the run ends in an error.
  limit_threads(driver_->pid(), user, threads + 1);
  send(chat("d1", {{"message", "hi"}, {"persist_session", false}}));
  json ended = answer_to("d1");
  while (!ended.is_null() && !ended.contains("error") && ended.value("event", "") != "error") {
    ended = answer_to("d1");
  }
  expect_no_thread(ended);

  // Store work that cannot get a thread of its own runs on the thread of its request.
  ASSERT_NO_FATAL_FAILURE(wait_for_threads_at_most(driver_->pid(), threads));
  send({{"id", "a1"},
        {"method", "session.append"},
        {"params",
         {{"session_id", "kept"},
          {"sessions_dir", (dir_ / "sessions").string()},
          {"message", {{"role", "user"}, {"content", "hi"}}}}}});
  json appended = answer_to("a1");
  EXPECT_TRUE(appended["result"].contains("record_id")) << appended.dump();

  // With threads to be had again, everything works as before.
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &own), 0);
  limit_threads(driver_->pid(), user, own.rlim_max);
  send({{"id", "p1"}, {"method", "ping"}});
  EXPECT_EQ(answer_to("p1")["result"], "pong");
  for (const auto& id : running) {
    send({{"id", "x" + id}, {"method", "agent.cancel"}, {"params", {{"target_id", id}}}});
  }
  std::set<std::string> done;
  while (done.size() < running.size()) {
    auto line = driver_->next_line();
    ASSERT_TRUE(line) << "the server ended before the chats were done";
    json event = json::parse(*line);
    if (event.value("event", "") == "done") done.insert(event["id"].get<std::string>());
  }

  driver_->close_input();
  auto status = driver_->wait_exit(std::chrono::seconds(60));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
