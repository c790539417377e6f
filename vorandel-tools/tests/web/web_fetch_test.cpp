#include "vorandel_tools/web/web_fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "test_site.h"
#include "tool_test_support.h"
#include "vorandel_platform/testing/fake_proxy.h"
#include "vorandel_platform/testing/no_proxy.h"

namespace vorandel_tools::web_fetch {
namespace {

using testing::http_response;
using testing::kSiteA;
using testing::kSiteB;
using testing::NetworkNamespace;
using testing::RawSite;
using vorandel_tools::testing::text_of;

// Names the tests' resolver knows; anything else fails to resolve.
AddressLookup table_lookup(std::map<std::string, std::vector<std::string>> answers) {
  return [answers = std::move(answers)](
             const std::string& host) -> vorandel_platform::Result<std::vector<IpAddress>> {
    auto found = answers.find(host);
    if (found == answers.end()) {
      return vorandel_platform::Failure{std::string("Name or service not known")};
    }
    std::vector<IpAddress> out;
    for (const auto& text : found->second) out.push_back(*IpAddress::parse(text));
    return out;
  };
}

std::string run_text(const WebFetchTool& tool, nlohmann::json arguments) {
  auto result = tool.execute(std::move(arguments), {}, nullptr);
  return (result.is_error ? "error " : "ok ") + text_of(result);
}

TEST(WebFetch, Texts) {
  WebFetchTool tool;
  EXPECT_EQ(tool.name(), "web_fetch");
  EXPECT_EQ(
      tool.parameters().dump(),
      R"j({"properties":{"max_download_bytes":{"description":"Maximum bytes to download )j"
      R"j((default: 2097152)","type":"number"},"max_output_bytes":{"description":)j"
      R"j("Maximum bytes of text returned (default: 51200)","type":"number"},"timeout_ms":)j"
      R"j({"description":"Request timeout in milliseconds (default: 30000)","type":)j"
      R"j("number"},"url":{"description":"The HTTP or HTTPS URL to fetch","type":"string"}},)j"
      R"j("required":["url"],"type":"object"})j");
  EXPECT_EQ(tool.prompt_guidelines()->size(), 4u);
}

// Failures found before any connection is made.
TEST(WebFetch, RefusedBeforeConnecting) {
  WebFetchTool tool(table_lookup({{"mixed.test", {"203.0.113.10", "192.168.1.9"}}}));
  const std::vector<std::pair<nlohmann::json, std::string>> table = {
      {{{"url", 42}}, "error WF_INVALID_URL: Missing required parameter: url"},
      {nlohmann::json::object(), "error WF_INVALID_URL: Missing required parameter: url"},
      {{{"url", "not a url"}}, "error WF_INVALID_URL: Invalid URL: not a url"},
      {{{"url", "ftp://example.com/x"}}, "error WF_INVALID_URL: Unsupported URL scheme: ftp"},
      {{{"url", "file:///etc/passwd"}}, "error WF_INVALID_URL: Unsupported URL scheme: file"},
      {{{"url", "http://LocalHost./"}},
       "error WF_BLOCKED: Local/private hostname is not allowed: localhost"},
      {{{"url", "http://0x7f.1/"}},
       "error WF_BLOCKED: Private/reserved IP is not allowed: 127.0.0.1"},
      {{{"url", "http://[::ffff:169.254.169.254]/"}},
       "error WF_BLOCKED: Resolved IP is private/reserved: [::ffff:a9fe:a9fe] -> "
       "::ffff:169.254.169.254"},
      {{{"url", "http://[64:ff9b::a00:1]/"}},
       "error WF_BLOCKED: Resolved IP is private/reserved: [64:ff9b::a00:1] -> 64:ff9b::a00:1"},
      {{{"url", "http://[2002:7f00:1::1]/"}},
       "error WF_BLOCKED: Resolved IP is private/reserved: [2002:7f00:1::1] -> 2002:7f00:1::1"},
      {{{"url", "http://[fec0::1]/"}},
       "error WF_BLOCKED: Resolved IP is private/reserved: [fec0::1] -> fec0::1"},
      {{{"url", "http://mixed.test/"}},
       "error WF_BLOCKED: Resolved IP is private/reserved: mixed.test -> 192.168.1.9"},
      {{{"url", "http://unknown.test/"}},
       "error WF_BLOCKED: DNS lookup failed for unknown.test: Name or service not known"},
      {{{"url", "http://203.0.113.10/"}, {"timeout_ms", 0}},
       "error WF_TIMEOUT: Request timed out after 0ms"},
  };
  for (const auto& [arguments, expected] : table) {
    EXPECT_EQ(run_text(tool, arguments), expected) << arguments.dump();
  }
}

class WebFetchSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    ns_ = NetworkNamespace::create(why_not);
    if (!ns_) GTEST_SKIP() << why_not;
    site_ = ns_->run([] { return std::make_unique<RawSite>(kSiteA, 80); });
  }
  void TearDown() override {
    site_.reset();
    ns_.reset();
  }

  // Executes inside the namespace, where the sites are.
  std::string fetch(const WebFetchTool& tool, nlohmann::json arguments) {
    return ns_->run([&] { return run_text(tool, arguments); });
  }

  vorandel_platform::testing::NoProxy no_proxy_;
  std::unique_ptr<NetworkNamespace> ns_;
  std::unique_ptr<RawSite> site_;
};

TEST_F(WebFetchSiteTest, FetchesAPageAsText) {
  site_->on("/page", http_response(200, {"Content-Type: text/html; charset=ISO-8859-1"},
                                   "<h1>Caf\xE9</h1><p>Hello&nbsp;<b>world</b></p>"));
  WebFetchTool tool;
  EXPECT_EQ(fetch(tool, {{"url", "HTTP://203.0.113.10/page#top"}}),
            "ok URL: http://203.0.113.10/page#top\nStatus: 200\nContent-Type: text/html\n"
            "Downloaded: 43B\n\nCaf\xEF\xBF\xBD\nHello world");
  auto request = site_->requests().at(0);
  EXPECT_TRUE(request.starts_with("GET /page HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: vorandel-tools/web-fetch\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,"
                         "*/*;q=0.8\r\n"),
            std::string::npos);
}

TEST_F(WebFetchSiteTest, IPv6Site) {
  auto site6 = ns_->run([] { return std::make_unique<RawSite>(testing::kSiteV6, 8080); });
  site6->on("/", http_response(200, {"Content-Type: text/plain"}, "six"));
  WebFetchTool tool(table_lookup({{"six.test", {testing::kSiteV6}}}));
  EXPECT_EQ(fetch(tool, {{"url", "http://[2001:DB8::10]:8080/"}}),
            "ok URL: http://[2001:db8::10]:8080/\nStatus: 200\nContent-Type: text/plain\n"
            "Downloaded: 3B\n\nsix");
  // A name pinned to an IPv6 address.
  EXPECT_EQ(fetch(tool, {{"url", "http://six.test:8080/"}}),
            "ok URL: http://six.test:8080/\nStatus: 200\nContent-Type: text/plain\n"
            "Downloaded: 3B\n\nsix");
}

// The name is looked up once per hop by the guard, and the connection goes to
// what the guard vetted: a resolver that answers differently the second time
// (a rebinding) cannot move the request elsewhere.
TEST_F(WebFetchSiteTest, ConnectsOnlyToVettedAddresses) {
  site_->on("/page", http_response(200, {"Content-Type: text/plain"}, "pinned"));
  site_->on("/again", http_response(302, {"Location: http://site.test/page"}, ""));
  auto calls = std::make_shared<std::atomic<int>>(0);
  WebFetchTool tool(
      [calls](const std::string& host) -> vorandel_platform::Result<std::vector<IpAddress>> {
        // First answer public, every later one loopback.
        const char* answer = (*calls)++ == 0 ? kSiteA : "127.0.0.1";
        if (host != "site.test") return vorandel_platform::Failure{std::string("unknown")};
        return std::vector<IpAddress>{*IpAddress::parse(answer)};
      });
  // The system resolver knows no "site.test": the fetch succeeds only through the pin.
  EXPECT_EQ(fetch(tool, {{"url", "http://site.test/page"}}),
            "ok URL: http://site.test/page\nStatus: 200\nContent-Type: text/plain\n"
            "Downloaded: 6B\n\npinned");
  EXPECT_EQ(*calls, 1);
  EXPECT_NE(site_->requests().at(0).find("\r\nHost: site.test\r\n"), std::string::npos);

  // The next hop is looked up again, and this time the answer is refused.
  *calls = 0;
  EXPECT_EQ(fetch(tool, {{"url", "http://site.test./again"}}),
            "error WF_BLOCKED: Resolved IP is private/reserved: site.test -> 127.0.0.1");
  EXPECT_EQ(*calls, 2);
}

