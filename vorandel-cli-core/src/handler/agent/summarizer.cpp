/*
 * Makes the callback that compaction uses to get a summary from a model: each call sends the
 * prompt as a single user message and returns the answer's text blocks joined without a separator.
 */
#include "handler/agent/summarizer.h"

#include <variant>

#include "vorandel_ai/error.h"

namespace vorandel_cli_core::handler::agent {

using vorandel_ai::types::ContentBlock;
using vorandel_ai::types::Message;
using vorandel_platform::Failure;

vorandel_agent::agent_loop::Summarizer make_summarizer(
    vorandel_ai::provider::ProviderConfig config) {
  return [config = std::move(config)](
             const std::string& prompt) -> vorandel_platform::Result<std::string, std::string> {
    // The captured config is const inside this lambda, so each call clones it and the summarizer
    // can be used repeatedly.
    auto provider = vorandel_ai::provider::create_provider(config.clone());
    vorandel_ai::types::StreamOptions options;
    options.model = config.model;
    options.system = kSummarizerSystemPrompt;
    options.messages = {Message{Message::User{{prompt}}}};
    options.max_tokens = 4096;
    auto answer = provider->complete(std::move(options));
    if (!answer) return Failure{answer.error().message()};
    std::string summary;
    for (const auto& block : answer->content) {
      if (const auto* text = std::get_if<ContentBlock::Text>(&block.value)) summary += text->text;
    }
    // Also reached when the answer holds only non-text blocks.
    if (summary.empty()) return Failure{std::string(kSummarizerEmpty)};
    return summary;
  };
}

}  // namespace vorandel_cli_core::handler::agent
