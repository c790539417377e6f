// A model's reply text with tool calls written into it: the wrappers found, the calls parsed
// and the message rebuilt around them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz_check.h"
#include "vorandel_agent/fallback_tool_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace agent_loop = vorandel_agent::agent_loop;
  namespace types = vorandel_ai::types;
  const std::string_view text = vorandel_fuzz::as_text(data, size);

  types::AssistantMessage message;
  message.content.push_back(types::ContentBlock{types::ContentBlock::Text{std::string(text)}});
  const types::AssistantMessage normalized = agent_loop::normalize_assistant_tool_calls(message);
  bool has_tool_use = false;
  for (const auto& block : normalized.content) {
    has_tool_use |= std::holds_alternative<types::ContentBlock::ToolUse>(block.value);
  }
  vorandel_fuzz::check(has_tool_use || normalized == message,
                       "a reply without a parsed call stays as it was");

  (void)agent_loop::parse_fallback_tool_uses(text);
  (void)agent_loop::parse_fallback_tool_value(text);
  (void)agent_loop::decode_tool_call_text(text);
  return 0;
}
