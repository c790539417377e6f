// One model call: retries while nothing has arrived, the retry log lines, the
// no-progress time-out and cancellation.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "agent_fakes.h"
#include "model_call.h"

namespace vorandel_agent::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Small delays and a short no-progress time-out, so that the tests wait little.
vorandel_ai::retry::RetryPolicy quick_policy() {
  // max_retries counts the retries after the first attempt, so 3 allows four attempts, the
  // max_attempts=4 of the log lines. The 200 ms also ends up in the text of the time-out error,
  // which NoProgressOnEveryAttemptFails compares word for word.
  return {.base_delay_ms = 1, .max_delay_ms = 4, .max_retries = 3, .no_progress_timeout_ms = 200};
}

// All that a test can check about one call: its result, the events the callback received, the
// retry lines written to standard error, and how many requests reached the provider.
struct CallResult {
  // Starts as a failure, so that a result that was never assigned cannot pass for an answer.
  agent_loop::ModelResult result{vorandel_platform::Failure{
      agent_loop::ModelError{agent_loop::ModelError::Kind::Provider, {}, "not run"}}};
  std::vector<std::string> events;
  std::vector<std::string> log_lines;
  std::size_t attempts = 0;
};

// This overload leaves the provider with the test, which can then wait for its requests from
// another thread. Standard error is captured around the call because the retry lines are written
// straight to it and not through the log.
CallResult call(const FakeProvider& provider, vorandel_platform::CancellationToken token,
                vorandel_ai::retry::RetryPolicy policy) {
  EventLog log;
  types::EventCallback on_event = log.callback();
  std::string model = "m", system = "s";
  std::vector<ai::Message> messages = user_says("hi");
  std::vector<nlohmann::json> schemas;
  ::testing::internal::CaptureStderr();
  CallResult out;
  out.result = agent_loop::stream_with_retries({provider, model, system, messages, schemas,
                                                std::nullopt, token, on_event},
                                               {}, policy);
  // Ends the capture that was started before the call, so it has to come after the last retry line
  // can be written.
  std::string err = ::testing::internal::GetCapturedStderr();
  // Cuts the captured text at each line feed; anything after the last line feed is dropped, so
  // only finished lines are counted.
  for (std::size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = err.substr(start, end - start);
    // Other output on standard error is passed over, since the tests compare the exact number of
    // retry lines.
    if (line.starts_with("[vorandel-ai:llm-retry]")) out.log_lines.push_back(line);
  }
  out.events = log.lines();
  out.attempts = provider.requests().size();
  return out;
}

// Each script plays one attempt, in order: the first request gets the first script, a retry gets
// the next.
CallResult call(std::vector<Script> scripts, vorandel_platform::CancellationToken token = {}) {
  FakeProvider provider(std::move(scripts));
  return call(provider, std::move(token), quick_policy());
}

const Script kOverloaded = {failure("HTTP 503: overloaded")};

TEST(ModelCall, RetriesUntilAnAttemptAnswers) {
  auto out = call({kOverloaded, kOverloaded, streamed(reply({text_block("third")}))});
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.attempts, 3u);
  EXPECT_THAT(out.events, ElementsAre("text_delta third"));
  ASSERT_EQ(out.log_lines.size(), 2u);
  // The back-off value itself is left open, because its jitter comes from the wall clock.
  EXPECT_THAT(out.log_lines[0], HasSubstr("mode=anthropic attempt=1 max_attempts=4 backoff_ms="));
  EXPECT_THAT(out.log_lines[0], HasSubstr("reason=retryable-error semantic_started=false"));
  EXPECT_THAT(out.log_lines[0], ::testing::EndsWith("outcome=retrying"));
  EXPECT_THAT(out.log_lines[1], HasSubstr("attempt=2 max_attempts=4"));
}

TEST(ModelCall, GivesUpAfterFourAttempts) {
  // The fifth script is one more than the policy allows, so an attempt too many would be served
  // and show up as a count of 5.
  auto out = call({kOverloaded, kOverloaded, kOverloaded, kOverloaded, kOverloaded});
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error().message(), "HTTP request failed: HTTP 503: overloaded");
  EXPECT_EQ(out.attempts, 4u);
  ASSERT_EQ(out.log_lines.size(), 4u);
  // The last failure is logged as well, with a back-off of 0 because no attempt follows it. Four
  // attempts therefore give four lines, whereas the successful third attempt in the test above
  // adds none to its two.
  EXPECT_THAT(out.log_lines[3], HasSubstr("attempt=4 max_attempts=4 backoff_ms=0 "));
  EXPECT_THAT(out.log_lines[3], ::testing::EndsWith("outcome=failed"));
}

TEST(ModelCall, FailuresThatAreNotRetried) {
  struct Case {
    Script script;
    std::string error;
    std::size_t log_lines;
    bool semantic_started;
  };
  // In the first case the 503 could be retried, as kOverloaded shows, but text has already reached
  // the callback. The second stream ends after its text without a final message. The third fails
  // before any text, with an error that is not worth another attempt, so semantic_started stays
  // false.
  const Case cases[] = {
      {{text("partial"), failure("HTTP 503: overloaded")},
       "HTTP request failed: HTTP 503: overloaded", 1, true},
      {{text("partial")}, "Stream error: No response received from LLM", 1, true},
      {{failure("HTTP 400: bad request")}, "HTTP request failed: HTTP 400: bad request", 1, false},
  };
  for (const Case& c : cases) {
    // A good answer waits behind the failing script, so a wrong retry would turn the failure into
    // a success and be noticed.
    auto out = call({c.script, streamed(reply({text_block("never")}))});
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.result.error().message(), c.error);
    EXPECT_EQ(out.attempts, 1u);
    ASSERT_EQ(out.log_lines.size(), c.log_lines);
    EXPECT_THAT(out.log_lines[0],
                HasSubstr(fmt::format("semantic_started={}", c.semantic_started ? "true" : "false")));
    EXPECT_THAT(out.log_lines[0], ::testing::EndsWith("outcome=failed"));
  }
}

