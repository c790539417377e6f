// File tools over large inputs: glob and grep across a generated tree of 100k
// files, read of an 8 MiB file, ls of a 100k-entry directory. Each benchmark
// reports the process's peak resident memory so far ("peak_rss_mb"). Beside the
// whole-tree glob and grep run their floors on the same tree: a plain directory
// walk, and ripgrep started directly with the arguments the grep tool gives it.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vorandel_tools/file/glob.h"
#include "vorandel_tools/file/grep.h"
#include "vorandel_tools/file/ls.h"
#include "vorandel_tools/file/read.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDirs = 100;
constexpr int kFilesPerDir = 1000;
constexpr int kFlatEntries = 100000;

// Built once per run and removed at exit.
struct Fixture {
  fs::path root;
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "vorandel-tools-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    for (int d = 0; d < kDirs; ++d) {
      const fs::path dir = root / "tree" / fmt::format("d{:03}", d);
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerDir; ++f) {
        std::ofstream(dir / fmt::format("f{:04}.txt", f))
            << "plain text line\nneedle " << f << "\nanother line\n";
      }
    }
    fs::create_directories(root / "flat");
    for (int i = 0; i < kFlatEntries; ++i) std::ofstream(root / "flat" / fmt::format("e{:06}", i));
    {
      std::ofstream big(root / "big.txt");
      const std::string line = std::string(79, 'x') + "\n";
      for (std::size_t written = 0; written + line.size() <= 8 * 1024 * 1024;
           written += line.size())
        big << line;
    }
    // Written back before anything is timed, so that no benchmark shares the disk with the
    // writing of the tree.
    ::sync();
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

const Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void report_peak_memory(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void run_tool(benchmark::State& state, const vorandel_tools::types::Tool& tool,
              const nlohmann::json& arguments) {
  for (auto _ : state) {
    auto result = tool.execute(arguments, {}, nullptr);
    if (result.is_error) state.SkipWithError("tool failed");
    benchmark::DoNotOptimize(result);
  }
  report_peak_memory(state);
}

// The whole tree is walked: nothing matches, so the 200-match cut never ends it early.
void BM_GlobWholeTree(benchmark::State& state) {
  run_tool(state, vorandel_tools::glob::GlobTool(fixture().root / "tree"),
           {{"pattern", "**/*.none"}});
}
BENCHMARK(BM_GlobWholeTree)->Unit(benchmark::kMillisecond);

void BM_GlobFirst200(benchmark::State& state) {
  run_tool(state, vorandel_tools::glob::GlobTool(fixture().root / "tree"), {{"pattern", "**/*.txt"}});
}
BENCHMARK(BM_GlobFirst200)->Unit(benchmark::kMillisecond);

// The floor of a whole-tree glob: every directory read once, nothing matched or kept.
std::size_t walk(const std::string& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return 0;
  std::size_t entries = 0;
  std::vector<std::string> subdirs;
  while (const dirent* item = ::readdir(handle)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    ++entries;
    if (item->d_type == DT_DIR) subdirs.push_back(dir + "/" + std::string(name));
  }
  ::closedir(handle);
  for (const auto& subdir : subdirs) entries += walk(subdir);
  return entries;
}

void BM_PlainWalk(benchmark::State& state) {
  const std::string root = (fixture().root / "tree").string();
  for (auto _ : state) benchmark::DoNotOptimize(walk(root));
  report_peak_memory(state);
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);

// ripgrep as the grep tool starts it (same arguments, same directory), its output read
// through a pipe and dropped. A pipe, not /dev/null: ripgrep stops early when its output
// goes nowhere.
void run_rg_directly(const std::string& pattern) {
  std::vector<std::string> argv = vorandel_tools::grep::build_rg_args(pattern, ".", {}, false);
  argv.insert(argv.begin(), "rg");
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, (fixture().root / "tree").c_str());
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "rg", &actions, nullptr, args.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char buffer[65536];
  while (::read(out[0], buffer, sizeof buffer) > 0) {
  }
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
}

void BM_RgDirectManyMatches(benchmark::State& state) {
  for (auto _ : state) run_rg_directly("needle");
}
BENCHMARK(BM_RgDirectManyMatches)->Unit(benchmark::kMillisecond);

void BM_RgDirectNoMatch(benchmark::State& state) {
  for (auto _ : state) run_rg_directly("zzzq");
}
BENCHMARK(BM_RgDirectNoMatch)->Unit(benchmark::kMillisecond);

// 100k matching lines: the output is capped while it streams in.
void BM_GrepManyMatches(benchmark::State& state) {
  run_tool(state, vorandel_tools::grep::GrepTool(fixture().root / "tree"), {{"pattern", "needle"}});
}
BENCHMARK(BM_GrepManyMatches)->Unit(benchmark::kMillisecond);

void BM_GrepNoMatch(benchmark::State& state) {
  vorandel_tools::grep::GrepTool tool(fixture().root / "tree");
  for (auto _ : state) benchmark::DoNotOptimize(tool.execute({{"pattern", "zzzq"}}, {}, nullptr));
  report_peak_memory(state);
}
BENCHMARK(BM_GrepNoMatch)->Unit(benchmark::kMillisecond);

void BM_Read8MiB(benchmark::State& state) {
  run_tool(state, vorandel_tools::read::ReadTool(fixture().root),
           {{"file_path", "big.txt"}, {"offset", 50000}, {"limit", 400}});
}
BENCHMARK(BM_Read8MiB)->Unit(benchmark::kMillisecond);

void BM_Ls100k(benchmark::State& state) {
  run_tool(state, vorandel_tools::ls::LsTool(fixture().root / "flat"), nlohmann::json::object());
}
BENCHMARK(BM_Ls100k)->Unit(benchmark::kMillisecond);

}  // namespace
