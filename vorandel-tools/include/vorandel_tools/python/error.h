#pragma once

// The failure of a managed-runtime operation: an English text for the model or
// the host, and whether the caller's cancellation or time limit ended it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/result.h"

namespace vorandel_tools::python_runtime {

inline constexpr std::string_view kPreparationCancelled =
    "Python environment preparation was cancelled";
inline constexpr std::string_view kPreparationTimedOut =
    "Python environment preparation did not finish within the time limit";

struct PythonRuntimeError {
  enum class Kind {
    Failed,     // the text says why
    Cancelled,  // the caller's token fired while waiting or preparing
    TimedOut,   // the caller's deadline passed while waiting or preparing
  };

  Kind kind = Kind::Failed;
  std::string detail;

  std::string message() const { return detail; }
};

template <class T>
using RuntimeResult = vorandel_platform::Result<T, PythonRuntimeError>;
using RuntimeStatus = vorandel_platform::Result<void, PythonRuntimeError>;

// When a caller's waits must end, whatever its token says.
using Deadline = std::chrono::steady_clock::time_point;

inline PythonRuntimeError runtime_failure(std::string text) {
  return {PythonRuntimeError::Kind::Failed, std::move(text)};
}
inline PythonRuntimeError runtime_cancelled() {
  return {PythonRuntimeError::Kind::Cancelled, std::string(kPreparationCancelled)};
}
inline PythonRuntimeError runtime_timed_out() {
  return {PythonRuntimeError::Kind::TimedOut, std::string(kPreparationTimedOut)};
}

}  // namespace vorandel_tools::python_runtime
