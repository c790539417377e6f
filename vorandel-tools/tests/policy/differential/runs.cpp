/*
 * Traces a call with the default implementations, then with each alternative the first trace calls
 * for, and judges every trace against one verdict. The first harness failure ends the work and
 * drops the runs gathered so far.
 */
#include "policy/differential/runs.h"

#include <algorithm>

namespace vorandel_tools::policy::differential {

vorandel_platform::Result<std::vector<JudgedRun>> run_under_each_implementation(
    const Call& call, const Sandbox& sandbox, const Oracle& oracle, int worker,
    std::chrono::milliseconds limit) {
  std::vector<JudgedRun> runs;
  const Verdict verdict = oracle.verdict(call);
  const auto run = [&](const Implementations& implementations) -> vorandel_platform::Status {
    auto trace = trace_call(call, sandbox, worker, limit, implementations);
    if (!trace) return vorandel_platform::Failure{trace.error()};
    Judgement judgement = oracle.judge(call, *trace, verdict);
    runs.push_back({implementations, std::move(*trace), std::move(judgement)});
    return {};
  };
  if (auto debian = run({}); !debian) return vorandel_platform::Failure{debian.error()};
  // Read only while the list of others is built, before the loop's first turn: run appends to
  // runs, which may move its elements and leave this reference dangling.
  const Trace& debian = runs.front().trace;
  for (const Implementations& others : other_implementations(debian.ran_awk, debian.ran_sed)) {
    if (auto ran = run(others); !ran) return vorandel_platform::Failure{ran.error()};
  }
  return runs;
}

bool any_fails(const std::vector<JudgedRun>& runs) {
  return std::any_of(runs.begin(), runs.end(),
                     [](const JudgedRun& run) { return !run.judgement.findings.empty(); });
}

}  // namespace vorandel_tools::policy::differential
