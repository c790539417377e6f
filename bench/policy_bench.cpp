// The permission decision for a run_process shell line, which reads the whole
// line before it runs: how its cost grows with the line. Ordinary lines of 1,
// 10 and 100 KB (pipelines, loops, case, quotes, substitutions, redirections),
// and 100 KB built to be hard to read (constructs opened again and again, deep
// nesting, wrapper chains, evals of evals, continuations, here-documents),
// each judged by a fresh evaluation as "tool.execute" asks for it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "vorandel_tools/policy/engine.h"

namespace {

using nlohmann::json;

// One block of an ordinary line, about 300 bytes.
constexpr std::string_view kOrdinaryBlock =
    "make -j4 2>&1 | tee -a build.log && grep -c warning build.log > count.txt\n"
    "for f in src/*.c; do gcc -c \"$f\" -o \"${f%.c}.o\" || echo \"failed: $f\" >&2; done\n"
    "case \"$(uname -s)\" in Linux|Darwin) echo \"$(date +%s) ok\" >> times.txt;; *) printf "
    "'%s\\n' 'rm -rf /tmp/x';; esac\n"
    "if [[ -f out.txt && $n -gt 1 ]]; then env LC_ALL=C sort -u out.txt | head -n 5; fi\n";

std::string line_of(std::string_view block, std::size_t bytes) {
  std::string line;
  line.reserve(bytes + block.size());
  while (line.size() < bytes) line += block;
  return line;
}

void judge(benchmark::State& state, const std::string& line) {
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

void BM_JudgeOrdinaryLine(benchmark::State& state) {
  judge(state, line_of(kOrdinaryBlock, static_cast<std::size_t>(state.range(0)) * 1024));
}
BENCHMARK(BM_JudgeOrdinaryLine)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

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

}  // namespace
