/*
 * Builds what the model is offered before a turn and judges what came back after it, working on
 * message blocks and JSON and calling no model or tool itself. Calls and results are matched by
 * position, so both lists must keep the reply's order, which tool_uses_of preserves. Discovery
 * feeds the tool list: names recorded from one turn's search results select the deferred tools
 * added for a later one. The blocks of an empty reply are held by the caller, who passes them back
 * to be joined with the next reply.
 */
#include "turn_rules.h"

#include <algorithm>
#include <iterator>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_agent::agent_loop {

namespace ai = vorandel_ai::types;
namespace tools = vorandel_tools::types;

std::string build_system_prompt(std::string_view base_prompt,
                                const std::vector<tools::ToolHandle>& tools) {
  std::vector<std::string> lines;
  for (const auto& tool : tools) {
    // A tool may have a snippet, guidelines, both or neither. Guidelines are indented to sit under
    // the snippet's bullet, but they are still written when there is no snippet.
    if (auto snippet = tool->prompt_snippet()) {
      lines.push_back(fmt::format("- {}: {}", tool->name(), *snippet));
    }
    if (auto guidelines = tool->prompt_guidelines()) {
      for (std::string_view guideline : *guidelines) lines.push_back(fmt::format("  - {}", guideline));
    }
  }
  std::string prompt(base_prompt);
  // The heading is added only when there is a line to put under it, so tools without prompt text
  // leave the base prompt unchanged.
  if (lines.empty()) return prompt;
  prompt += kToolGuidelinesHeading;
  prompt += fmt::format("{}", fmt::join(lines, "\n"));
  return prompt;
}

std::vector<tools::ToolHandle> build_turn_visible_tools(const std::vector<tools::ToolHandle>& base_tools,
                                                        const ToolMap& deferred_tools,
                                                        const std::vector<std::string>& discovered_names) {
  std::vector<tools::ToolHandle> visible = base_tools;
  for (const auto& name : discovered_names) {
    // Names missing from the map are skipped. Repeated names are not filtered here; uniqueness
    // comes from record_discovered_deferred_tools.
    if (auto it = deferred_tools.find(name); it != deferred_tools.end()) visible.push_back(it->second);
  }
  return visible;
}

void record_discovered_deferred_tools(const std::vector<ai::ContentBlock::ToolUse>& calls,
                                      const std::vector<ai::UserContentBlock>& results,
                                      const ToolMap& deferred_tools,
                                      std::vector<std::string>& discovered_names) {
  // Stops at the shorter list, so a call without a result is ignored.
  for (std::size_t i = 0; i < calls.size() && i < results.size(); ++i) {
    const auto* result = std::get_if<ai::UserContentBlock::ToolResult>(&results[i].value);
    if (calls[i].name != "tool_search" || result == nullptr || result->is_error) continue;
    std::string text = ai::as_text(result->content);
    if (vorandel_platform::trim(text).empty()) continue;
    auto parsed = vorandel_platform::parse_json_value(text);
    // Output that is not a JSON object with a "matches" array is passed over without an error, so
    // a malformed search result simply reveals nothing.
    if (!parsed || !parsed->is_object()) continue;
    auto matches = parsed->find("matches");
    if (matches == parsed->end() || !matches->is_array()) continue;
    for (const auto& match : *matches) {
      auto name = vorandel_platform::lenient_member<std::string>(match, "name");
      if (!name) continue;
      const std::string& text_name = *name;
      // Only names present in the deferred map are recorded, so a search result cannot add an
      // unknown tool.
      if (text_name.empty() || !deferred_tools.contains(text_name)) continue;
      // A linear search keeps the vector free of duplicates while preserving the order of
      // discovery, which a set would lose.
      if (std::find(discovered_names.begin(), discovered_names.end(), text_name) ==
          discovered_names.end()) {
        discovered_names.push_back(text_name);
      }
    }
  }
}

