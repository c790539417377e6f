// `vorandel session …`: one "session." request; the session id is the positional
// argument, and every subcommand may name the sessions directory with
// --sessions-dir.

#include <string_view>
#include <variant>

#include "commands.h"
#include "dispatch.h"
#include "params.h"

namespace vorandel {
// Each action's request, in the action's own namespace: std::visit below finds the
// overload for the action's type there.
namespace session_action {

using nlohmann::json;

// Without options the params stay an empty object, not null; page 2 alone gives {"page": 2}.
MethodCall call_for(const List& action) {
  MethodCall call{"session.list"};
  add_number(call.params, "page", action.page);
  add_number(call.params, "per_page", action.per_page);
  return call;
}

MethodCall call_for(const Load& action) {
  // The JSON library turns a braced list of pairs that each start with a string into an object,
  // here {"session_id": …}; offset and limit are then added to that object.
  MethodCall call{"session.load", {{"session_id", action.session_id}}};
  add_number(call.params, "offset", action.offset);
  add_number(call.params, "limit", action.limit);
  return call;
}

MethodCall call_for(const Exists& action) {
  return {"session.exists", {{"session_id", action.session_id}}};
}

MethodCall call_for(const Delete& action) {
  return {"session.delete", {{"session_id", action.session_id}}};
}

MethodCall call_for(const LoadCompaction& action) {
  return {"session.load-compaction", {{"session_id", action.session_id}}};
}

MethodCall call_for(const SaveCompaction& action) {
  return {"session.save-compaction",
          {{"session_id", action.session_id},
           {"summary", action.summary},
           {"covered_message_count", action.covered_message_count}}};
}

MethodCall call_for(const Append& action) {
  // Read before the call is built, so a bad file ends the process here. The move below keeps the
  // parsed tree from being copied.
  json message = read_json_file(action.file);
  return {"session.append", {{"session_id", action.session_id}, {"message", std::move(message)}}};
}

MethodCall call_for(const AppendAll& action) {
  // The file's whole value becomes "messages", so one request carries the batch.
  json messages = read_json_file(action.file);
  return {"session.append-all",
          {{"session_id", action.session_id}, {"messages", std::move(messages)}}};
}

MethodCall call_for(const EditMessage& action) {
  json message = read_json_file(action.file);
  return {"session.edit-message",
          {{"session_id", action.session_id},
           {"index", action.index},
           {"message", std::move(message)}}};
}

MethodCall call_for(const DeleteMessage& action) {
  return {"session.delete-message", {{"session_id", action.session_id}, {"index", action.index}}};
}

MethodCall call_for(const Fork& action) {
  return {"session.fork", {{"session_id", action.session_id}, {"from_index", action.from_index}}};
}

}  // namespace session_action

// Every action type needs a call_for overload and a sessions_dir field, or the lambda does not
// compile. Control comes back only when the reply had no error, since dispatch ends the process
// otherwise.
void run_session(const SessionAction& action) {
  std::visit(
      [](const auto& chosen) {
        MethodCall call = call_for(chosen);
        // The method is a view of a string literal, so it stays valid, and moving the params
        // leaves it untouched whichever argument is evaluated first.
        dispatch(call.method,
                 params_with_sessions_dir(std::move(call.params), chosen.sessions_dir));
      },
      action);
}

}  // namespace vorandel
