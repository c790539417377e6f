#pragma once

// The threads that carry deletions on behind the requests that started them: one worker per
// delete intent and one reconcile per new store handle. They live in one process-wide registry
// whose destruction at exit cancels them (a worker asleep towards a retry wakes at once) and
// waits for them.

#include "vorandel_platform/task_registry.h"

namespace vorandel_session::deletion::detail {

void spawn_background(vorandel_platform::TaskRegistry::Task task);

// The registry itself, for tests that must wait until background deletions have settled.
vorandel_platform::TaskRegistry& background_tasks();

}  // namespace vorandel_session::deletion::detail
