#pragma once

// Which Node, Bun, Python 3 and uv this machine has, on the PATH and shipped
// beside the executable, found once per process:
//
//   auto runtimes = DetectedRuntimes::detect(run_process::infer_bin_dir());
//   if (const auto& bun = runtimes.preferred_bun()) run(bun->path, ...);
//
// The first call starts seven short probes at once (each program with
// "--version", Python with a one-line report of itself) and blocks until they
// are done; every later call returns a copy of that answer, whatever directory
// it names. A runtime that cannot be started, fails, or prints no version is
// simply absent.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorandel_tools::runtime_detection {

struct RuntimeInfo {
  // How to start it: the bare name for Node, Bun and uv on the PATH, the
  // interpreter's canonical path for Python on the PATH, the file's full path
  // for a shipped one.
  std::string path;
  // As the runtime prints it ("v20.11.1", "0.5.11", "3.12.1"); Bun's always
  // begins with "v".
  std::string version;
  bool shipped = false;

  friend bool operator==(const RuntimeInfo&, const RuntimeInfo&) = default;
};

struct DetectedRuntimes {
  std::optional<RuntimeInfo> node;
  std::optional<RuntimeInfo> bun;
  std::optional<RuntimeInfo> python;
  std::optional<RuntimeInfo> uv;
  std::optional<RuntimeInfo> shipped_bun;     // <bin>/bun
  std::optional<RuntimeInfo> shipped_python;  // <bin>/../runtime/python/bin/python3, then python
  std::optional<RuntimeInfo> shipped_uv;      // <bin>/uv

  // The process-wide answer; the first call probes with `bin_dir` (none: no
  // shipped runtimes).
  static DetectedRuntimes detect(const std::optional<std::filesystem::path>& bin_dir);

  // A shipped Bun wins over the one on the PATH.
  const std::optional<RuntimeInfo>& preferred_bun() const {
    return shipped_bun ? shipped_bun : bun;
  }

  friend bool operator==(const DetectedRuntimes&, const DetectedRuntimes&) = default;
};

// The seven probes, run now, without the process-wide answer.
DetectedRuntimes probe_runtimes(const std::optional<std::filesystem::path>& bin_dir);

// The first word of `output` that, stripped of "(", ")", "," and ";" at both
// ends, begins with "v" or an ASCII digit and holds a ".": "uv 0.5.11 (build
// 2024-12-19)" gives "0.5.11". None when no word does.
std::optional<std::string> find_version_token(std::string_view output);

}  // namespace vorandel_tools::runtime_detection
