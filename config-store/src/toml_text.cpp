#include "toml_text.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "vorandel_platform/text.h"

namespace vorandel_config::toml_text {

namespace {

// toml++ refuses a number of more than 126 characters; very large and very small
// values are written with an exponent instead.
constexpr std::size_t kLongestPlainFloat = 126;

// Line feeds are judged on their own: they decide between one-line and
// multi-line forms, while any other control character rules out the
// unescaped forms.
bool is_control(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u < 0x20 || u == 0x7f) && c != '\n';
}

bool has(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }
bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

bool has_control(std::string_view text) {
  for (char c : text) {
    if (is_control(c)) return true;
  }
  return false;
}

bool is_bare_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = vorandel_platform::is_ascii_alnum(c) || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// One character inside double quotes. In the multi-line form line feeds stay
// raw and a double quote is escaped only where it would end the string early.
void append_escaped(std::string& out, char c, bool multi_line, int& quote_run) {
  if (c == '"') {
    if (multi_line && quote_run < 2) {
      out += '"';
      ++quote_run;
    } else {
      out += "\\\"";
      quote_run = 0;
    }
    return;
  }
  quote_run = 0;
  switch (c) {
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += multi_line ? "\n" : "\\n"; return;
    default: break;
  }
  if (is_control(c)) {
    out += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
  } else {
    out += c;
  }
}

std::string escaped_basic(std::string_view text, bool multi_line) {
  std::string out = multi_line ? "\"\"\"" : "\"";
  if (multi_line && has(text, '\n')) out += '\n';
  int quote_run = 0;
  for (char c : text) append_escaped(out, c, multi_line, quote_run);
  out += multi_line ? "\"\"\"" : "\"";
  return out;
}

}  // namespace

std::string key(std::string_view key) {
  if (is_bare_key(key)) return std::string(key);
  if ((has(key, '\\') || has(key, '"')) && !has(key, '\'') && !has_control(key) &&
      !has(key, '\n')) {
    return fmt::format("'{}'", key);
  }
  return escaped_basic(key, false);
}

std::string string(std::string_view text) {
  bool line_feed = has(text, '\n');
  bool control = has_control(text);
  bool control_but_tab = false;
  for (char c : text) control_but_tab = control_but_tab || (is_control(c) && c != '\t');

  if (!has(text, '\\') && !has(text, '"') && !line_feed && !control_but_tab) {
    return escaped_basic(text, false);  // only tabs get escaped
  }
  if (!control && !line_feed && !has(text, '\'')) return fmt::format("'{}'", text);
  if (!control && !has(text, '\\') && !has(text, "\"\"\"")) return escaped_basic(text, true);
  if (!control && !has(text, "'''")) {
    return fmt::format("'''{}{}'''", line_feed ? "\n" : "", text);
  }
  return escaped_basic(text, line_feed);
}

std::string floating(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];  // the longest fixed form of a double is about 330 characters
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string out(buffer, ec == std::errc() ? end : buffer);
  if (out.find('.') == std::string::npos) out += ".0";
  if (out.size() > kLongestPlainFloat) {
    // Too long for our own reader: the file would no longer load at all.
    auto [short_end, short_ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    out.assign(buffer, short_ec == std::errc() ? short_end : buffer);
  }
  return out;
}

}  // namespace vorandel_config::toml_text
