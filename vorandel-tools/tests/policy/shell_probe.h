#pragma once

// What the tests that hold the reader's tables to the shells themselves
// share: the shells as they run a probe, and a probe's run.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorandel_platform/process.h"

namespace vorandel_tools::policy::shell_line {

// A shell as the probes run it, and the words it refuses an option with.
struct Shell {
  std::string program;
  std::vector<std::string> flags;  // before the script's file
  std::vector<std::string> refusals;
};

inline const Shell kBash{"bash", {}, {"invalid option"}};
inline const Shell kDash{"dash", {}, {"Illegal option"}};
inline const Shell kZsh{"zsh", {"-f"}, {"bad option", "invalid option", "unknown exec flag"}};

inline std::optional<std::filesystem::path> installed(const std::string& program) {
  for (const char* directory : {"/usr/bin", "/bin"}) {
    const std::filesystem::path path = std::filesystem::path(directory) / program;
    if (std::filesystem::exists(path)) return path;
  }
  return std::nullopt;
}

// The whole environment of a probe: its HOME, this process's PATH, and no
// scripts or history for a shell to read.
inline std::vector<std::pair<std::string, std::string>> probe_environment(
    const std::filesystem::path& home) {
  const char* path = std::getenv("PATH");
  return {{"HOME", home.string()},
          {"PATH", path != nullptr ? path : "/usr/bin:/bin"},
          {"HISTFILE", ""},
          {"ENV", ""},
          {"BASH_ENV", ""}};
}

// Runs a script in a fresh directory that is also its HOME, with no input
// and no terminal (so that nothing probed can wait for one); its output and
// errors, mixed. `part` tells apart scripts that run at once.
inline std::string run_script(const Shell& shell, const std::string& script, int part = 0) {
  namespace fs = std::filesystem;
  const fs::path directory =
      fs::temp_directory_path() / ("vorandel-shell-probe-" + std::to_string(::getpid()) + "-" +
                                   shell.program + "-" + std::to_string(part));
  fs::remove_all(directory);
  fs::create_directories(directory);
  const fs::path file = directory / "probe.sh";
  std::ofstream(file) << script;
  std::vector<std::string> argv;
  if (installed("setsid")) argv = {"setsid", "-w"};
  argv.push_back(shell.program);
  argv.insert(argv.end(), shell.flags.begin(), shell.flags.end());
  argv.push_back(file.string());
  const vorandel_platform::ProcessSpec spec{
      .argv = argv,
      .cwd = directory.string(),
      .env_mode = vorandel_platform::EnvMode::Replace,
      .env = probe_environment(directory),
      .deadline = vorandel_platform::ProcessSpec::Clock::now() + std::chrono::minutes(3)};
  const auto run =
      vorandel_platform::run_child_process(spec, vorandel_platform::CancellationToken());
  fs::remove_all(directory);
  if (!run) return "";
  return run->stdout_data + run->stderr_data;
}

}  // namespace vorandel_tools::policy::shell_line
