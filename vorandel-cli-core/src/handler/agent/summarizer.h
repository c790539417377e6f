#pragma once

// The model call that writes a compaction summary, with its own provider.

#include "vorandel_agent/agent_loop.h"
#include "vorandel_ai/provider.h"

namespace vorandel_cli_core::handler::agent {

inline constexpr std::string_view kSummarizerSystemPrompt = "You are a summarization assistant.";
inline constexpr std::string_view kSummarizerEmpty = "summarizer returned empty result";

// Each call makes and releases a provider from its own copy of `config`.
vorandel_agent::agent_loop::Summarizer make_summarizer(vorandel_ai::provider::ProviderConfig config);

}  // namespace vorandel_cli_core::handler::agent
