// The "skills." methods: "skills.discover" lists the skills of the user, project,
// extra and command directories, "skills.get" returns one of them in full. The
// walk itself belongs to the skills loader; nothing is cached between requests.

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handler/reply.h"
#include "handler/routes.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_skills/json_form.h"
#include "vorandel_skills/loader/discovery.h"

namespace vorandel_cli_core::handler::skills {
namespace {

namespace loader = vorandel_skills::loader;
using nlohmann::json;
using protocol::Response;
using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;
using vorandel_skills::types::SkillSource;

constexpr std::string_view kUnknownSkillsMethod = "unknown skills method: {}";
constexpr std::string_view kMissingName = "missing params.name";
constexpr std::string_view kSkillNotFound = "skill not found: {}";

struct SkillsParams {
  loader::SkillDiscoveryOptions options;
  std::optional<std::string> name;
};

// The string items of an array; other items are skipped.
ReadResult<std::vector<std::filesystem::path>> read_dirs(JsonView v) {
  if (!v.is_array()) {
    return vorandel_platform::Failure{vorandel_platform::invalid_type(v, "a sequence")};
  }
  std::vector<std::filesystem::path> dirs;
  for (std::string& dir : vorandel_platform::lenient_strings(v)) dirs.emplace_back(std::move(dir));
  return dirs;
}

// Items that are objects with a string "dir"; any "source" but exactly "user"
// or "agent" (another text, another type, none) means the project.
ReadResult<std::vector<loader::CommandsDir>> read_commands_dirs(JsonView v) {
  if (!v.is_array()) {
    return vorandel_platform::Failure{vorandel_platform::invalid_type(v, "a sequence")};
  }
  std::vector<loader::CommandsDir> dirs;
  for (std::size_t i = 0; i < v.size(); ++i) {
    JsonView item = v.element(i);
    auto dir = vorandel_platform::lenient_member<std::string>(item, "dir");
    if (!dir) continue;
    SkillSource source = SkillSource::Project;
    if (auto text = vorandel_platform::lenient_member<std::string>(item, "source")) {
      source = vorandel_skills::types::source_from_name(*text).value_or(source);
    }
    dirs.push_back({.dir = std::move(*dir), .source = source});
  }
  return dirs;
}

ReadResult<std::filesystem::path> read_dir(JsonView v) {
  auto text = vorandel_platform::read_string(v);
  if (!text) return vorandel_platform::Failure{std::move(text).error()};
  return std::filesystem::path(std::move(*text));
}

// Params that are absent, null or not an object leave every key missing, and
// a key of the wrong type counts as missing.
ReadResult<SkillsParams> read_params(const protocol::Params& params) {
  using vorandel_platform::lenient_field;
  SkillsParams p;
  if (!params || !params->is_object()) return p;
  std::optional<std::vector<std::filesystem::path>> extra_dirs;
  std::optional<std::vector<loader::CommandsDir>> commands_dirs;
  auto status = vorandel_platform::read_struct(
      *params, "SkillsParams",
      {lenient_field("user_dir", p.options.user_dir, read_dir),
       lenient_field("project_dir", p.options.project_dir, read_dir),
       lenient_field("extra_dirs", extra_dirs, read_dirs),
       lenient_field("commands_dirs", commands_dirs, read_commands_dirs),
       lenient_field("name", p.name)});
  p.options.extra_dirs = std::move(extra_dirs).value_or(std::vector<std::filesystem::path>{});
  p.options.commands_dirs = std::move(commands_dirs).value_or(std::vector<loader::CommandsDir>{});
  return vorandel_platform::finish(std::move(status), std::move(p));
}

Response discover(const RequestContext& context, const SkillsParams& params) {
  json skills = json::array();
  for (const auto& skill : loader::discover_skill_summaries(params.options)) {
    skills.push_back(vorandel_skills::json_form::summary_json(skill));
  }
  const std::size_t total = skills.size();
  return Response::ok(context.request.id, json{{"skills", std::move(skills)}, {"total", total}});
}

// The name is used as given: not trimmed and not checked against the name rule.
Response get(const RequestContext& context, const SkillsParams& params) {
  if (!params.name) {
    return Response::err(context.request.id, protocol::kInvalidRequest, std::string(kMissingName));
  }
  auto skill = loader::get_skill(params.options, *params.name);
  if (!skill) {
    return Response::err(context.request.id, protocol::kInvalidRequest,
                         fmt::format(kSkillNotFound, *params.name));
  }
  return Response::ok(context.request.id, vorandel_skills::json_form::full_json(*skill));
}

using Command = Response (*)(const RequestContext&, const SkillsParams&);

template <Command command>
Response run(const RequestContext& context) {
  auto params = read_params(context.request.params);
  if (!params) {
    return Response::err(context.request.id, protocol::kInvalidRequest, params.error().message());
  }
  return command(context, *params);
}

Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownSkillsMethod);
}

constexpr std::array<Route<MethodHandler>, 2> kRoutes = {{
    {"skills.discover", run<discover>},
    {"skills.get", run<get>},
}};

constexpr MethodRoutes kTable{"skills.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::skills
