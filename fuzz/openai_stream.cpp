// OpenAI-family chat-completions chunks through the streaming road (see stream_road.h). The first
// byte of the input picks the chunking; the rest is the response body.

#include "providers/openai/openai_provider.h"
#include "stream_road.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorandel_fuzz::check_stream_road(data, size,
                                   [] { return vorandel_ai::providers::openai::make_decoder(); });
  return 0;
}
