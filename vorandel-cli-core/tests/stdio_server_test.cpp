// The server in-process, with a stand-in request handler whose requests take
// as long as the test asks: drain, cancellation and late lines.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "runtime/stdio/server.h"
#include "server_harness.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_platform/testing/wait.h"

namespace vorandel_cli_core::runtime::stdio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using protocol::Request;
using protocol::Response;

// "session.append" (a cancellable method) with {"ms": n}: waits n ms or until
// cancelled, then answers "done" or -3 "request cancelled". {"late": true}
// answers "late" after a cancel once the output has closed, which shutdown must drop.
Response slow_handler(const handler::RequestContext& context) {
  const Request& request = context.request;
  // This is why a ping is answered with "other" in these tests, not with "pong".
  if (request.method != "session.append") return Response::ok(request.id, "other");
  // Without "ms" the wait is 0. The params themselves have to be there: a test that sends
  // session.append must give an object.
  auto ms = std::chrono::milliseconds(request.params->value("ms", 0));
  bool cancelled = vorandel_platform::sleep_with_cancel(ms, context.cancel);
  if (cancelled && request.params->value("late", false)) {
    // Holds the answer back until the output has closed. Answering right after the cancel could
    // still get the line out, and the test would prove nothing about dropped ones.
    EXPECT_TRUE(
        vorandel_platform::testing::eventually([&] { return context.server.lines.is_closed(); }));
    return Response::ok(request.id, "late");
  }
  if (cancelled) return Response::err(request.id, protocol::kFailed, "request cancelled");
  return Response::ok(request.id, "done");
}

// Ties the shared harness to slow_handler. It hides the base class's name in this namespace, so a
// test that brings its own handler has to spell out the testing namespace.
class ServerHarness : public vorandel_cli_core::testing::ServerHarness {
 public:
  explicit ServerHarness(StdioOptions options = {})
      : vorandel_cli_core::testing::ServerHarness(std::move(options), slow_handler) {}
};

// Leaves the lock out, so these servers need no lock file and cannot get in each other's way; the
// one test about the lock turns it back on.
StdioOptions no_lock() {
  StdioOptions options;
  options.app_name = "vorandel";
  options.acquire_lock = false;
  return options;
}

