#pragma once

// JSON writers. Everything sent to the host or a provider is an nlohmann::json written compact
// (object keys in ascending byte order, nlohmann's own order); records written to files in
// field order are nlohmann::ordered_json. Writing never fails: invalid UTF-8 in a string becomes
// U+FFFD, non-finite numbers become null.
//
//   std::string line = write_json(event);            // {"data":{...},"event":"done","id":"r1"}
//   write_json_to(out, value);                        // appends, for building larger texts
//   std::string file = write_json_pretty(manifest);   // 2-space indent, "key": value
//   body["temperature"] = float_json(0.7f);           // written as 0.699999988079071
//
// Numbers: integers as integers; doubles as the shortest digits that read back to the same
// value, in plain decimal with at least one fractional digit for decimal exponents from -5
// to 15 and in scientific form outside (1.0, 0.1, 1e300, -0.0, 1.5e-7, 414264.323848).

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorandel_platform {

std::string write_json(const nlohmann::json& value);
std::string write_json(const nlohmann::ordered_json& value);
void write_json_to(std::string& out, const nlohmann::json& value);
void write_json_to(std::string& out, const nlohmann::ordered_json& value);

std::string write_json_pretty(const nlohmann::json& value);
std::string write_json_pretty(const nlohmann::ordered_json& value);

// A double in its shortest round-trip form ("1.0", "0.1", "1e300"); "null" when not finite.
std::string format_json_double(double value);
void format_json_double_to(std::string& out, double value);

// `text` as a quoted JSON string; invalid UTF-8 sequences become U+FFFD.
void write_json_string_to(std::string& out, std::string_view text);

// One reference token of a JSON pointer: "~" becomes "~0" and "/" becomes "~1"
// ("a/b~c" -> "a~1b~0c"), so that "/" + token can be appended to a pointer.
std::string json_pointer_token(std::string_view key);

// A 32-bit float as the JSON number of its exact 64-bit widening (0.7f -> 0.699999988079071).
inline nlohmann::json float_json(float value) { return nlohmann::json(static_cast<double>(value)); }

}  // namespace vorandel_platform
