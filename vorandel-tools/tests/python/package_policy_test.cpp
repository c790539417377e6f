/*
 * Checks how an index is chosen for a uv command and how the command's result steers later
 * choices. A command is sorted into a kind; the kind, the stored index health and the host
 * directory's policy file then give a policy with a selected index and its fallbacks. Recording a
 * result updates both files, which the next resolution reads. Installs follow health, project
 * operations stay with a canonical index, and runtime commands get no index. Some tests pass both
 * states in directly, others go through the files and, when no health is stored, through a probe
 * of a fake server.
 */
#include "vorandel_tools/python/package_policy.h"

#include <gtest/gtest.h>

#include "python_test_support.h"
#include "vorandel_platform/testing/fake_http_server.h"
#include "vorandel_platform/testing/no_proxy.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using Kind = PythonPackageCommandKind;
using vorandel_platform::testing::FakeHttpServer;
using vorandel_tools::testing::candidate_ids;

class PackagePolicyTest : public testing::PythonRuntimeTest {
 protected:
  // Index probes take their proxy from the environment, and the proxy settings are part
  // of the stored health's fingerprint.
  vorandel_platform::testing::NoProxy no_proxy_;
  const std::vector<PackageIndexCandidate> candidates = default_public_index_candidates();

  // The order of the ids is the order in which the indexes rank, best first.
  GlobalIndexHealthState healthy(const std::vector<std::string>& ids) const {
    return testing::healthy_index_state(ids);
  }
  // Returns a reference into the state, so that tests can change a record in place. Adding to the
  // sources may invalidate it, so it is used at once and not kept. A wrong id throws and fails the
  // test.
  SourceHealthRecord& record(GlobalIndexHealthState& state, const std::string& id) const {
    for (auto& r : state.sources) {
      if (r.id == id) return r;
    }
    throw std::runtime_error("no record " + id);
  }
  // The id must be a built-in one, because the lookup's result is used unchecked.
  std::string url_of(const std::string& id) const {
    return find_candidate(candidates, id)->index_url;
  }
};

TEST_F(PackagePolicyTest, ClassifiesDirectUvCommands) {
  using Args = std::vector<std::string>;
  // Spaces around the program name are dropped, but a path or another case is not recognised as
  // uv. No value means that the command is none of the policy's business, which differs from
  // RuntimeExec, a kind of its own that gets an empty policy. For "pip" the second word decides as
  // well.
  const std::tuple<std::string, Args, std::optional<Kind>> cases[] = {
      {"uv", {"pip", "install"}, Kind::Install},
      {" uv ", {"pip", "install", "rich"}, Kind::Install},
      {"uv", {"pip", "list"}, std::nullopt},
      {"uv", {"pip"}, std::nullopt},
      {"uv", {"add", "rich"}, Kind::Lock},
      {"uv", {"remove", "rich"}, Kind::Lock},
      {"uv", {"sync"}, Kind::Lock},
      {"uv", {"lock"}, Kind::Lock},
      {"uv", {"run", "x.py"}, Kind::RuntimeExec},
      {"uv", {"venv"}, Kind::RuntimeExec},
      {"uv", {"--version"}, std::nullopt},
      {"uv", {}, std::nullopt},
      {"/usr/bin/uv", {"pip", "install"}, std::nullopt},
      {"UV", {"sync"}, std::nullopt},
  };
  for (const auto& [program, args, expected] : cases) {
    EXPECT_EQ(classify_python_package_process(program, args), expected) << program;
  }
}

