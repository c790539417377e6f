// The strict JSON reader on any text (in full and in outline), then the typed readers of the
// conversation model on what it parsed. What parses must be written and parsed back to the
// same value, and a message that reads must survive the conversation writer and reader
// unchanged.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorandel_fuzz::check;
  namespace types = vorandel_ai::types;
  const std::string_view text = vorandel_fuzz::as_text(data, size);
  auto document = vorandel_platform::parse_json(text);
  // The outline parse checks the same text the same way and gives the same value.
  auto outline = vorandel_platform::parse_json_outline(text);
  check(static_cast<bool>(outline) == static_cast<bool>(document),
        "the outline parse takes what the full parse takes");
  if (!document) {
    check(outline.error().message() == document.error().message(),
          "the outline parse reports the fault the full parse reports");
    return 0;
  }
  const vorandel_platform::JsonView root = document->root();

  const nlohmann::json value = root.to_json();
  check(outline->root().to_json() == value, "the outline parse reads the same value");
  auto again = vorandel_platform::parse_json_value(vorandel_platform::write_json(value));
  check(static_cast<bool>(again), "written JSON parses");
  check(*again == value, "written JSON parses to the same value");

  if (auto message = types::deserialize_message(root)) {
    auto read = types::deserialize_message(types::serialize(*message));
    check(static_cast<bool>(read), "a written message reads");
    check(*read == *message, "a written message reads back unchanged");
  } else {
    (void)message.error().message();
  }
  if (auto schema = types::deserialize_tool_schema(root)) {
    auto read = types::deserialize_tool_schema(types::serialize(*schema));
    check(static_cast<bool>(read) && *read == *schema, "a written tool schema reads back");
  }
  if (auto usage = types::deserialize_token_usage(root)) {
    auto read = types::deserialize_token_usage(types::serialize(*usage));
    check(static_cast<bool>(read) && *read == *usage, "written usage reads back");
  }
  return 0;
}
