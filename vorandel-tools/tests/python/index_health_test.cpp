/*
 * Checks the stored health of package indexes: the built-in candidate list, the JSON file that
 * holds one record per index, and the rules that decide whether a loaded state is used again.
 * States are built from candidates, changed member by member, written to a file and read back, so
 * whole states can be compared. Loading for policy replaces a state whose version or network
 * fingerprint differs, while loading for recording keeps one of another version. Records that a
 * state lacks are filled in from the candidates.
 */
#include "vorandel_tools/python/index_health.h"

#include <gtest/gtest.h>

#include "python_test_support.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

class IndexHealthTest : public testing::PythonRuntimeTest {
 protected:
  // Tests pick entries by position, such as candidates[3] for "pypi", so they rely on the order
  // that the first test checks.
  const std::vector<PackageIndexCandidate> candidates = default_public_index_candidates();
};

TEST_F(IndexHealthTest, FourBuiltInCandidatesInProbingOrder) {
  // This must be a fatal check: the loop below runs to candidates.size() but indexes a
  // four-element array, so a longer list would read past its end.
  ASSERT_EQ(candidates.size(), 4u);
  const std::tuple<std::string, std::string, std::string, int> expected[] = {
      {"tuna", "/simple", "cn-mainland", 0},
      {"ustc", "/pypi/simple", "cn-mainland", 1},
      {"aliyun", "/pypi/simple", "cn-mainland", 2},
      {"pypi", "/simple", "global", 3},
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& [id, path, region, priority] = expected[i];
    EXPECT_EQ(candidates[i].id, id);
    EXPECT_TRUE(candidates[i].index_url.starts_with("https://")) << id;
    EXPECT_TRUE(candidates[i].index_url.ends_with(path)) << id;
    EXPECT_EQ(candidates[i].region_hint, region);
    EXPECT_EQ(candidates[i].priority, priority);
  }
  EXPECT_EQ(global_index_health_path(), home() / ".vorandel/pypi-index-health.json");
}

TEST_F(IndexHealthTest, StateFileTextIsIndentedAndComplete) {
  auto state = fresh_global_index_health_state({candidates[3]}, "abc");
  // Only the probe time, the status and the total time are set, so the expected text also shows
  // what a fresh record holds: null for the other optional members and zero failures.
  state.probed_at = 1700000000;
  state.sources[0].last_probe_status = "success";
  state.sources[0].last_total_ms = 300;
  const fs::path file = path("health.json");
  ASSERT_TRUE(write_json_file(file, state));
  // The comparison is byte for byte, so the member order, the two-space indent and the single
  // newline at the end all count.
  EXPECT_EQ(read("health.json"), R"({
  "version": 1,
  "network_fingerprint_hash": "abc",
  "probe_target_projects": [
    "pip",
    "packaging",
    "setuptools"
  ],
  "probed_at": 1700000000,
  "sources": [
    {
      "id": "pypi",
      "index_url": "https://pypi.org/simple",
      "region_hint": "global",
      "priority": 3,
      "last_probe_status": "success",
      "last_http_status": null,
      "last_ttfb_ms": null,
      "last_total_ms": 300,
      "last_download_signal_ms": null,
      "last_success_at": null,
      "last_failure_at": null,
      "last_failure_class": null,
      "consecutive_failures": 0
    }
  ]
}
)");
  EXPECT_EQ(read_json_file(file), state);
  // Only the owner may read or write the file.
  EXPECT_EQ(vorandel_platform::testing::mode_of(file), 0600u);

  // An unchanged modification time is the sign that writing an equal state leaves the file alone.
  const auto stamp = fs::last_write_time(file);
  ASSERT_TRUE(write_json_file(file, state));
  EXPECT_EQ(fs::last_write_time(file), stamp);
}

TEST_F(IndexHealthTest, IncompleteOrBrokenFilesCountAsAbsent) {
  const std::string record =
      R"({"id":"x","index_url":"u","region_hint":"global","priority":1,"consecutive_failures":2})";
  // The rejected texts lack "sources", lack a record's "consecutive_failures", hold a priority of
  // 300, give the version as a string, or break off after the first brace.
  const std::pair<std::string, bool> cases[] = {
      {R"({"version":1,"network_fingerprint_hash":"f","probe_target_projects":[],"sources":[)" +
           record + "]}",
       true},  // "probed_at" and every optional record member may be left out
      {R"({"version":1,"network_fingerprint_hash":"f","probe_target_projects":[]})", false},
      {R"({"version":1,"network_fingerprint_hash":"f","probe_target_projects":[],"sources":[)"
       R"({"id":"x","index_url":"u","region_hint":"global","priority":1}]})",
       false},
      {R"({"version":1,"network_fingerprint_hash":"f","probe_target_projects":[],"sources":[)"
       R"({"id":"x","index_url":"u","region_hint":"global","priority":300,)"
       R"("consecutive_failures":0}]})",
       false},
      {R"({"version":"1"})", false},
      {"{", false},
  };
  for (const auto& [text, readable] : cases) {
    write("state.json", text);
    EXPECT_EQ(read_json_file(path("state.json")).has_value(), readable) << text;
  }
  EXPECT_FALSE(read_json_file(path("missing.json")));
}

