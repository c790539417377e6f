// End to end: chats against a model server whose connections fail the way real networks
// do. A connection that fails before any of the reply arrived is tried again; one that
// fails after part of it arrived keeps what arrived and ends the chat.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "agent/chat_e2e_fixture.h"
#include "vorandel_platform/testing/raw_http_server.h"

namespace vorandel_cli_core::testing {
namespace {

using vorandel_platform::testing::chunk;
using vorandel_platform::testing::chunked_head;
using vorandel_platform::testing::kLastChunk;
using vorandel_platform::testing::RawHttpServer;
using vorandel_platform::testing::RawReply;

std::string event_stream_reply(const std::vector<std::string>& events) {
  std::string bytes = chunked_head();
  for (const auto& event : events) bytes += chunk(event);
  return bytes + std::string(kLastChunk);
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class ChatConnection : public ChatEndToEnd {
 protected:
  json chat_to(const RawHttpServer& raw, const std::string& id) {
    return chat(id, {{"message", "hi"}, {"base_url", raw.url("/v1")}, {"persist_session", false}});
  }

  // Waits until the server has written `n` lines holding `needle` to stderr.
  bool wait_for_stderr(const std::string& needle, std::size_t n) {
    for (int i = 0; i < 3000; ++i) {
      if (count(stderr_text(), needle) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(ChatConnection, SurvivesOneBrokenConnection) {
  const std::string success = event_stream_reply(openai_text({"Hel", "lo"}));
  struct Case {
    const char* name;
    RawReply broken;
    bool refused;  // nothing listens until the first retry was announced
  };
  const Case cases[] = {
      {"refused", {}, true},
      {"closed_without_reply", {""}, false},
      {"reset", {"", true}, false},
      {"cut_before_the_first_event", {chunked_head() + chunk(": keep-alive\n\n")}, false},
  };
  std::size_t retries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer raw(
        c.refused ? std::vector<RawReply>{{success}} : std::vector<RawReply>{c.broken, {success}},
        !c.refused);
    send(chat_to(raw, "c1"));
    if (c.refused) {
      ASSERT_TRUE(wait_for_stderr("outcome=retrying", retries + 1));
      raw.listen();
    }
    auto lines = driver_->lines_until(R"("event":"done")");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              R"({"data":{"error":null,"reason":"completed"},"event":"agent_end","id":"c1"})");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), R"({"data":"Hel","event":"text_delta","id":"c1"})"),
        lines.end());
    std::string log = stderr_text();
    EXPECT_EQ(count(log, "outcome=failed"), 0u) << log;
    if (!c.refused) {
      EXPECT_EQ(raw.request_bodies().size(), 2u);
      EXPECT_EQ(count(log, "outcome=retrying"), retries + 1) << log;
    }
    retries = count(log, "outcome=retrying");
  }
}

TEST_F(ChatConnection, GivesUpAfterTheRetryBudgetWithTheClientsOwnText) {
  RawHttpServer raw({{""}});  // every connection closes without a reply
  send(chat_to(raw, "c1"));
  auto lines = driver_->lines_until(R"("event":"error")");
  ASSERT_GE(lines.size(), 2u);
  json end = json::parse(lines[lines.size() - 2]);
  EXPECT_EQ(end["event"], "agent_end");
  EXPECT_EQ(end["data"]["reason"], "error");
  EXPECT_EQ(end["data"]["error"], "HTTP request failed: Empty reply from server");
  EXPECT_EQ(raw.request_bodies().size(), 4u);
  std::string log = stderr_text();
  EXPECT_EQ(count(log, "outcome=retrying"), 3u) << log;
  EXPECT_EQ(count(log,
                  "attempt=4 max_attempts=4 backoff_ms=0 reason=retryable-error "
                  "semantic_started=false"),
            1u)
      << log;
}

TEST_F(ChatConnection, AnEventThatArrivedWithTheDropIsDelivered) {
  // One write holds the head, a whole event and then the connection ends.
  RawHttpServer raw({{chunked_head() + chunk(openai_chunk({{"content", "Hel"}}))}});
  send(chat_to(raw, "c1"));
  auto lines = driver_->lines_until(R"("event":"error")");
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), R"({"data":"Hel","event":"text_delta","id":"c1"})"),
      lines.end());
  ASSERT_GE(lines.size(), 2u);
  json end = json::parse(lines[lines.size() - 2]);
  EXPECT_EQ(end["data"]["error"],
            "Stream error: transfer closed with outstanding read data remaining");
  // Part of the reply was shown: it is not asked for again.
  EXPECT_EQ(raw.request_bodies().size(), 1u);
  EXPECT_EQ(count(stderr_text(), "semantic_started=true last_progress_ms="), 1u);
}

}  // namespace
}  // namespace vorandel_cli_core::testing
