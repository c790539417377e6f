// The "config." methods: the host reads and edits config.toml. Each request
// makes its own store (on "config_path" when that is a string, else the default
// file), checks its params, and leaves loading, changing and saving to the
// configuration store's edits.

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "handler/reply.h"
#include "handler/routes.h"
#include "vorandel_config/edits.h"
#include "vorandel_config/json_form.h"
#include "vorandel_config/store.h"
#include "vorandel_config/system_prompt.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::config {
namespace {

namespace edits = vorandel_config::edits;
namespace json_form = vorandel_config::json_form;
using nlohmann::json;
using protocol::Response;
using vorandel_config::store::ConfigStore;
using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;

constexpr std::string_view kUnknownConfigMethod = "unknown config method: {}";
constexpr std::string_view kMissingConfig = "missing params.config";
constexpr std::string_view kMissingProvider = "missing params.provider";
constexpr std::string_view kMissingId = "missing params.id";
constexpr std::string_view kMissingLanguage = "missing params.language";
constexpr std::string_view kMissingPath = "missing params.path";
constexpr std::string_view kMissingPrompt = "missing params.prompt";
constexpr std::string_view kMissingName = "missing params.name";
constexpr std::string_view kInvalidConfig = "invalid config: {}";
constexpr std::string_view kInvalidProvider = "invalid provider: {}";
constexpr std::string_view kOk = "ok";

// The params of every config method. A text param of another JSON type counts
// as absent; "config", "provider" and "models" count as present whatever their
// type (null included), and each method says what it makes of them.
struct ConfigParams {
  // Kept apart from the fields so that a command can tell "no params at all" from "params without
  // the needed key" and answer each with its own message.
  bool given = false;  // absent or null params are not given
  std::optional<std::string> config_path;
  std::optional<std::string> id;
  std::optional<std::string> model;
  std::optional<std::string> api_key;
  std::optional<std::string> base_url;
  std::optional<std::string> language;
  std::optional<std::string> path;
  std::optional<std::string> prompt;
  std::optional<std::string> name;
  std::optional<json> config;
  std::optional<json> provider;
  std::optional<json> models;
};

// Wraps whatever value is there, null included, in a filled optional. So {"config": null} passes a
// command's presence check and goes on to the reader or edit behind it, while a missing key leaves
// the optional empty.
ReadResult<std::optional<json>> read_present(JsonView v) {
  return std::optional<json>(v.to_json());
}

// Keys are looked up only in an object; any other params leave every key missing.
ReadResult<ConfigParams> read_params(const protocol::Params& params) {
  using vorandel_platform::defaulted_field;
  using vorandel_platform::lenient_field;
  ConfigParams p;
  // Set before the object check, so params such as [] count as given with every key missing:
  // "config.save" then answers "missing params.config", not the reply for missing params.
  p.given = static_cast<bool>(params);
  if (!params || !params->is_object()) return p;
  auto status = vorandel_platform::read_struct(
      *params, "ConfigParams",
      {lenient_field("config_path", p.config_path), lenient_field("id", p.id),
       lenient_field("model", p.model), lenient_field("api_key", p.api_key),
       lenient_field("base_url", p.base_url), lenient_field("language", p.language),
       lenient_field("path", p.path), lenient_field("prompt", p.prompt),
       lenient_field("name", p.name), defaulted_field("config", p.config, read_present),
       defaulted_field("provider", p.provider, read_present),
       defaulted_field("models", p.models, read_present)});
  return vorandel_platform::finish(std::move(status), std::move(p));
}

// What one command gets.
struct Call {
  // The request, params and token are borrowed from the frame of `run`, so a Call must not be kept
  // after the command returns. Only the store is the Call's own.
  const protocol::Request& request;
  const ConfigParams& params;
  ConfigStore store;
  // Ends a change's wait for the update lock.
  const vorandel_platform::CancellationToken& cancel;
};

Response invalid(const Call& call, std::string message) {
  return Response::err(call.request.id, protocol::kInvalidRequest, std::move(message));
}

// Takes the fixed messages, since a string_view does not convert to std::string by itself.
// Formatted messages are already strings and pick the other overload.
Response invalid(const Call& call, std::string_view message) {
  return invalid(call, std::string(message));
}

// A store failure is the operation's own failure (-3); every other refusal is
// about what the request asked for (-2).
Response failed(const Call& call, const edits::EditError& error) {
  int code =
      error.kind == edits::EditError::Kind::Store ? protocol::kFailed : protocol::kInvalidRequest;
  return Response::err(call.request.id, code, error.message());
}

// Common end of the commands that return a value: `shape` turns that value into the reply's JSON
// and runs only on success, so it never has to deal with an error.
template <class T, class Shape>
Response reply(const Call& call, edits::EditResult<T> result, Shape shape) {
  if (!result) return failed(call, result.error());
  return Response::ok(call.request.id, shape(*result));
}

// For edits that return no value to show: success is the plain string "ok".
Response reply_ok(const Call& call, const edits::EditResult<void>& result) {
  if (!result) return failed(call, result.error());
  return Response::ok(call.request.id, json(kOk));
}

// A setting that has no value is answered as JSON null, which the host can tell apart from an
// empty text.
json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

// A generic lambda, so one shape serves whole configurations and single providers alike; the
// record's type picks the `to_json` overload.
const auto record_json = [](const auto& record) { return json_form::to_json(record); };

Response load(const Call& call) { return reply(call, edits::load(call.store), record_json); }

// The checks run from the outside in (params, then "config", then its form), and the edit is
// reached only when all of them pass, so a refused request changes nothing in the store.
Response save(const Call& call) {
  if (!call.params.given) return invalid(call, kMissingParams);
  if (!call.params.config) return invalid(call, kMissingConfig);
  auto config = json_form::app_config_from_value(*call.params.config);
  if (!config) return invalid(call, fmt::format(kInvalidConfig, config.error()));
  return reply_ok(call, edits::replace(call.store, *config, call.cancel));
}

Response path(const Call& call) {
  // A native path may hold bytes that are not UTF-8, and the JSON library throws when it
  // serializes such a string; the conversion comes first for that reason.
  return Response::ok(call.request.id,
                      json(vorandel_platform::utf8_lossy(call.store.path().native())));
}

// Loads the whole configuration and answers with its defaults alone, so a load failure is reported
// just as in `load`.
Response get_default(const Call& call) {
  return reply(call, edits::load(call.store),
               [](const auto& config) { return json_form::to_json(config.defaults); });
}

Response set_default(const Call& call) {
  if (!call.params.given) return invalid(call, kMissingParams);
  // The default provider is the text form of "provider", which add-provider reads as a record.
  std::optional<std::string> provider;
  if (call.params.provider) {
    // A "provider" that is not a string, such as a record meant for add-provider, becomes an empty
    // optional here and is passed on as if absent, not refused.
    provider = vorandel_platform::lenient_as<std::string>(*call.params.provider);
  }
  return reply(call,
               edits::set_default(call.store, std::move(provider), call.params.model, call.cancel),
               record_json);
}

Response get_provider(const Call& call) {
  // There is no separate check for missing params: they leave `id` empty too, so both cases get
  // the "missing params.id" answer.
  if (!call.params.id) return invalid(call, kMissingId);
  return reply(call, edits::get_provider(call.store, *call.params.id), record_json);
}

Response add_provider(const Call& call) {
  if (!call.params.given) return invalid(call, kMissingParams);
  if (!call.params.provider) return invalid(call, kMissingProvider);
  // Read into a typed record before the store is touched; a value that does not read is refused
  // with the reader's own message inside "invalid provider: ...".
  auto provider = json_form::provider_config_from_value(*call.params.provider);
  if (!provider) return invalid(call, fmt::format(kInvalidProvider, provider.error()));
  return reply_ok(call, edits::add_provider(call.store, std::move(*provider), call.cancel));
}

Response edit_provider(const Call& call) {
  if (!call.params.given) return invalid(call, kMissingParams);
  if (!call.params.id) return invalid(call, kMissingId);
  // Fields the host left out stay empty in the edit. An "api_key" of another type, say 5, was
  // already read as absent, so it does not fail the request either.
  edits::ProviderEdit edit{.api_key = call.params.api_key, .base_url = call.params.base_url};
  // Models that do not read as a model list are ignored; the other changes still apply.
  if (call.params.models && call.params.models->is_array()) {
    // `edit.models` is filled only when the whole list reads; otherwise it stays empty, as if
    // "models" had not been sent.
    if (auto models = json_form::models_from_value(*call.params.models)) edit.models = *models;
  }
  return reply(call,
               edits::edit_provider(call.store, *call.params.id, std::move(edit), call.cancel),
               record_json);
}

Response remove_provider(const Call& call) {
  if (!call.params.id) return invalid(call, kMissingId);
  return reply_ok(call, edits::remove_provider(call.store, *call.params.id, call.cancel));
}

Response get_text(const Call& call, edits::TextSetting setting) {
  return reply(call, edits::get_text(call.store, setting), text_or_null);
}

// Shared by the three text settings; the caller supplies the value it took from its own param and
// the message for when that is missing. Only absence is refused here: an empty string is a value
// and goes on to the edit. The reply shows the text that the edit returned, not the one the host
// sent.
Response set_text(const Call& call, edits::TextSetting setting,
                  const std::optional<std::string>& value, std::string_view missing) {
  if (!value) return invalid(call, missing);
  return reply(call, edits::set_text(call.store, setting, *value, call.cancel),
               [](const std::string& text) { return json(text); });
}

Response get_language(const Call& call) { return get_text(call, edits::TextSetting::Language); }

Response set_language(const Call& call) {
  return set_text(call, edits::TextSetting::Language, call.params.language, kMissingLanguage);
}

Response get_skills_root(const Call& call) {
  return get_text(call, edits::TextSetting::SkillsRoot);
}

Response set_skills_root(const Call& call) {
  return set_text(call, edits::TextSetting::SkillsRoot, call.params.path, kMissingPath);
}

// The stored prompt only: neither the built-in prompt nor the extra text.
Response get_system_prompt(const Call& call) {
  return get_text(call, edits::TextSetting::SystemPrompt);
}

Response set_system_prompt(const Call& call) {
  return set_text(call, edits::TextSetting::SystemPrompt, call.params.prompt, kMissingPrompt);
}

Response get_channel(const Call& call) {
  if (!call.params.name) return invalid(call, kMissingName);
  // A channel without a value is answered as null and not as an error, so the host cannot tell it
  // from a channel whose stored value is null.
  return reply(call, edits::get_channel(call.store, *call.params.name),
               [](const std::optional<json>& value) { return value.value_or(json()); });
}

Response set_channel(const Call& call) {
  if (!call.params.given) return invalid(call, kMissingParams);
  if (!call.params.name) return invalid(call, kMissingName);
  // Checks presence only: the value is handed to the edit as raw JSON, without the typed reading
  // that `save` and `add_provider` do, and null gets through as well.
  if (!call.params.config) return invalid(call, kMissingConfig);
  return reply_ok(
      call, edits::set_channel(call.store, *call.params.name, *call.params.config, call.cancel));
}

using Command = Response (*)(const Call&);

// Reads the params once and runs `command` on them with the request's store.
template <Command command>
Response run(const RequestContext& context) {
  // This local outlives the command, which runs before the function returns, so the reference to
  // it in Call stays valid throughout.
  auto params = read_params(context.request.params);
  if (!params) {
    return Response::err(context.request.id, protocol::kInvalidRequest, params.error().message());
  }
  // Chosen anew for each request, so two requests with different "config_path" values work on
  // different files. A path that is not a string was read as absent and leads to the default file.
  ConfigStore store =
      params->config_path ? ConfigStore(*params->config_path) : ConfigStore::new_default();
  // The command is a template argument, which makes each `run<...>` a plain function with the
  // MethodHandler signature that can stand in the constant table below.
  return command(Call{context.request, *params, std::move(store), context.cancel});
}

// Needs neither params nor a store.
Response get_default_system_prompt(const RequestContext& context) {
  return Response::ok(context.request.id,
                      json(vorandel_config::system_prompt::kDefaultSystemPrompt));
}

Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownConfigMethod);
}

// The array's size is written out: when adding a route, raise it too, or the extra entry does not
// compile. When removing one, lower it, or an empty entry is left at the end.
constexpr std::array<Route<MethodHandler>, 18> kRoutes = {{
    {"config.load", run<load>},
    {"config.save", run<save>},
    {"config.path", run<path>},
    {"config.get-default", run<get_default>},
    {"config.set-default", run<set_default>},
    {"config.get-provider", run<get_provider>},
    {"config.add-provider", run<add_provider>},
    {"config.edit-provider", run<edit_provider>},
    {"config.remove-provider", run<remove_provider>},
    {"config.get-language", run<get_language>},
    {"config.set-language", run<set_language>},
    {"config.get-skills-root", run<get_skills_root>},
    {"config.set-skills-root", run<set_skills_root>},
    {"config.get-system-prompt", run<get_system_prompt>},
    {"config.set-system-prompt", run<set_system_prompt>},
    {"config.get-default-system-prompt", get_default_system_prompt},
    {"config.get-channel", run<get_channel>},
    {"config.set-channel", run<set_channel>},
}};

constexpr MethodRoutes kTable{"config.", kRoutes, unknown};

}  // namespace

// The table has static storage, so the dispatcher can keep its address for the life of the
// program.
const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::config
