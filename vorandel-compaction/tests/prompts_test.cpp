/*
 * Compares the prompt texts with golden files and checks how a summary and a transcript are filled
 * in. The files come from VORANDEL_TEST_DATA_DIR, so a change of wording has to be made in the
 * code, in the data file and in the expected sizes.
 */
#include "vorandel_compaction/prompts.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "vorandel_compaction/compact.h"

namespace vorandel_compaction {
namespace {

std::string golden(const std::string& name) {
  // Binary mode keeps line endings as stored, which the byte comparison relies on. A file that
  // cannot be opened yields an empty string, so the comparison with a prompt fails.
  std::ifstream in(std::string(VORANDEL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(SummaryPrompts, AreByteForByteTheFixedTexts) {
  EXPECT_EQ(prompts::kFreshSummaryPrompt.size(), 409u);
  EXPECT_EQ(prompts::kFreshSummaryPrompt, golden("fresh_summary_prompt.txt"));
  EXPECT_EQ(prompts::kUpdateSummaryTemplate.size(), 369u);
  EXPECT_EQ(prompts::kUpdateSummaryTemplate, golden("update_summary_template.txt"));
  EXPECT_EQ(prompts::build_fresh_prompt("User: hi"), golden("fresh_summary_prompt.txt") + "User: hi");
}

TEST(BuildUpdatePrompt, FillsTheSummaryFirstAndThenTheTranscript) {
  std::string template_text = golden("update_summary_template.txt");
  auto expected = [&](std::string_view summary, std::string_view transcript) {
    std::string out = template_text;
    // The counts 17 and 15 are the placeholder lengths, braces included. A missing placeholder
    // makes find return npos, and replace then throws.
    out.replace(out.find("{existingSummary}"), 17, summary);
    out.replace(out.find("{newTranscript}"), 15, transcript);
    return out;
  };
  EXPECT_EQ(prompts::build_update_prompt("S", "User: T"), expected("S", "User: T"));
  // A summary quoting the transcript placeholder gets the transcript there as well...
  EXPECT_EQ(prompts::build_update_prompt("see {newTranscript}", "T"),
            expected("see T", "T"));
  // ...but a transcript quoting the summary placeholder is left as written.
  EXPECT_EQ(prompts::build_update_prompt("S", "User: {existingSummary}"),
            expected("S", "User: {existingSummary}"));
}

TEST(InjectSummaryIntoPrompt, AddsTheHistoryBlockUnlessBlank) {
  EXPECT_EQ(compact::inject_summary_into_prompt("BASE PROMPT", "  ## 目标\n读文件  "),
            golden("injected_prompt.txt"));
  // Spaces, tabs and newlines alone count as blank, and the base prompt comes back unchanged.
  EXPECT_EQ(compact::inject_summary_into_prompt("BASE PROMPT", " \n\t"), "BASE PROMPT");
  EXPECT_EQ(compact::inject_summary_into_prompt("BASE PROMPT", ""), "BASE PROMPT");
}

}  // namespace
}  // namespace vorandel_compaction
