#pragma once

// The "ocr" tool: text from a local image, for models that cannot look at
// images. Recognition runs in a Python process of its own, the runner script
// started through the link "bin/vorandel-ocr" of the persistent tool runtime
// "vorandel-ocr", which holds the pinned OCR engine packages. The tool prepares
// that runtime on demand, checks the image, sends the runner one JSON request
// and hands its JSON reply back unchanged.
//
//   OcrTool tool(cwd);
//   tool.execute({{"path", "scan.png"}, {"table", true}}, token, nullptr);  // recognise
//   tool.execute({{"action", "status"}}, token, nullptr);                   // what is installed

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"
#include "vorandel_tools/python/persistent_runtime.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::ocr {

inline constexpr std::string_view kOcrOwnerId = "vorandel-ocr";
inline constexpr std::string_view kOcrRunnerFileName = "rapidocr-runner.py";
inline constexpr std::string_view kRapidOcrVersion = "3.8.1";
inline constexpr std::string_view kOnnxRuntimeVersion = "1.25.1";
inline constexpr std::uint64_t kDefaultMaxTextChars = 12000;
inline constexpr std::uint64_t kDefaultTimeoutSecs = 120;
inline constexpr std::uint64_t kMaxImageBytes = 26214400;

// The one request a runner reads.
struct RunnerRequest {
  std::string action;               // "recognize" or "check"
  std::optional<std::string> path;  // the image, for "recognize"
  bool include_boxes = false;
  std::uint64_t max_text_chars = 0;
  bool table = false;
};

// What is installed, as the status and install actions report it.
struct OcrStatus {
  bool installed = false;  // the stored manifest is the OCR owner's
  bool ready = false;      // installed, with its environment, runner and link in place
  std::string runner_path;
  std::string venv_path;
};

// The owner of the OCR runtime whose root is `root`.
python_runtime::PythonRuntimeOwnerHint ocr_owner(const std::filesystem::path& root);

// The runner script the program carries.
std::string_view ocr_runner_script();

// Puts the runner into `root` (created when missing); the file is replaced,
// whole, only when its content differs. Returns the script's path.
vorandel_platform::Result<std::filesystem::path> write_runner_script(
    const std::filesystem::path& root);

// Writes the runner and materialises the OCR runtime.
vorandel_platform::Status ensure_ocr_runtime();

// Reads the state of the runtime; installs nothing.
vorandel_platform::Result<OcrStatus> ocr_status();

// The status as pretty JSON text.
types::ToolResult json_result(const OcrStatus& status);

// Runs one request through the runtime's runner, prepared first when needed.
// The time-out and the token end the runner with its whole process group.
types::ToolResult run_runner(const RunnerRequest& request, std::uint64_t timeout_secs,
                             const vorandel_platform::CancellationToken& cancel);

class OcrTool : public types::Tool {
 public:
  // `cwd`: what relative image paths count from.
  explicit OcrTool(std::filesystem::path cwd) : cwd_(std::move(cwd)) {}

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  bool deferred() const override { return true; }
  std::vector<std::string_view> tags() const override;
  std::optional<std::string_view> prompt_snippet() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  std::filesystem::path cwd_;
};

}  // namespace vorandel_tools::ocr
