#include "vorandel_ai/error.h"

#include <fmt/format.h>

namespace vorandel_ai::error {
namespace {

struct KindTexts {
  std::string_view name;
  std::string_view display_prefix;
};

KindTexts texts_of(LlmErrorKind kind) {
  switch (kind) {
    case LlmErrorKind::RequestFailed: return {"RequestFailed", "HTTP request failed: "};
    case LlmErrorKind::ParseError: return {"ParseError", "Failed to parse response: "};
    case LlmErrorKind::StreamError: return {"StreamError", "Stream error: "};
    case LlmErrorKind::Unauthorized: return {"Unauthorized", "Unauthorized: "};
    case LlmErrorKind::RateLimited: return {"RateLimited", "Rate limited: "};
    case LlmErrorKind::ContextOverflow: return {"ContextOverflow", "Context window overflow: "};
  }
  return {"RequestFailed", "HTTP request failed: "};
}

}  // namespace

std::string display(const LlmError& error) {
  std::string text(texts_of(error.kind).display_prefix);
  text += error.message;
  return text;
}

std::string debug(const LlmError& error) {
  std::string text(texts_of(error.kind).name);
  text += "(\"";
  for (unsigned char c : error.message) {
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
