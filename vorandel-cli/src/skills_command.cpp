// `vorandel skills …`: one "skills." request over the user and project
// directories only (the extra and command directories are the host's).

#include <string_view>
#include <variant>

#include "commands.h"
#include "dispatch.h"
#include "params.h"

namespace vorandel {
// Each action's request, in the action's own namespace: std::visit below finds the
// overload for the action's type there.
namespace skills_action {

using nlohmann::json;

MethodCall call_for(const Discover&) { return {"skills.discover"}; }

MethodCall call_for(const Get& action) { return {"skills.get", {{"name", action.name}}}; }

}  // namespace skills_action

void run_skills(const SkillsAction& action) {
  std::visit(
      [](const auto& chosen) {
        MethodCall call = call_for(chosen);
        add_text(call.params, "user_dir", chosen.user_dir);
        add_text(call.params, "project_dir", chosen.project_dir);
        dispatch(call.method, std::move(call.params));
      },
      action);
}

}  // namespace vorandel
