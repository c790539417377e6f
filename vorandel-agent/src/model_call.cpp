/*
 * Sends one model request and turns the provider's event stream into a single final message,
 * retrying failures that come before any output. stream_llm_response converts the tool schemas and
 * picks the policy, stream_with_retries loops over the attempts, and run_attempt reads one stream
 * while passing its deltas to the caller. Each attempt has a child cancel token, so a late first
 * item can stop the attempt without cancelling the run. Once an item has counted as progress there
 * is no retry, since its delta may already have reached the caller.
 */
#include "model_call.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "deadline_watchdog.h"
#include "fallback_tool_calls.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_compaction/utils.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/logging.h"
#include "vorandel_tools/types.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;
namespace retry = vorandel_ai::retry;
using vorandel_ai::error::LlmError;
using vorandel_platform::CancellationToken;
using types::AgentEvent;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kLogTarget = "vorandel_agent::agent_loop";
constexpr std::string_view kOverDeepToolInput =
    "tool call to {}: input nested deeper than {} levels, replaced by an empty object";

// Cancels an attempt's child token when its first item is late. The reader settles
// the watch when an item arrives; whichever of the two comes first decides, under
// one lock, so an item that races the time-out is either kept or counted as late.
class NoProgressWatch {
 public:
  NoProgressWatch() = default;
  // The armed callback holds this, so the object must stay at one address.
  NoProgressWatch(const NoProgressWatch&) = delete;
  NoProgressWatch& operator=(const NoProgressWatch&) = delete;

  ~NoProgressWatch() {
    // Once the time-out has fired, settle() returns without disarming, so the separate disarm() is
    // what keeps the mutex alive until the callback has returned. After a settle that succeeded,
    // the second disarm finds the id gone and returns at once.
    settle();
    disarm();  // waits for a time-out that is running
  }

  // Arms the time-out on the process's watchdog; the reason when its thread cannot be had.
  vorandel_platform::Status start(CancellationToken attempt_token, std::uint64_t timeout_ms) {
    // The callback may run before arm returns, so it touches only the two flags under mutex_ and
    // not armed_.
    auto armed = DeadlineWatchdog::instance().arm(
        Clock::now() + std::chrono::milliseconds(timeout_ms),
        [this, attempt_token = std::move(attempt_token)] {
          {
            std::lock_guard lock(mutex_);
            if (settled_) return;
            timed_out_ = true;
          }
          // The flag is set before the cancel, so a reader woken by it sees a time-out and not a
          // plain end of stream. The lock is released by then, so that reader can take it.
          attempt_token.cancel();
        });
    if (!armed) return vorandel_platform::Failure{std::move(armed).error()};
    armed_ = *armed;
    return {};
  }

  // False when the time-out has already fired.
  bool settle() {
    {
      std::lock_guard lock(mutex_);
      if (timed_out_) return false;
      settled_ = true;
    }
    // Must run outside the lock: the callback may be waiting for mutex_ while disarm waits for the
    // callback, and holding the lock here would block both for good.
    disarm();
    return true;
  }

  bool timed_out() {
    std::lock_guard lock(mutex_);
    return timed_out_;
  }

 private:
  void disarm() {
    if (armed_) DeadlineWatchdog::instance().disarm(*armed_);
  }

  std::mutex mutex_;
  bool settled_ = false;
  bool timed_out_ = false;
  std::optional<DeadlineWatchdog::Id> armed_;
};

// Owned by stream_with_retries and filled by run_attempt, so that it can still be read after a
// failure. Without any progress, last_progress remains the time the attempt began.
struct Attempt {
  bool semantic_started = false;
  Clock::time_point last_progress = Clock::now();
};

// How an attempt ended.
struct AttemptEnd {
  // Unless aborted is set, at least one of reply and error holds a value; stream_with_retries
  // relies on this when it reads error after finding no reply.
  std::optional<ai::AssistantMessage> reply;
  std::optional<LlmError> error;
  bool no_progress = false;  // the error is the no-progress time-out
  bool aborted = false;      // the run was cancelled: fail with "Request aborted"
};

ModelError cancelled() { return ModelError{ModelError::Kind::Cancelled, {}, {}}; }

AttemptEnd aborted_attempt() {
  AttemptEnd end;
  end.aborted = true;
  return end;
}

// The flag makes the attempt eligible for a retry by itself, without asking is_retryable_llm_error
// about the error.
AttemptEnd no_progress_attempt(std::uint64_t timeout_ms) {
  AttemptEnd end;
  end.error = retry::no_progress_error(timeout_ms);
  end.no_progress = true;
  return end;
}

// Leaves the request unchanged, so that a later attempt can build its options from it again.
ai::StreamOptions stream_options(const ModelRequest& request,
                                 const std::vector<ai::ToolSchema>& schemas,
                                 const CancellationToken& attempt_token) {
  ai::StreamOptions options;
  options.model = request.model;
  options.messages = request.messages;
  options.system = request.system_prompt;
  // Without tools the field stays unset instead of holding an empty list.
  if (!schemas.empty()) options.tools = schemas;
  options.thinking_budget = request.thinking_budget;
  // The attempt's own token and not the run's, so that a time-out ends this stream only.
  options.cancel_token = attempt_token;
  return options;
}

