/*
 * Finds Python, Bun, uv and Node by running each candidate and reading the version out of what it
 * prints. Shipped copies and those found by name are looked for at the same time, one thread per
 * probe, each writing to its own slot. A probe that cannot start, overruns, exits with an error or
 * prints no version leaves its runtime absent instead of failing the whole search. The first
 * result that detect() gets is kept for the life of the process.
 */
#include "vorandel_tools/process/runtime_detection.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/process.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/thread.h"

namespace vorandel_tools::runtime_detection {
namespace {

namespace fs = std::filesystem;
using Probe = std::optional<RuntimeInfo>;

// A probe that never ends would hold up every caller of detect(): past this it
// counts as not found.
constexpr auto kProbeTimeout = std::chrono::seconds(10);
constexpr std::size_t kProbeOutputLimit = 64 * 1024;

constexpr std::string_view kPythonReport =
    "import json, sys; print(json.dumps({\"executable\": sys.executable, \"version\": "
    "sys.version.split()[0]}))";
// Windows' store aliases for Python, which open the store instead of running.
constexpr std::string_view kStoreAliasDir = "\\appdata\\local\\microsoft\\windowsapps\\";

struct ProbeOutput {
  std::string out;
  std::string err;
};

// Runs the program to its end with no input; its output when it exited with 0.
std::optional<ProbeOutput> run_probe(const std::string& program,
                                     const std::vector<std::string>& args) {
  vorandel_platform::ProcessSpec spec;
  spec.argv.push_back(program);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  // Set anew for each run, so a probe that tries two names in turn may take twice the timeout.
  spec.deadline = vorandel_platform::ProcessSpec::Clock::now() + kProbeTimeout;
  spec.stdout_limit = kProbeOutputLimit;
  spec.stderr_limit = kProbeOutputLimit;
  auto run = vorandel_platform::run_child_process(spec, vorandel_platform::CancellationToken());
  if (!run || run->end != vorandel_platform::ProcessEnd::Exited || run->exit_code != 0) {
    return std::nullopt;
  }
  return ProbeOutput{std::move(run->stdout_data), std::move(run->stderr_data)};
}

// Takes the version from standard output, and from standard error only when the former is blank. A
// reply such as "uv 0.5.1" gives the version "0.5.1"; program is recorded exactly as it was passed
// in.
Probe probe(const std::string& program, const std::vector<std::string>& args) {
  auto output = run_probe(program, args);
  if (!output) return std::nullopt;
  std::string text(vorandel_platform::trim(vorandel_platform::utf8_lossy(output->out)));
  if (text.empty()) text = vorandel_platform::trim(vorandel_platform::utf8_lossy(output->err));
  if (text.empty()) return std::nullopt;
  auto version = find_version_token(text);
  if (!version) return std::nullopt;
  return RuntimeInfo{program, std::move(*version), false};
}

Probe with_v_prefix(Probe found) {
  // "1.1.0" becomes "v1.1.0" and "v1.1.0" stays as it is; an absent result passes through.
  if (found && !found->version.starts_with('v')) found->version.insert(0, "v");
  return found;
}

// Following links, as running it would.
bool file_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string path_text(const fs::path& path) { return vorandel_platform::utf8_lossy(path.native()); }

struct PythonInterpreterProbe {
  std::string executable;
  std::string version;
};

vorandel_platform::ReadResult<PythonInterpreterProbe> read_interpreter_probe(
    vorandel_platform::JsonView value) {
  PythonInterpreterProbe probe;
  auto status =
      vorandel_platform::read_struct(value, "PythonInterpreterProbe",
                                     {vorandel_platform::field("executable", probe.executable),
                                      vorandel_platform::field("version", probe.version)});
  return vorandel_platform::finish(std::move(status), std::move(probe));
}

// The last line of the output that reads as the report; earlier lines
// (warnings a site module prints) are passed over.
std::optional<PythonInterpreterProbe> last_report(std::string_view output) {
  std::vector<std::string_view> lines;
  // The <= lets the text after the last newline count as a line even when it is empty:
  // "warn\n{}\n" splits into "warn", "{}" and "". Empty output gives one empty line, which is not
  // valid JSON and so yields no report.
  for (std::size_t begin = 0; begin <= output.size();) {
    std::size_t end = output.find('\n', begin);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    begin = end + 1;
  }
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    auto report =
        vorandel_platform::read_json_text(vorandel_platform::trim(*line), read_interpreter_probe);
    if (report) return std::move(*report);
  }
  return std::nullopt;
}

Probe python_candidate(const std::string& program) {
  auto output = run_probe(program, {"-c", std::string(kPythonReport)});
  if (!output) return std::nullopt;
  auto report = last_report(vorandel_platform::utf8_lossy(output->out));
  // Only Python 3 will do: "3.12.1" passes and "2.7.18" is refused, upon which detect_python tries
  // its next name.
  if (!report || report->version.size() < 2 || !report->version.starts_with("3.")) {
    return std::nullopt;
  }
  std::error_code error;
  // Follows links to the real file. When that fails, the reported path is kept and has to pass the
  // existence test that follows, which an empty path does not.
  fs::path interpreter = fs::canonical(report->executable, error);
  if (error) interpreter = report->executable;
  if (!file_exists(interpreter)) return std::nullopt;
  std::string text = path_text(interpreter);
  std::string folded = vorandel_platform::to_lower_ascii(text);
  // The folded copy serves the comparison alone:
  // C:/Users/me/AppData/Local/Microsoft/WindowsApps/python.exe matches the alias directory once
  // lower-cased and given backslashes, while text keeps its own spelling.
  std::replace(folded.begin(), folded.end(), '/', '\\');
  if (folded.find(kStoreAliasDir) != std::string::npos) return std::nullopt;
  return RuntimeInfo{std::move(text), std::move(report->version), false};
}

Probe detect_python() {
  for (const char* candidate : {"python3", "python"}) {
    if (auto found = python_candidate(candidate)) return found;
  }
  return std::nullopt;
}

// Checks for the file first, so a runtime that was not shipped costs no process start. Python too
// is asked with --version here, without the JSON report and the 3.x test of python_candidate.
Probe shipped(const fs::path& file) {
  if (!file_exists(file)) return std::nullopt;
  auto found = probe(path_text(file), {"--version"});
  if (found) found->shipped = true;
  return found;
}

Probe detect_bundled_python(const fs::path& bin_dir) {
  // For /opt/app/bin the search goes to /opt/app/runtime/python/bin. A bare relative name such as
  // bin has no parent and serves as the base itself.
  const fs::path base = bin_dir.has_parent_path() ? bin_dir.parent_path() : bin_dir;
  const fs::path dir = base / "runtime" / "python" / "bin";
  for (const char* name : {"python3", "python"}) {
    if (auto found = shipped(dir / name)) return found;
  }
  return std::nullopt;
}

}  // namespace

