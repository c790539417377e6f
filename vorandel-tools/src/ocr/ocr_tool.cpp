/*
 * Turns the JSON arguments of an OCR request into one of four actions and carries it out. execute
 * picks the action first; status reads the runtime's state, install sets the runtime up and then
 * reads that state, and check and recognize go through run_runner to the Python runner. For
 * recognize, the image is examined here before the runner is called, so a bad path or type is
 * reported without setting up the runtime or starting a process. Errors travel as Result values up
 * to execute, which returns them as error results.
 */
#include "vorandel_tools/ocr/ocr_tool.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/format.h>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/args.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::ocr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using types::ToolResult;

constexpr std::string_view kName = "ocr";
constexpr std::string_view kDescription =
    "Extract and recognize text from a local image file using Vorandel local OCR / image text "
    "recognition. Use this when the user provides an image or screenshot and the current model "
    "cannot directly inspect images.";
constexpr std::string_view kPromptSnippet =
    "Use ocr to extract text from local images and screenshots before answering text-only "
    "questions about their contents.";
// Entries are lower-case and carry no dot, because recognize compares them with what
// image_extension returns. The count 7 is part of the type and has to grow with the list.
constexpr std::array<std::string_view, 7> kImageExtensions = {"png", "jpg", "jpeg", "webp",
                                                              "bmp", "tif", "tiff"};

enum class Action { Recognize, Status, Install, Check };

// An action given as text wins over the presence of a path: {"path": "a.png"} recognizes, {"path":
// "a.png", "action": "status"} reports the status, and {} reports the status too. Names are
// matched exactly, so "Recognize" is an error. Arguments that are not a JSON object ask for the
// status.
vorandel_platform::Result<Action> choose_action(const json& arguments) {
  if (!arguments.is_object()) return Action::Status;
  if (const auto action = vorandel_platform::lenient_member<std::string>(arguments, "action")) {
    const std::string& text = *action;
    if (text == "recognize") return Action::Recognize;
    if (text == "status") return Action::Status;
    if (text == "install") return Action::Install;
    if (text == "check") return Action::Check;
    return vorandel_platform::Failure{
        fmt::format("Invalid action: {}. Expected recognize, status, install, or check", text)};
  }
  // contains looks at the key and not at its value, so {"path": null} still chooses Recognize and
  // leaves the judgement of the value to required_string in recognize.
  return arguments.contains("path") ? Action::Recognize : Action::Status;
}

// A JSON integer above zero, else the default.
std::uint64_t positive_count(const json& arguments, std::string_view name, std::uint64_t fallback) {
  if (!arguments.is_object()) return fallback;
  const auto value = util::args::optional_count(arguments, name);
  return value && *value > 0 ? *value : fallback;
}

// The object test comes first, so arguments of another JSON type read as false and do not reach
// the helper.
bool flag(const json& arguments, std::string_view name) {
  return arguments.is_object() && util::args::flag(arguments, name);
}

// The text after the last "." of the file name, lower-cased; empty for names
// without one, names whose only "." leads, and names that are not UTF-8.
std::string image_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  // "scan.PNG" gives "png" and "a.tar.gz" gives "gz". For "photo." the dot is the last character,
  // so substr starts at the end of the name and gives an empty string, which recognize rejects
  // like a missing extension.
  const std::string extension = name.substr(dot + 1);
  if (!vorandel_platform::is_valid_utf8(extension)) return {};
  return vorandel_platform::to_lower_ascii(extension);
}

// Shared by the status and install actions, so both answer with the same JSON. It reads the state
// and does not set the runtime up.
ToolResult status_result() {
  auto status = ocr_status();
  if (!status) return ToolResult::error(status.error());
  return json_result(*status);
}