// Reads one stream to its end, its first error, a time-out or the run's cancellation. Retrying is
// left to the caller, which judges by the returned end and by what was noted in attempt.
AttemptEnd run_attempt(const ModelRequest& request, const std::vector<ai::ToolSchema>& schemas,
                       const retry::RetryPolicy& policy, Attempt& attempt) {
  CancellationToken attempt_token = request.cancel_token.child();
  ai::EventStream stream =
      request.provider.stream(stream_options(request, schemas, attempt_token));
  // Declared after the token and the stream, so it is destroyed before them on every return.
  std::optional<NoProgressWatch> watch;
  watch.emplace();
  AttemptEnd end;
  if (auto started = watch->start(attempt_token, policy.no_progress_timeout_ms); !started) {
    // Without the watch a stalled stream could hold the run for ever; the attempt fails.
    attempt_token.cancel();
    end.error = LlmError{LlmError::Kind::RequestFailed, started.error()};
    return end;
  }
  while (true) {
    if (request.cancel_token.is_cancelled()) return aborted_attempt();
    std::optional<ai::StreamEvent> item = stream.next();
    // Checked again because the run may be cancelled while next() blocks. This comes before the
    // time-out check, so a cancelled run is reported as aborted even if the watch fired too.
    if (request.cancel_token.is_cancelled()) return aborted_attempt();
    // timed_out() also catches a stream that ended without an item because the watch cancelled it.
    // The settle() call closes the gap after that check: if the time-out fires between the two,
    // the item is dropped and the attempt counts as late.
    if (watch && (watch->timed_out() || (item && !watch->settle()))) {
      return no_progress_attempt(policy.no_progress_timeout_ms);
    }
    if (!item) break;
    // Handled before progress is noted, so an error as the first item leaves semantic_started
    // false and the attempt may be retried. After a single text delta the same error is final.
    if (auto* failed = std::get_if<ai::StreamEvent::Error>(&item->value)) {
      end.error = std::move(failed->error);
      return end;
    }
    watch.reset();  // semantic progress: later reads wait without a limit
    attempt.semantic_started = true;
    attempt.last_progress = Clock::now();
    // The event is visited by mutable reference so that its strings can be moved out. A type
    // without a branch here sends nothing on, yet has already counted as progress.
    std::visit(
        [&](auto& event) {
          using T = std::decay_t<decltype(event)>;
          if constexpr (std::is_same_v<T, ai::StreamEvent::TextDelta>) {
            request.on_event({AgentEvent::TextDelta{std::move(event.text)}});
          } else if constexpr (std::is_same_v<T, ai::StreamEvent::ThinkingDelta>) {
            request.on_event({AgentEvent::ThinkingDelta{std::move(event.text)}});
          } else if constexpr (std::is_same_v<T, ai::StreamEvent::ToolCallStarted>) {
            request.on_event({AgentEvent::ToolCallStart{std::move(event.id)}});
          } else if constexpr (std::is_same_v<T, ai::StreamEvent::ToolCallNamed>) {
            request.on_event({AgentEvent::ToolUseStart{std::move(event.id), std::move(event.name)}});
          } else if constexpr (std::is_same_v<T, ai::StreamEvent::ToolCallArgsDelta>) {
            request.on_event(
                {AgentEvent::ToolInputDelta{std::move(event.id), std::move(event.fragment)}});
          } else if constexpr (std::is_same_v<T, ai::StreamEvent::Done>) {
            end.reply = std::move(event.message);  // a later final message replaces this one
          }
        },
        item->value);
  }
  // A stream that ends without a Done event is an error, even if deltas were passed on before.
  if (!end.reply) end.error = LlmError{LlmError::Kind::StreamError, std::string(kNoResponse)};
  return end;
}

// A model may send tool input nested deeper than what stores or shows it could read back
// (a session line adds a few levels around it). Such input is refused where the call
// arrives, the way arguments that are not JSON are: the call goes on with an empty object,
// and the tool answers with its missing-argument error.
ai::AssistantMessage refuse_over_deep_tool_inputs(ai::AssistantMessage message) {
  for (auto& block : message.content) {
    auto* use = std::get_if<ai::ContentBlock::ToolUse>(&block.value);
    // Input exactly at the limit is still accepted.
    if (use == nullptr || vorandel_platform::json_depth(use->input, ai::kMaxToolInputDepth) <=
                              ai::kMaxToolInputDepth) {
      continue;
    }
    vorandel_platform::log_warn(kLogTarget,
                                fmt::format(kOverDeepToolInput, use->name, ai::kMaxToolInputDepth));
    // Only the input is replaced; the block keeps its id and name, so a tool result can still
    // refer to it.
    use->input = nlohmann::json::object();
  }
  return message;
}

