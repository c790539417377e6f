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

namespace {

using namespace vorandel_cli_core::testing;
using vorandel_platform::ProcessSpec;

// A model stream that sends one piece and then stalls until the chat is cancelled.
ScriptedResponse stalled_stream() {
  ScriptedResponse response = event_stream(openai_text({"Hel"}));
  response.chunks.resize(1);
  response.hold_open = std::chrono::milliseconds(120000);
  return response;
}

// The number of threads of a process once it has stopped changing.
int settled_thread_count(int pid) {
  auto count = [pid] {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    }
    return -1;
  };
  int last = count();
  for (int i = 0; i < 50; ++i) {
    ::usleep(100000);
    int now = count();
    if (now == last) return now;
    last = now;
  }
  return last;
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

TEST_F(ChatEndToEnd, OutOfThreadsEveryRequestIsAnsweredAndTheServerGoesOn) {
  // The server runs as a user of its own, so that only its own threads count against the
  // limit, which the test then sets to what it already uses (plus one).
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/prlimit")) {
    GTEST_SKIP() << "needs root, setpriv and prlimit to run the server under a thread limit";
  }
  const std::string user = std::to_string(200000 + ::getpid() % 100000);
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
