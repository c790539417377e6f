#include "vorandel_tools/web/url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace vorandel_tools::url {
namespace {

struct Case {
  Case(std::string input, std::string base = {}) : input(std::move(input)), base(std::move(base)) {}
  std::string input;
  std::string base;  // empty: none
};

// Parsed and written back, or "<failure>".
std::string href(const Case& c) {
  std::optional<Url> base;
  if (!c.base.empty()) {
    base = parse_url(c.base);
    if (!base) return "<bad base>";
  }
  auto url = parse_url(c.input, base ? &*base : nullptr);
  return url ? url->serialize() : "<failure>";
}

TEST(Url, KnownForms) {
  const std::vector<std::pair<Case, std::string>> table = {
      {{"HTTP://EXAMPLE.COM:80/a/./b/../c"}, "http://example.com/a/c"},
      {{"http://0x7f.1/"}, "http://127.0.0.1/"},
      {{"http://0177.0.0.1/"}, "http://127.0.0.1/"},
      {{"http://2130706433"}, "http://127.0.0.1/"},
      {{"http://127.0.0.1./x"}, "http://127.0.0.1/x"},
      {{"http://[::FFFF:127.0.0.1]/"}, "http://[::ffff:7f00:1]/"},
      {{"http://[1:0:0:2:0:0:0:3]:8080/"}, "http://[1:0:0:2::3]:8080/"},
      {{"https://B\xC3\xBC"
        "cher.de/"},
       "https://xn--bcher-kva.de/"},
      {{"http://ex%41mple.com/"}, "http://example.com/"},
      {{"http://user:p w@h.com/a b?c d#e f"}, "http://user:p%20w@h.com/a%20b?c%20d#e%20f"},
      {{"http:\\\\h.com\\a\\b"}, "http://h.com/a/b"},
      {{"  http://h.com/\t\n "}, "http://h.com/"},
      {{"d", "http://h.com/a/b/c?q#f"}, "http://h.com/a/b/d"},
      {{"../../../../d", "http://h.com/a/b/c"}, "http://h.com/d"},
      {{"//other.org/x", "https://h.com/a"}, "https://other.org/x"},
      {{"?z", "http://h.com/a/b?q#f"}, "http://h.com/a/b?z"},
      {{"http:d", "http://h.com/a/b"}, "http://h.com/a/d"},
      {{"http://1.2.3.4.5/"}, "<failure>"},
      {{"http://256.0.0.1/"}, "<failure>"},
      {{"http://foo.09/"}, "<failure>"},
      {{"http://[::1/"}, "<failure>"},
      {{"http://exa mple.com/"}, "<failure>"},
      {{"http://h.com:65536/"}, "<failure>"},
      {{"http://user@/x"}, "<failure>"},
      {{"http://"}, "<failure>"},
      {{"no scheme"}, "<failure>"},
      {{"ftp://files.example/x"}, "ftp://files.example/x"},
      {{"mailto:someone@example.com"}, "mailto:someone@example.com"},
  };
  for (const auto& [c, expected] : table) {
    EXPECT_EQ(href(c), expected) << c.input << " against " << c.base;
  }
}

TEST(Url, PartsOfAParsedUrl) {
  auto url = parse_url("https://u:p@[2001:db8::1]:8443/p?q#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "[2001:db8::1]");
  EXPECT_EQ(url->host_kind, HostKind::Ipv6);
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/p");
  EXPECT_EQ(url->query, "q");
  EXPECT_EQ(url->fragment, "f");
  auto plain = parse_url("http://example.com");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->port);
  auto other = parse_url("FILE:///etc/passwd");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->scheme, "file");
  EXPECT_FALSE(other->hierarchical);
}

TEST(Url, FormPairs) {
  auto pairs = parse_form_pairs("a=1&&uddg=https%3A%2F%2Fx.org%2Fa+b&e&uddg=second&%C3%A9=%FF");
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"a", "1"}));
  EXPECT_EQ(pairs[1].second, "https://x.org/a b");
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"e", ""}));
  EXPECT_EQ(pairs[4].first, "\xC3\xA9");
  EXPECT_EQ(pairs[4].second, "\xEF\xBF\xBD");
}

// Node's URL class follows the same standard; where node is installed, every
// case must come out as it does there.
std::optional<std::vector<std::string>> node_hrefs(const std::vector<Case>& cases) {
  if (!std::filesystem::exists("/usr/bin/node")) return std::nullopt;
  nlohmann::json input = nlohmann::json::array();
  for (const auto& c : cases) input.push_back({c.input, c.base});
  auto path = std::filesystem::temp_directory_path() /
              ("vorandel-url-cases-" + std::to_string(::getpid()) + ".json");
  std::ofstream(path) << input.dump();
  const std::string script =
      "const cases = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
      "console.log(JSON.stringify(cases.map(([i, b]) => {"
      "  try { return (b ? new URL(i, b) : new URL(i)).href; } catch (e) { return '<failure>'; }"
      "})));";
  std::string command = "/usr/bin/node -e \"" + script + "\" " + path.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  std::filesystem::remove(path);
  if (status != 0) return std::nullopt;
  auto parsed = nlohmann::json::parse(output, nullptr, false);
  if (!parsed.is_array()) return std::nullopt;
  return parsed.get<std::vector<std::string>>();
}

