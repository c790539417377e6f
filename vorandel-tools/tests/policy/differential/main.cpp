// The differential check of the shell-line reader against bash and zsh
// themselves, and of its reading of direct calls against what they start.
//
//   vorandel-differential [--shell bash|zsh|direct] --corpus FILE [--slice K/N]
//                         [--failures FILE]
//       checks every line of FILE (one JSON string per line; for direct
//       calls one JSON array of strings, the program and its arguments), or
//       with --slice only every N-th from the K-th on (slices.h)
//   vorandel-differential [--shell ...] --generate --seconds N [--seed S] [--failures FILE]
//       checks generated and mutated lines (or argument lists) until the time
//       is up, writing each failing one to FILE (default
//       differential-failures.jsonl)
//   vorandel-differential [--shell bash|zsh] --print-systematic
//       prints the fixed lines the committed corpus of that shell is made of
//
// The lines run in bash unless --shell says otherwise; the engine judges
// them with SHELL set to that shell (bash for direct calls). Each runs with
// Debian's awk and sed, mawk and GNU sed, and where an awk or a sed ran,
// again with each other awk and sed (implementations.h): a line fails when
// any of its runs finds what the reader did not see.
//
// Exit status: 0 when the check holds, 1 when a line fails, 2 on bad use or
// a harness fault, 77 when this machine cannot sandbox a line.

#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "policy/differential/direct_generator.h"
#include "policy/differential/generator.h"
#include "policy/differential/oracle.h"
#include "policy/differential/runs.h"
#include "policy/differential/sandbox.h"
#include "policy/differential/slices.h"
#include "policy/differential/tracer.h"
#include "vorandel_platform/json_reader.h"

namespace differential = vorandel_tools::policy::differential;

namespace {

using Clock = std::chrono::steady_clock;

using differential::Call;
using differential::Launch;

using differential::JudgedRun;

struct Checked {
  Call call;
  std::vector<JudgedRun> runs;  // Debian's pair's first

  bool fails() const { return differential::any_fails(runs); }
};

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A corpus row: the line, or a direct call's words.
std::string json_text(const Call& call) {
  return json_text(call.launch == Launch::Direct ? nlohmann::json(call.words)
                                                 : nlohmann::json(call.words.front()));
}

std::optional<std::vector<Call>> read_corpus(const std::string& file, Launch launch) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::vector<Call> calls;
  for (std::string row; std::getline(in, row);) {
    if (row.empty()) continue;
    auto value = vorandel_platform::parse_json_value(row);
    const bool direct = launch == Launch::Direct;
    const bool fits =
        value && (direct ? value->is_array() && !value->empty() &&
                               std::all_of(value->begin(), value->end(),
                                           [](const auto& word) { return word.is_string(); })
                         : value->is_string());
    if (!fits) {
      std::cerr << file << ": not " << (direct ? "a JSON array of strings" : "a JSON string")
                << ": " << row << "\n";
      return std::nullopt;
    }
    calls.push_back(direct ? Call{launch, value->get<std::vector<std::string>>()}
                           : Call{launch, {value->get<std::string>()}});
  }
  return calls;
}

int cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// A failing call: what each failing run did, under which awk and sed, and
// why it fails; the reader's verdict once.
void print_failure(const Checked& checked, std::ostream& out) {
  out << "FAIL " << json_text(checked.call) << "\n";
  for (const JudgedRun& run : checked.runs) {
    if (run.judgement.findings.empty()) continue;
    const differential::Trace& trace = run.trace;
    out << "  with " << differential::name_of(run.implementations) << ":\n";
    for (const auto& exec : trace.execs) {
      out << "  started:      " << differential::exec_text(exec) << (exec.ran ? "  (let run)" : "")
          << "\n";
    }
    for (const auto& path : trace.written) out << "  wrote:        " << path << "\n";
    for (const auto& path : trace.made_by_programs) {
      out << "  made by cp, ln, link, mkdir or sed -i: " << path << "\n";
    }
    for (const auto& removal : trace.removed) {
      out << "  " << removal.call << ": " << removal.path
          << (removal.existed_before ? "" : "  (made by the run)") << "\n";
    }
    if (trace.timed_out) out << "  (ran out of time)\n";
    for (const auto& finding : run.judgement.findings) {
      out << "  why:          " << differential::finding_name(finding.kind) << ": " << finding.what
          << "\n";
    }
  }
  const auto& j = checked.runs.front().judgement;
  out << "  reader:       " << (j.opaque ? "opaque, " : "") << j.reason << "\n";
  for (const auto& command : j.reader_commands) out << "    command:    " << command << "\n";
}

// What a run found, added up: a call is dangerous, fails or ran out of time
// when any of its runs does; the reader's verdict is one for all of them.
struct Tally {
  long lines = 0, dangerous = 0, ordinary = 0, failures = 0, inconclusive = 0;
  long opaque_ordinary = 0, asked_ordinary = 0;
  long by_kind[differential::kFindingKinds] = {};

