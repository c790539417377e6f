/*
 * Measures package indexes over HTTP and ranks them by the results. A probe run handles the
 * candidates in parallel where threads can be had, and for each one fetches the target project
 * pages in turn, timing the response, the whole page and a small ranged download. The page results
 * are merged into one outcome per index and written into the health record with the same id.
 * Ranking works from those stored records alone and needs no network.
 */
#include "vorandel_tools/python/index_probe.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "vorandel_platform/regex.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/thread.h"
#include "vorandel_tools/web/url.h"

namespace vorandel_tools::python_runtime {
namespace {

using Clock = std::chrono::steady_clock;
using vorandel_platform::CancellationToken;
using vorandel_platform::HttpClient;
using vorandel_platform::HttpError;

constexpr auto kConnectTimeout = std::chrono::milliseconds(1500);
constexpr auto kRequestTimeout = std::chrono::milliseconds(4000);
constexpr std::string_view kDistributionRange = "bytes=0-63";
// Index pages are a few megabytes at most; a body past this is not a page.
constexpr std::size_t kMaxPageBytes = 64 * 1024 * 1024;
constexpr std::int64_t kCloseLatencyMs = 150;
// The captured group is the whole quoted link, including what follows the extension:
// href="../a-1.0.tar.gz#sha256=ab" gives "../a-1.0.tar.gz#sha256=ab".
constexpr std::string_view kDistributionLink =
    R"re(href=["']([^"']+\.(?:whl|tar\.gz|zip)[^"']*)["'])re";

std::uint64_t elapsed_ms(Clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return ms.count() < 0 ? 0 : static_cast<std::uint64_t>(ms.count());
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// This measurement is a bonus: whatever goes wrong gives an empty result and does not fail the
// page. score_of then charges a flat penalty for the missing value.
std::optional<std::uint64_t> download_signal(const HttpClient& client, std::string_view body,
                                             const std::string& page_url,
                                             const CancellationToken& cancel) {
  auto href = first_distribution_href(body);
  if (!href) return std::nullopt;
  auto base = url::parse_url(page_url);
  if (!base) return std::nullopt;
  // Links on index pages may be relative, so they are resolved against the address of the page.
  auto target = url::parse_url(*href, &*base);
  if (!target) return std::nullopt;
  const auto start = Clock::now();
  auto stream = client.open(
      {.url = target->serialize(), .headers = {{"Range", std::string(kDistributionRange)}}},
      cancel);
  if (!stream || !is_success(stream->head().status)) return std::nullopt;
  return elapsed_ms(start);  // the body is never read
}

// One project page: its outcome, or the class of its failure.
std::variant<ProbeOutcome, std::string> probe_page(const HttpClient& client,
                                                   const std::string& page_url,
                                                   const CancellationToken& cancel) {
  const auto start = Clock::now();
  auto stream = client.open({.url = page_url}, cancel);
  if (!stream) return classify_http_client_error(stream.error());
  ProbeOutcome page;
  // Taken as soon as open returns and before the body is read, so it leaves out the transfer of
  // the page.
  page.ttfb_ms = elapsed_ms(start);
  const long status = stream->head().status;
  if (!is_success(status)) return classify_http_failure(status);
  std::string body;
  while (true) {
    auto chunk = stream->next_chunk();
    if (!chunk) return classify_http_client_error(chunk.error());
    // An empty optional is the normal end of the body, unlike a failed chunk, which ends the probe
    // of this page.
    if (!*chunk) break;
    body += **chunk;
    // The test follows the append, so the body can pass the limit by up to one chunk before the
    // page is given up.
    if (body.size() > kMaxPageBytes) return std::string("network");
  }
  // This must be read before download_signal runs, or its extra request would count as page time.
  page.total_ms = elapsed_ms(start);
  page.download_signal_ms =
      download_signal(client, vorandel_platform::utf8_lossy(body), page_url, cancel);
  // The status is known to be 200 to 299 here, so the narrowing loses nothing.
  page.http_status = static_cast<std::uint16_t>(status);
  return page;
}

struct RankedEntry {
  PackageIndexCandidate candidate;
  std::int64_t score = 0;
  std::uint64_t latency = 0;
};

// A higher score is better. A successful record with no failures, a signal of 300 ms and a total
// of 800 ms scores 10000 - 150 - 800 = 9050, while a record without any probe scores 0 - 1000 -
// 2000 = -3000. The caps limit the two penalties to 5000 and 10000, so a very slow success can
// still fall below an unprobed index, and they keep the casts to signed in range.
std::int64_t score_of(const SourceHealthRecord& record) {
  std::int64_t status_points = 0;
  if (record.last_probe_status == "success") status_points = 10000;
  if (record.last_probe_status == "http-error") status_points = -2000;
  if (record.last_probe_status == "network-error") status_points = -3000;
  const std::int64_t download_penalty =
      record.last_download_signal_ms
          ? static_cast<std::int64_t>(
                std::min<std::uint64_t>(*record.last_download_signal_ms, 10000) / 2)
          : 1000;
  const std::int64_t total_penalty =
      record.last_total_ms
          ? static_cast<std::int64_t>(std::min<std::uint64_t>(*record.last_total_ms, 10000))
          : 2000;
  return status_points - 1000 * static_cast<std::int64_t>(record.consecutive_failures) -
         download_penalty - total_penalty;
}

}  // namespace

HttpClient probe_http_client() {
  vorandel_platform::HttpClientOptions options;
  options.connect_timeout = kConnectTimeout;
  options.total_timeout = kRequestTimeout;
  return HttpClient(options);
}

ProbeOutcome probe_single_index_sync(const HttpClient& client,
                                     const PackageIndexCandidate& candidate,
                                     const CancellationToken& cancel) {
  // Trailing slashes are dropped so that an index URL with or without one leads to the same page
  // address.
  std::string_view base = candidate.index_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  std::vector<ProbeOutcome> pages;
  std::vector<std::string> failures;
  for (std::string_view project : kProbeTargetProjects) {
    auto page = probe_page(client, fmt::format("{}/{}/", base, project), cancel);
    if (auto* outcome = std::get_if<ProbeOutcome>(&page)) {
      pages.push_back(std::move(*outcome));
    } else {
      failures.push_back(std::get<std::string>(std::move(page)));
    }
  }
  return summarize_probe_outcomes(pages, failures);
}

std::vector<std::pair<std::string, ProbeOutcome>> probe_public_indexes_outcomes(
    const HttpClient& client, const std::vector<PackageIndexCandidate>& candidates,
    const CancellationToken& cancel) {
  // Sized before the first thread starts, so each probe writes to its own slot and no lock is
  // needed. It must be declared outside the inner block, because the threads are joined at the end
  // of that block and write to it until then.
  std::vector<ProbeOutcome> outcomes(candidates.size());
  {
    std::vector<vorandel_platform::JoiningThread> probes;
    probes.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      // The index is captured by value because the loop goes on changing it while the threads run.
      auto probe = [&, i] { outcomes[i] = probe_single_index_sync(client, candidates[i], cancel); };
      // Without a thread to be had, the probe runs here: slower, and as sound.
      auto thread = vorandel_platform::start_thread(probe);
      if (thread) {
        probes.emplace_back(std::move(*thread));
      } else {
        probe();
      }
    }
  }  // every probe has finished here
  std::vector<std::pair<std::string, ProbeOutcome>> pairs;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    pairs.emplace_back(candidates[i].id, std::move(outcomes[i]));
  }
  return pairs;
}

