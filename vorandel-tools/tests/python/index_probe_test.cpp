/*
 * Checks how package indexes are probed and ranked. A probe fetches the pages of three projects
 * from one index, follows the first distribution link of a page with a small range request, and
 * condenses the results into one outcome. That outcome goes into the index's health record, and
 * ranking turns the records into an ordered candidate list. The HTTP tests use a scripted server
 * and look at the requests it saw as well as at the outcome; classification, summary and ranking
 * are called directly with fixed values. A path without a script is answered with 404, which
 * serves as the failing index.
 */
#include "vorandel_tools/python/index_probe.h"

#include <gtest/gtest.h>

#include <limits>

#include "python_test_support.h"
#include "vorandel_platform/testing/fake_http_server.h"
#include "vorandel_platform/testing/no_proxy.h"

namespace vorandel_tools::python_runtime {
namespace {

using namespace std::chrono_literals;
using vorandel_platform::HttpClient;
using vorandel_platform::HttpError;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_platform::testing::ScriptedResponse;
using vorandel_tools::testing::candidate_ids;

// Seen from /a/simple/pip/, two levels up is /a/, so the link leads to /a/packages/ab/. The part
// after "#" is a fragment and does not appear in the path the server sees.
constexpr const char* kPipPage =
    R"(<a href="../../packages/ab/pip-24.0-py3-none-any.whl#sha256=01">pip-24.0</a>)";

class IndexProbeTest : public ::testing::Test {
 protected:
  PackageIndexCandidate candidate(const std::string& id, const std::string& path,
                                  std::uint8_t priority = 0) const {
    return {id, server.url(path), "global", priority};
  }
  // The base must not end in a slash, because the scripted path has to match the request exactly:
  // "/a/simple" gives "/a/simple/pip/".
  void serve_pages(const std::string& base, const std::string& body) {
    for (const char* project : {"pip", "packaging", "setuptools"}) {
      server.respond(base + "/" + project + "/", {.chunks = {body}});
    }
  }
  // Paths the server saw, in order.
  std::vector<std::string> paths() const {
    std::vector<std::string> seen;
    for (const auto& request : server.requests()) seen.push_back(request.path);
    return seen;
  }

