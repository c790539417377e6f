// The "temporal." methods: "temporal.resolve", a natural-language date or time
// resolved against the user's local time and zone.

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "handler/reply.h"
#include "handler/routes.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_temporal/reference.h"
#include "vorandel_temporal/resolve.h"

namespace vorandel_cli_core::handler::temporal {
namespace {

using protocol::Request;
using protocol::Response;

constexpr std::string_view kUnknownTemporalMethod = "unknown temporal method: {}";
constexpr std::string_view kInvalidParams = "invalid temporal.resolve params";

struct ResolveParams {
  std::string text;
  std::string reference_time;  // local, "%Y-%m-%dT%H:%M:%S"
  std::string timezone;        // IANA name
  std::optional<std::string> locale_hint;
};

// The text, reference time and zone are required, and the locale hint may be left out. finish
// joins the read status to the struct, so the caller gets filled params or an error.
vorandel_platform::ReadResult<ResolveParams> read_resolve_params(vorandel_platform::JsonView v) {
  using vorandel_platform::field;
  using vorandel_platform::optional_field;
  ResolveParams params;
  vorandel_platform::ReadStatus status = vorandel_platform::read_struct(
      v, "ResolveParams",
      {field("text", params.text), field("reference_time", params.reference_time),
       field("timezone", params.timezone), optional_field("locale_hint", params.locale_hint)});
  return vorandel_platform::finish(std::move(status), std::move(params));
}

// Each check ends the request with its own reply, so resolve_temporal runs only with params that
// were read and a reference that could be built.
Response resolve(const RequestContext& context) {
  const Request& request = context.request;
  if (!request.params) {
    return Response::err(request.id, protocol::kInvalidRequest, std::string(kMissingParams));
  }
  auto params = read_resolve_params(*request.params);
  if (!params) {
    // The reader's own error text is dropped here: a missing zone and a text of the wrong type
    // give the same reply.
    return Response::err(request.id, protocol::kInvalidRequest, std::string(kInvalidParams));
  }

  // The reference is built from the zone name and the local time together. A failure goes back
  // with its own text, as an invalid request.
  auto reference =
      vorandel_temporal::fixed_offset_datetime(params->timezone, params->reference_time);
  if (!reference) {
    return Response::err(request.id, protocol::kInvalidRequest, std::move(reference).error());
  }
  const vorandel_temporal::TemporalLanguage language =
      vorandel_temporal::parse_locale_hint(params->locale_hint);
  return Response::ok(request.id, vorandel_temporal::resolve_temporal(params->text, *reference,
                                                                      params->timezone, language));
}

Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownTemporalMethod);
}

// The size is written out, so a new route needs it raised: a second entry with the size left at 1
// does not compile.
constexpr std::array<Route<MethodHandler>, 1> kRoutes = {{
    {"temporal.resolve", resolve},
}};

constexpr MethodRoutes kTable{"temporal.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::temporal
