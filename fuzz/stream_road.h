#pragma once

// A provider's response body fed through the streaming road that a real call takes after a
// successful status: SSE framing, the provider's decoder, the events and the final message.
// The same body is fed whole and in small chunks; both must give the same events, the
// stream must end with Done or an error, and the finished message must survive the
// conversation writer and reader unchanged. (Compiled once, in stream_road.cpp, for the
// three providers' fuzz programs.)

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "provider/http_event_stream.h"

namespace vorandel_fuzz {

void check_stream_road(
    const uint8_t* data, size_t size,
    const std::function<std::unique_ptr<vorandel_ai::provider::ChunkDecoder>()>& make_decoder);

}  // namespace vorandel_fuzz
