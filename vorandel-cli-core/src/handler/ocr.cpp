// The "ocr." methods. The OCR tool is not built yet: every one answers -3
// "… is not available in this build" once its params are checked.

#include <array>

#include "handler/reply.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler::ocr {
namespace {

constexpr std::string_view kUnknownOcrMethod = "unknown OCR method: {}";
constexpr std::string_view kMissingPath = "missing params.path";

protocol::Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownOcrMethod);
}

// "path" may hold any value; only its absence is refused here.
protocol::Response recognize(const RequestContext& context) {
  const auto& params = context.request.params;
  if (!params || !params->is_object() || !params->contains("path")) {
    return protocol::Response::err(context.request.id, protocol::kInvalidRequest,
                                   std::string(kMissingPath));
  }
  return not_available(context);
}

constexpr std::array<Route<MethodHandler>, 4> kRoutes = {{
    {"ocr.status", not_available},
    {"ocr.check", not_available},
    {"ocr.install", not_available},
    {"ocr.recognize", recognize},
}};

constexpr MethodRoutes kTable{"ocr.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::ocr
