#pragma once

// Decoding of HTTP bodies by the charset their Content-Type names, using the
// WHATWG Encoding Standard's label table (so "latin1" and "ascii" mean
// windows-1252, "gb2312" means GBK, "utf-16" means UTF-16LE). Undecodable bytes
// become U+FFFD; the result is always valid UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace vorandel_platform {

// The "charset" parameter of a Content-Type value (quotes removed), or nothing
// when the value has none. `text/html; charset="Shift_JIS"` gives Shift_JIS.
std::optional<std::string> charset_from_content_type(std::string_view content_type);

// The canonical WHATWG encoding name of a label ("UTF-8", "windows-1252",
// "GBK", ...), after trimming ASCII white space and ignoring ASCII case; nothing
// for an unknown label.
std::optional<std::string> encoding_for_label(std::string_view label);

// Decodes `bytes` with the encoding a label names; an unknown label decodes as
// UTF-8. No byte-order-mark sniffing.
std::string decode_with_label(std::string_view bytes, std::string_view label);

// Decodes an HTTP body the way a browser reads it: a byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE) selects its encoding and is removed; otherwise the
// Content-Type's charset decides; UTF-8 when the header, the parameter or the
// label is missing or unknown. Pass an empty content_type when there is none.
std::string decode_http_body(std::string_view bytes, std::string_view content_type);

}  // namespace vorandel_platform