bool run_index_probe(GlobalIndexHealthState& state,
                     const std::vector<PackageIndexCandidate>& candidates,
                     const CancellationToken& cancel) {
  auto outcomes = probe_public_indexes_outcomes(probe_http_client(), candidates, cancel);
  // A probe the caller stopped measured nothing about the indexes.
  if (cancel.is_cancelled()) return false;
  // One time is used for the records and the state alike, so they agree on when this run took
  // place.
  const std::uint64_t now = now_unix_secs();
  for (const auto& [id, summary] : outcomes) {
    auto record = std::find_if(state.sources.begin(), state.sources.end(),
                               [&](const SourceHealthRecord& r) { return r.id == id; });
    // An outcome without a matching record is dropped, so the state should have been through
    // ensure_health_candidates first.
    if (record != state.sources.end()) apply_probe_outcome(*record, summary, now);
  }
  state.probed_at = now;
  return true;
}

std::optional<std::string> first_distribution_href(std::string_view body) {
  // Compiled once on the first call; initialisation of a local static is thread-safe, which
  // matters because parallel probes come through here.
  static const auto pattern = vorandel_platform::Regex::compile(kDistributionLink);
  if (!pattern) return std::nullopt;
  auto match = pattern->find(body);
  if (!match || !match->groups.at(1)) return std::nullopt;
  return std::string(*match->groups[1]);
}

