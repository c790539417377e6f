// The OCR runtime: its owner, the runner script in its root, its state, and
// one run of the runner.

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/process.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/ocr/ocr_tool.h"
#include "vorandel_tools/python/state_file.h"

namespace vorandel_tools::ocr {
namespace {

namespace fs = std::filesystem;
namespace python_runtime = vorandel_tools::python_runtime;
using types::ToolResult;
using vorandel_platform::Failure;
using vorandel_platform::ProcessEnd;

constexpr std::string_view kOcrOwnerLabel = "Vorandel Local OCR";
constexpr std::string_view kOcrOwnerSource = "agent";
constexpr std::string_view kRunnerTimedOut = "OCR runner timed out";

// Paths may hold bytes that are not UTF-8, and the JSON built from them could not be dumped
// without this conversion.
std::string lossy(const fs::path& path) { return vorandel_platform::utf8_lossy(path.string()); }

std::string system_text(const std::error_code& error) {
  return vorandel_platform::io_error_from_errno(error.value()).message();
}

// The temporary made by utf8_lossy lives until the end of the full expression, so the copy into a
// std::string is made in time even if trim hands back a view into it.
std::string trimmed_text(const std::string& bytes) {
  return std::string(vorandel_platform::trim(vorandel_platform::utf8_lossy(bytes)));
}

// Turns a timeout into a point on the process clock. A timeout too long for the clock means no
// deadline, where plain addition would overflow into a wrong time.
std::optional<vorandel_platform::ProcessSpec::Clock::time_point> deadline_after(
    std::uint64_t seconds) {
  using Clock = vorandel_platform::ProcessSpec::Clock;
  const auto now = Clock::now();
  // Whole seconds left before the clock's last value, rounded down so that the sum below cannot
  // pass it. With a clock that counts 64-bit nanoseconds from its epoch, that is at most about 9.2
  // billion seconds, so a timeout of 10000000000 gets no deadline while 120 gives now plus two
  // minutes.
  const auto room =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  if (seconds > static_cast<std::uint64_t>(room.count())) return std::nullopt;  // no limit
  return now + std::chrono::seconds(seconds);
}

// Keys in the order the runner's readers expect to see them; compact.
std::string encode_request(const RunnerRequest& request) {
  nlohmann::ordered_json value;
  value["action"] = request.action;
  // A check has no path and sends null; the runner looks at the path just for recognize, where an
  // empty or null one is an error.
  value["path"] = request.path ? nlohmann::ordered_json(*request.path) : nullptr;
  value["includeBoxes"] = request.include_boxes;
  value["maxTextChars"] = request.max_text_chars;
  value["table"] = request.table;
  // Throws when a string is not valid UTF-8; run_runner catches that and returns an error result.
  return value.dump();
}

}  // namespace

// Describes the runner to the shared Python runtime: who owns it, where its script lies and which
// packages it needs, each pinned to one exact version. ensure_ocr_runtime registers this
// description and ocr_status compares against it, so both must build it here, from the same root,
// or the comparison would be between different things.
python_runtime::PythonRuntimeOwnerHint ocr_owner(const fs::path& root) {
  python_runtime::PythonRuntimeOwnerHint owner;
  owner.id = std::string(kOcrOwnerId);
  owner.label = std::string(kOcrOwnerLabel);
  owner.source = std::string(kOcrOwnerSource);
  owner.source_root = lossy(root);
  owner.scripts.push_back({std::string(kOcrOwnerId),
                           std::string(kOcrRunnerFileName),
                           {fmt::format("rapidocr=={}", kRapidOcrVersion),
                            fmt::format("onnxruntime=={}", kOnnxRuntimeVersion)}});
  return owner;
}

// Returns the script's path, whether or not it had to be written. A file that cannot be read, as
// on the first run, goes on to the write just like one whose text differs.
vorandel_platform::Result<fs::path> write_runner_script(const fs::path& root) {
  std::error_code error;
  fs::create_directories(root, error);
  if (error) {
    return Failure{
        fmt::format("failed to create OCR runtime dir {}: {}", root.string(), system_text(error))};
  }
  const fs::path path = root / kOcrRunnerFileName;
  const std::string_view script = ocr_runner_script();
  // Rewritten only when it differs, and then whole: a runner that starts
  // meanwhile reads either the old script or the new one, never half of one.
  if (auto current = vorandel_platform::read_file(path, python_runtime::kMaxOwnFileBytes);
      current && *current == script) {
    return path;
  }
  // Mode 0644 has no execute bit: the file is passed to an interpreter and not started by itself.
  if (auto written = vorandel_platform::atomic_write_file(path, script, 0644); !written) {
    return Failure{
        fmt::format("failed to write OCR runner {}: {}", path.string(), written.error().message())};
  }
  return path;
}

// The script is written before the owner is materialized, because the owner's description names
// that file under the same root. run_runner calls this before each run, so a changed script or
// package version is taken up without a separate install action.
vorandel_platform::Status ensure_ocr_runtime() {
  auto runtime = python_runtime::python_script_runtime_environment(kOcrOwnerId);
  if (!runtime) return Failure{runtime.error()};
  if (auto script = write_runner_script(runtime->root_dir); !script) {
    return Failure{script.error()};
  }
  auto materialized =
      python_runtime::materialize_python_runtime_owner(ocr_owner(runtime->root_dir));
  if (!materialized) return Failure{materialized.error()};
  return {};
}

// Reports the state without calling ensure_ocr_runtime, so asking for the status does not install
// the runtime. Something not yet installed is a normal answer with both flags false; a failure is
// returned just when the runtime environment cannot be determined.
vorandel_platform::Result<OcrStatus> ocr_status() {
  auto runtime = python_runtime::python_script_runtime_environment(kOcrOwnerId);
  if (!runtime) return Failure{runtime.error()};
  OcrStatus status;
  const fs::path runner = runtime->root_dir / kOcrRunnerFileName;
  status.installed =
      python_runtime::owner_manifest_contract_match(*runtime, ocr_owner(runtime->root_dir));
  std::error_code error;
  // ready implies installed, and needs the environment, the script and the launcher to be present
  // as well. The error codes are not read: exists returns false when a lookup fails, so such a
  // path counts as not ready.
  status.ready = status.installed && fs::exists(runtime->venv_dir, error) &&
                 fs::exists(runner, error) &&
                 fs::exists(runtime->bin_dir / kOcrOwnerId, error);  // the link, followed
  status.runner_path = lossy(runner);
  status.venv_path = lossy(runtime->venv_dir);
  return status;
}

// Uses ordered_json so that the keys appear in the order they are set here. The engine, runtime,
// ocrVersion and modelType values repeat constants in the runner script, whose replies carry the
// same keys, so the two places have to change together.
ToolResult json_result(const OcrStatus& status) {
  nlohmann::ordered_json value;
  value["installed"] = status.installed;
  value["ready"] = status.ready;
  value["ownerId"] = kOcrOwnerId;
  value["engine"] = "rapidocr";
  value["runtime"] = "onnxruntime-cpu";
  value["rapidocrVersion"] = kRapidOcrVersion;
  value["onnxruntimeVersion"] = kOnnxRuntimeVersion;
  value["ocrVersion"] = "PP-OCRv5";
  value["modelType"] = "mobile";
  value["runnerPath"] = status.runner_path;
  value["venvPath"] = status.venv_path;
  // Null in each reply built here, since failures leave through ToolResult::error instead.
  value["error"] = nullptr;
  try {
    return ToolResult::text(value.dump(2));
  } catch (const nlohmann::json::exception& failure) {
    return ToolResult::error(fmt::format("failed to encode OCR result: {}", failure.what()));
  }
}

// Sets the runtime up if needed, starts the launcher, sends the request on its standard input and
// turns the way the process ended into a result. The runner's JSON reply is passed on as text and
// is not parsed here.
ToolResult run_runner(const RunnerRequest& request, std::uint64_t timeout_secs,
                      const vorandel_platform::CancellationToken& cancel) {
  if (auto ready = ensure_ocr_runtime(); !ready) return ToolResult::error(ready.error());
  auto runtime = python_runtime::python_script_runtime_environment(kOcrOwnerId);
  if (!runtime) return ToolResult::error(runtime.error());
  const fs::path program = runtime->bin_dir / kOcrOwnerId;

  std::string payload;
  try {
    payload = encode_request(request);
  } catch (const nlohmann::json::exception& failure) {
    return ToolResult::error(fmt::format("failed to encode OCR request: {}", failure.what()));
  }

  vorandel_platform::ProcessSpec spec;
  spec.argv = {program.string()};
  spec.cwd = runtime->root_dir.string();
  // Both variables make Python use UTF-8 whatever the locale says: the first for the standard
  // streams, the second for its defaults in general. Requests and replies can hold Chinese text,
  // which another encoding could garble or refuse.
  spec.env = {{"PYTHONIOENCODING", "utf-8"}, {"PYTHONUTF8", "1"}};
  spec.stdin_data = std::move(payload);
  // Taken after ensure_ocr_runtime has returned, so time spent installing packages does not count
  // against the timeout; just the runner's own run does.
  spec.deadline = deadline_after(timeout_secs);
  auto run = vorandel_platform::run_child_process(spec, cancel);
  if (!run) {
    return ToolResult::error(
        fmt::format("failed to start OCR runner shim {}: {}", program.string(), run.error()));
  }
  // A timed-out or cancelled run returns at once and drops its output, which may be cut off in the
  // middle. The other two ends go on, because their output can explain the result.
  switch (run->end) {
    case ProcessEnd::TimedOut:
      return ToolResult::error(std::string(kRunnerTimedOut));
    case ProcessEnd::Cancelled:
      return ToolResult::error(std::string(types::kAborted));
    case ProcessEnd::Exited:
    case ProcessEnd::Signaled:
      break;
  }
  // A request the runner did not read in full (it closed its input or ended
  // early) is not reported apart: how far the write got is a race with the
  // runner's exit, and its exit status and output say what happened.
  const std::string out = trimmed_text(run->stdout_data);
  // Success needs both a normal exit and status 0, so a run ended by a signal is handled as a
  // failure below whatever its exit_code holds. Blank output is an error even then, since the
  // runner prints a reply whenever it succeeds.
  if (run->end == ProcessEnd::Exited && run->exit_code == 0) {
    if (out.empty()) return ToolResult::error("OCR runner returned empty output");
    return ToolResult::text(out);
  }
  const std::string err = trimmed_text(run->stderr_data);
  // The runner writes its failures to stderr, so that text comes first; stdout is the fallback
  // when stderr is blank. With both blank the message is just the prefix. Anything the engine
  // printed to stderr is part of the message too.
  return ToolResult::error(fmt::format("OCR runner failed: {}", err.empty() ? out : err));
}

}  // namespace vorandel_tools::ocr
