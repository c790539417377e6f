#pragma once

// The programs a managed environment is built from: the base interpreter that
// runtime detection found (beside the executable, else on PATH) and uv. No
// interpreter is ever downloaded; the environment is always made from this one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorandel_tools::python_runtime {

struct BaseRuntime {
  std::string path;     // handed to uv as "--python"
  std::string version;  // as the interpreter reported it ("3.12.1", maybe "v3.12.1")

  friend bool operator==(const BaseRuntime&, const BaseRuntime&) = default;
};

struct PythonToolchain {
  std::optional<std::filesystem::path> bin_dir;  // the running executable's directory
  std::optional<BaseRuntime> base_python;
  std::optional<std::string> uv;  // how to start uv: a path or a name on PATH

  friend bool operator==(const PythonToolchain&, const PythonToolchain&) = default;
};

// What runtime detection found for this process: the Python beside the
// executable, else the one on PATH; uv likewise. Probed once per process.
PythonToolchain detected_python_toolchain();

// The toolchain the process runner's Python runs use: the detected one, unless
// a ScopedPythonToolchain is in place.
PythonToolchain current_python_toolchain();

// The directory of the running executable, where companion programs lie: the
// one a ScopedPythonToolchain names, else the real one. Detects no runtimes.
std::optional<std::filesystem::path> current_bin_dir();

// Puts another toolchain in place process-wide for as long as it lives (tests
// use a uv of their own); the previous one comes back afterwards.
class ScopedPythonToolchain {
 public:
  explicit ScopedPythonToolchain(PythonToolchain toolchain);
  ~ScopedPythonToolchain();
  ScopedPythonToolchain(const ScopedPythonToolchain&) = delete;
  ScopedPythonToolchain& operator=(const ScopedPythonToolchain&) = delete;

 private:
  std::optional<PythonToolchain> previous_;
};

// The version without its leading "v" characters, trimmed: what ".python-version"
// holds and what an environment's "pyvenv.cfg" is compared with.
std::string normalize_runtime_version(std::string_view version);

}  // namespace vorandel_tools::python_runtime