std::string classify_http_failure(long status) {
  if (status == 404) return "not-found";
  if (status == 429) return "rate-limit";
  if (status >= 500 && status <= 599) return "server";
  return "http";
}

// The order of the tests decides the class: a timeout while connecting is "timeout" and not
// "connect", and a message that mentions both dns and tls is "dns". The text is put in lower case
// first, so the words match in whatever case they come.
std::string classify_http_client_error(const HttpError& error) {
  if (error.kind == HttpError::Kind::TimedOut) return "timeout";
  if (error.while_connecting) {
    const std::string text = vorandel_platform::to_lower(error.message());
    if (text.find("dns") != std::string::npos ||
        text.find("name or service not known") != std::string::npos) {
      return "dns";
    }
    for (const char* word : {"certificate", "tls", "ssl"}) {
      if (text.find(word) != std::string::npos) return "tls";
    }
    return "connect";
  }
  return "network";
}

// Pages that succeeded outweigh those that failed: one good page is enough, and the failure
// classes are then ignored. Times are averaged with integer division, so 100 and 201 ms give 150,
// while the download signal is the smallest one measured. Without a good page, the first failure
// stands for the whole index.
ProbeOutcome summarize_probe_outcomes(const std::vector<ProbeOutcome>& pages,
                                      const std::vector<std::string>& failure_classes) {
  ProbeOutcome summary;
  if (pages.empty()) {
    if (!failure_classes.empty()) summary.failure_class = failure_classes.front();
    return summary;
  }
  std::uint64_t ttfb = 0;
  std::uint64_t total = 0;
  for (const auto& page : pages) {
    ttfb += page.ttfb_ms.value_or(0);
    total += page.total_ms.value_or(0);
    if (page.download_signal_ms &&
        (!summary.download_signal_ms || *page.download_signal_ms < *summary.download_signal_ms)) {
      summary.download_signal_ms = page.download_signal_ms;
    }
  }
  summary.ttfb_ms = ttfb / pages.size();
  summary.total_ms = total / pages.size();
  summary.http_status = pages.front().http_status;
  return summary;
}

// The measurements are overwritten on failure too, so timings from an earlier success do not
// linger in the score. The time of the last success is kept, and a success likewise leaves the
// time of the last failure.
void apply_probe_outcome(SourceHealthRecord& record, const ProbeOutcome& summary,
                         std::uint64_t now) {
  record.last_http_status = summary.http_status;
  record.last_ttfb_ms = summary.ttfb_ms;
  record.last_total_ms = summary.total_ms;
  record.last_download_signal_ms = summary.download_signal_ms;
  if (!summary.failure_class) {
    record.last_probe_status = "success";
    record.last_success_at = now;
    record.last_failure_class.reset();
    record.consecutive_failures = 0;
    return;
  }
  const bool http_error = summary.http_status && *summary.http_status >= 400;
  record.last_probe_status = http_error ? "http-error" : "network-error";
  record.last_failure_at = now;
  record.last_failure_class = summary.failure_class;
}

// Records without a current candidate are skipped, and a candidate without a record does not
// appear in the result at all. The returned URL and priority come from the candidate, not from the
// record.
std::vector<PackageIndexCandidate> ranked_candidates(
    const std::vector<SourceHealthRecord>& records,
    const std::vector<PackageIndexCandidate>& candidates) {
  std::vector<RankedEntry> entries;
  for (const auto& record : records) {
    auto candidate = find_candidate(candidates, record.id);
    if (!candidate) continue;
    // A record with no total time gets the largest signed value, which puts it behind measured
    // ones of equal score.
    entries.push_back({std::move(*candidate), score_of(record),
                       record.last_total_ms.value_or(
                           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const RankedEntry& a, const RankedEntry& b) {
    if (a.score != b.score) return a.score > b.score;
    // The smaller value is taken from the larger because the type is unsigned. At equal scores,
    // 400 and 520 ms are 120 apart and count as close, so priority decides; 400 and 600 ms are 200
    // apart, so the faster one goes first.
    const std::uint64_t gap = a.latency > b.latency ? a.latency - b.latency : b.latency - a.latency;
    if (gap > static_cast<std::uint64_t>(kCloseLatencyMs)) return a.latency < b.latency;
    return a.candidate.priority < b.candidate.priority;
  });
  std::vector<PackageIndexCandidate> ranked;
  for (auto& entry : entries) ranked.push_back(std::move(entry.candidate));
  return ranked;
}

}  // namespace vorandel_tools::python_runtime
