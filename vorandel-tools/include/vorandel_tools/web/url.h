#pragma once

// URLs as browsers read them (the WHATWG URL Standard), for what the web tools
// fetch and follow: http and https in full (IPv4 in every number notation,
// IPv6, internationalised names through IDNA, dot segments, percent-encoding,
// relative references). Other schemes are recognised so that they can be named
// in an error, but are not taken apart: their URL is kept as one opaque text.
//
//   auto url = parse_url("HTTP://0x7f.1/a/../b");   // http://127.0.0.1/b
//   auto next = parse_url("/login?x=1", *url);       // resolved against a base

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorandel_tools::url {

enum class HostKind { Domain, Ipv4, Ipv6 };

struct Url {
  std::string scheme;  // lower case, without ":"
  // False for the schemes kept opaque; the parts below it are then empty.
  bool hierarchical = true;
  // The parts below are filled for http and https (and the other schemes with a
  // network host: ws, wss, ftp).
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::string host;      // ASCII domain, dotted IPv4 or bracketed IPv6
  HostKind host_kind = HostKind::Domain;
  std::optional<std::uint16_t> port;    // none when absent or the scheme's default
  std::string path;                     // begins with "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  // For every other scheme: everything after "scheme:", otherwise empty.
  std::string opaque;

  // The whole URL in its one canonical text ("href").
  std::string serialize() const;
};

// Parses `input` as an absolute URL, or as a reference relative to `base` when
// one is given. Nothing when the text is not a URL.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

// `application/x-www-form-urlencoded` pairs: "+" becomes a space, escapes are
// decoded, invalid UTF-8 becomes U+FFFD; empty pieces between "&" are skipped.
std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query);

}  // namespace vorandel_tools::url