TEST(StdioServer, EofWaitsForRunningRequestsThenReleasesTheLock) {
  vorandel_platform::testing::TempDir temp("vorandel-drain");
  const fs::path lock = temp.path() / "stdio.lock";
  ::setenv("VORANDEL_TEST_LOCK", lock.c_str(), 1);
  StdioOptions options = no_lock();
  // The server learns its lock path from the variable named here, which therefore has to be set
  // before the server is built.
  options.lock_env_var = "VORANDEL_TEST_LOCK";
  options.acquire_lock = true;
  ServerHarness server(options);
  server.send(R"({"id":"slow","method":"session.append","params":{"ms":2000}})");
  // The input ends while the request still has most of its 2 seconds to go. "done" instead of
  // "request cancelled" shows that it was allowed to run to its end.
  std::string out = server.finish();
  EXPECT_EQ(out, "{\"id\":\"slow\",\"result\":\"done\"}\n");
  int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // An flock lock belongs to the open file, so this fresh descriptor would be refused even within
  // the same process if the server still held the lock.
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

// A fault that escapes a handler, of whatever kind, still gets its request an answer.
TEST(StdioServer, AFaultThatEscapesTheHandlerIsAnsweredAndTheServerGoesOn) {
  vorandel_cli_core::testing::ServerHarness server(
      no_lock(), [](const handler::RequestContext& context) -> Response {
        if (context.request.method == "throws.exception") throw std::runtime_error("broken");
        // An int is not a std::exception, so a handler for that type alone would let it through.
        if (context.request.method == "throws.other") throw 42;
        return Response::ok(context.request.id, "fine");
      });
  server.send(R"({"id":"a","method":"throws.exception"})");
  server.send(R"({"id":"b","method":"throws.other"})");
  // Sent behind both faults, to show that the server still takes and answers requests after them.
  server.send(R"({"id":"c","method":"ping"})");
  EXPECT_TRUE(server.wait_for(R"({"id":"a","error":{"code":-3,"message":"request failed"}})"));
  EXPECT_TRUE(server.wait_for(R"({"id":"b","error":{"code":-3,"message":"request failed"}})"));
  EXPECT_TRUE(server.wait_for(R"({"id":"c","result":"fine"})"));
}

TEST(StdioServer, RequestCancelReachesRunningRequests) {
  ServerHarness server(no_lock());
  // A minute is far longer than the test should take, so in practice only a cancel ends this
  // request.
  server.send(R"({"id":"x","method":"session.append","params":{"ms":60000}})");
  // x is running but is not an agent, so agent.cancel refuses it and leaves it alone; the
  // request.cancel that follows is the one that reaches it.
  server.send(R"({"id":"c1","method":"agent.cancel","params":{"target_id":"x"}})");
  server.send(R"({"id":"c2","method":"request.cancel","params":{"target_id":"x"}})");
  EXPECT_TRUE(server.wait_for(R"({"id":"x","error":{"code":-3,"message":"request cancelled"}})"));
  // Sent only after the answer to x has been seen, so the id should no longer name a running
  // request.
  server.send(R"({"id":"c3","method":"request.cancel","params":{"target_id":"x"}})");
  std::string out = server.finish();
  EXPECT_NE(out.find(R"({"id":"c1","error":{"code":-2,"message":"no active agent with id: x"}})"),
            std::string::npos);
  EXPECT_NE(out.find(R"({"id":"c2","result":"cancelled"})"), std::string::npos);
  // Finished requests leave the map.
  EXPECT_NE(out.find(R"({"id":"c3","error":{"code":-2,"message":"no active request with id: x"}})"),
            std::string::npos);
}

TEST(StdioServer, AFinishedRequestLeavesANewerOneWithTheSameIdCancellable) {
  ServerHarness server(no_lock());
  // The first request ends after 200 ms while the second, under the same id, still has nearly a
  // minute to run. If the first removed the id's entry without checking that it was its own, the
  // cancel below would find nothing.
  server.send(R"({"id":"x","method":"session.append","params":{"ms":200}})");
  server.send(R"({"id":"x","method":"session.append","params":{"ms":60000}})");
  // Without this wait the cancel could arrive before the first request ended, and the case would
  // not be tested.
  EXPECT_TRUE(server.wait_for(R"({"id":"x","result":"done"})"));
  server.send(R"({"id":"c","method":"request.cancel","params":{"target_id":"x"}})");
  EXPECT_TRUE(server.wait_for(R"({"id":"c","result":"cancelled"})"));
  std::string out = server.finish();
  EXPECT_NE(out.find(R"({"id":"x","error":{"code":-3,"message":"request cancelled"}})"),
            std::string::npos);
}

// The later request took the id's place: once it has ended, the id names nothing, and
// the earlier one runs on to its own answer without a cancel reaching it.
TEST(StdioServer, OfTwoRunningRequestsWithOneIdOnlyTheLaterCanBeCancelled) {
  ServerHarness server(no_lock());
  // 2 seconds leave room to cancel the later request and try a second cancel while this one is
  // still running.
  server.send(R"({"id":"x","method":"session.append","params":{"ms":2000}})");
  server.send(R"({"id":"x","method":"session.append","params":{"ms":60000}})");
  server.send(R"({"id":"c1","method":"request.cancel","params":{"target_id":"x"}})");
  EXPECT_TRUE(server.wait_for(R"({"id":"x","error":{"code":-3,"message":"request cancelled"}})"));
  server.send(R"({"id":"c2","method":"request.cancel","params":{"target_id":"x"}})");
  const std::string refused =
      R"({"id":"c2","error":{"code":-2,"message":"no active request with id: x"}})";
  EXPECT_TRUE(server.wait_for(refused));
  EXPECT_TRUE(server.wait_for(R"({"id":"x","result":"done"})"));
  std::string out = server.finish();
  EXPECT_NE(out.find(R"({"id":"c1","result":"cancelled"})"), std::string::npos);
  // The refusal has to come before "done": it shows that the id already named nothing while the
  // earlier request still ran. Both texts were waited for above, so both searches find something.
  EXPECT_LT(out.find(refused), out.find(R"({"id":"x","result":"done"})"));
}

TEST(StdioServer, RequestsStillRunningAfterTheDrainAreCancelledAndTheirLinesDropped) {
  ServerHarness server(no_lock());
  server.send(R"({"id":"quick","method":"ping"})");
  // Ten minutes, so finishing within the 60 seconds checked below cannot come from waiting this
  // request out. With "late" it produces a successful answer after the output has closed.
  server.send(R"({"id":"stuck","method":"session.append","params":{"ms":600000,"late":true}})");
  EXPECT_TRUE(server.wait_for(R"({"id":"quick","result":"other"})"));
  // The clock starts once "quick" has been answered, so only the shutdown is measured.
  auto started = std::chrono::steady_clock::now();
  std::string out = server.finish();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);  // did not wait for "stuck"
  EXPECT_EQ(out.find("late"), std::string::npos);
  // The exact text also rules out a "request cancelled" line for the stuck request.
  EXPECT_EQ(out, "{\"id\":\"quick\",\"result\":\"other\"}\n");
}

}  // namespace
}  // namespace vorandel_cli_core::runtime::stdio
