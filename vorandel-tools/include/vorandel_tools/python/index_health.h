#pragma once

// The package indexes uv package commands may be pointed at, and the per-user
// file that keeps their measured health:
//
//   ~/.vorandel/pypi-index-health.json
//   {"version": 1, "network_fingerprint_hash": "…", "probe_target_projects": [...],
//    "probed_at": 1700000000, "sources": [{"id": "tuna", "index_url": …}, …]}
//
// The candidates are built in: a command only ever installs from one of their
// URLs, matched by id. A URL read back from a state file is information, never
// an install target, so a file someone edited cannot redirect installs.
// Measurements belong to one network (proxies and host name); when it changes
// they are dropped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/result.h"

namespace vorandel_tools::python_runtime {

struct PackageIndexCandidate {
  std::string id;
  std::string index_url;      // the simple repository API, no trailing "/"
  std::string region_hint;    // "cn-mainland" or "global"
  std::uint8_t priority = 0;  // lower is preferred on a tie

  friend bool operator==(const PackageIndexCandidate&, const PackageIndexCandidate&) = default;
};

// "tuna", "ustc", "aliyun" (mainland mirrors) and "pypi", in this order.
std::vector<PackageIndexCandidate> default_public_index_candidates();

// The built-in candidate with this id.
std::optional<PackageIndexCandidate> find_candidate(
    const std::vector<PackageIndexCandidate>& candidates, std::string_view id);

inline constexpr std::uint32_t kHealthStateVersion = 1;
inline constexpr std::uint64_t kProbeMaxAgeSeconds = 86400;
inline constexpr std::string_view kProbeTargetProjects[] = {"pip", "packaging", "setuptools"};

struct SourceHealthRecord {
  std::string id;
  std::string index_url;
  std::string region_hint;
  std::uint8_t priority = 0;
  std::optional<std::string> last_probe_status;  // "success", "http-error", "network-error"
  std::optional<std::uint16_t> last_http_status;
  std::optional<std::uint64_t> last_ttfb_ms;
  std::optional<std::uint64_t> last_total_ms;
  std::optional<std::uint64_t> last_download_signal_ms;
  std::optional<std::uint64_t> last_success_at;  // Unix seconds
  std::optional<std::uint64_t> last_failure_at;
  std::optional<std::string> last_failure_class;
  std::uint32_t consecutive_failures = 0;  // counted command failures since the last success

  friend bool operator==(const SourceHealthRecord&, const SourceHealthRecord&) = default;
};

struct GlobalIndexHealthState {
  std::uint32_t version = 0;
  std::string network_fingerprint_hash;
  std::vector<std::string> probe_target_projects;
  std::optional<std::uint64_t> probed_at;
  std::vector<SourceHealthRecord> sources;

  friend bool operator==(const GlobalIndexHealthState&, const GlobalIndexHealthState&) = default;
};

GlobalIndexHealthState fresh_global_index_health_state(
    const std::vector<PackageIndexCandidate>& candidates, std::string fingerprint);

// Appends a fresh record for every candidate whose id has none; touches nothing else.
void ensure_health_candidates(GlobalIndexHealthState& state,
                              const std::vector<PackageIndexCandidate>& candidates);

// "~/.vorandel/pypi-index-health.json"; none when no per-user directory exists.
std::optional<std::filesystem::path> global_index_health_path();

// SipHash-1-3 of HTTP_PROXY, HTTPS_PROXY, NO_PROXY and the host name, each
// followed by 0xFF, in lower-case hexadecimal.
std::string network_fingerprint_hash();

// Whole seconds since the Unix epoch; 0 before it.
std::uint64_t now_unix_secs();

// The state in a file; none when it cannot be read or is not a valid state.
std::optional<GlobalIndexHealthState> read_json_file(const std::filesystem::path& path);

// Indented by two spaces with a final line break, written only when changed.
vorandel_platform::Status write_json_file(const std::filesystem::path& path,
                                          const GlobalIndexHealthState& state);

// The state a policy resolution works on: the stored one when it is of this
// format and network (candidates completed), else a fresh one.
GlobalIndexHealthState load_health_state_for_policy(
    const std::optional<std::filesystem::path>& path,
    const std::vector<PackageIndexCandidate>& candidates);

// The state an outcome is recorded in: the stored one whatever its network, else fresh.
GlobalIndexHealthState load_health_state_for_recording(
    const std::optional<std::filesystem::path>& path,
    const std::vector<PackageIndexCandidate>& candidates);

// Probed at most a day ago (a time in the future counts as now).
bool health_state_is_fresh(const GlobalIndexHealthState& state, std::uint64_t now);

}  // namespace vorandel_tools::python_runtime
