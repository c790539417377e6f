#pragma once

#include "compaction_step.h"
#include "vorandel_agent/agent_loop.h"

namespace vorandel_agent::agent_loop {

// run_agent_loop with the compaction service given.
vorandel_platform::Result<AgentRunOutcome, std::string> run_agent(
    AgentLoopConfig config, const CompactionService& compaction);

}  // namespace vorandel_agent::agent_loop
