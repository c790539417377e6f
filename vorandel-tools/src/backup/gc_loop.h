#pragma once

// The clean-up task's schedule, apart from what it runs.

#include <functional>

#include "periodic_timer.h"
#include "vorandel_platform/cancel.h"

namespace vorandel_tools::backup {

// Runs `scan` at every tick of `timer` but the first, which is due at start-up
// (a freshly started program leaves old sessions alone), until `stop` is
// cancelled.
void run_gc_loop(PeriodicTimer& timer, const vorandel_platform::CancellationToken& stop,
                 const std::function<void()>& scan);

}  // namespace vorandel_tools::backup