TEST_F(PackagePolicyTest, ClassifiesUvFailureOutput) {
  // The order of the checks matters. The second text contains "timed out", yet "because" and
  // "depends on" mark a resolver message, which comes first. Case is ignored, and a text that fits
  // no class gives no value.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"No solution found when resolving", "semantic"},
      {"error: because x depends on y and the request timed out", "semantic"},
      {"HTTP status 404 Not Found", "semantic"},
      {"invalid peer certificate: UnknownIssuer", "tls"},
      {"Operation timed out", "timeout"},
      {"dns error: failed to lookup address", "dns"},
      {"Connection Reset by peer", "server"},
      {"error sending request: connection refused", "server"},
      {"502 Bad Gateway", "server"},
      {"something else entirely", std::nullopt},
  };
  for (const auto& [output, expected] : cases) {
    EXPECT_EQ(classify_uv_failure(output), expected) << output;
  }
  // Counted classes raise an index's failure count, which can make an install leave it. A semantic
  // failure does not.
  for (const char* counted : {"dns", "tls", "server", "network", "timeout", "connect"}) {
    EXPECT_TRUE(is_counted_failure_class(counted)) << counted;
  }
  EXPECT_FALSE(is_counted_failure_class("semantic"));
}

TEST_F(PackagePolicyTest, ProjectOperationsKeepTheirCanonicalIndex) {
  auto health = healthy({"pypi", "tuna"});
  WorkspaceIndexPolicyState policy{kPolicyStateVersion};
  // With no canonical index stored, the best-ranked one is chosen and written into the policy
  // state. The returned policy has no fallbacks.
  auto first = resolve_python_package_policy_from_state(Kind::Lock, health, policy, candidates);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (PythonPackageCommandPolicy{{}, "pypi", url_of("pypi"), Kind::Lock}));
  EXPECT_EQ(policy.canonical_source_id, "pypi");
  EXPECT_EQ(policy.selected_source_id, "pypi");
  EXPECT_EQ(policy.selection_reason, kReasonInitializedCanonical);

  // A stored canonical index is used even while it fails, and from the built-in
  // list: the URL a file holds is never an install target.
  policy.canonical_source_id = "ustc";
  policy.canonical_index_url = "https://evil.example/simple";
  record(health, "ustc").index_url = "https://evil.example/simple";
  // Seven failures are far more than the two that make an install move on.
  record(health, "ustc").consecutive_failures = 7;
  const auto before = policy;
  auto kept = resolve_python_package_policy_from_state(Kind::Lock, health, policy, candidates);
  EXPECT_EQ(*kept, (PythonPackageCommandPolicy{{}, "ustc", url_of("ustc"), Kind::Lock}));
  // Using a stored canonical index writes nothing back, so the state, including its URL, is the
  // same as before.
  EXPECT_EQ(policy, before);

  // A canonical id that is no built-in index starts over.
  SourceHealthRecord planted{"evil", "https://evil.example/simple", "global", 0};
  // A health record with the same id is not enough: the id must also be in the candidate list, so
  // the best-ranked "pypi" takes over again.
  health.sources.push_back(planted);
  policy.canonical_source_id = "evil";
  auto restarted = resolve_python_package_policy_from_state(Kind::Lock, health, policy, candidates);
  EXPECT_EQ(restarted->selected_source_id, "pypi");
  EXPECT_EQ(policy.canonical_source_id, "pypi");
}

TEST_F(PackagePolicyTest, InstallsFollowHealth) {
  auto health = healthy({"aliyun", "tuna", "ustc", "pypi"});
  WorkspaceIndexPolicyState policy{kPolicyStateVersion};
  policy.selected_source_id = "pypi";
  policy.selected_index_url = "https://evil.example/simple";
  // One failure is still tolerated, so the selected index stays although three others rank above
  // it.
  record(health, "pypi").consecutive_failures = 1;
  auto kept = resolve_python_package_policy_from_state(Kind::Install, health, policy, candidates);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->selected_source_id, "pypi");
  EXPECT_EQ(kept->selected_index_url, url_of("pypi"));
  // The fallbacks are the remaining indexes in the order of their health, without the selected
  // one.
  EXPECT_EQ(candidate_ids(kept->fallbacks), (std::vector<std::string>{"aliyun", "tuna", "ustc"}));
  // Unlike a lock with a stored index, an install writes its choice back, and so replaces the
  // stored URL with the built-in one.
  EXPECT_EQ(policy.selected_index_url, url_of("pypi"));
  EXPECT_EQ(policy.selection_reason, kReasonAutoInstall);

  // The second failure in a row reaches the limit. The best-ranked index is selected, and "pypi"
  // drops to the end but remains a last fallback.
  record(health, "pypi").consecutive_failures = 2;
  auto moved = resolve_python_package_policy_from_state(Kind::Install, health, policy, candidates);
  EXPECT_EQ(moved->selected_source_id, "aliyun");
  EXPECT_EQ(candidate_ids(moved->fallbacks), (std::vector<std::string>{"tuna", "ustc", "pypi"}));
  EXPECT_EQ(policy.selected_source_id, "aliyun");
}

