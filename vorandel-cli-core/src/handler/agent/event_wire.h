#pragma once

// The wire form of agent events: one JSON object per event, written by the chat as
// one line {"data","event","id"} ("data" left out for "agent_start"). Every
// object inside is an nlohmann::json map, so keys go out in ascending order.
//
//   sender.send(vorandel_platform::write_json(serialize_event(request_id, event)));

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vorandel_agent/types.h"

namespace vorandel_cli_core::handler::agent {

// Pure: reads both arguments and copies what it puts into the result. A request
// without an id gives "id": null.
nlohmann::json serialize_event(const std::optional<std::string>& request_id,
                               const vorandel_agent::types::AgentEvent& event);

}  // namespace vorandel_cli_core::handler::agent