// Behind a proxy the fetch still reaches only what the guard vetted: the proxy is asked
// for a tunnel to the vetted address, never for the name, which it would look up anew.
TEST_F(WebFetchSiteTest, AProxyIsAskedForTheVettedAddressOnly) {
  auto proxy = ns_->run([] {
    return std::make_unique<vorandel_platform::testing::FakeProxy>(
        "127.0.0.1", http_response(200, {"Content-Type: text/plain"}, "via proxy"));
  });
  ::setenv("http_proxy", proxy->url().c_str(), 1);  // no_proxy_ clears it again
  WebFetchTool tool(table_lookup({{"site.test", {kSiteA}}}));
  EXPECT_EQ(fetch(tool, {{"url", "http://site.test/page"}}),
            "ok URL: http://site.test/page\nStatus: 200\nContent-Type: text/plain\n"
            "Downloaded: 9B\n\nvia proxy");
  auto requests = proxy->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].starts_with("CONNECT 203.0.113.10:80 HTTP/1.1\r\n")) << requests[0];
  EXPECT_TRUE(requests[1].starts_with("GET /page HTTP/1.1\r\n")) << requests[1];
  EXPECT_NE(requests[1].find("\r\nHost: site.test\r\n"), std::string::npos) << requests[1];
  EXPECT_TRUE(site_->requests().empty());
}

TEST_F(WebFetchSiteTest, Redirects) {
  for (int i = 1; i <= 6; ++i) {
    site_->on("/hop" + std::to_string(i),
              http_response(302, {"Location: /hop" + std::to_string(i + 1)}, ""));
  }
  site_->on("/hop6", http_response(200, {"Content-Type: text/plain"}, "end"));
  site_->on("/hop7", http_response(200, {"Content-Type: text/plain"}, "end"));
  site_->on("/to-b", http_response(301, {"Location: http://b.test/x?y=1"}, ""));
  site_->on("/no-location", http_response(301, {}, ""));
  site_->on("/bad-location", http_response(302, {"Location: http://[bad/"}, ""));
  site_->on("/to-file", http_response(302, {"Location: file:///etc/passwd"}, ""));
  site_->on("/to-private", http_response(307, {"Location: http://10.0.0.1/"}, ""));
  site_->on("/to-gopher", http_response(303, {"Location: gopher://203.0.113.10/"}, ""));
  auto site_b = ns_->run([] { return std::make_unique<RawSite>(kSiteB, 80); });
  site_b->on("/x?y=1", http_response(200, {"Content-Type: application/json"}, "{\"b\":1}"));
  WebFetchTool tool(table_lookup({{"b.test", {kSiteB}}}));

  const std::vector<std::pair<std::string, std::string>> table = {
      // Five redirects are followed; the sixth fails.
      {"http://203.0.113.10/hop1",
       "ok URL: http://203.0.113.10/hop6\nStatus: 200\nContent-Type: text/plain\n"
       "Downloaded: 3B\n\nend"},
      {"http://203.0.113.10/hop0", "error WF_TOO_MANY_REDIRECTS: Too many redirects (>5)"},
      {"http://203.0.113.10/to-b",
       "ok URL: http://b.test/x?y=1\nStatus: 200\nContent-Type: application/json\n"
       "Downloaded: 7B\n\n{\"b\":1}"},
      {"http://203.0.113.10/no-location",
       "error WF_REDIRECT: Redirect (301) without Location header"},
      {"http://203.0.113.10/bad-location", "error WF_REDIRECT: Invalid redirect URL: http://[bad/"},
      {"http://203.0.113.10/to-file", "error WF_INVALID_URL: Unsupported URL scheme: file"},
      {"http://203.0.113.10/to-gopher", "error WF_INVALID_URL: Unsupported URL scheme: gopher"},
      {"http://203.0.113.10/to-private",
       "error WF_BLOCKED: Private/reserved IP is not allowed: 10.0.0.1"},
  };
  site_->on("/hop0", http_response(302, {"Location: /hop1"}, ""));
  for (const auto& [url, expected] : table) {
    EXPECT_EQ(fetch(tool, {{"url", url}}), expected) << url;
  }
}

