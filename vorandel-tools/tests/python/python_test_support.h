#pragma once

// A home directory of its own, a scratch root inside it, the system's python3
// as the base interpreter and the fake uv (vorandel_platform/testing/fake_uv.h)
// as the runtime's uv.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "tool_test_support.h"
#include "vorandel_platform/testing/fake_uv.h"
#include "vorandel_tools/python/index_health.h"
#include "vorandel_tools/python/toolchain.h"

namespace vorandel_tools::testing {

inline constexpr const char* kBasePython = "/usr/bin/python3";

// What the base interpreter reports as its version, asked once.
inline const std::string& base_python_version() {
  static const std::string version = [] {
    std::string out;
    if (FILE* pipe = ::popen(
            "/usr/bin/python3 -c 'import platform; print(platform.python_version())'", "r")) {
      char buffer[64];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }();
  return version;
}

// The ids of the candidates, in their order.
inline std::vector<std::string> candidate_ids(
    const std::vector<python_runtime::PackageIndexCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const auto& candidate : candidates) ids.push_back(candidate.id);
  return ids;
}

// A health state of the built-in indexes, probed just now, in which `ids` are
// healthy and rank in the order given; the others were never probed.
inline python_runtime::GlobalIndexHealthState healthy_index_state(
    const std::vector<std::string>& ids) {
  using namespace python_runtime;
  auto state = fresh_global_index_health_state(default_public_index_candidates(),
                                               network_fingerprint_hash());
  state.probed_at = now_unix_secs();
  std::uint64_t total = 100;
  for (const auto& id : ids) {
    for (auto& record : state.sources) {
      if (record.id != id) continue;
      record.last_probe_status = "success";
      record.last_total_ms = total;
      record.last_download_signal_ms = 10;
      total += 200;
    }
  }
  return state;
}

class PythonRuntimeTest : public TempDirTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(scratch_root());
    std::filesystem::create_directories(uv_dir());
    vorandel_platform::testing::write_fake_uv(uv_dir());
  }

  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path scratch_root() const { return home() / ".vorandel" / "scratch"; }
  std::filesystem::path uv_dir() const { return dir_ / "tools"; }
  std::filesystem::path health_file() const {
    return home() / ".vorandel" / "pypi-index-health.json";
  }

  // A session scratch directory, created.
  std::filesystem::path scratch(const std::string& session) const {
    auto dir = scratch_root() / session;
    std::filesystem::create_directories(dir);
    return dir;
  }

  python_runtime::PythonToolchain toolchain() const {
    return {std::nullopt, python_runtime::BaseRuntime{kBasePython, base_python_version()},
            (uv_dir() / "uv").string()};
  }

  std::vector<std::string> uv_calls() const {
    std::vector<std::string> lines;
    std::ifstream in(uv_dir() / "uv.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void make_uv_fail(const std::string& stderr_text) const {
    vorandel_platform::testing::write_bytes(uv_dir() / "fail", stderr_text);
  }
  void hold_uv() const { vorandel_platform::testing::write_bytes(uv_dir() / "hold", ""); }
  void release_uv() const { vorandel_platform::testing::write_bytes(uv_dir() / "release", ""); }

  // Polls until `done` holds; false when it still does not after a minute.
  template <class Done>
  static bool eventually(Done done) {
    for (int i = 0; i < 6000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  ScopedEnv home_env_{"HOME", (dir_ / "home").c_str()};
  ScopedEnv cache_env_{"UV_CACHE_DIR", nullptr};
};

}  // namespace vorandel_tools::testing
