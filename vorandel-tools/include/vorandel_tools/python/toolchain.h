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

// The version without its leading "v" characters, trimmed: what ".python-version"
// holds and what an environment's "pyvenv.cfg" is compared with.
std::string normalize_runtime_version(std::string_view version);

}  // namespace vorandel_tools::python_runtime
