/*
 * Keeps the record of how well package indexes have answered, moving it between a JSON file and
 * memory. A file that cannot be read or parsed yields nothing, and the loaders then start from a
 * fresh state. The policy loader also discards results from another network or state version,
 * while the recording loader keeps whatever was readable. Both make sure that each current
 * candidate has a record, and records are tied to candidates by id alone.
 */
#include "vorandel_tools/python/index_health.h"

#include <chrono>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/hash.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/python/layout.h"
#include "vorandel_tools/python/state_file.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
namespace vp = vorandel_platform;
using nlohmann::ordered_json;

constexpr std::string_view kHealthFileName = "pypi-index-health.json";

// Unset, empty and non-UTF-8 values all give empty text, so the network fingerprint cannot tell
// them apart.
std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !vp::is_valid_utf8(value)) return {};
  return value;
}

std::string host_name() {
  std::string name = vp::os::host_name().value_or("");
  return vp::is_valid_utf8(name) ? name : std::string();
}

// The number is read as 32 bits wide and then checked against the narrower type, so a value that
// is too large is an error and not cut to its low bits: a priority of 256 would otherwise become 0
// in a std::uint8_t. The error names the expected type by its width, here "u8".
template <class T>
vp::ReadResult<T> read_small_unsigned(vp::JsonView value) {
  auto wide = vp::read_u32(value);
  if (!wide) return vp::Failure{std::move(wide).error()};
  if (*wide > std::numeric_limits<T>::max()) {
    return vp::Failure{vp::invalid_value(value, fmt::format("u{}", sizeof(T) * 8))};
  }
  return static_cast<T>(*wide);
}

// These keys must stay the same as those written by to_ordered_json. If a required key differed,
// the files this code writes would fail to parse and read_json_file would treat them as absent.
vp::ReadResult<SourceHealthRecord> read_record(vp::JsonView value) {
  SourceHealthRecord r;
  vp::ReadStatus status =
      vp::read_struct(value, "SourceHealthRecord",
                      {
                          vp::field("id", r.id),
                          vp::field("index_url", r.index_url),
                          vp::field("region_hint", r.region_hint),
                          vp::field("priority", r.priority, &read_small_unsigned<std::uint8_t>),
                          vp::optional_field("last_probe_status", r.last_probe_status),
                          vp::optional_field("last_http_status", r.last_http_status,
                                             &read_small_unsigned<std::uint16_t>),
                          vp::optional_field("last_ttfb_ms", r.last_ttfb_ms),
                          vp::optional_field("last_total_ms", r.last_total_ms),
                          vp::optional_field("last_download_signal_ms", r.last_download_signal_ms),
                          vp::optional_field("last_success_at", r.last_success_at),
                          vp::optional_field("last_failure_at", r.last_failure_at),
                          vp::optional_field("last_failure_class", r.last_failure_class),
                          vp::field("consecutive_failures", r.consecutive_failures),
                      });
  return vp::finish(std::move(status), std::move(r));
}

vp::ReadResult<GlobalIndexHealthState> read_state(vp::JsonView value) {
  GlobalIndexHealthState s;
  vp::ReadStatus status =
      vp::read_struct(value, "GlobalIndexHealthState",
                      {
                          vp::field("version", s.version),
                          vp::field("network_fingerprint_hash", s.network_fingerprint_hash),
                          vp::field("probe_target_projects", s.probe_target_projects),
                          vp::optional_field("probed_at", s.probed_at),
                          vp::field("sources", s.sources, vp::list_of(&read_record)),
                      });
  return vp::finish(std::move(status), std::move(s));
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the file.
ordered_json to_ordered_json(const SourceHealthRecord& r) {
  ordered_json out = ordered_json::object();
  out["id"] = r.id;
  out["index_url"] = r.index_url;
  out["region_hint"] = r.region_hint;
  out["priority"] = r.priority;
  out["last_probe_status"] = optional_json(r.last_probe_status);
  out["last_http_status"] = optional_json(r.last_http_status);
  out["last_ttfb_ms"] = optional_json(r.last_ttfb_ms);
  out["last_total_ms"] = optional_json(r.last_total_ms);
  out["last_download_signal_ms"] = optional_json(r.last_download_signal_ms);
  out["last_success_at"] = optional_json(r.last_success_at);
  out["last_failure_at"] = optional_json(r.last_failure_at);
  out["last_failure_class"] = optional_json(r.last_failure_class);
  out["consecutive_failures"] = r.consecutive_failures;
  return out;
}

ordered_json to_ordered_json(const GlobalIndexHealthState& s) {
  ordered_json out = ordered_json::object();
  out["version"] = s.version;
  out["network_fingerprint_hash"] = s.network_fingerprint_hash;
  out["probe_target_projects"] = s.probe_target_projects;
  out["probed_at"] = optional_json(s.probed_at);
  out["sources"] = ordered_json::array();
  for (const auto& record : s.sources) out["sources"].push_back(to_ordered_json(record));
  return out;
}

// Only the candidate's description is copied; the probe results keep their defaults until
// apply_probe_outcome fills them in.
SourceHealthRecord fresh_record(const PackageIndexCandidate& candidate) {
  SourceHealthRecord record;
  record.id = candidate.id;
  record.index_url = candidate.index_url;
  record.region_hint = candidate.region_hint;
  record.priority = candidate.priority;
  return record;
}

std::optional<GlobalIndexHealthState> read_optional(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  return read_json_file(*path);
}

}  // namespace

