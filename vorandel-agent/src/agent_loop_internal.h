#pragma once

#include "compaction_step.h"
#include "vorandel_agent/agent_loop.h"

namespace vorandel_agent::agent_loop {

// agent_loop with the compaction service given.
vorandel_platform::Result<std::vector<vorandel_ai::types::Message>, std::string> run_agent(
    AgentLoopConfig config, const CompactionService& compaction);

}  // namespace vorandel_agent::agent_loop