// Checks run from the argument to the file itself: the path must exist, be a regular file, fit the
// size limit and have a known extension. Each failure returns at once, so run_runner sees just
// those paths that passed them all.
ToolResult recognize(const json& arguments, const fs::path& cwd,
                     const vorandel_platform::CancellationToken& cancel) {
  auto given = util::args::required_string(arguments, "path");
  if (!given) return ToolResult::error(given.error());
  const fs::path path = util::path::resolve_path(fs::path(*given), cwd);

  std::error_code error;
  // fs::status follows symbolic links, so a link to an image is judged by its target. The overload
  // with an error code is used so that a failure becomes a message and not a filesystem exception.
  const auto status = fs::status(path, error);
  if (error || !fs::exists(status)) {
    // A missing file can show in the status type with no error code set. The code is filled in
    // here so that the message below has a reason to print.
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return ToolResult::error(
        fmt::format("Error: file not found: {} ({})", path.string(),
                    vorandel_platform::io_error_from_errno(error.value()).message()));
  }
  if (!fs::is_regular_file(status)) {
    return ToolResult::error(fmt::format("Error: not a file: {}", path.string()));
  }
  const auto size = fs::file_size(path, error);
  if (error) {
    return ToolResult::error(
        fmt::format("Error: file not found: {} ({})", path.string(),
                    vorandel_platform::io_error_from_errno(error.value()).message()));
  }
  // The limit is inclusive: an image of exactly kMaxImageBytes passes, one byte more is refused.
  if (size > kMaxImageBytes) {
    return ToolResult::error(
        fmt::format("Error: image is too large for OCR ({} bytes, max {})", size, kMaxImageBytes));
  }
  const std::string extension = image_extension(path);
  // The type is decided by the file name alone; the content is not opened here. A name with no
  // extension yields an empty string, which is not in the list, and the message then ends in a
  // bare dot.
  if (std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) ==
      kImageExtensions.end()) {
    return ToolResult::error(fmt::format("Error: unsupported OCR image type: .{}", extension));
  }

  RunnerRequest request;
  request.action = "recognize";
  // The request is later dumped as JSON, and nlohmann::json throws on strings that are not valid
  // UTF-8, so the path is converted first.
  request.path = vorandel_platform::utf8_lossy(path.string());
  request.include_boxes = flag(arguments, "include_boxes");
  // Zero or an unusable value falls back to the default, so a caller cannot ask for an empty text
  // by passing 0.
  request.max_text_chars = positive_count(arguments, "max_text_chars", kDefaultMaxTextChars);
  request.table = flag(arguments, "table");
  return run_runner(request, positive_count(arguments, "timeout", kDefaultTimeoutSecs), cancel);
}

}  // namespace

std::string_view OcrTool::name() const { return kName; }

std::string_view OcrTool::description() const { return kDescription; }

// No "required" list is given, since a path is needed just for recognize, which checks it at run
// time. The defaults 12000 and 120 are written out as text here, while the code takes them from
// kDefaultMaxTextChars and kDefaultTimeoutSecs, so a change to either constant needs the matching
// description changed too.
json OcrTool::parameters() const {
  return {{"type", "object"},
          {"properties",
           {{"path",
             {{"type", "string"},
              {"description", "Path to the local image file. Required for recognize."}}},
            {"action",
             {{"type", "string"},
              {"enum", {"recognize", "status", "install", "check"}},
              {"description",
               "OCR action. Defaults to recognize when path is present, otherwise status."}}},
            {"include_boxes",
             {{"type", "boolean"},
              {"description",
               "Whether to include OCR text boxes in the JSON output. Defaults to false."}}},
            {"table",
             {{"type", "boolean"},
              {"description",
               "Whether to include a heuristic Markdown table reconstruction from OCR boxes. "
               "Defaults to false."}}},
            {"max_text_chars",
             {{"type", "number"},
              {"description", "Maximum recognized text characters to return. Defaults to 12000."}}},
            {"timeout",
             {{"type", "number"},
              {"description", "Timeout in seconds for OCR/check execution. Defaults to 120."}}}}}};
}

std::vector<std::string_view> OcrTool::tags() const {
  return {"ocr",      "image", "screenshot", "text",     "recognize", "recognition",
          "rapidocr", "local", "识别",       "文字识别", "图片识别"};
}

std::optional<std::string_view> OcrTool::prompt_snippet() const { return kPromptSnippet; }

ToolResult OcrTool::execute(json arguments, const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate*) const {
  auto action = choose_action(arguments);
  if (!action) return ToolResult::error(action.error());
  switch (*action) {
    case Action::Status:
      return status_result();
    case Action::Install:
      // Setup failures end the action here. On success the state is read afresh, so the answer
      // shows what is on disk after the setup.
      if (auto ready = ensure_ocr_runtime(); !ready) return ToolResult::error(ready.error());
      return status_result();
    case Action::Check:
      // The runner's check branch reads nothing but the action, so the empty path, the false flags
      // and the limit of 0 are placeholders. Building the engine can take time, which is why the
      // timeout argument applies here as well.
      return run_runner({"check", std::nullopt, false, 0, false},
                        positive_count(arguments, "timeout", kDefaultTimeoutSecs), cancel);
    case Action::Recognize:
      return recognize(arguments, cwd_, cancel);
  }
  // The switch returns for all four enumerators; this line gives the function a return value on
  // the path after it.
  return status_result();
}

}  // namespace vorandel_tools::ocr