// Returns the first word that starts with a digit or v and holds a dot, with outer parentheses,
// commas and semicolons cut off. In "git version 2.43.0" the word "version" starts with v but has
// no dot, so the result is "2.43.0".
std::optional<std::string> find_version_token(std::string_view output) {
  std::size_t at = 0;
  while (at < output.size()) {
    // One word: up to the next white space.
    std::size_t end = at;
    while (end < output.size()) {
      std::size_t next = end;
      if (vorandel_platform::is_white_space(vorandel_platform::next_char(output, next))) break;
      end = next;
    }
    std::string_view word = output.substr(at, end - at);
    const std::size_t first = word.find_first_not_of("(),;");
    // A word of punctuation alone has no character to keep; the test stops npos from reaching
    // substr, which would throw.
    word = first == std::string_view::npos
               ? std::string_view()
               : word.substr(first, word.find_last_not_of("(),;") - first + 1);
    const bool version_like = !word.empty() &&
                              (word[0] == 'v' || vorandel_platform::is_ascii_digit(word[0])) &&
                              word.find('.') != std::string_view::npos;
    if (version_like) return std::string(word);
    // Past the white space.
    at = end;
    while (at < output.size()) {
      std::size_t next = at;
      if (!vorandel_platform::is_white_space(vorandel_platform::next_char(output, next))) break;
      at = next;
    }
  }
  return std::nullopt;
}

DetectedRuntimes probe_runtimes(const std::optional<std::filesystem::path>& bin_dir) {
  // Slots 0 to 2 hold the shipped Bun, Python and uv, slots 3 to 6 the Node, Bun, Python and uv
  // found by name. The return statement picks them by index and fills DetectedRuntimes by
  // position, so adding or moving a probe means changing that line and the sizes of all three
  // arrays.
  const std::array<std::function<Probe()>, 7> probes = {
      [&] { return bin_dir ? with_v_prefix(shipped(*bin_dir / "bun")) : Probe(); },
      [&] { return bin_dir ? detect_bundled_python(*bin_dir) : Probe(); },
      [&] { return bin_dir ? shipped(*bin_dir / "uv") : Probe(); },
      [] { return probe("node", {"--version"}); },
      [] { return with_v_prefix(probe("bun", {"--version"})); },
      [] { return detect_python(); },
      [] { return probe("uv", {"--version"}); },
  };
  std::array<Probe, 7> found;
  std::array<vorandel_platform::JoiningThread, 7> threads;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    // A probe that fails in any way, or whose thread cannot start, leaves its
    // runtime absent.
    auto thread = vorandel_platform::start_thread([&, i] {
      try {
        found[i] = probes[i]();
      } catch (...) {
      }
    });
    if (thread) threads[i] = vorandel_platform::JoiningThread(std::move(*thread));
  }
  // found may be read only after this: the writes take no lock and rely on one slot per thread and
  // on the join. Slots whose thread did not start are joined too.
  for (auto& thread : threads) thread.join();
  return DetectedRuntimes{found[3], found[4], found[5], found[6], found[0], found[1], found[2]};
}

DetectedRuntimes DetectedRuntimes::detect(const std::optional<std::filesystem::path>& bin_dir) {
  // Initialised once, with simultaneous first callers waiting for it. The bin_dir of that first
  // call decides: a later call with another directory gets the same answer, whereas probe_runtimes
  // searches afresh each time.
  static const DetectedRuntimes runtimes = probe_runtimes(bin_dir);
  return runtimes;
}

}  // namespace vorandel_tools::runtime_detection
