#pragma once

// The run_process entry point shared by the tools that start processes: the
// call's command checked and reshaped (terminal line checked; in direct mode
// the program inferred, Node tools sent to Bun, pip and `uv run python` sent
// to the interpreter, a repeated program dropped), then run once.
//
//   RunProcessRequest request{.command = {.program = "npm", .args = {"install", "x"},
//                                         .cwd = dir},
//                             .timeout_seconds = 120};
//   ToolResult result = execute_run_process(std::move(request), token, &on_update);

#include "vorandel_platform/cancel.h"
#include "vorandel_tools/process/run_once.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::run_process {

// In terminal mode `command.args` holds the one command line and the program
// is not looked at. When Bun took over, a note saying so comes first in the
// result. Never fails: every problem is an error result.
types::ToolResult execute_run_process(RunProcessRequest request,
                                      const vorandel_platform::CancellationToken& cancel,
                                      const types::ToolUpdate* on_update);

}  // namespace vorandel_tools::run_process
