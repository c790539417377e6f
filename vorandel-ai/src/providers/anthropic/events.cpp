/*
 * Reads the JSON of one Anthropic stream payload into a typed event. The text is parsed, the
 * "type" member picks one of eight alternatives, and the matching case reads that alternative's
 * fields, calling the small readers above it for nested objects. Each reader fills a local struct
 * through references held in its field list, then joins the read status and the struct into one
 * result. A failure in a nested reader thus surfaces as a failure of the whole event.
 */
#include "providers/anthropic/events.h"

#include <utility>

namespace vorandel_ai::providers::anthropic {
namespace {

using vorandel_platform::field;
using vorandel_platform::finish;
using vorandel_platform::JsonView;
using vorandel_platform::optional_field;
using vorandel_platform::ReadResult;
using vorandel_platform::ReadStatus;

// All four counts are optional, so a count the payload leaves out stays empty and can be told from
// a reported 0.
ReadResult<AnthropicUsage> read_usage(JsonView v) {
  AnthropicUsage usage;
  ReadStatus s = read_struct(v, "AnthropicUsage",
                             {optional_field("input_tokens", usage.input_tokens),
                              optional_field("output_tokens", usage.output_tokens),
                              optional_field("cache_creation_input_tokens",
                                             usage.cache_creation_input_tokens),
                              optional_field("cache_read_input_tokens",
                                             usage.cache_read_input_tokens)});
  return finish(std::move(s), std::move(usage));
}

ReadResult<AnthropicMessageStart> read_message_start(JsonView v) {
  AnthropicMessageStart start;
  ReadStatus s = read_struct(v, "AnthropicMessageStart", {optional_field("usage", start.usage, read_usage)});
  return finish(std::move(s), std::move(start));
}

// Only "type" is required, since the other members depend on it: a tool_use block has an id, name
// and input, while a text block has none of them.
ReadResult<AnthropicContentBlock> read_content_block(JsonView v) {
  AnthropicContentBlock block;
  ReadStatus s = read_struct(v, "AnthropicContentBlock",
                             {field("type", block.type), optional_field("id", block.id),
                              optional_field("name", block.name),
                              optional_field("input", block.input)});
  return finish(std::move(s), std::move(block));
}

// One struct covers the different kinds of delta. A text_delta fills text, a thinking_delta
// thinking and an input_json_delta partial_json; a kind that carries none of these still reads,
// with just its type set.
ReadResult<AnthropicDelta> read_delta(JsonView v) {
  AnthropicDelta delta;
  ReadStatus s = read_struct(v, "AnthropicDelta",
                             {field("type", delta.type), optional_field("text", delta.text),
                              optional_field("thinking", delta.thinking),
                              optional_field("partial_json", delta.partial_json)});
  return finish(std::move(s), std::move(delta));
}

ReadResult<AnthropicMessageDeltaPayload> read_message_delta_payload(JsonView v) {
  AnthropicMessageDeltaPayload payload;
  ReadStatus s = read_struct(v, "AnthropicMessageDeltaPayload",
                             {optional_field("stop_reason", payload.stop_reason)});
  return finish(std::move(s), std::move(payload));
}

// Narrower than read_usage: of the usage sent with a message_delta, only the output count is
// taken.
ReadResult<AnthropicUsageDelta> read_usage_delta(JsonView v) {
  AnthropicUsageDelta usage;
  ReadStatus s = read_struct(v, "AnthropicUsageDelta",
                             {optional_field("output_tokens", usage.output_tokens)});
  return finish(std::move(s), std::move(usage));
}

ReadResult<AnthropicError> read_error(JsonView v) {
  AnthropicError error;
  ReadStatus s = read_struct(v, "AnthropicError", {optional_field("message", error.message)});
  return finish(std::move(s), std::move(error));
}

}  // namespace

ReadResult<AnthropicEvent> read_anthropic_event(JsonView v) {
  // The position of a name in this list is the index switched on below, so the list and the case
  // numbers must change together. For example,
  // {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"Hi"}} gives index
  // 2, and case 2 then stores block index 1 and the text "Hi".
  auto tagged = read_tagged(v, "AnthropicEvent", "type",
                            {"message_start", "content_block_start", "content_block_delta",
                             "content_block_stop", "message_delta", "message_stop", "error",
                             "ping"});
  if (!tagged) return vorandel_platform::Failure{std::move(tagged).error()};
  const vorandel_platform::TaggedValue& t = *tagged;
  switch (t.index) {
    case 0: {
      AnthropicEvent::MessageStart e;
      ReadStatus s = t.read_fields("MessageStart", {field("message", e.message, read_message_start)});
      return finish(std::move(s), AnthropicEvent{std::move(e)});
    }
    case 1: {
      AnthropicEvent::ContentBlockStart e;
      ReadStatus s = t.read_fields(
          "ContentBlockStart",
          {field("index", e.index), field("content_block", e.content_block, read_content_block)});
      return finish(std::move(s), AnthropicEvent{std::move(e)});
    }
    case 2: {
      AnthropicEvent::ContentBlockDelta e;
      ReadStatus s = t.read_fields("ContentBlockDelta",
                                   {field("index", e.index), field("delta", e.delta, read_delta)});
      return finish(std::move(s), AnthropicEvent{std::move(e)});
    }
    case 3: {
      AnthropicEvent::ContentBlockStop e;
      ReadStatus s = t.read_fields("ContentBlockStop", {field("index", e.index)});
      return finish(std::move(s), AnthropicEvent{std::move(e)});
    }
    case 4: {
      AnthropicEvent::MessageDelta e;
      ReadStatus s = t.read_fields("MessageDelta",
                                   {field("delta", e.delta, read_message_delta_payload),
                                    optional_field("usage", e.usage, read_usage_delta)});
      return finish(std::move(s), AnthropicEvent{std::move(e)});
    }
    case 5: {
      // No fields are wanted, but the read still yields the status that finish needs.
      ReadStatus s = t.read_fields("MessageStop", {});
      return finish(std::move(s), AnthropicEvent{AnthropicEvent::MessageStop{}});
    }
    case 6: {
      AnthropicEvent::Error e;
      ReadStatus s = t.read_fields("Error", {field("error", e.error, read_error)});
      return finish(std::move(s), AnthropicEvent{std::move(e)});
    }
    // Stands for index 7, "ping". A name added to the list without its own case would also land
    // here and be read as a Ping.
    default: {
      ReadStatus s = t.read_fields("Ping", {});
      return finish(std::move(s), AnthropicEvent{AnthropicEvent::Ping{}});
    }
  }
}

ReadResult<AnthropicEvent> parse_anthropic_event(std::string_view data) {
  return vorandel_platform::read_json_text(data, read_anthropic_event);
}

}  // namespace vorandel_ai::providers::anthropic
