// The SSE framer alone: a response body becomes payloads (or the one error that ends it),
// the same whatever chunks the body arrives in. The first byte of the input picks the
// chunking; the rest is the body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "vorandel_ai/sse.h"
#include "vorandel_platform/text.h"

namespace {

using vorandel_ai::sse::SseItem;

std::vector<SseItem> frame(const std::vector<std::string_view>& chunks) {
  size_t next_chunk = 0;
  auto payloads = vorandel_ai::sse::payloads_from_events(
      [&chunks, next_chunk]() mutable -> vorandel_platform::Result<std::string_view, std::string> {
        if (next_chunk == chunks.size()) return std::string_view();
        return chunks[next_chunk++];
      });
  std::vector<SseItem> items;
  while (auto item = payloads.next()) items.push_back(std::move(*item));
  return items;
}

bool same_items(const std::vector<SseItem>& a, const std::vector<SseItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (bool(a[i]) != bool(b[i])) return false;
    if (a[i] ? !(*a[i] == *b[i]) : !(a[i].error() == b[i].error())) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view body = vorandel_fuzz::as_text(data + 1, size - 1);
  const auto whole = frame({body});
  for (size_t i = 0; i < whole.size(); ++i) {
    if (!whole[i]) {
      vorandel_fuzz::check(i + 1 == whole.size(), "an error ends the payloads");
      continue;
    }
    const auto& payload = *whole[i];
    vorandel_fuzz::check(vorandel_platform::is_valid_utf8(payload.data) &&
                             vorandel_platform::is_valid_utf8(payload.event) &&
                             vorandel_platform::is_valid_utf8(payload.id),
                         "payloads are UTF-8");
  }
  vorandel_fuzz::check(same_items(frame(vorandel_fuzz::cut_into_chunks(body, data[0])), whole),
                       "the payloads do not depend on how the body is chunked");
  return 0;
}
