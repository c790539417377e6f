/*
 * Renders an LlmError as text in two ways: a readable prefix followed by the detail, or the kind's
 * name with the detail quoted and escaped. Both take their wording from one table, so a new kind
 * needs its entry there.
 */
#include "vorandel_ai/error.h"

#include <fmt/format.h>

namespace vorandel_ai::error {
namespace {

struct KindTexts {
  std::string_view name;
  std::string_view display_prefix;
};

KindTexts texts_of(LlmError::Kind kind) {
  switch (kind) {
    case LlmError::Kind::RequestFailed: return {"RequestFailed", "HTTP request failed: "};
    case LlmError::Kind::ParseError: return {"ParseError", "Failed to parse response: "};
    case LlmError::Kind::StreamError: return {"StreamError", "Stream error: "};
    case LlmError::Kind::Unauthorized: return {"Unauthorized", "Unauthorized: "};
    case LlmError::Kind::RateLimited: return {"RateLimited", "Rate limited: "};
    case LlmError::Kind::ContextOverflow: return {"ContextOverflow", "Context window overflow: "};
  }
  // Reached only when the kind holds a value outside the enum.
  return {"RequestFailed", "HTTP request failed: "};
}

}  // namespace

std::string LlmError::message() const {
  std::string text(texts_of(kind).display_prefix);
  text += detail;
  return text;
}

std::string LlmError::debug() const {
  std::string text(texts_of(kind).name);
  text += "(\"";
  // Read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and get escaped as
  // control characters; they are copied unchanged.
  for (unsigned char c : detail) {
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\0': text += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          text += fmt::format("\\u{{{:x}}}", c);
        } else {
          text += static_cast<char>(c);
        }
    }
  }
  text += "\")";
  return text;
}

}  // namespace vorandel_ai::error
