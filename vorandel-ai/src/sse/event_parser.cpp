#include "vorandel_ai/sse_parser.h"

#include <cstring>

namespace vorandel_ai::sse {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultEventType = "message";

// Position of the first CR or LF, or npos.
std::size_t find_line_end(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<ParsedEvent> EventParser::next(std::string_view& input) {
  if (dispatched_) {
    data_.clear();
    event_type_.clear();
    dispatched_ = false;
  }
  while (!input.empty()) {
    if (skip_line_feed_) {
      skip_line_feed_ = false;
      if (input.front() == '\n') {
        input.remove_prefix(1);
        continue;
      }
    }
    const std::size_t end = find_line_end(input);
    if (end == std::string_view::npos) {
      partial_line_.append(input);
      input = {};
      break;
    }
    const char terminator = input[end];
    std::string_view line = input.substr(0, end);
    if (!partial_line_.empty()) {
      partial_line_.append(line);
      line = partial_line_;
    }
    input.remove_prefix(end + 1);
    if (terminator == '\r') {
      if (input.empty()) {
        skip_line_feed_ = true;
      } else if (input.front() == '\n') {
        input.remove_prefix(1);
      }
    }
    if (first_line_) {
      first_line_ = false;
      if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        line.remove_prefix(kByteOrderMark.size());
      }
    }
    const bool dispatch = process_line(line);
    partial_line_.clear();
    if (dispatch) {
      dispatched_ = true;
      return ParsedEvent{event_type_.empty() ? kDefaultEventType : std::string_view(event_type_),
                         data_, last_id_};
    }
  }
  return std::nullopt;
}

// Applies one line; true when it dispatches the event being assembled.
bool EventParser::process_line(std::string_view line) {
  if (line.empty()) {
    if (data_.empty()) {
      event_type_.clear();
      return false;
    }
    data_.pop_back();  // every data line added a line feed; the last one is not data
    return true;
  }
  if (line.front() == ':') return false;  // comment

  std::string_view field = line;
  std::string_view value;
  if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    field = line.substr(0, colon);
    value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  }
  if (field == "data") {
    data_.append(value);
    data_.push_back('\n');
  } else if (field == "event") {
    event_type_.assign(value);
  } else if (field == "id") {
    if (value.find('\0') == std::string_view::npos) last_id_.assign(value);
  }
  // "retry" sets a reconnection delay; nothing here reconnects, so it is dropped
  // like any unknown field.
  return false;
}

}  // namespace vorandel_ai::sse