TEST_F(PackagePolicyTest, RuntimeCommandsTouchNothing) {
  auto policy =
      resolve_python_package_policy_sync(scratch("s1"), std::nullopt, Kind::RuntimeExec, {});
  EXPECT_EQ(policy, (PythonPackageCommandPolicy{{}, {}, {}, Kind::RuntimeExec}));
  // No health file means that the command caused no probe either.
  EXPECT_FALSE(fs::exists(health_file()));
  EXPECT_FALSE(fs::exists(scratch("s1") / ".vorandel"));
  // A command without a kind has no policy at all, while the runtime command above has one with
  // empty members.
  EXPECT_EQ(
      resolve_python_package_process_policy(scratch("s1"), std::nullopt, "uv", {"--version"}, {}),
      std::nullopt);
}

TEST_F(PackagePolicyTest, StaleHealthIsProbedOnceAndBothFilesWritten) {
  FakeHttpServer server;
  // Only "b" gets pages, so all requests to "a" end in 404.
  for (const char* project : {"pip", "packaging", "setuptools"}) {
    server.respond(std::string("/b/simple/") + project + "/", {.chunks = {"ok"}});
  }
  // The local list replaces the built-in one and keeps the probe on the fake server. "a" has the
  // better priority, so its loss must come from the probe.
  const std::vector<PackageIndexCandidate> local = {{"a", server.url("/a/simple"), "global", 0},
                                                    {"b", server.url("/b/simple"), "global", 1}};
  const fs::path session = scratch("s1");
  // No health file exists yet, so this call has to probe before it can choose.
  auto policy = resolve_python_package_policy_sync(session, std::nullopt, Kind::Install, {}, local);
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->selected_source_id, "b");  // "a" answers 404 everywhere
  EXPECT_EQ(candidate_ids(policy->fallbacks), std::vector<std::string>{"a"});
  auto health = read_json_file(health_file());
  ASSERT_TRUE(health);
  EXPECT_TRUE(health->probed_at);
  // The records keep the order of the candidates, so the first is "a" although it ranks last.
  EXPECT_EQ(health->sources.at(0).last_failure_class, "not-found");
  auto stored = read_workspace_index_policy(workspace_index_policy_path(session));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->selected_source_id, "b");
  EXPECT_EQ(stored->selection_reason, kReasonAutoInstall);

  // The count is taken after the first probe; if it does not rise, the second call was answered
  // from the files alone.
  const std::size_t requests = server.request_count();
  auto again = resolve_python_package_policy_sync(session, std::nullopt, Kind::Install, {}, local);
  EXPECT_EQ(again, policy);
  EXPECT_EQ(server.request_count(), requests);  // fresh for a day

  // Without a policy directory nothing but the health file is written.
  fs::create_directories(path("plain"));
  // The directory is no session scratch directory and no workspace is given, so there is no place
  // for a policy file. A policy is returned all the same.
  EXPECT_TRUE(
      resolve_python_package_policy_sync(path("plain"), std::nullopt, Kind::Lock, {}, local));
  EXPECT_FALSE(fs::exists(path("plain/.vorandel")));
}