TEST(Url, AgreesWithNode) {
  const std::string base = "http://example.com/a/b/c?q#f";
  const std::vector<Case> cases = {
      {"http://example.com"},
      {"HTTP://EXAMPLE.COM:80/a/./b/../c"},
      {"https://h.com:443/"},
      {"https://h.com:8443/x?y#z"},
      {"http://0x7f.1/"},
      {"http://0177.0.0.1/"},
      {"http://2130706433/"},
      {"http://127.1/"},
      {"http://127.0.0.1./"},
      {"http://0x/"},
      {"http://1.2.3.4.5/"},
      {"http://256.0.0.1/"},
      {"http://0x100000000/"},
      {"http://1.2.3.09/"},
      {"http://foo.09/"},
      {"http://foo.0x/"},
      {"http://1.2.3.4.5.com/"},
      {"http://4294967295/"},
      {"http://4294967296/"},
      {"http://1.16777215/"},
      {"http://[::1]/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/"},
      {"http://[::ffff:127.0.0.1]/"},
      {"http://[2001:DB8::1]/"},
      {"http://[1:0:0:2:0:0:0:3]/"},
      {"http://[1:0:0:0:2:0:0:3]/"},
      {"http://[::1/"},
      {"http://[::1::2]/"},
      {"http://[1:2:3:4:5:6:7:8:9]/"},
      {"http://[::1.2.3.4]/"},
      {"http://[::1.2.3]/"},
      {"http://[::01.2.3.4]/"},
      {"http://user:pa ss@example.com/"},
      {"http://a@b@example.com/"},
      {"http://@example.com/"},
      {"http://user@/x"},
      {"http://:pw@h.com/"},
      {"http://u:@h.com/"},
      {"http://b\xC3\xBC"
       "cher.de/"},
      {"http://B\xC3\x9C"
       "CHER.de/"},
      {"http://fa\xC3\x9F.de/"},
      {"http://xn--nxasmq6b.com/"},
      {"http://\xE2\x98\x83.net/"},
      {"http://ex%41mple.com/"},
      {"http://exa mple.com/"},
      {"http://exa%20mple.com/"},
      {"http://a<b.com/"},
      {"http://example.com:65536/"},
      {"http://example.com:0080/"},
      {"http://example.com:/"},
      {"http://example.com:8a/"},
      {"http://example.com/a b/c\"d<e>`{}^|"},
      {"http://example.com/?q=a b'\"<>`{}#frag ment`\"<>{}"},
      {"http://example.com/%2e%2E/x/%2e/y"},
      {"http://example.com/a/.%2e/b"},
      {"http:\\\\example.com\\a\\b"},
      {"  http://h.com/\t\n "},
      {"http://example.com/\xC3\xA4?\xC3\xA4#\xC3\xA4"},
      {"http:example.com/x"},
      {"http:/example.com/x"},
      {"https:///example.com"},
      {"http://"},
      {"http://a.b.c_d/"},
      {"http://example.com./"},
      {"http://ExAmPle.CoM/%7Efoo%2f"},
      {"http://example.com/foo/bar/.."},
      {"http://example.com/foo/bar/."},
      {"http://example.com/../../x"},
      {"http://h.com/a//b"},
      {"http://h.com?x"},
      {"http://h.com#x"},
      {"http://h.com/p%zz"},
      {"http://h.com/\x7F"},
      {"d", base},
      {"./d", base},
      {"../d", base},
      {"../../../../d", base},
      {"/d", base},
      {"//other.org/x", base},
      {"?z", base},
      {"#g", base},
      {"", base},
      {"http:d", base},
      {"https:d", base},
      {"\\d", base},
      {"d?x#y", base},
      {"..", base},
      {".", base},
      {";x", base},
      {"http://ok/x", base},
      {"g;x?y#s", base},
      {"\\\\other.org\\x", base},
      {"/\\other.org/x", base},
      {"///other.org/x", base},
      {"http:/d", base},
      {"http:\\\\other.org", base},
      {"../%2e%2e/x", base},
  };
  auto expected = node_hrefs(cases);
  if (!expected) GTEST_SKIP() << "node is not installed; the comparison needs its URL class";
  ASSERT_EQ(expected->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(href(cases[i]), (*expected)[i]) << cases[i].input << " against " << cases[i].base;
  }
}

}  // namespace
}  // namespace vorandel_tools::url
