#pragma once

// The subcommands that become requests for the host's handlers: each builds its
// method's params from the parsed arguments, runs the request and prints what
// comes back.

#include "cli.h"

namespace vorandel {

void run_config(const ConfigAction& action);
void run_session(const SessionAction& action);
void run_skills(const SkillsAction& action);
// "agent.chat" and "agent.compact", which stream their lines.
void run_agent(const AgentAction& action);

}  // namespace vorandel
