#pragma once

// The storage behind JsonDocument and JsonView: one flat array of nodes, containers pointing at
// their children's run in it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

#include "vorandel_platform/json_reader.h"

namespace vorandel_platform::json_detail {

// Texts are limited to kMaxJsonText (4 GiB) so that a node takes 24 bytes: documents are
// built fast only when they touch little memory.

struct Node {
  uint32_t begin = 0;  // byte offsets of the value in the text (parsed documents)
  uint32_t end = 0;
  uint32_t size = 0;  // string (or date-time text) length, array elements or object members
  JsonKind kind = JsonKind::Null;
  bool packed = false;  // an array or object checked but not unpacked (parse_json_outline)
  union {
    bool boolean;
    uint64_t unsigned_number;
    int64_t signed_number;
    double float_number;
    const char* chars;
    size_t first;  // index of the first child; objects hold key, value, key, value, ...
  };
  Node() : first(0) {}
};

static_assert(sizeof(Node) == 24);

struct DocumentData {
  std::unique_ptr<char[]> text;  // strings without escapes point into it; none when built
  const char* source = nullptr;   // `text`, or the caller's text of an outline; none when built
  size_t text_size = 0;
  std::vector<Node> nodes;                    // the root is the last node
  std::vector<SourceSpan> spans;              // built documents: the span of nodes[i] at spans[i]
  std::pmr::monotonic_buffer_resource arena;  // strings that had escapes, built strings
};

// 1-based line; column = the number of bytes before `offset` on its line (so a
// fault at the first byte of a line is at column 0).
std::pair<uint32_t, uint32_t> position_of_offset(const char* text, size_t size, size_t offset);

}  // namespace vorandel_platform::json_detail
