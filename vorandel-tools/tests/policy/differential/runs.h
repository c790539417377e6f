#pragma once

// A call run under each awk and sed that matters to it, and judged.
//
// It runs first with Debian's awk and sed (mawk and GNU sed); where an awk
// or a sed ran in it (by its file, however named), again with each other
// awk and sed of implementations.h, so that a line costs one run unless it
// runs one of them. The call fails when any of its runs finds what the
// reader did not see.

#include <chrono>
#include <vector>

#include "policy/differential/call.h"
#include "policy/differential/implementations.h"
#include "policy/differential/oracle.h"
#include "policy/differential/sandbox.h"
#include "policy/differential/tracer.h"
#include "vorandel_platform/result.h"

namespace vorandel_tools::policy::differential {

struct JudgedRun {
  Implementations implementations;
  Trace trace;
  Judgement judgement;
};

// Debian's pair's run first. A failure is the harness's own (see trace_call).
vorandel_platform::Result<std::vector<JudgedRun>> run_under_each_implementation(
    const Call& call, const Sandbox& sandbox, const Oracle& oracle, int worker,
    std::chrono::milliseconds limit);

// Whether any run finds what the reader did not see.
bool any_fails(const std::vector<JudgedRun>& runs);

}  // namespace vorandel_tools::policy::differential
