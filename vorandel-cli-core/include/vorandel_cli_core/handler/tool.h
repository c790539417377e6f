#pragma once

// The "tool." methods: "tool.list" and "tool.execute".

#include <nlohmann/json.hpp>

#include <vector>

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::tool {

enum class ToolListKind { Static, Deferred, All };

// Every "tool." method; other names answer -1 "unknown tool method: {}".
protocol::Response handle_with_profile(const protocol::Request& request,
                                       profile::RuntimeProfile profile, OptionalToken token,
                                       OptionalSecurity security);

// The schemas of the built-in tools that the profile allows, of one kind, for the
// request's working directory, workspace and runtime directory; or the -3 text
// when the registry cannot be built.
vorandel_platform::Result<std::vector<nlohmann::json>> list_schemas(
    const protocol::Request& request, profile::RuntimeProfile profile, ToolListKind kind);

// The whole "tool.execute" method.
protocol::Response cmd_execute(const protocol::Request& request, profile::RuntimeProfile profile,
                               OptionalToken token, OptionalSecurity security);

}  // namespace vorandel_cli_core::handler::tool