// The last number is the priority, with which ranked_candidates settles near ties, the lower one
// first. The id links a candidate to its stored record, so after a change of id the candidate
// starts with a new record and the history stays under the old one.
std::vector<PackageIndexCandidate> default_public_index_candidates() {
  return {
      {"tuna", "https://pypi.tuna.tsinghua.edu.cn/simple", "cn-mainland", 0},
      {"ustc", "https://mirrors.ustc.edu.cn/pypi/simple", "cn-mainland", 1},
      {"aliyun", "https://mirrors.aliyun.com/pypi/simple", "cn-mainland", 2},
      {"pypi", "https://pypi.org/simple", "global", 3},
  };
}

std::optional<PackageIndexCandidate> find_candidate(
    const std::vector<PackageIndexCandidate>& candidates, std::string_view id) {
  for (const auto& candidate : candidates) {
    if (candidate.id == id) return candidate;
  }
  return std::nullopt;
}

GlobalIndexHealthState fresh_global_index_health_state(
    const std::vector<PackageIndexCandidate>& candidates, std::string fingerprint) {
  GlobalIndexHealthState state;
  state.version = kHealthStateVersion;
  state.network_fingerprint_hash = std::move(fingerprint);
  for (std::string_view project : kProbeTargetProjects) {
    state.probe_target_projects.emplace_back(project);
  }
  for (const auto& candidate : candidates) state.sources.push_back(fresh_record(candidate));
  return state;
}

// Only missing records are added, so a second call with the same candidates changes nothing.
// Records of candidates that are gone stay in the state, and an existing record keeps its stored
// URL and priority even where the candidate's differ.
void ensure_health_candidates(GlobalIndexHealthState& state,
                              const std::vector<PackageIndexCandidate>& candidates) {
  for (const auto& candidate : candidates) {
    bool present = false;
    for (const auto& record : state.sources) present = present || record.id == candidate.id;
    if (!present) state.sources.push_back(fresh_record(candidate));
  }
}

std::optional<fs::path> global_index_health_path() { return per_user_path(kHealthFileName); }

std::string network_fingerprint_hash() {
  std::string input;
  for (const std::string& part :
       {env_text("HTTP_PROXY"), env_text("HTTPS_PROXY"), env_text("NO_PROXY"), host_name()}) {
    input += part;
    // The byte 0xFF cannot occur in UTF-8 text, so it marks the end of each part without doubt:
    // "ab" and "c" hash other input than "a" and "bc". This relies on env_text and host_name
    // giving back nothing but valid UTF-8.
    input += '\xFF';
  }
  return vp::siphash13_hex(input);
}

std::uint64_t now_unix_secs() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge number.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// A missing file, one that is too large, bad UTF-8 and bad JSON all end in the same empty result,
// so a caller cannot tell them apart.
std::optional<GlobalIndexHealthState> read_json_file(const fs::path& path) {
  auto text = vp::read_utf8_file(path, kMaxOwnFileBytes);
  if (!text) return std::nullopt;
  auto state = vp::read_json_text(*text, read_state);
  if (!state) return std::nullopt;
  return std::move(*state);
}

vp::Status write_json_file(const fs::path& path, const GlobalIndexHealthState& state) {
  return write_json_state_file(path, to_ordered_json(state));
}

// Stored results count only while both the version and the fingerprint match. After a change of
// HTTPS_PROXY, for example, the old timings say nothing about the new route, so the caller gets
// unprobed records; the file itself is not touched here.
GlobalIndexHealthState load_health_state_for_policy(
    const std::optional<fs::path>& path, const std::vector<PackageIndexCandidate>& candidates) {
  std::string fingerprint = network_fingerprint_hash();
  auto stored = read_optional(path);
  if (stored && stored->version == kHealthStateVersion &&
      stored->network_fingerprint_hash == fingerprint) {
    ensure_health_candidates(*stored, candidates);
    return std::move(*stored);
  }
  return fresh_global_index_health_state(candidates, std::move(fingerprint));
}

// Neither version nor fingerprint is compared here, so a state stored on another network is
// returned with its records and its old fingerprint.
GlobalIndexHealthState load_health_state_for_recording(
    const std::optional<fs::path>& path, const std::vector<PackageIndexCandidate>& candidates) {
  auto stored = read_optional(path);
  GlobalIndexHealthState state =
      stored ? std::move(*stored)
             : fresh_global_index_health_state(candidates, network_fingerprint_hash());
  ensure_health_candidates(state, candidates);
  return state;
}

// A state that was never probed is not fresh. A probe time ahead of now counts as age 0, because
// the unsigned subtraction would wrap to a huge age. The limit is inclusive: an age of exactly
// kProbeMaxAgeSeconds is still fresh.
bool health_state_is_fresh(const GlobalIndexHealthState& state, std::uint64_t now) {
  if (!state.probed_at) return false;
  const std::uint64_t age = now > *state.probed_at ? now - *state.probed_at : 0;
  return age <= kProbeMaxAgeSeconds;
}

}  // namespace vorandel_tools::python_runtime
