#pragma once

// One model call of a turn: streams the reply, forwards its fragments as events,
// retries an attempt that produced nothing of the reply yet, and gives up on a
// stream that stays silent past the no-progress time-out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_agent/types.h"
#include "vorandel_ai/provider.h"
#include "vorandel_ai/retry.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_agent::agent_loop {

inline constexpr std::string_view kRequestAborted = "Request aborted";
inline constexpr std::string_view kNoResponse = "No response received from LLM";
inline constexpr std::string_view kInvalidToolSchema = "tool schema should be valid ToolSchema: {}";
inline constexpr std::string_view kOverflowCompactionFailed =
    "Context overflow and compaction failed: {}";

// Why a model call failed. The run branches on the kind; the text is what the run
// reports when it ends with the error.
struct ModelError {
  enum class Kind {
    Cancelled,                 // the run's token fired
    InvalidToolSchema,         // a tool's schema did not convert; nothing was sent
    ContextOverflow,           // the provider refused the request as too long
    Provider,                  // any other provider failure, after the retries
    OverflowCompactionFailed,  // the compaction after an overflow failed
  };

  Kind kind;
  vorandel_ai::error::LlmError provider_error;  // ContextOverflow and Provider
  std::string detail;  // the reader's text (InvalidToolSchema), the compaction's error text

  // "Request aborted", the provider error's text, or the formats above.
  std::string message() const;

  // A provider's failure, classified: a context overflow or any other failure.
  static ModelError from_provider(vorandel_ai::error::LlmError error);
};

using ModelResult = vorandel_platform::Result<vorandel_ai::types::AssistantMessage, ModelError>;

// Everything one call reads; the run keeps ownership.
struct ModelRequest {
  const vorandel_ai::provider::Provider& provider;
  const std::string& model;
  const std::string& system_prompt;
  const std::vector<vorandel_ai::types::Message>& messages;
  const std::vector<nlohmann::json>& tool_schemas;  // tool_to_schema of the visible tools
  std::optional<std::uint32_t> thinking_budget;
  const vorandel_platform::CancellationToken& cancel_token;  // the run's own token
  const types::EventCallback& on_event;
};

std::vector<nlohmann::json> build_tool_schemas(
    const std::vector<vorandel_tools::types::ToolHandle>& tools);

// Converts the schemas, resolves the retry policy from the request's size and
// streams with retries.
ModelResult stream_llm_response(const ModelRequest& request);

// The attempts of one call under `policy`, with the schemas already converted.
ModelResult stream_with_retries(const ModelRequest& request,
                                const std::vector<vorandel_ai::types::ToolSchema>& schemas,
                                const vorandel_ai::retry::RetryPolicy& policy);

}  // namespace vorandel_agent::agent_loop
