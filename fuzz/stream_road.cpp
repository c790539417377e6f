/*
 * Runs one fuzz input through the whole SSE-to-events path twice and compares the outcomes. A
 * chunk reader feeds the payload framer, which feeds the provider's decoder, and the resulting
 * stream is drained into a vector. The run over the undivided body is the reference: its ending is
 * checked first, then a chunked run must equal it, and last its finished message goes through JSON
 * and back.
 */
#include "stream_road.h"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "vorandel_ai/sse.h"
#include "vorandel_ai/stream.h"
#include "vorandel_ai/types_json.h"

namespace vorandel_fuzz {

namespace {

std::vector<vorandel_ai::types::StreamEvent> stream_events(
    const std::vector<std::string_view>& chunks,
    std::unique_ptr<vorandel_ai::provider::ChunkDecoder> decoder) {
  size_t next_chunk = 0;
  vorandel_ai::sse::BodyReader body =
      [&chunks, next_chunk]() mutable -> vorandel_platform::Result<std::string_view, std::string> {
    // An empty view tells the framer that the body has ended, and the reader keeps giving it once
    // the chunks run out.
    if (next_chunk == chunks.size()) return std::string_view();
    return chunks[next_chunk++];
  };
  vorandel_ai::types::EventStream stream = vorandel_ai::provider::events_from_body(
      vorandel_ai::sse::payloads_from_events(std::move(body)), std::move(decoder), {});
  std::vector<vorandel_ai::types::StreamEvent> events;
  while (auto event = stream.next()) events.push_back(std::move(*event));
  return events;
}

}  // namespace

void check_stream_road(
    const uint8_t* data, size_t size,
    const std::function<std::unique_ptr<vorandel_ai::provider::ChunkDecoder>()>& make_decoder) {
  using vorandel_ai::types::StreamEvent;
  if (size == 0) return;
  const std::string_view body = as_text(data + 1, size - 1);

  // Each run gets a decoder of its own, so no state left by the first can reach the second.
  const auto whole = stream_events({body}, make_decoder());
  check(!whole.empty(), "a stream ends with an event");
  // Written as i + 1 < size() because size() - 1 would wrap around on an empty vector.
  for (size_t i = 0; i + 1 < whole.size(); ++i) {
    check(!std::holds_alternative<StreamEvent::Done>(whole[i].value), "Done comes last");
  }
  const StreamEvent& last = whole.back();
  check(std::holds_alternative<StreamEvent::Done>(last.value) ||
            std::holds_alternative<StreamEvent::Error>(last.value),
        "a stream ends with Done or an error");

  check(stream_events(cut_into_chunks(body, data[0]), make_decoder()) == whole,
        "the events do not depend on how the body is chunked");

  // A stream that ended with an error carries no finished message, so there is nothing to write
  // and read back.
  if (const auto* done = std::get_if<StreamEvent::Done>(&last.value)) {
    const vorandel_ai::types::Message message = vorandel_ai::types::to_message(done->message);
    const nlohmann::json written = vorandel_ai::types::serialize(message);
    auto read = vorandel_ai::types::deserialize_message(written);
    check(static_cast<bool>(read), "a finished message reads back");
    check(*read == message, "a finished message reads back unchanged");
  }
}

}  // namespace vorandel_fuzz