nlohmann::ordered_json normalize_json_value(const nlohmann::json& value) {
  // nlohmann::json keeps object keys sorted already; rebuilding as ordered_json makes
  // the order explicit and independent of how the value was built.
  if (value.is_object()) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // Iteration yields sorted keys and ordered_json keeps insertion order, so {"y":1,"x":2} is
    // rebuilt as {"x":2,"y":1}.
    for (const auto& [key, member] : value.items()) object[key] = normalize_json_value(member);
    return object;
  }
  if (value.is_array()) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& element : value) array.push_back(normalize_json_value(element));
    return array;
  }
  return nlohmann::ordered_json(value);
}

// Two turns count as the same when these strings are equal. Key order inside an input makes no
// difference, but the order of the calls does, since the array keeps it. A search for q = 1 gives
// [{"input":{"q":1},"name":"search"}].
std::string build_tool_call_signature(const std::vector<ai::ContentBlock::ToolUse>& calls) {
  nlohmann::ordered_json signature = nlohmann::ordered_json::array();
  for (const auto& call : calls) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["input"] = normalize_json_value(call.input);
    entry["name"] = call.name;
    signature.push_back(std::move(entry));
  }
  return vorandel_platform::write_json(signature);
}

// One successful result is enough, even among failures. A repeated turn counts as no progress
// whatever its results say, and so does a turn without results.
bool did_turn_make_progress(bool repeated, const std::vector<ai::UserContentBlock>& results) {
  if (repeated) return false;
  for (const auto& block : results) {
    const auto* result = std::get_if<ai::UserContentBlock::ToolResult>(&block.value);
    if (result != nullptr && !result->is_error) return true;
  }
  return false;
}

bool should_auto_extend_turn_budget(const std::deque<bool>& progress_history) {
  // Counts over the whole deque, so the caller decides how many turns are considered. {true,
  // false, true} gives 2 and passes; {false, true} gives 1 and does not.
  return std::count(progress_history.begin(), progress_history.end(), true) > 1;
}

bool should_retry_empty_final_reply(const std::vector<ai::ContentBlock>& content,
                                    std::uint32_t retry_count) {
  if (retry_count >= kFinalReplyRetriesPerRun) return false;
  std::string text;
  for (const auto& block : content) {
    if (std::holds_alternative<ai::ContentBlock::ToolUse>(block.value)) return false;
    // Text is joined across blocks before trimming, and thinking blocks are ignored. Thinking plus
    // "  " is therefore still an empty reply.
    if (const auto* t = std::get_if<ai::ContentBlock::Text>(&block.value)) text += t->text;
  }
  return vorandel_platform::trim(text).empty();
}

void merge_pending_final_reply_prefix(std::vector<ai::ContentBlock>& content,
                                      std::vector<ai::ContentBlock>& held) {
  if (held.empty()) return;
  // Appending to the held blocks and then moving the whole vector back puts the earlier reply's
  // blocks first.
  held.insert(held.end(), std::make_move_iterator(content.begin()),
              std::make_move_iterator(content.end()));
  content = std::move(held);
  // A moved-from vector has an unspecified state. Clearing it makes sure the next call sees
  // nothing held and does not add old blocks again.
  held.clear();
}

std::vector<ai::Message> final_reply_retry_messages(const std::vector<ai::Message>& messages,
                                                    const std::string& retry_prompt) {
  // The prompt goes into a copy, so the caller's history never contains it.
  std::vector<ai::Message> retry = messages;
  retry.push_back({ai::Message::User{{retry_prompt}}});
  return retry;
}

std::vector<ai::ContentBlock::ToolUse> tool_uses_of(const std::vector<ai::ContentBlock>& content) {
  std::vector<ai::ContentBlock::ToolUse> calls;
  for (const auto& block : content) {
    if (const auto* use = std::get_if<ai::ContentBlock::ToolUse>(&block.value)) calls.push_back(*use);
  }
  return calls;
}

}  // namespace vorandel_agent::agent_loop
