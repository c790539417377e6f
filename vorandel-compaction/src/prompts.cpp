/*
 * Builds the Chinese prompts for the summariser: one for a first summary, with the transcript
 * appended, and one that merges new messages into an existing summary by filling two placeholders
 * in a template.
 */
#include "vorandel_compaction/prompts.h"

namespace vorandel_compaction::prompts {
namespace {

constexpr std::string_view kExistingSummaryPlaceholder = "{existingSummary}";
constexpr std::string_view kNewTranscriptPlaceholder = "{newTranscript}";

// Copies text with each match replaced. The search runs over text alone and resumes behind the
// match, so inserted words are not searched again. `from` must not be empty, or the search would
// never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;
       start = at + from.size()) {
    out.append(text, start, at - start);
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

const std::string_view kFreshSummaryPrompt =
    "请将下面的历史会话压缩成结构化摘要，保留：\n\n"
    "## 目标\n用户的核心目标和约束\n\n"
    "## 进展\n- 已完成：...\n- 进行中：...\n- 受阻：...\n\n"
    "## 关键决策\n重要的技术决策和原因\n\n"
    "## 下一步\n待完成的事项\n\n"
    "## 关键上下文\n关键文件、命令、报错、外部系统信息\n\n"
    "要求：\n- 使用简洁中文\n- 不要编造\n- 只输出摘要正文\n\n"
    "历史会话：\n";

// Both placeholders must stay spelled as in the constants above, or the prompt goes out without
// its summary or transcript.
const std::string_view kUpdateSummaryTemplate =
    "下面有一段已有摘要和一段新增会话。\n"
    "请将新增信息合并到已有摘要中，保持相同的结构格式。\n"
    "更新\"进展\"状态，移除已过时的信息，补充新的关键决策和上下文。\n\n"
    "要求：\n- 使用简洁中文\n- 不要编造\n- 只输出合并后的摘要正文\n\n"
    "已有摘要：\n{existingSummary}\n\n"
    "新增会话：\n{newTranscript}\n";

std::string build_fresh_prompt(std::string_view transcript) {
  std::string prompt(kFreshSummaryPrompt);
  prompt.append(transcript);
  return prompt;
}

std::string build_update_prompt(std::string_view existing_summary, std::string_view transcript) {
  // In this order, so that a summary quoting "{newTranscript}" gets it filled in as
  // well, while a transcript quoting "{existingSummary}" stays as written.
  std::string with_summary =
      replace_all(kUpdateSummaryTemplate, kExistingSummaryPlaceholder, existing_summary);
  return replace_all(with_summary, kNewTranscriptPlaceholder, transcript);
}

}  // namespace vorandel_compaction::prompts