void log_retry(const ModelRequest& request, std::uint32_t attempt_number, std::uint64_t backoff_ms,
               const LlmError& error, const Attempt& attempt, std::string_view outcome,
               std::uint32_t max_attempts) {
  // Without progress this is the time since the attempt began. It is clamped at zero below before
  // the cast to an unsigned type.
  auto since_progress = std::chrono::duration_cast<std::chrono::milliseconds>(
      Clock::now() - attempt.last_progress);
  retry::emit_retry_lifecycle({
      .mode = std::string(vorandel_ai::provider::provider_kind_name(request.provider.provider_type())),
      .attempt = attempt_number,
      .max_attempts = max_attempts,
      .backoff_ms = backoff_ms,
      .reason = std::string(retry::get_retry_reason(error)),
      .semantic_started = attempt.semantic_started,
      .last_progress_ms = static_cast<unsigned __int128>(std::max<long long>(0, since_progress.count())),
      .outcome = std::string(outcome),
  });
}

}  // namespace

std::string ModelError::message() const {
  switch (kind) {
    case Kind::Cancelled: return std::string(kRequestAborted);
    case Kind::InvalidToolSchema: return fmt::format(kInvalidToolSchema, detail);
    case Kind::ContextOverflow:
    case Kind::Provider: return provider_error.message();
    case Kind::OverflowCompactionFailed: return fmt::format(kOverflowCompactionFailed, detail);
  }
  // Reached only if kind holds a value outside the enumeration.
  return provider_error.message();
}

ModelError ModelError::from_provider(LlmError error) {
  // Decided before the error is moved into the result. The separate kind lets a caller tell an
  // overflow, which a shorter context may cure, from other provider errors.
  const bool overflow = vorandel_compaction::utils::is_context_overflow(error);
  return ModelError{overflow ? Kind::ContextOverflow : Kind::Provider, std::move(error), {}};
}

// Keeps the order of the tools, one schema for each.
std::vector<nlohmann::json> build_tool_schemas(const std::vector<vorandel_tools::types::ToolHandle>& tools) {
  std::vector<nlohmann::json> schemas;
  schemas.reserve(tools.size());
  for (const auto& tool : tools) schemas.push_back(vorandel_tools::types::tool_to_schema(*tool));
  return schemas;
}

// The first schema that cannot be converted ends the call with InvalidToolSchema before the
// provider is contacted.
ModelResult stream_llm_response(const ModelRequest& request) {
  std::vector<ai::ToolSchema> schemas;
  schemas.reserve(request.tool_schemas.size());
  for (const auto& schema : request.tool_schemas) {
    auto converted = ai::deserialize_tool_schema(schema);
    if (!converted) {
      return vorandel_platform::Failure{
          ModelError{ModelError::Kind::InvalidToolSchema, {}, converted.error().message()}};
    }
    schemas.push_back(std::move(converted).value());
  }
  // Resolved once from the whole request, so all attempts share the same limits and time-out.
  retry::RetryPolicy policy =
      retry::resolve_retry_policy(request.system_prompt, request.messages, schemas);
  return stream_with_retries(request, schemas, policy);
}

ModelResult stream_with_retries(const ModelRequest& request,
                                const std::vector<ai::ToolSchema>& schemas,
                                const retry::RetryPolicy& policy) {
  // The first attempt is not a retry: with max_retries 2 there are up to 3 attempts.
  const std::uint32_t max_attempts = policy.max_retries + 1;
  std::uint32_t retries = 0;
  while (true) {
    if (request.cancel_token.is_cancelled()) return vorandel_platform::Failure{cancelled()};
    // Made anew each time round, so progress noted in one attempt does not carry over to the next.
    Attempt attempt;
    AttemptEnd end = run_attempt(request, schemas, policy, attempt);
    if (end.aborted) return vorandel_platform::Failure{cancelled()};
    if (end.reply) {
      // Calls written as text are converted first, so that their inputs pass the depth check as
      // well.
      return refuse_over_deep_tool_inputs(normalize_assistant_tool_calls(std::move(*end.reply)));
    }

    const LlmError& error = *end.error;
    // With max_retries 2, failures at retries 0 and 1 may go on and the one at retries 2 is final.
    // A no-progress time-out skips the test of the error's kind but is still bound by the other
    // conditions.
    bool give_up = attempt.semantic_started || retries >= policy.max_retries ||
                   (!end.no_progress && !retry::is_retryable_llm_error(error)) ||
                   request.cancel_token.is_cancelled();
    if (give_up) {
      // retries + 1 is the number of the attempt that just failed; no wait follows, so the delay
      // is 0.
      log_retry(request, retries + 1, 0, error, attempt, "failed", max_attempts);
      return vorandel_platform::Failure{ModelError::from_provider(error)};
    }
    // Counted before the delay and the log: after the first failure it is 1, which is both the
    // number of the failed attempt and that of the coming retry.
    ++retries;
    std::uint64_t delay = retry::compute_retry_delay_ms(retries, error, policy);
    log_retry(request, retries, delay, error, attempt, "retrying", max_attempts);
    // Its outcome needs no check here, since the loop tests the token before it starts another
    // attempt.
    retry::sleep_with_cancel(delay, request.cancel_token);
  }
}

}  // namespace vorandel_agent::agent_loop
