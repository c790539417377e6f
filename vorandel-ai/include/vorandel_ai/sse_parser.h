#pragma once

// The byte-level half of SSE framing: an incremental event-stream parser and a
// UTF-8 check that works a chunk at a time. Neither allocates per byte: lines
// are parsed in place and only a line cut by a chunk boundary is copied.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorandel_ai::sse {

// Checks UTF-8 a chunk at a time, sequences may span chunks.
class Utf8Checker {
 public:
  // The length of the longest prefix of `bytes` free of malformed sequences (a
  // sequence still open at its end counts as free).
  std::size_t valid_prefix(std::string_view bytes);
  bool in_sequence() const { return pending_ != 0; }

 private:
  int pending_ = 0;              // continuation bytes still expected
  unsigned char low_ = 0x80;     // range of the next continuation byte
  unsigned char high_ = 0xBF;
};

// The event being assembled, as views valid until the parser's next call.
struct ParsedEvent {
  std::string_view type;
  std::string_view data;
  std::string_view id;
};

// Incremental event-stream parser (WHATWG rules): lines end in CR, LF or CRLF,
// ":" starts a comment, an event is dispatched at a blank line and only when it
// has data, the last event id persists across events and ignores ids holding NUL.
class EventParser {
 public:
  // Consumes lines from `input` until an event is dispatched (returned, `input`
  // advanced past it) or the input runs out (nothing returned). A line cut at
  // the end of `input` is carried over to the next call.
  std::optional<ParsedEvent> next(std::string_view& input);

 private:
  bool process_line(std::string_view line);

  std::string partial_line_;
  std::string data_;
  std::string event_type_;
  std::string last_id_;
  bool skip_line_feed_ = false;  // the last input ended in CR: a leading LF belongs to it
  bool first_line_ = true;       // a byte-order mark may precede it
  bool dispatched_ = false;      // data_ and event_type_ still hold the returned event
};

}  // namespace vorandel_ai::sse
