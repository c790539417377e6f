/*
 * Reads the JSON of one Gemini stream chunk into the records of chunk.h, one reader per record.
 * read_stream_chunk is the entry; it hands nested values to read_candidate and read_usage, and the
 * candidate's content goes on down to parts and function calls. Readers stand innermost first
 * because each outer one takes the address of those it uses.
 */
#include "providers/google/chunk.h"

#include <utility>

namespace vorandel_ai::providers::google {
namespace {

using vorandel_platform::field;
using vorandel_platform::finish;
using vorandel_platform::JsonView;
using vorandel_platform::list_of;
using vorandel_platform::optional_field;
using vorandel_platform::read_struct;
using vorandel_platform::ReadResult;
using vorandel_platform::ReadStatus;

ReadResult<GeminiFunctionCall> read_function_call(JsonView v) {
  GeminiFunctionCall out;
  // `out.args` is plain JSON with no absent state of its own, so the value is read into an
  // optional first. Without arguments `out.args` keeps its default, JSON null.
  std::optional<nlohmann::json> args;
  ReadStatus s =
      read_struct(v, "GeminiFunctionCall", {field("name", out.name), optional_field("args", args)});
  if (args) out.args = std::move(*args);
  return finish(std::move(s), std::move(out));
}

// Text and function call are separate optionals, so a part of some other kind reads as a record
// with both empty rather than as an error.
ReadResult<GeminiPart> read_part(JsonView v) {
  GeminiPart out;
  ReadStatus s =
      read_struct(v, "GeminiPart",
                  {optional_field("text", out.text),
                   optional_field("functionCall", out.function_call, &read_function_call)});
  return finish(std::move(s), std::move(out));
}

ReadResult<GeminiContent> read_content(JsonView v) {
  GeminiContent out;
  ReadStatus s =
      read_struct(v, "GeminiContent", {optional_field("parts", out.parts, list_of(&read_part))});
  return finish(std::move(s), std::move(out));
}

// `content` and `finishReason` are independent, so a closing candidate may carry a reason and no
// content.
ReadResult<GeminiCandidate> read_candidate(JsonView v) {
  GeminiCandidate out;
  ReadStatus s = read_struct(v, "GeminiCandidate",
                             {optional_field("content", out.content, &read_content),
                              optional_field("finishReason", out.finish_reason)});
  return finish(std::move(s), std::move(out));
}

ReadResult<GeminiUsage> read_usage(JsonView v) {
  GeminiUsage out;
  ReadStatus s = read_struct(v, "GeminiUsage",
                             {optional_field("promptTokenCount", out.prompt_token_count),
                              optional_field("candidatesTokenCount", out.candidates_token_count)});
  return finish(std::move(s), std::move(out));
}

}  // namespace

ReadResult<GeminiStreamChunk> read_stream_chunk(JsonView v) {
  GeminiStreamChunk out;
  ReadStatus s =
      read_struct(v, "GeminiStreamChunk",
                  {optional_field("candidates", out.candidates, list_of(&read_candidate)),
                   optional_field("usageMetadata", out.usage_metadata, &read_usage)});
  return finish(std::move(s), std::move(out));
}

}  // namespace vorandel_ai::providers::google