TEST(ModelCall, AProviderFailureSayingTheContextIsFullIsAnOverflow) {
  struct Case {
    Script script;
    agent_loop::ModelError::Kind kind;
    std::string error;
  };
  // The first and last cases share status 400 and differ only in the wording, so it is the text
  // that tells them apart. In the second the text "full" says little, and the kind set by the
  // provider decides.
  const Case cases[] = {
      {{failure("HTTP 400: prompt is too long")}, agent_loop::ModelError::Kind::ContextOverflow,
       "HTTP request failed: HTTP 400: prompt is too long"},
      {{failure("full", vorandel_ai::error::LlmError::Kind::ContextOverflow)},
       agent_loop::ModelError::Kind::ContextOverflow, "Context window overflow: full"},
      {{failure("HTTP 400: bad request")}, agent_loop::ModelError::Kind::Provider,
       "HTTP request failed: HTTP 400: bad request"},
  };
  for (const Case& c : cases) {
    auto out = call({c.script});
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.result.error().kind, c.kind) << c.error;
    EXPECT_EQ(out.result.error().message(), c.error);
  }
}

TEST(ModelCall, NoProgressCancelsOnlyTheAttempt) {
  vorandel_platform::CancellationToken run;
  // The silent first attempt is given up after 200 ms and the second one answers.
  auto out = call({{Silence{}}, streamed(reply({text_block("late")}))}, run);
  ASSERT_TRUE(out.result);
  // Copies of a token share their state, so if the time-out had cancelled the run's token rather
  // than one for the attempt alone, it would show here.
  EXPECT_FALSE(run.is_cancelled());
  EXPECT_EQ(out.attempts, 2u);
  ASSERT_EQ(out.log_lines.size(), 1u);
  EXPECT_THAT(out.log_lines[0], HasSubstr("reason=no-progress-timeout semantic_started=false"));
}

TEST(ModelCall, NoProgressOnEveryAttemptFails) {
  // Each of the four attempts has to sit out its 200 ms, so this test takes at least 800 ms.
  auto out = call({{Silence{}}, {Silence{}}, {Silence{}}, {Silence{}}});
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error().message(),
            "Stream error: LLM stream made no semantic progress within 200ms");
  EXPECT_EQ(out.log_lines.size(), 4u);
}

TEST(ModelCall, SilenceAfterTheFirstItemIsWaitedOut) {
  auto message = reply({text_block("ab")});
  // The pause is three times the 200 ms limit, yet the attempt goes on: the limit holds only until
  // the first item arrives.
  auto out = call({{text("a"), Pause{std::chrono::milliseconds(600)}, text("b"), done(message)}});
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.attempts, 1u);
  EXPECT_THAT(out.events, ElementsAre("text_delta a", "text_delta b"));
}

TEST(ModelCall, CancelledRunFailsWithRequestAborted) {
  FakeProvider provider({{Pause{std::chrono::milliseconds(100)}, Silence{}}});
  vorandel_platform::CancellationToken run;
  // Waiting for the request makes the cancellation hit an attempt under way, not a call yet to
  // start. The token is captured by copy and still cancels the run; the provider is captured by
  // reference and must outlive the thread.
  std::thread canceller([&provider, run] {
    provider.wait_for_requests(1);
    run.cancel();
  });
  // Only the cancellation may end this attempt, however late it comes.
  vorandel_ai::retry::RetryPolicy policy = quick_policy();
  policy.no_progress_timeout_ms = 600000;
  auto out = call(provider, run, policy);
  // The join stands before the first ASSERT, which returns from the test when it fails: destroying
  // a thread that is still joinable ends the process.
  canceller.join();
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error().message(), "Request aborted");
  EXPECT_EQ(out.result.error().kind, agent_loop::ModelError::Kind::Cancelled);
  // A cancelled run is neither retried nor reported, so there is not even an outcome=failed line.
  EXPECT_TRUE(out.log_lines.empty());
  EXPECT_EQ(out.attempts, 1u);
}

TEST(ModelCall, LaterFinalMessageReplacesEarlier) {
  auto first = reply({text_block("one")});
  auto second = reply({text_block("two")});
  // Both final messages come in one stream; the second takes the place of the first, as in
  // Provider::complete.
  auto out = call({{done(first), done(second)}});
  ASSERT_TRUE(out.result);
  EXPECT_EQ(*out.result, second);
}

TEST(ModelCall, InvalidSchemaFailsBeforeAnyRequest) {
  FakeProvider provider({});
  EventLog log;
  types::EventCallback on_event = log.callback();
  std::string model = "m", system = "s";
  std::vector<ai::Message> messages;
  // The description is the number 3 where a tool schema needs text.
  std::vector<nlohmann::json> schemas = {{{"name", "x"}, {"description", 3}, {"input_schema", {}}}};
  vorandel_platform::CancellationToken token;
  // Calls the single attempt directly, without the retry loop around it. The provider has no
  // script, and the empty request list below shows that the schemas are converted before anything
  // is sent.
  auto result = agent_loop::stream_llm_response(
      {provider, model, system, messages, schemas, std::nullopt, token, on_event});
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().message(),
              ::testing::StartsWith("tool schema should be valid ToolSchema: "));
  EXPECT_EQ(result.error().kind, agent_loop::ModelError::Kind::InvalidToolSchema);
  EXPECT_TRUE(provider.requests().empty());
}

}  // namespace
}  // namespace vorandel_agent::testing
