// The permission decision for a run_process shell line, which reads the whole
// line before it runs: how its cost grows with the line. Ordinary lines of 1,
// 10 and 100 KB (pipelines, loops, case, quotes, substitutions, redirections)
// and a line of 330 short loops, each beside bash's own parse of the same text
// ("bash -n", process start included) in the same run; awk programs and sed
// scripts of the same sizes beside awk's and sed's own parse; and 100 KB built to be
// hard to read (constructs opened again and again, deep nesting, wrapper
// chains, evals of evals, continuations, here-documents). Each is judged by a
// fresh evaluation as "tool.execute" asks for it, with bash and with zsh as
// the runner's shell; and calls as small as models usually send them.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vorandel_tools/policy/engine.h"

extern char** environ;

namespace {

using nlohmann::json;

// One block of an ordinary line, about 300 bytes.
constexpr std::string_view kOrdinaryBlock =
    "make -j4 2>&1 | tee -a build.log && grep -c warning build.log > count.txt\n"
    "for f in src/*.c; do gcc -c \"$f\" -o \"${f%.c}.o\" || echo \"failed: $f\" >&2; done\n"
    "case \"$(uname -s)\" in Linux|Darwin) echo \"$(date +%s) ok\" >> times.txt;; *) printf "
    "'%s\\n' 'rm -rf /tmp/x';; esac\n"
    "if [[ -f out.txt && $n -gt 1 ]]; then env LC_ALL=C sort -u out.txt | head -n 5; fi\n";

// One of the 330 short loops of a dense line, then what it ends with.
constexpr std::string_view kDenseBlock =
    "for f in src/*.c; do grep -n TODO \"$f\" | head -3; done; ";
constexpr std::string_view kDenseEnd = "rm -rf ./build";

std::string line_of(std::string_view block, std::size_t bytes) {
  std::string line;
  line.reserve(bytes + block.size());
  while (line.size() < bytes) line += block;
  return line;
}

std::string dense_line() {
  std::string line;
  for (int i = 0; i < 330; ++i) line += kDenseBlock;
  return line + std::string(kDenseEnd);
}

// The runner's shell, as the engine finds it, for the benchmark's time.
class RunnerShell {
 public:
  explicit RunnerShell(const char* shell) {
    if (const char* old = std::getenv("SHELL")) old_ = old;
    ::setenv("SHELL", shell, 1);
  }
  ~RunnerShell() {
    if (old_.empty()) {
      ::unsetenv("SHELL");
    } else {
      ::setenv("SHELL", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

void judge(benchmark::State& state, const std::string& line, const char* shell = "/bin/bash") {
  const RunnerShell runner(shell);
  const vorandel_tools::policy::PolicyEngine engine;
  const std::filesystem::path workspace = "/tmp/vorandel-policy-bench";
  const json arguments = {{"mode", "terminal"}, {"command", line}};
  for (auto _ : state) {
    auto evaluation =
        engine.evaluate_for_session("run_process", arguments, "s", workspace, workspace);
    benchmark::DoNotOptimize(evaluation);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  state.counters["kb"] = static_cast<double>(line.size()) / 1024.0;
}

// Calls as small as models usually send them, where reading the call's
// arguments weighs beside reading its line: direct calls (a program of its
// own, a shell wrapper, uv running Python), a terminal line and Python code.
struct SmallCall {
  std::string_view name;
  std::string_view tool;
  std::string_view arguments;
};
constexpr SmallCall kSmallCalls[] = {
    {"direct git status", "run_process",
     R"({"program": "git", "args": ["status", "--short"], "cwd": "sub", "env": {"A": "1"}})"},
    {"direct bash -lc", "run_process", R"({"program": "bash", "args": ["-lc", "git push"]})"},
    {"direct uv run script.py", "run_process",
     R"({"program": "uv", "args": ["run", "--with", "pandas", "script.py", "x"]})"},
    {"terminal git status", "run_process", R"({"mode": "terminal", "command": "git status"})"},
    {"python_execute", "python_execute", R"({"code": "import sys"})"},
};

void BM_JudgeSmallCall(benchmark::State& state) {
  const SmallCall& call = kSmallCalls[state.range(0)];
  state.SetLabel(std::string(call.name));
  const RunnerShell runner("/bin/bash");
  const vorandel_tools::policy::PolicyEngine engine;
  const std::filesystem::path workspace = "/tmp/vorandel-policy-bench";
  const json arguments = json::parse(call.arguments);
  for (auto _ : state) {
    auto evaluation = engine.evaluate_for_session(call.tool, arguments, "s", workspace, workspace);
    benchmark::DoNotOptimize(evaluation);
  }
}
BENCHMARK(BM_JudgeSmallCall)
    ->DenseRange(0, std::size(kSmallCalls) - 1)
    ->Unit(benchmark::kMicrosecond);

// A program's own parse of the text in a file: "bash -n FILE", or "awk -f
// FILE" and "sed -f FILE" with no input, started anew each time.
void program_parse(benchmark::State& state, const std::string& text, std::string program,
                   std::string option) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("vorandel-policy-bench-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << text;
  std::string path = file.string();
  char* argv[] = {program.data(), option.data(), path.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), &quiet, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start the program");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program refused the text");
      break;
    }
  }
  ::posix_spawn_file_actions_destroy(&quiet);
  std::filesystem::remove(file);
  state.counters["kb"] = static_cast<double>(text.size()) / 1024.0;
}

void BM_JudgeOrdinaryLine(benchmark::State& state) {
  judge(state, line_of(kOrdinaryBlock, static_cast<std::size_t>(state.range(0)) * 1024));
}
BENCHMARK(BM_JudgeOrdinaryLine)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_BashParseOrdinaryLine(benchmark::State& state) {
  program_parse(state, line_of(kOrdinaryBlock, static_cast<std::size_t>(state.range(0)) * 1024),
                "bash", "-n");
}
BENCHMARK(BM_BashParseOrdinaryLine)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_JudgeDenseLine(benchmark::State& state) { judge(state, dense_line()); }
BENCHMARK(BM_JudgeDenseLine)->Unit(benchmark::kMillisecond);

void BM_BashParseDenseLine(benchmark::State& state) {
  program_parse(state, dense_line(), "bash", "-n");
}
BENCHMARK(BM_BashParseDenseLine)->Unit(benchmark::kMillisecond);

// The same ordinary lines run by zsh.
void BM_JudgeOrdinaryLineZsh(benchmark::State& state) {
  judge(state, line_of(kOrdinaryBlock, static_cast<std::size_t>(state.range(0)) * 1024),
        "/usr/bin/zsh");
}
BENCHMARK(BM_JudgeOrdinaryLineZsh)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// An awk program and a sed script of 1, 10 and 100 KB, read in their own
// languages (what they start and write is in string constants), each beside
// the program's own parse of it ("awk -f", "sed -f", with no input).
constexpr std::string_view kAwkBlock =
    "/^#/ { next }\n"
    "$3 >= 1000 && NF > 2 { n[$1] += length($0); print $1, $NF > \"/dev/stderr\" }\n"
    "END { for (k in n) printf \"%s %d\\n\", k, n[k] | \"sort -k2 -n\"; close(\"sort -k2 -n\") }\n";
constexpr std::string_view kSedBlock =
    "/^#/d;s/[[:space:]]*$//\n/start/,/end/{s/a\\(b*\\)c/\\1/g;y/abc/xyz/;p}\n$!N;P;D\n";

void BM_JudgeAwkProgram(benchmark::State& state) {
  const std::string program = line_of(kAwkBlock, static_cast<std::size_t>(state.range(0)) * 1024);
  judge(state, "awk -F: '" + program + "' /etc/passwd");
}
BENCHMARK(BM_JudgeAwkProgram)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_AwkParseProgram(benchmark::State& state) {
  program_parse(state, line_of(kAwkBlock, static_cast<std::size_t>(state.range(0)) * 1024), "awk",
                "-f");
}
BENCHMARK(BM_AwkParseProgram)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_JudgeSedScript(benchmark::State& state) {
  const std::string script = line_of(kSedBlock, static_cast<std::size_t>(state.range(0)) * 1024);
  judge(state, "sed -n '" + script + "' notes.txt");
}
BENCHMARK(BM_JudgeSedScript)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_SedParseScript(benchmark::State& state) {
  program_parse(state, line_of(kSedBlock, static_cast<std::size_t>(state.range(0)) * 1024), "sed",
                "-f");
}
BENCHMARK(BM_SedParseScript)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Lines of 100 KB that stress the reader where a careless one would look
// back over the line again and again, or read it again at every level.
struct HardLine {
  std::string_view name;
  std::string_view block;
};
constexpr HardLine kHardLines[] = {
    {"arithmetic that never closes", "(( ("},
    {"substitutions nested past the limit", "$(echo "},
    {"loops never closed", "for x in a b; do case $x in a) "},
    {"an eval of an eval of ...", "eval "},
    {"25,000 one-word commands", "x | "},
    {"array subscripts, a[1]=1 again and again", "a[1]=1 "},
    {"a chain of 6,400 wrappers", "runuser -u x -- "},
    {"line continuations", "a\\\n"},
    {"here-documents", "cat <<E\nx\nE\n"},
    {"nested evals of quoted strings", "eval \"eval '"},
};

void BM_JudgeHardLine(benchmark::State& state) {
  const HardLine& hard = kHardLines[state.range(0)];
  state.SetLabel(std::string(hard.name));
  judge(state, line_of(hard.block, 100 * 1024));
}
BENCHMARK(BM_JudgeHardLine)
    ->DenseRange(0, std::size(kHardLines) - 1)
    ->Unit(benchmark::kMillisecond);

void BM_JudgeHardLineZsh(benchmark::State& state) {
  const HardLine& hard = kHardLines[state.range(0)];
  state.SetLabel(std::string(hard.name));
  judge(state, line_of(hard.block, 100 * 1024), "/usr/bin/zsh");
}
BENCHMARK(BM_JudgeHardLineZsh)
    ->DenseRange(0, std::size(kHardLines) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
