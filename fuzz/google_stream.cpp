// Gemini generateContent chunks through the streaming road (see stream_road.h). The first byte of
// the input picks the chunking; the rest is the response body.

#include "providers/google/google_provider.h"
#include "stream_road.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorandel_fuzz::check_stream_road(data, size,
                                   [] { return vorandel_ai::providers::google::make_decoder(0); });
  return 0;
}
