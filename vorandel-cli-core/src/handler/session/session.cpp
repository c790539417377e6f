// The "session." methods: the host's (and the command line's) access to the stored
// conversations. Each method reads the family's params once, works on a session store made for
// the request, and answers with one reply; a store error is -3 with the store's text.

#include <fmt/format.h>

#include <array>
#include <string>

#include "handler/reply.h"
#include "handler/routes.h"
#include "handler/session/call.h"

namespace vorandel_cli_core::handler::session {
namespace {

constexpr std::string_view kUnknownSessionMethod = "unknown session method: {}";

// The stdio server's policy engine, whose per-session grants a deletion clears; the command
// line has none.
vorandel_tools::policy::PolicyEngine* policy_engine(const RequestContext& context) {
  const auto& security = context.server.security;
  return security ? security->policy.get() : nullptr;
}

template <protocol::Response (*method)(const Call&)>
protocol::Response run(const RequestContext& context) {
  const protocol::Request& request = context.request;
  auto params = read_session_params(request.params.value_or(nlohmann::json()));
  if (!params) {
    return protocol::Response::err(request.id, protocol::kInvalidRequest,
                                   fmt::format(kInvalidParams, params.error().message()));
  }
  return method(Call{request, *params, context.cancel, policy_engine(context)});
}

protocol::Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownSessionMethod);
}

constexpr std::array<Route<MethodHandler>, 17> kRoutes = {{
    {"session.list", run<cmd_list>},
    {"session.load", run<cmd_load>},
    {"session.load-records", run<cmd_load_records>},
    {"session.exists", run<cmd_exists>},
    {"session.append", run<cmd_append>},
    {"session.append-all", run<cmd_append_all>},
    {"session.edit-message", run<cmd_edit_message>},
    {"session.delete-message", run<cmd_delete_message>},
    {"session.fork", run<cmd_fork>},
    {"session.load-compaction", run<cmd_load_compaction>},
    {"session.save-compaction", run<cmd_save_compaction>},
    {"session.delete", run<cmd_delete>},
    {"session.delete-intent", run<cmd_delete_intent>},
    {"session.list-delete-states", run<cmd_list_delete_states>},
    {"session.prompt-history-step", run<cmd_prompt_history_step>},
    {"session.backfill-record-ids", run<cmd_backfill_record_ids>},
    {"session.migrate-legacy-store", run<cmd_migrate_legacy_store>},
}};

constexpr MethodRoutes kTable{"session.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::session
