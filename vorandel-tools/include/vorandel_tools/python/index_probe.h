#pragma once

// Measuring how well each package index answers from here, and ranking the
// indexes by those measurements.
//
// A probe fetches the simple-index pages of "pip", "packaging" and "setuptools"
// one after the other, and for each page asks for the first 64 bytes of the
// first distribution file it links: the time to the page's head, to its whole
// body and to the distribution's head. One good page makes the index healthy.
//
//   bool probed = run_index_probe(state, default_public_index_candidates(), token);
//   auto order = ranked_candidates(state.sources, default_public_index_candidates());

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/http_client.h"
#include "vorandel_tools/python/index_health.h"

namespace vorandel_tools::python_runtime {

struct ProbeOutcome {
  std::optional<std::uint64_t> ttfb_ms;
  std::optional<std::uint64_t> total_ms;
  std::optional<std::uint64_t> download_signal_ms;
  std::optional<std::string> failure_class;  // absent on success
  std::optional<std::uint16_t> http_status;

  friend bool operator==(const ProbeOutcome&, const ProbeOutcome&) = default;
};

// Connect within 1.5 s, every request within 4 s, no added headers.
vorandel_platform::HttpClient probe_http_client();

// Blocks for at most three page requests and three ranged requests.
ProbeOutcome probe_single_index_sync(const vorandel_platform::HttpClient& client,
                                     const PackageIndexCandidate& candidate,
                                     const vorandel_platform::CancellationToken& cancel);

// Probes all candidates at once; one (id, summary) per candidate, in candidate order.
std::vector<std::pair<std::string, ProbeOutcome>> probe_public_indexes_outcomes(
    const vorandel_platform::HttpClient& client,
    const std::vector<PackageIndexCandidate>& candidates,
    const vorandel_platform::CancellationToken& cancel);

// Folds a probe of every candidate into the state's records and stamps
// "probed_at". False, with the state untouched, when the token ended the probe.
bool run_index_probe(GlobalIndexHealthState& state,
                     const std::vector<PackageIndexCandidate>& candidates,
                     const vorandel_platform::CancellationToken& cancel);

// The first link to a .whl, .tar.gz or .zip file in a page, as written.
std::optional<std::string> first_distribution_href(std::string_view body);

// 404 "not-found", 429 "rate-limit", 5xx "server", any other "http".
std::string classify_http_failure(long status);
// "timeout"; while connecting "dns", "tls" or "connect"; otherwise "network".
std::string classify_http_client_error(const vorandel_platform::HttpError& error);

ProbeOutcome summarize_probe_outcomes(const std::vector<ProbeOutcome>& pages,
                                      const std::vector<std::string>& failure_classes);

void apply_probe_outcome(SourceHealthRecord& record, const ProbeOutcome& summary,
                         std::uint64_t now);

// The candidates that have records, best first: by score (probe status, counted
// failures, download and page times), then by page time when more than 150 ms
// apart, then by priority. Each comes from the candidate list, never from its record.
std::vector<PackageIndexCandidate> ranked_candidates(
    const std::vector<SourceHealthRecord>& records,
    const std::vector<PackageIndexCandidate>& candidates);

}  // namespace vorandel_tools::python_runtime