  // The probe's client takes its proxy from the environment.
  vorandel_platform::testing::NoProxy no_proxy_;
  FakeHttpServer server;
  // Keep this below no_proxy_: members are built in the order of their declaration, so the proxy
  // settings are dealt with before the client reads them.
  HttpClient client = probe_http_client();
};

TEST_F(IndexProbeTest, HealthyIndexGivesPageTimesAndADownloadSignal) {
  serve_pages("/a/simple", kPipPage);
  server.respond("/a/packages/ab/pip-24.0-py3-none-any.whl", {.status = 206, .chunks = {"x"}});
  // Both trailing slashes have to go before the project name is added, otherwise the paths below
  // would contain empty segments.
  const auto summary = probe_single_index_sync(client, candidate("a", "/a/simple//"), {});
  EXPECT_EQ(summary.failure_class, std::nullopt);
  // The status is that of the pages, not the 206 of the download.
  EXPECT_EQ(summary.http_status, 200);
  // Times differ from run to run, so only their presence is checked.
  EXPECT_TRUE(summary.ttfb_ms && summary.total_ms && summary.download_signal_ms);
  // The order shows that each page is followed by its own download before the next page is asked
  // for. The same file is fetched three times, since nothing is remembered between pages.
  const std::vector<std::string> expected = {
      "/a/simple/pip/",        "/a/packages/ab/pip-24.0-py3-none-any.whl",
      "/a/simple/packaging/",  "/a/packages/ab/pip-24.0-py3-none-any.whl",
      "/a/simple/setuptools/", "/a/packages/ab/pip-24.0-py3-none-any.whl"};
  EXPECT_EQ(paths(), expected);
  const auto requests = server.requests();
  // Both ends of a byte range are included, so this asks for 64 bytes. The server's answer of a
  // single byte is enough for a signal.
  EXPECT_EQ(requests[1].header("Range"), "bytes=0-63");
  EXPECT_EQ(requests[0].header("Range"), std::nullopt);
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
}

TEST_F(IndexProbeTest, OneGoodPageMakesTheIndexHealthy) {
  server.respond("/b/simple/pip/", {.head_delay = 60s});  // past the probe's time-out below
  server.respond("/b/simple/packaging/", {.chunks = {"no links"}});
  server.respond("/b/simple/setuptools/", {.status = 404});
  // Long enough for a good page to be fetched whole on a busy machine.
  HttpClient quick({.connect_timeout = 3s, .total_timeout = 3s});
  // The three pages end in a time-out, a success and a 404. The one success decides the class and
  // the status, and the failures leave no trace in the summary.
  const auto summary = probe_single_index_sync(quick, candidate("b", "/b/simple"), {});
  EXPECT_EQ(summary.failure_class, std::nullopt);
  EXPECT_EQ(summary.http_status, 200);
  // A page without links is a good page, it only yields no download signal.
  EXPECT_EQ(summary.download_signal_ms, std::nullopt);
}

TEST_F(IndexProbeTest, IndexWithoutAnyPageFailsWithTheFirstClass) {
  SourceHealthRecord record{"c", "u", "global", 0};
  // The record starts with a measurement and a failure count, so the test can tell what a failed
  // probe erases from what it leaves alone.
  record.last_total_ms = 120;
  record.consecutive_failures = 3;
  // Nothing is scripted below /c, so all three pages answer 404.
  const auto summary = probe_single_index_sync(client, candidate("c", "/c/simple"), {});
  EXPECT_EQ(summary.failure_class, "not-found");
  // The 404 shows only in the failure class; the status is kept for good pages.
  EXPECT_EQ(summary.http_status, std::nullopt);
  apply_probe_outcome(record, summary, 77);
  // The status is coarser than the class: the server did answer, yet "not-found" is stored as a
  // network error.
  EXPECT_EQ(record.last_probe_status, "network-error");
  EXPECT_EQ(record.last_failure_class, "not-found");
  EXPECT_EQ(record.last_failure_at, 77u);
  EXPECT_EQ(record.last_http_status, std::nullopt);
  EXPECT_EQ(record.last_total_ms, std::nullopt);  // a failed probe erases measurements
  EXPECT_EQ(record.consecutive_failures, 3u);     // probes never count failures

  // The members are time to first byte, total time, download signal, failure class and HTTP
  // status. Unlike a failed probe, a successful one does change the failure count, setting it back
  // from 3 to 0.
  apply_probe_outcome(record, {10, 20, 5, std::nullopt, 200}, 88);
  EXPECT_EQ(record.last_probe_status, "success");
  EXPECT_EQ(record.last_success_at, 88u);
  EXPECT_EQ(record.last_failure_class, std::nullopt);
  EXPECT_EQ(record.consecutive_failures, 0u);
  EXPECT_EQ(record.last_total_ms, 20u);
}

TEST_F(IndexProbeTest, FindsTheFirstDistributionLinkAsWritten) {
  // The link comes back unresolved, with its fragment or query. Either kind of quote is accepted,
  // the suffix is matched in its exact case, and a .tar.bz2 archive is no match.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {kPipPage, "../../packages/ab/pip-24.0-py3-none-any.whl#sha256=01"},
      {R"(<a href='x/pkg-1.tar.gz'>a</a><a href="y.whl">)", "x/pkg-1.tar.gz"},
      {R"(<a href="https://files.example/p-1.zip?x=1">)", "https://files.example/p-1.zip?x=1"},
      {R"(<a href="pkg-1.0-py3-none-any.WHL">)", std::nullopt},
      {R"(<a href="pkg-1.0.tar.bz2">)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, expected] : cases) {
    EXPECT_EQ(first_distribution_href(body), expected) << body;
  }
}

TEST_F(IndexProbeTest, FailureClasses) {
  // The whole range from 500 to 599 is "server". Codes without a class of their own, here 403 and
  // 301, fall back to "http".
  const std::pair<long, std::string> statuses[] = {
      {404, "not-found"}, {429, "rate-limit"}, {500, "server"}, {503, "server"},
      {599, "server"},    {403, "http"},       {301, "http"}};
  for (const auto& [status, expected] : statuses)
    EXPECT_EQ(classify_http_failure(status), expected);

  auto error = [](HttpError::Kind kind, const char* detail, bool while_connecting) {
    HttpError e{kind, detail};
    e.while_connecting = while_connecting;
    return e;
  };
  using K = HttpError::Kind;
  // A time-out is decided by its kind, even while connecting. For transport errors the text
  // matters only while connecting: the last entry mentions SSL but failed later, so it is
  // "network" and not "tls".
  const std::pair<HttpError, std::string> errors[] = {
      {error(K::TimedOut, "Connection timed out", true), "timeout"},
      {error(K::Transport, "DNS lookup failed", true), "dns"},
      {error(K::Transport, "x: Name or service not known", true), "dns"},
      {error(K::Transport, "SSL certificate problem", true), "tls"},
      {error(K::Transport, "Could not resolve host: a", true), "connect"},
      {error(K::Transport, "Connection reset by peer", false), "network"},
      {error(K::Transport, "SSL read error", false), "network"},
  };
  for (const auto& [failure, expected] : errors) {
    EXPECT_EQ(classify_http_client_error(failure), expected) << failure.detail;
  }
}

TEST_F(IndexProbeTest, SummaryAveragesPagesAndKeepsTheFastestSignal) {
  // The first-byte times give 61 / 3 and the totals 601 / 3, cut down to 20 and 200. The signal is
  // the smaller of 40 and 35, as a page without one is left out.
  const std::vector<ProbeOutcome> pages = {{10, 101, std::nullopt, std::nullopt, 200},
                                           {21, 200, 40, std::nullopt, 203},
                                           {30, 300, 35, std::nullopt, 200}};
  // A failure beside good pages does not reach the summary.
  const auto summary = summarize_probe_outcomes(pages, {"timeout"});
  EXPECT_EQ(summary, (ProbeOutcome{20, 200, 35, std::nullopt, 200}));
  // Without good pages the first failure names the class; with no failures either, the outcome
  // stays empty.
  EXPECT_EQ(summarize_probe_outcomes({}, {"dns", "timeout"}).failure_class, "dns");
  EXPECT_EQ(summarize_probe_outcomes({}, {}), ProbeOutcome{});
}

// Builds a record whose URL belongs to no candidate and whose priority is 0 whatever the id, so a
// ranking that took either from the record would show up in the results.
SourceHealthRecord probed(const std::string& id, std::optional<std::uint64_t> total,
                          std::optional<std::uint64_t> signal, const char* status = "success") {
  SourceHealthRecord record{id, "https://ignored.example/" + id, "global", 0};
  record.last_probe_status = status;
  record.last_total_ms = total;
  record.last_download_signal_ms = signal;
  return record;
}

TEST_F(IndexProbeTest, RankingByScoreThenLatencyThenPriority) {
  const std::vector<PackageIndexCandidate> candidates = {
      {"a", "https://a.example/simple", "global", 1},
      {"b", "https://b.example/simple", "global", 0},
      {"c", "https://c.example/simple", "global", 2}};
  SourceHealthRecord never{"c", "u", "global", 2};  // -3000
  SourceHealthRecord failing = probed("c", std::nullopt, std::nullopt, "network-error");
  failing.consecutive_failures = 2;  // -8000
  struct Case {
    std::vector<SourceHealthRecord> records;
    std::vector<std::string> expected;
  };
  // The scores fit 10000 less the total time less half the signal: 300 and 120 give 9640, 360 and
  // 80 give 9600. In the first four cases the loser is listed first, so merely keeping the input
  // order would fail.
  const Case cases[] = {
      // 9640 against 9600
      {{probed("a", 360, 80), probed("b", 300, 120)}, {"b", "a"}},
      // both 9600, totals 160 ms apart: the faster one whatever its priority
      {{probed("b", 360, 80), probed("a", 200, 400)}, {"a", "b"}},
      // both 9600, totals exactly 150 ms apart: the lower priority number
      {{probed("a", 200, 400), probed("b", 350, 100)}, {"b", "a"}},
      {{never, probed("a", 300, 120)}, {"a", "c"}},
      {{failing, never}, {"c", "c"}},                         // duplicate ids rank twice
      {{probed("zzz", 1, 1), probed("a", 300, 120)}, {"a"}},  // not a candidate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(candidate_ids(ranked_candidates(c.records, candidates)), c.expected);
  }
  // The candidate list's own URL, never the record's.
  EXPECT_EQ(ranked_candidates({probed("a", 1, 1)}, candidates).at(0).index_url,
            "https://a.example/simple");
  SourceHealthRecord worst = probed("a", std::nullopt, std::nullopt, "http-error");
  // The largest possible count must still rank last; a penalty that overflowed could turn into a
  // good score.
  worst.consecutive_failures = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(candidate_ids(ranked_candidates({worst, probed("b", 1, 1)}, candidates)),
            (std::vector<std::string>{"b", "a"}));
}

TEST_F(IndexProbeTest, ProbeRunUpdatesEveryRecordAndStampsTheTime) {
  // Pages without links keep the run short, as no downloads follow. "/bad/simple" has no script
  // and therefore fails.
  serve_pages("/good/simple", "no links");
  std::vector<PackageIndexCandidate> candidates = {candidate("good", "/good/simple"),
                                                   candidate("bad", "/bad/simple", 1)};
  auto state = fresh_global_index_health_state(candidates, "f");
  ASSERT_TRUE(run_index_probe(state, candidates, {}));
  EXPECT_TRUE(state.probed_at);
  EXPECT_EQ(state.sources[0].last_probe_status, "success");
  EXPECT_EQ(state.sources[1].last_probe_status, "network-error");
  EXPECT_EQ(state.sources[1].last_failure_class, "not-found");
  EXPECT_EQ(candidate_ids(ranked_candidates(state.sources, candidates)),
            (std::vector<std::string>{"good", "bad"}));

  vorandel_platform::CancellationToken cancelled;
  // Cancelling before the run makes the outcome certain: it reports false, and neither a record
  // nor the probe time may change.
  cancelled.cancel();
  auto untouched = fresh_global_index_health_state(candidates, "f");
  EXPECT_FALSE(run_index_probe(untouched, candidates, cancelled));
  EXPECT_EQ(untouched, fresh_global_index_health_state(candidates, "f"));
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