TEST_F(IndexHealthTest, CandidatesMissingFromTheStateAreAppended) {
  auto state = fresh_global_index_health_state(candidates, "f");
  // Three records remain, so the stranger lands at index 3 and the added "pypi" at index 4.
  state.sources.erase(state.sources.begin() + 3);  // no "pypi"
  state.sources[0].index_url = "https://elsewhere.example/simple";
  SourceHealthRecord stranger;
  stranger.id = "stranger";
  state.sources.push_back(stranger);
  ensure_health_candidates(state, candidates);
  ASSERT_EQ(state.sources.size(), 5u);
  EXPECT_EQ(state.sources[0].index_url, "https://elsewhere.example/simple");  // left as it is
  EXPECT_EQ(state.sources[3].id, "stranger");
  EXPECT_EQ(state.sources[4].id, "pypi");
}

TEST_F(IndexHealthTest, PolicyLoadDropsStatesOfAnotherFormatOrNetwork) {
  const fs::path file = path("health.json");
  auto stored = fresh_global_index_health_state({candidates[0]}, network_fingerprint_hash());
  stored.probed_at = 5;
  ASSERT_TRUE(write_json_file(file, stored));
  auto kept = load_health_state_for_policy(file, candidates);
  // The probe time shows that the stored state was used and not a fresh one.
  EXPECT_EQ(kept.probed_at, 5u);
  EXPECT_EQ(kept.sources.size(), 4u);  // completed

  stored.version = 2;
  ASSERT_TRUE(write_json_file(file, stored));
  EXPECT_EQ(load_health_state_for_policy(file, candidates),
            fresh_global_index_health_state(candidates, network_fingerprint_hash()));
  EXPECT_EQ(load_health_state_for_recording(file, candidates).version, 2u);  // used as it is

  stored.version = 1;
  // The version is back to 1, so the fingerprint alone makes the policy load drop the state.
  stored.network_fingerprint_hash = "other";
  ASSERT_TRUE(write_json_file(file, stored));
  EXPECT_FALSE(load_health_state_for_policy(file, candidates).probed_at);
  EXPECT_EQ(load_health_state_for_recording(std::nullopt, candidates).sources.size(), 4u);
}

TEST_F(IndexHealthTest, FingerprintFollowsProxySettings) {
  // The other proxy variables are cleared so that HTTP_PROXY is the only one that varies between
  // the hashes.
  ScopedEnv no_proxy("NO_PROXY", nullptr);
  ScopedEnv https("HTTPS_PROXY", nullptr);
  std::string unset;
  {
    ScopedEnv http("HTTP_PROXY", nullptr);
    unset = network_fingerprint_hash();
  }
  {
    ScopedEnv http("HTTP_PROXY", "");
    // An empty variable counts as an unset one.
    EXPECT_EQ(network_fingerprint_hash(), unset);
  }
  ScopedEnv http("HTTP_PROXY", "http://proxy.example:3128");
  EXPECT_NE(network_fingerprint_hash(), unset);
  EXPECT_LE(unset.size(), 16u);
}

TEST_F(IndexHealthTest, StateIsFreshForOneDay) {
  GlobalIndexHealthState state;
  const std::uint64_t now = 1'000'000;
  EXPECT_FALSE(health_state_is_fresh(state, now));
  // The limit of 86400 seconds is itself still fresh, one second more is not. A probe time 500
  // seconds ahead of now is fresh too; a plain unsigned subtraction would wrap there and give a
  // huge age.
  const std::pair<std::uint64_t, bool> cases[] = {
      {now - 86400, true}, {now - 86401, false}, {now + 500, true}, {now, true}};
  for (const auto& [probed_at, fresh] : cases) {
    state.probed_at = probed_at;
    EXPECT_EQ(health_state_is_fresh(state, now), fresh) << probed_at;
  }
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
