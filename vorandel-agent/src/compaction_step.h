#pragma once

// What the loop uses of context compaction, gathered in one service so that the
// loop's threshold and overflow paths do not care how compaction is done.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_agent/agent_loop.h"
#include "vorandel_agent/types.h"
#include "vorandel_ai/types.h"
#include "vorandel_compaction/types.h"
#include "vorandel_platform/result.h"

namespace vorandel_agent::agent_loop {

using vorandel_compaction::types::CompactionResult;

struct CompactionService {
  // True when the context is past its threshold (`usage` of the latest reply, else
  // an estimate of `messages`).
  std::function<bool(const std::vector<vorandel_ai::types::Message>& messages,
                     const std::optional<vorandel_ai::types::TokenUsage>& usage,
                     const AgentCompactionConfig& config)>
      check_threshold;
  // Summarises the older messages; the covered count of `summary` is an index into
  // `messages`. An error is the summariser's display text.
  std::function<vorandel_platform::Result<CompactionResult, std::string>(
      const std::vector<vorandel_ai::types::Message>& messages, const std::string& base_prompt,
      const std::optional<SummaryState>& summary, const AgentCompactionConfig& config,
      types::CompactionReason reason)>
      compact;
  // The prompt with the summary block added; a blank summary leaves it unchanged.
  std::function<std::string(const std::string& prompt, const std::string& summary)> inject_summary;
};

// The service the run uses.
const CompactionService& default_compaction_service();

}  // namespace vorandel_agent::agent_loop