TEST_F(PackagePolicyTest, OutcomesAreRecordedInBothFiles) {
  const fs::path session = scratch("s1");
  ASSERT_TRUE(write_json_file(health_file(), healthy({"tuna", "pypi"})));
  auto first = resolve_python_package_policy_sync(session, std::nullopt, Kind::Install, {});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->selected_source_id, "tuna");

  // The time-out is counted and the semantic failure after it is not: the count ends at 1, while
  // the last class is overwritten.
  record_python_package_command_result(session, std::nullopt, Kind::Install, "tuna", url_of("tuna"),
                                       false, "timeout");
  record_python_package_command_result(session, std::nullopt, Kind::Install, "tuna", url_of("tuna"),
                                       false, "semantic");
  auto health = *read_json_file(health_file());
  EXPECT_EQ(record(health, "tuna").consecutive_failures, 1u);  // semantic is not counted
  EXPECT_EQ(record(health, "tuna").last_failure_class, "semantic");
  auto policy = *read_workspace_index_policy(workspace_index_policy_path(session));
  // A failed install is noted as the last one too, not only a successful one.
  EXPECT_EQ(policy.last_install_source_id, "tuna");
  EXPECT_EQ(policy.last_failure_class, "semantic");

  record_python_package_command_result(session, std::nullopt, Kind::Install, "pypi", url_of("pypi"),
                                       true, std::nullopt);
  health = *read_json_file(health_file());
  EXPECT_EQ(record(health, "pypi").consecutive_failures, 0u);
  EXPECT_EQ(record(health, "pypi").last_probe_status, "success");
  policy = *read_workspace_index_policy(workspace_index_policy_path(session));
  // A success moves the selection to the index that was used, even though "tuna" was resolved, and
  // clears what the policy held about the last failure.
  EXPECT_EQ(policy.selected_source_id, "pypi");
  EXPECT_EQ(policy.selection_reason, kReasonSuccessfulInstall);
  EXPECT_EQ(policy.last_failure_class, std::nullopt);
  EXPECT_EQ(policy.last_failure_at, std::nullopt);
  EXPECT_TRUE(policy.last_success_at);

  auto next = resolve_python_package_policy_sync(session, std::nullopt, Kind::Install, {});
  // "tuna" was listed as the healthiest, but the recorded selection has no failures and is
  // therefore kept.
  EXPECT_EQ(next->selected_source_id, "pypi");
  policy = *read_workspace_index_policy(workspace_index_policy_path(session));
  // Resolving writes its own reason over the one left by the recorded install.
  EXPECT_EQ(policy.selection_reason, kReasonAutoInstall);

  // A successful lock makes its index the canonical one, although no resolution had picked "ustc"
  // before.
  record_python_package_command_result(session, std::nullopt, Kind::Lock, "ustc", url_of("ustc"),
                                       true, std::nullopt);
  policy = *read_workspace_index_policy(workspace_index_policy_path(session));
  EXPECT_EQ(policy.canonical_source_id, "ustc");
  EXPECT_EQ(policy.last_lock_source_id, "ustc");
}

TEST_F(PackagePolicyTest, PolicyFileWithAnotherVersionStartsOver) {
  const fs::path session = scratch("s1");
  ASSERT_TRUE(write_json_file(health_file(), healthy({"ustc"})));
  // The stored canonical index differs from the healthiest one, so the result tells whether the
  // old file was used.
  WorkspaceIndexPolicyState old{2};
  old.canonical_source_id = "tuna";
  ASSERT_TRUE(write_json_file(workspace_index_policy_path(session), old));
  auto policy = resolve_python_package_policy_sync(session, std::nullopt, Kind::Lock, {});
  EXPECT_EQ(policy->selected_source_id, "ustc");
  // The file is written anew in version 1, so the old state is gone from disk as well.
  EXPECT_EQ(read_workspace_index_policy(workspace_index_policy_path(session))->version, 1u);
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