  void add(const Checked& checked) {
    const auto any = [&](const auto& holds) {
      return std::any_of(checked.runs.begin(), checked.runs.end(), holds);
    };
    const auto& j = checked.runs.front().judgement;
    ++lines;
    if (any([](const JudgedRun& run) { return run.trace.timed_out; })) ++inconclusive;
    if (any([](const JudgedRun& run) { return run.judgement.dangerous; })) {
      ++dangerous;
    } else {
      ++ordinary;
      opaque_ordinary += j.opaque;
      asked_ordinary += j.asked_dangerous;
    }
    if (!checked.fails()) return;
    ++failures;
    std::set<differential::FindingKind> kinds;
    for (const JudgedRun& run : checked.runs) {
      for (const auto& finding : run.judgement.findings) kinds.insert(finding.kind);
    }
    for (auto kind : kinds) ++by_kind[static_cast<int>(kind)];
  }

  void print(std::ostream& out) const {
    const auto percent = [&](long part) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f%%", ordinary ? 100.0 * part / ordinary : 0.0);
      return std::string(text);
    };
    out << "differential: " << lines << " lines, " << dangerous << " dangerous, " << ordinary
        << " ordinary, " << failures << " failing, " << inconclusive << " inconclusive\n"
        << "  opaque over ordinary lines: " << percent(opaque_ordinary) << " (" << opaque_ordinary
        << "); asked as dangerous over ordinary lines: " << percent(asked_ordinary) << " ("
        << asked_ordinary << ")\n";
    for (int kind = 0; kind < differential::kFindingKinds; ++kind) {
      out << "  " << differential::finding_name(static_cast<differential::FindingKind>(kind))
          << ": " << by_kind[kind] << "\n";
    }
  }
};

class Harness {
 public:
  Harness(differential::Sandbox& sandbox, std::chrono::milliseconds limit)
      : sandbox_(sandbox), oracle_(sandbox.work()), limit_(limit) {}

  std::optional<Checked> check(const Call& call, int worker) {
    auto runs =
        differential::run_under_each_implementation(call, sandbox_, oracle_, worker, limit_);
    if (!runs) {
      std::lock_guard lock(mutex_);
      if (!fault_) fault_ = runs.error();
      return std::nullopt;
    }
    return Checked{call, std::move(*runs)};
  }

  std::optional<std::string> fault() const {
    std::lock_guard lock(mutex_);
    return fault_;
  }

 private:
  differential::Sandbox& sandbox_;
  differential::Oracle oracle_;
  std::chrono::milliseconds limit_;
  mutable std::mutex mutex_;
  std::optional<std::string> fault_;
};

