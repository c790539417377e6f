// The "images." methods: a conversation's images in the content-addressed image store.
// "images.save" stores base64 bytes and answers the ref, "images.resolve-ref" turns a ref back
// into a file path, "images.delete-conversation" removes a conversation's images.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "handler/cancelable.h"
#include "handler/reply.h"
#include "handler/routes.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/image_store.h"

namespace vorandel_cli_core::handler::images {
namespace {

using nlohmann::json;
using protocol::Request;
using protocol::Response;
using vorandel_session::image_store::ImageStore;

constexpr std::string_view kUnknownImagesMethod = "unknown images method: {}";
constexpr std::string_view kMissingConversationId = "missing params.conversation_id";
constexpr std::string_view kMissingMediaType = "missing params.media_type";
constexpr std::string_view kMissingData = "missing params.data";
constexpr std::string_view kMissingRef = "missing params.ref";
constexpr std::string_view kOk = "ok";

// Every param of the family; a value that is not a JSON string counts as missing.
struct ImagesParams {
  // Optional for each of the three methods: without it the store is built with no root and settles
  // the place itself.
  std::optional<std::string> images_dir;
  std::optional<std::string> conversation_id;
  std::optional<std::string> media_type;
  // Handed to the store as the text that came in; nothing in this family decodes or checks it
  // first.
  std::optional<std::string> data;
  std::optional<std::string> ref;
};

// Keys are looked up only in an object; any other params leave every key missing.
vorandel_platform::ReadResult<ImagesParams> read_params(const json& params) {
  using vorandel_platform::lenient_field;
  ImagesParams p;
  if (!params.is_object()) return p;
  auto status =
      vorandel_platform::read_struct(params, "ImagesParams",
                                     {lenient_field("images_dir", p.images_dir),
                                      lenient_field("conversation_id", p.conversation_id),
                                      lenient_field("media_type", p.media_type),
                                      lenient_field("data", p.data), lenient_field("ref", p.ref)});
  return vorandel_platform::finish(std::move(status), std::move(p));
}

// What one method gets: the request, its params and the store they name.
struct Call {
  // The members are references to locals of run and to its context, so a Call must not outlive the
  // method it is passed to. Work that may run elsewhere has to take copies.
  const Request& request;
  const ImagesParams& params;
  const ImageStore& store;
  const vorandel_platform::CancellationToken& cancel;
};

Response invalid(const Call& call, std::string_view text) {
  return Response::err(call.request.id, protocol::kInvalidRequest, std::string(text));
}

Response failed(const Call& call, const vorandel_session::image_store::ImageStoreError& error) {
  return Response::err(call.request.id, protocol::kFailed, error.message());
}

Response cancelled(const Call& call) {
  return Response::err(call.request.id, protocol::kFailed, std::string(kRequestCancelled));
}

Response save(const Call& call) {
  // The order of these tests decides which text a request with several gaps gets: an empty object
  // is told about conversation_id, not about data. Only absence is tested, so an empty string goes
  // on to the store.
  if (!call.params.conversation_id) return invalid(call, kMissingConversationId);
  if (!call.params.media_type) return invalid(call, kMissingMediaType);
  if (!call.params.data) return invalid(call, kMissingData);
  // The lambda owns copies of the store and the params, so the work does not depend on the
  // references in Call.
  auto done = run_cancelable(call.cancel, [store = call.store, params = call.params] {
    return store.save(*params.conversation_id, *params.media_type, *params.data);
  });
  // The result has two layers: an empty outer one means the request was cancelled, an error in the
  // inner one means the store refused. The outer layer must be tested first, and only after both
  // tests does **done give the ref.
  if (!done) return cancelled(call);
  if (!*done) return failed(call, done->error());
  return Response::ok(call.request.id, json{{"ref", std::move(**done)}});
}

Response resolve_ref(const Call& call) {
  if (!call.params.ref) return invalid(call, kMissingRef);
  // Runs directly on the calling thread, without run_cancelable, so the request's cancel token has
  // no effect on this method.
  auto path = call.store.resolve_ref(*call.params.ref);
  if (!path) return failed(call, path.error());
  // A native path may hold bytes that are not UTF-8, which a JSON string cannot carry, hence the
  // lossy conversion.
  return Response::ok(call.request.id,
                      json{{"path", vorandel_platform::utf8_lossy(path->native())}});
}

Response delete_conversation(const Call& call) {
  if (!call.params.conversation_id) return invalid(call, kMissingConversationId);
  auto done = run_cancelable(call.cancel, [store = call.store, id = *call.params.conversation_id] {
    return store.delete_conversation(id);
  });
  if (!done) return cancelled(call);
  if (!*done) return failed(call, done->error());
  // Answers with a bare JSON string, unlike the other two methods, which answer with an object.
  return Response::ok(call.request.id, std::string(kOk));
}

// Does the shared work of the routes: reads the params, builds the store they name and calls the
// method given as template argument. Each instantiation is a plain function that fits the route
// table.
template <Response (*method)(const Call&)>
Response run(const RequestContext& context) {
  const Request& request = context.request;
  // Absent params are read as JSON null, which leaves every field missing instead of failing; the
  // test for absence follows below.
  auto params = read_params(request.params.value_or(json()));
  if (!params)
    return Response::err(request.id, protocol::kInvalidRequest, params.error().message());
  std::optional<std::filesystem::path> root;
  if (params->images_dir) root = *params->images_dir;
  const ImageStore store(std::move(root));
  Call call{request, *params, store, context.cancel};
  // Placed after the Call is built because invalid needs one. Without this test, a request with no
  // params at all would be told about the first missing field of its method.
  if (!request.params) return invalid(call, kMissingParams);
  return method(call);
}

Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownImagesMethod);
}

constexpr std::array<Route<MethodHandler>, 3> kRoutes = {{
    {"images.save", run<save>},
    {"images.resolve-ref", run<resolve_ref>},
    {"images.delete-conversation", run<delete_conversation>},
}};

constexpr MethodRoutes kTable{"images.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::images
