// `vorandel config …`: one "config." request; every subcommand may name the
// configuration file with --config-path.

#include <string_view>
#include <variant>

#include "commands.h"
#include "dispatch.h"
#include "params.h"

namespace vorandel {
// Each action's request, in the action's own namespace: std::visit below finds the
// overload for the action's type there.
namespace config_action {

using nlohmann::json;

MethodCall call_for(const Load&) { return {"config.load"}; }

MethodCall call_for(const Save& action) {
  return {"config.save", {{"config", read_json_file(action.file)}}};
}

MethodCall call_for(const Path&) { return {"config.path"}; }

MethodCall call_for(const GetDefault&) { return {"config.get-default"}; }

MethodCall call_for(const SetDefault& action) {
  MethodCall call{"config.set-default"};
  add_text(call.params, "provider", action.provider);
  add_text(call.params, "model", action.model);
  return call;
}

MethodCall call_for(const GetProvider& action) {
  return {"config.get-provider", {{"id", action.id}}};
}

MethodCall call_for(const AddProvider& action) {
  return {"config.add-provider", {{"provider", read_json_file(action.file)}}};
}

MethodCall call_for(const EditProvider& action) {
  MethodCall call{"config.edit-provider", {{"id", action.id}}};
  add_text(call.params, "api_key", action.api_key);
  add_text(call.params, "base_url", action.base_url);
  return call;
}

MethodCall call_for(const RemoveProvider& action) {
  return {"config.remove-provider", {{"id", action.id}}};
}

}  // namespace config_action

void run_config(const ConfigAction& action) {
  std::visit(
      [](const auto& chosen) {
        MethodCall call = call_for(chosen);
        dispatch(call.method, params_with_config_path(std::move(call.params), chosen.config_path));
      },
      action);
}

}  // namespace vorandel