TEST_F(WebFetchSiteTest, StatusTypeAndSizeLimits) {
  const std::string kib(1024, 'k');
  site_->on("/missing", http_response(404, {"Content-Type: text/html"}, "gone"));
  site_->on("/missing-big", http_response(404, {"Content-Type: text/html"}, kib + "k"));
  site_->on("/png", http_response(200, {"Content-Type: image/png"}, "\x89PNG"));
  site_->on("/untyped", http_response(200, {}, "raw"));
  site_->on("/json+suffix", http_response(200, {"Content-Type: application/ld+json"}, "{}"));
  site_->on("/exact", http_response(200, {"Content-Type: text/plain"}, kib, false));
  site_->on("/over", http_response(200, {"Content-Type: text/plain"}, kib + "k", false));
  site_->on("/blank", http_response(200, {"Content-Type: text/html"}, " <p> &nbsp; </p>\n"));
  std::string json = "[" + std::string(3000, '1') + "\n" + std::string(100, '2') + "]";
  site_->on("/json", http_response(200, {"Content-Type: Application/JSON ; x=y"}, json));
  WebFetchTool tool;

  const std::string base = "http://203.0.113.10";
  // Limits below 1024 are raised to 1024.
  const nlohmann::json small = {{"max_download_bytes", 10}, {"max_output_bytes", 0}};
  auto with = [&](std::string path, nlohmann::json extra = nlohmann::json::object()) {
    extra["url"] = base + path;
    return fetch(tool, extra);
  };
  EXPECT_EQ(with("/missing"), "error WF_HTTP_ERROR: HTTP 404 for http://203.0.113.10/missing");
  EXPECT_EQ(with("/missing-big", small),
            "error WF_CONTENT_TOO_LARGE: Response too large by Content-Length: 1KB > 1KB");
  EXPECT_EQ(with("/png"), "error WF_UNSUPPORTED_TYPE: Unsupported content-type: image/png");
  EXPECT_EQ(with("/untyped"),
            "error WF_UNSUPPORTED_TYPE: Unsupported content-type: application/octet-stream");
  EXPECT_EQ(with("/json+suffix"),
            "error WF_UNSUPPORTED_TYPE: Unsupported content-type: application/ld+json");
  EXPECT_EQ(with("/exact", small),
            "ok URL: http://203.0.113.10/exact\nStatus: 200\n"
            "Content-Type: text/plain\nDownloaded: 1KB\n\n" +
                kib);
  EXPECT_EQ(with("/over", small),
            "error WF_CONTENT_TOO_LARGE: Downloaded content exceeds limit: 1KB > 1KB");
  EXPECT_EQ(with("/blank"),
            "ok URL: http://203.0.113.10/blank\nStatus: 200\n"
            "Content-Type: text/html\nDownloaded: 17B\n\n(empty content)");
  // JSON is not converted, only cut (at the limit: no line break in its last fifth).
  EXPECT_EQ(with("/json", {{"max_output_bytes", 1024}}),
            "ok URL: http://203.0.113.10/json\nStatus: 200\nContent-Type: application/json\n"
            "Downloaded: 3KB\n\n" +
                json.substr(0, 1024) + "\n\n[Truncated: showing 1KB of 3KB]");
}

TEST_F(WebFetchSiteTest, TimeOutCoversTheWholeFetch) {
  const auto& stopping = site_->stopping();
  site_->on("/stall", [&stopping](const std::string&) {
    stopping.wait();
    return std::string();
  });
  WebFetchTool tool;
  EXPECT_EQ(fetch(tool, {{"url", "http://203.0.113.10/stall"}, {"timeout_ms", 300}}),
            "error WF_TIMEOUT: Request timed out after 300ms");
}

}  // namespace
}  // namespace vorandel_tools::web_fetch
