/*
 * Connects the agent loop to the compaction component through a CompactionService, a set of three
 * callables: the threshold check, the compaction itself and the insertion of a summary into the
 * prompt. Each forwards to the component, the first two after translating the run's
 * AgentCompactionConfig into the component's own settings. The loop reaches them only through the
 * service, so run_agent can be given another one.
 */
#include "compaction_step.h"

#include "vorandel_compaction/compact.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace vc = vorandel_compaction;

// The loop compacts with fixed trimming numbers and the run's window settings.
vc::types::CompactionConfig settings_of(const AgentCompactionConfig& config) {
  // The previous summary and the initial count are left out: the current summary changes during a
  // run and reaches compact as an argument of its own.
  return {.summarizer = config.summarizer,
          .keep_recent_tool_results = vc::types::kDefaultKeepRecentToolResults,
          .max_chars = vc::types::kDefaultMaxToolResultChars,
          .preview_chars = vc::types::kDefaultToolResultPreviewChars,
          .context_window = config.context_window,
          .reserve_tokens = config.reserve_tokens,
          .keep_recent_tokens = config.keep_recent_tokens,
          .enabled = config.enabled};
}

vorandel_platform::Result<CompactionResult, std::string> compact(
    const std::vector<vorandel_ai::types::Message>& messages, const std::string& base_prompt,
    const std::optional<SummaryState>& summary, const AgentCompactionConfig& config,
    types::CompactionReason reason) {
  return vc::compact::compact(messages, base_prompt, summary, settings_of(config), reason);
}

}  // namespace

const CompactionService& default_compaction_service() {
  // Built once, on the first call, and kept until the program exits, so the returned reference
  // stays valid for a whole run. The callables capture nothing, which lets separate runs share
  // this one object.
  static const CompactionService service{
      .check_threshold =
          [](const std::vector<vorandel_ai::types::Message>& messages,
             const std::optional<vorandel_ai::types::TokenUsage>& usage,
             const AgentCompactionConfig& config) {
            // Only the window settings matter here; the summariser is not copied.
            return vc::compact::check_threshold(messages, usage,
                                                {.context_window = config.context_window,
                                                 .reserve_tokens = config.reserve_tokens,
                                                 .enabled = config.enabled});
          },
      .compact = compact,
      .inject_summary =
          [](const std::string& prompt, const std::string& summary) {
            return vc::compact::inject_summary_into_prompt(prompt, summary);
          },
  };
  return service;
}

}  // namespace vorandel_agent::agent_loop
