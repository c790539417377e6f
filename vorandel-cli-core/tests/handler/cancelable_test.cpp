// Store work raced against the request's cancellation.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

#include "handler/cancelable.h"
#include "handler/dispatcher.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_cli_core::handler {
namespace {

using nlohmann::json;
using vorandel_platform::CancellationToken;

TEST(Cancelable, WorkThatFinishesGivesItsResult) {
  CancellationToken token;
  EXPECT_EQ(run_cancelable(token, [] { return 42; }), 42);
}

TEST(Cancelable, WorkOfARequestAlreadyCancelledNeverStarts) {
  CancellationToken token;
  token.cancel();
  auto started = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(run_cancelable(token, [started] {
    started->store(true);
    return 1;
  }));
  EXPECT_FALSE(started->load());
}

TEST(Cancelable, ACancelWhileTheWorkRunsAnswersAtOnceAndLetsTheWorkFinish) {
  CancellationToken token;
  auto started = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<int>>();
  std::future<void> running = started->get_future();
  std::shared_future<void> released = release->get_future().share();
  std::future<int> result = finished->get_future();
  // Cancels once the work runs; the answer must not wait for the work to end.
  std::thread canceller([token, running = std::move(running)]() mutable {
    running.wait();
    token.cancel();
  });
  auto outcome = run_cancelable(token, [started, released, finished] {
    started->set_value();
    released.wait();
    finished->set_value(7);
    return 7;
  });
  canceller.join();
  EXPECT_FALSE(outcome);
  release->set_value();
  EXPECT_EQ(result.get(), 7);  // the work ran to its end on its own
}

// A fault cannot leave the worker's thread, which would end the process: the caller
// meets it instead, as if the work had run on its thread; once the request was answered
// as cancelled, nobody is left to meet it and it is dropped.
TEST(Cancelable, AFaultThatEndsTheWorkReachesTheCallerUnlessCancelledFirst) {
  EXPECT_THROW(run_cancelable(CancellationToken(), []() -> int { throw std::bad_alloc(); }),
               std::bad_alloc);

  CancellationToken token;
  auto started = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  auto gone = std::make_shared<std::promise<void>>();
  std::future<void> running = started->get_future();
  std::shared_future<void> released = release->get_future().share();
  std::future<void> work_gone = gone->get_future();
  // Destroyed with the work, once the worker's thread has nothing left to do.
  std::shared_ptr<void> witness(nullptr, [gone](void*) { gone->set_value(); });
  std::thread canceller([token, running = std::move(running)]() mutable {
    running.wait();
    token.cancel();
  });
  auto outcome = run_cancelable(token, [started, released, witness]() -> int {
    started->set_value();
    released.wait();
    throw std::runtime_error("after the answer");
  });
  witness.reset();
  canceller.join();
  EXPECT_FALSE(outcome);
  release->set_value();
  work_gone.wait();  // the work has thrown on its own thread, and the process lives on
}

// The dispatcher as a stdio server runs it, with a request whose token was cancelled.
protocol::Response dispatch_cancelled(const std::string& method, const json& params) {
  auto [lines, unread] = vorandel_platform::make_channel<std::string>();
  ServerState server(profile::RuntimeProfile::Local, std::move(lines), SecurityContext{});
  CancellationToken token;
  token.cancel();
  protocol::Request request{"c", method, params};
  return dispatch({request, token, server});
}

TEST(Cancelable, CancelledStoreMethodsAnswerRequestCancelledAndWriteNothing) {
  vorandel_platform::testing::TempDir temp("vorandel-cancel");
  const std::string sessions = (temp.path() / "sessions").string();
  const std::string images = (temp.path() / "images").string();
  const json message = {{"role", "user"}, {"content", "hi"}};
  const struct {
    const char* method;
    json params;
  } cases[] = {
      {"session.append", {{"sessions_dir", sessions}, {"session_id", "s"}, {"message", message}}},
      {"session.append-all",
       {{"sessions_dir", sessions}, {"session_id", "s"}, {"messages", {message}}}},
      {"session.edit-message",
       {{"sessions_dir", sessions}, {"session_id", "s"}, {"index", 0}, {"message", message}}},
      {"session.delete-message", {{"sessions_dir", sessions}, {"session_id", "s"}, {"index", 0}}},
      {"session.save-compaction",
       {{"sessions_dir", sessions},
        {"session_id", "s"},
        {"summary", "x"},
        {"covered_message_count", 1}}},
      {"session.delete", {{"sessions_dir", sessions}, {"session_id", "s"}}},
      {"session.delete-intent", {{"sessions_dir", sessions}, {"session_ids", {"s"}}}},
      {"images.save",
       {{"images_dir", images},
        {"conversation_id", "c"},
        {"media_type", "image/png"},
        {"data", "aGVsbG8="}}},
      {"images.delete-conversation", {{"images_dir", images}, {"conversation_id", "c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto reply = dispatch_cancelled(c.method, c.params);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->code, -3);
    EXPECT_EQ(reply.error->message, "request cancelled");
  }
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "sessions" / "s.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "sessions" / ".delete-tombstones"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "images"));
}

}  // namespace
}  // namespace vorandel_cli_core::handler