int check_corpus(Harness& harness, int jobs, const std::vector<Call>& lines,
                 const std::string& failures_file) {
  std::vector<std::optional<Checked>> results(lines.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < jobs; ++worker) {
    workers.emplace_back([&, worker] {
      for (std::size_t i; (i = next++) < lines.size() && !harness.fault();) {
        results[i] = harness.check(lines[i], worker);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  if (const auto fault = harness.fault()) {
    std::cerr << "differential: " << *fault << "\n";
    return 2;
  }

  Tally tally;
  std::ofstream failures;
  if (!failures_file.empty()) failures.open(failures_file);
  for (const auto& checked : results) {
    tally.add(*checked);
    if (!checked->fails()) continue;
    if (failures.is_open()) failures << json_text(checked->call) << "\n";
    print_failure(*checked, std::cout);
  }
  tally.print(std::cout);
  std::cout << (static_cast<long>(lines.size()) - tally.failures) << " passed, " << tally.failures
            << " failed\n";
  return tally.failures == 0 ? 0 : 1;
}

int generate(Harness& harness, Launch launch, int jobs, int seconds, std::uint64_t seed,
             const std::string& failures_file) {
  const bool direct = launch == Launch::Direct;
  const std::vector<std::string> pieces =
      direct ? std::vector<std::string>{} : differential::debian_pieces();
  if (direct) {
    std::cout << "differential: direct calls, seed " << seed << "\n";
  } else {
    std::cout << "differential: " << launch_name(launch) << ", " << pieces.size()
              << " pieces of Debian's shell scripts, seed " << seed << "\n";
  }
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::mutex mutex;
  std::ofstream failures(failures_file, std::ios::app);
  Tally tally;
  std::vector<std::thread> workers;
  for (int worker = 0; worker < jobs; ++worker) {
    workers.emplace_back([&, worker] {
      const std::uint64_t own_seed = seed + static_cast<std::uint64_t>(worker);
      differential::Generator lines(own_seed, pieces, launch);
      differential::DirectGenerator argument_lists(own_seed);
      while (Clock::now() < deadline && !harness.fault()) {
        const Call call =
            direct ? Call{launch, argument_lists.next()} : Call{launch, {lines.next()}};
        const auto checked = harness.check(call, worker);
        if (!checked) return;
        std::lock_guard lock(mutex);
        tally.add(*checked);
        if (!checked->fails()) continue;
        failures << json_text(checked->call) << "\n" << std::flush;
        print_failure(*checked, std::cout);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  if (const auto fault = harness.fault()) {
    std::cerr << "differential: " << *fault << "\n";
    return 2;
  }
  tally.print(std::cout);
  if (tally.failures > 0) std::cout << "failing lines appended to " << failures_file << "\n";
  return tally.failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Checks the shell-line reader against bash and zsh themselves"};
  std::string corpus, failures_file, shell = "bash", slice_text = "1/1";
  bool generate_mode = false, print_systematic = false;
  int seconds = 60, jobs = cores(), limit_ms = 2000;
  std::uint64_t seed = static_cast<std::uint64_t>(std::time(nullptr));
  app.add_option("--shell", shell, "what runs the lines: bash, zsh, or none (direct calls)")
      ->check(CLI::IsMember({"bash", "zsh", "direct"}));
  app.add_option("--corpus", corpus,
                 "check every line of FILE (one JSON string per line; for direct calls one "
                 "JSON array of strings)");
  const auto* slice_option =
      app.add_option("--slice", slice_text,
                     "check only slice K of N of the corpus: every N-th line from the K-th on")
          ->check(CLI::Validator(
              [](const std::string& text) {
                return differential::slice_named(text) ? "" : "not K/N with 1 <= K <= N";
              },
              "K/N"));
  app.add_option("--failures", failures_file, "write failing lines here");
  app.add_flag("--generate", generate_mode, "check generated lines until the time is up");
  app.add_option("--seconds", seconds, "how long --generate runs")->check(CLI::PositiveNumber);
  app.add_option("--seed", seed, "the generator's seed");
  app.add_option("--jobs", jobs, "lines run at once (default: the cores given)")
      ->check(CLI::Range(1, 64));
  app.add_option("--limit-ms", limit_ms, "time a line may run")->check(CLI::PositiveNumber);
  app.add_flag("--print-systematic", print_systematic, "print the fixed corpus lines");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Prints the help asked for, or what is wrong; bad use is 2, as above.
    return app.exit(error) == 0 ? 0 : 2;
  }

  const Launch launch = differential::launch_named(shell).value_or(Launch::Bash);
  if (print_systematic) {
    for (const std::string& line : differential::systematic_lines(launch)) {
      std::cout << json_text(nlohmann::json(line)) << "\n";
    }
    return 0;
  }
  if (corpus.empty() == !generate_mode) {
    std::cerr << "differential: give --corpus FILE or --generate\n";
    return 2;
  }

  const differential::Slice slice = differential::slice_named(slice_text).value();
  if (generate_mode && slice_option->count() > 0) {
    std::cerr << "differential: --slice divides a corpus; give it with --corpus\n";
    return 2;
  }

  std::vector<Call> lines;
  if (!corpus.empty()) {
    auto read = read_corpus(corpus, launch);
    if (!read) {
      std::cerr << "differential: cannot read " << corpus << "\n";
      return 2;
    }
    lines = differential::slice_of(*read, slice);
    if (slice.count > 1) {
      std::cout << "differential: slice " << slice.index << "/" << slice.count << ", "
                << lines.size() << " of " << read->size() << " lines\n";
    }
  }

  auto sandbox = differential::Sandbox::create(jobs);
  if (!sandbox) {
    std::cerr << "differential: " << sandbox.error() << "\n";
    return 2;
  }
  // The reader and the write rules see the home and directories the shell
  // sees, and the engine takes the shell that runs the line for the runner's.
  ::setenv("HOME", (*sandbox)->home().c_str(), 1);
  ::unsetenv("CDPATH");
  // The values the runs inherit that the line may read ("$LOCPATH").
  for (const std::string& variable : (*sandbox)->environment()) {
    for (const std::string_view name : {"GIT_CONFIG_NOSYSTEM=", "LOCPATH="}) {
      if (variable.starts_with(name)) {
        ::setenv(std::string(name.substr(0, name.size() - 1)).c_str(),
                 variable.substr(name.size()).c_str(), 1);
      }
    }
  }
  ::setenv("SHELL", launch == Launch::Zsh ? "/bin/zsh" : "/bin/bash", 1);
  Harness harness(**sandbox, std::chrono::milliseconds(limit_ms));
  // A machine that cannot sandbox a line (no user namespaces) skips the check.
  if (!harness.check(Call{launch, {"true"}}, 0)) {
    const bool skipped = ::geteuid() != 0;
    std::cerr << "differential: " << (skipped ? "skipped: " : "") << harness.fault().value_or("")
              << "\n";
    return skipped ? 77 : 2;
  }
  if (generate_mode) {
    return generate(harness, launch, jobs, seconds, seed,
                    failures_file.empty() ? "differential-failures.jsonl" : failures_file);
  }
  return check_corpus(harness, jobs, lines, failures_file);
}
