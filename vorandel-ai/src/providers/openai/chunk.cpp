/*
 * Reads the JSON of one OpenAI-style stream chunk into typed records. read_stream_chunk is the
 * entry and passes nested values down through choices and deltas to tool call fragments, with
 * usage on a branch of its own. Each reader lets read_struct fill a local record, and finish joins
 * that record with the status, so a failure further in can travel up to the caller.
 */
#include "providers/openai/chunk.h"

#include <utility>

namespace vorandel_ai::providers::openai {
namespace {

using vorandel_platform::defaulted_field;
using vorandel_platform::field;
using vorandel_platform::finish;
using vorandel_platform::JsonView;
using vorandel_platform::list_of;
using vorandel_platform::optional_field;
using vorandel_platform::read_struct;
using vorandel_platform::ReadResult;
using vorandel_platform::ReadStatus;

// Both members are optional because a call arrives in pieces: the name usually comes once, while
// later fragments bring just more argument text.
ReadResult<OpenAIFunctionDelta> read_function(JsonView v) {
  OpenAIFunctionDelta out;
  ReadStatus s =
      read_struct(v, "OpenAIFunctionDelta",
                  {optional_field("name", out.name), optional_field("arguments", out.arguments)});
  return finish(std::move(s), std::move(out));
}

// `index` is read with `field`, unlike the rest: it ties a fragment to its call when later
// fragments carry no id.
ReadResult<OpenAIToolCallDelta> read_tool_call(JsonView v) {
  OpenAIToolCallDelta out;
  ReadStatus s = read_struct(v, "OpenAIToolCallDelta",
                             {field("index", out.index), optional_field("id", out.id),
                              optional_field("function", out.function, &read_function)});
  return finish(std::move(s), std::move(out));
}

// Reasoning text may come under either of two names, depending on the server. Both are kept apart
// here, and the choice between them is left to the user of the record.
ReadResult<OpenAIDelta> read_delta(JsonView v) {
  OpenAIDelta out;
  ReadStatus s =
      read_struct(v, "OpenAIDelta",
                  {optional_field("content", out.content),
                   optional_field("reasoning_content", out.reasoning_content),
                   optional_field("reasoning", out.reasoning),
                   optional_field("tool_calls", out.tool_calls, list_of(&read_tool_call))});
  return finish(std::move(s), std::move(out));
}

// Reads the reasoning members alone; other members of the message, such as its content, are passed
// over as unknown.
ReadResult<OpenAIChoiceMessage> read_choice_message(JsonView v) {
  OpenAIChoiceMessage out;
  ReadStatus s = read_struct(v, "OpenAIChoiceMessage",
                             {optional_field("reasoning", out.reasoning),
                              optional_field("reasoning_content", out.reasoning_content)});
  return finish(std::move(s), std::move(out));
}

// `delta` is not an optional but a record with a default, so code using a choice can read it
// without a presence check, whereas `message` and `finish_reason` need one.
ReadResult<OpenAIChoice> read_choice(JsonView v) {
  OpenAIChoice out;
  ReadStatus s = read_struct(v, "OpenAIChoice",
                             {defaulted_field("delta", out.delta, &read_delta),
                              optional_field("message", out.message, &read_choice_message),
                              optional_field("finish_reason", out.finish_reason)});
  return finish(std::move(s), std::move(out));
}

ReadResult<OpenAIUsage> read_usage(JsonView v) {
  OpenAIUsage out;
  ReadStatus s = read_struct(v, "OpenAIUsage",
                             {optional_field("prompt_tokens", out.prompt_tokens),
                              optional_field("completion_tokens", out.completion_tokens)});
  return finish(std::move(s), std::move(out));
}

}  // namespace

// `choices` is a defaulted list, so a chunk that brings usage and no choices can be looped over
// like any other. `usage` stays optional because most chunks of a stream come without it.
ReadResult<OpenAIStreamChunk> read_stream_chunk(JsonView v) {
  OpenAIStreamChunk out;
  ReadStatus s = read_struct(v, "OpenAIStreamChunk",
                             {defaulted_field("choices", out.choices, list_of(&read_choice)),
                              optional_field("usage", out.usage, &read_usage)});
  return finish(std::move(s), std::move(out));
}

}  // namespace vorandel_ai::providers::openai
