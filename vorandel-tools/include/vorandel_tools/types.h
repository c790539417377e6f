#pragma once

// The contract every tool shares: the `Tool` interface, one call the model asked
// for, and the result of a call with its JSON forms.
//
// A tool never fails a call: every failure, from a missing argument to an I/O
// error, comes back as a `ToolResult` with `is_error` set and the message as its
// only text item.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/result.h"

namespace vorandel_tools::types {

// The result text of a call that its cancellation token stopped.
inline constexpr std::string_view kAborted = "Aborted";

struct TextContent {
  std::string text;
  friend bool operator==(const TextContent&, const TextContent&) = default;
};

// An image carried through unchanged: the encoded data and its media type.
struct ImageContent {
  std::string data;
  std::string media_type;
  friend bool operator==(const ImageContent&, const ImageContent&) = default;
};

using ToolContent = std::variant<TextContent, ImageContent>;

struct ToolResult {
  std::vector<ToolContent> content;
  bool is_error = false;

  // One text item, not an error (also for the empty text).
  static ToolResult text(std::string text);
  // One text item holding the message, `is_error` set.
  static ToolResult error(std::string message);

  friend bool operator==(const ToolResult&, const ToolResult&) = default;
};

// {"content":[{"text":...,"type":"text"} | {"data":...,"media_type":...,"type":"image"}],
//  "is_error":bool}
nlohmann::json to_json(const ToolResult& result);

// Reads a result that arrives from outside (a host's answer to a tool call):
// "content" required, "is_error" optional (false); unknown keys ignored; also
// the positional form [content, is_error]. Parse outside text with
// `vorandel_platform::read_json_text(text, read_tool_result)`.
vorandel_platform::ReadResult<ToolResult> read_tool_result(vorandel_platform::JsonView value);

// One tool invocation asked for by the model. Copying it copies everything.
struct ToolCall {
  std::string id;
  std::string name;
  nlohmann::json input;
};

// Receives partial results while a call runs; valid only during the call.
using ToolUpdate = std::function<void(ToolResult)>;

// Every tool implements this. Tools are shared (`ToolHandle`) and may be called
// from several threads at once, so a tool keeps no per-call state in the object
// and guards whatever it shares between calls itself.
class Tool {
 public:
  virtual ~Tool() = default;

  // The name the model calls the tool by, and its registry key.
  virtual std::string_view name() const = 0;
  virtual std::string_view description() const = 0;
  // A JSON Schema object for the arguments, built anew on every call.
  virtual nlohmann::json parameters() const = 0;
  // Offered to the model only through the deferred-tools listing.
  virtual bool deferred() const { return false; }
  // Keywords for tool discovery.
  virtual std::vector<std::string_view> tags() const { return {}; }
  // A one-line hint for the system prompt.
  virtual std::optional<std::string_view> prompt_snippet() const { return std::nullopt; }
  // Guideline sentences for the system prompt.
  virtual std::optional<std::vector<std::string_view>> prompt_guidelines() const {
    return std::nullopt;
  }
  // Runs the call on the calling thread and returns its result; callers that
  // want calls to overlap run them on threads of their own. `cancel` may be
  // watched to stop early (a default token never fires); `on_update`, when
  // given, may be called with partial results before the call returns.
  virtual ToolResult execute(nlohmann::json arguments,
                             const vorandel_platform::CancellationToken& cancel,
                             const ToolUpdate* on_update) const = 0;
};

using ToolHandle = std::shared_ptr<Tool>;

// The tool's description for listings and the model: "name", "description",
// "input_schema", "deferred", "tags" always; "prompt_snippet" and
// "prompt_guidelines" only when the tool gives them.
nlohmann::json tool_to_schema(const Tool& tool);

}  // namespace vorandel_tools::types
