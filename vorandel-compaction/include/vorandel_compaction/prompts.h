#pragma once

// The prompts that ask the summariser for a new summary or for an updated one.

#include <string>
#include <string_view>

namespace vorandel_compaction::prompts {

// The fresh-summary instructions; the transcript follows directly.
extern const std::string_view kFreshSummaryPrompt;

// The update template, with "{existingSummary}" and "{newTranscript}" placeholders.
extern const std::string_view kUpdateSummaryTemplate;

// The instructions followed by the transcript.
std::string build_fresh_prompt(std::string_view transcript);

// The update template with every "{existingSummary}" replaced by the summary, and then
// every "{newTranscript}" of the outcome by the transcript.
std::string build_update_prompt(std::string_view existing_summary, std::string_view transcript);

}  // namespace vorandel_compaction::prompts
