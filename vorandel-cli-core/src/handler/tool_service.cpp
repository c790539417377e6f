// Placeholder until the tool registry and "tool.execute" are built. Replace this
// file with the real registry builder and execution flow.

#include <fmt/format.h>

#include "vorandel_cli_core/handler/reply.h"
#include "vorandel_cli_core/handler/tool.h"

namespace vorandel_cli_core::handler::tool {

vorandel_platform::Result<std::vector<nlohmann::json>> list_schemas(
    const protocol::Request& request, profile::RuntimeProfile /*profile*/,
    ToolListKind /*kind*/) {
  return vorandel_platform::Failure{fmt::format(kNotAvailable, request.method)};
}

protocol::Response cmd_execute(const protocol::Request& request,
                               profile::RuntimeProfile /*profile*/, OptionalToken /*token*/,
                               OptionalSecurity /*security*/) {
  return not_available(request);
}

}  // namespace vorandel_cli_core::handler::tool
