// Loading a large session: time should grow linearly with the file (the same time per MB from
// 1 MB to 100 MB) and the memory the load adds stay within 1.2 times the file. Each record
// carries ~5 KB of text; every 50th carries an image stored as a ref, so hydration is part of
// the measured load. The floor beside it: reading the same file's bytes and nothing more.
//
// Memory the kernel hands out fresh costs a page fault per 4 KB on first touch, far more on
// some virtual machines than anything a load does per byte. With glibc's defaults a process
// keeps the heap a load of up to ~50 MB freed and reuses it for the next, but returns a
// larger one, so the 100 MB loads pay for fresh memory every time: BM_LoadSession shows that,
// as a program sees it. BM_LoadSessionWarmHeap keeps the freed heap for every size, so that
// its time per MB compares the loads' own work from 1 MB to 100 MB.
//
// Beside them, one step of the prompt-history walk over a session of a single 32 MiB line, with
// the listing of the same store and reading the file alone as its baselines.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "vorandel_platform/base64.h"
#include "vorandel_session/store.h"

namespace {

namespace fs = std::filesystem;
using vorandel_ai::types::ContentBlock;
using vorandel_ai::types::ImageMediaType;
using vorandel_ai::types::ImageSource;
using vorandel_ai::types::Message;
using vorandel_ai::types::UserContent;
using vorandel_ai::types::UserContentBlock;

constexpr std::size_t kTextBytes = 5000;

struct Fixture {
  fs::path root;
  std::uintmax_t file_size = 0;
};

Fixture make_session(std::int64_t records) {
  Fixture f;
  f.root = fs::temp_directory_path() /
           ("vorandel-session-bench-" + std::to_string(::getpid()) + "-" + std::to_string(records));
  fs::remove_all(f.root);
  vorandel_session::store::SessionStore store(f.root / "sessions", f.root / "images");
  std::string image_bytes(2048, '\0');
  for (std::size_t i = 0; i < image_bytes.size(); ++i) image_bytes[i] = static_cast<char>(i * 7);
  auto ref = store.image_store().save("bench", "image/png",
                                      vorandel_platform::base64_encode(image_bytes));
  if (!ref) std::abort();
  const std::string text(kTextBytes, 'x');
  std::vector<Message> batch;
  for (std::int64_t i = 0; i < records; ++i) {
    if (i % 50 == 0) {
      ImageSource source{"base64", ImageMediaType::Png, "", *ref};
      batch.push_back(Message{Message::User{UserContent{UserContent::Blocks{
          UserContentBlock{UserContentBlock::Text{text}},
          UserContentBlock{UserContentBlock::Image{source}}}}}});
    } else if (i % 2 == 0) {
      batch.push_back(Message{Message::User{UserContent{UserContent::Text(text)}}});
    } else {
      batch.push_back(Message{Message::Assistant{{ContentBlock{ContentBlock::Text{text}}}, {}, {}}});
    }
    if (batch.size() == 1000) {
      if (!store.append_all("bench", batch)) std::abort();
      batch.clear();
    }
  }
  if (!store.append_all("bench", batch)) std::abort();
  f.file_size = fs::file_size(store.file_path("bench"));
  return f;
}

// A field of /proc/self/status ("VmRSS", "VmHWM") in kB.
long status_kb(std::string_view name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ':') {
      return std::stol(line.substr(name.size() + 1));
    }
  }
  return -1;
}

// Starts a new peak: freed heap goes back to the system and the kernel's high-water mark is
// set to the current resident size, so the next peak is the load's own.
long reset_peak() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kb("VmRSS");
}

void report(benchmark::State& state, const Fixture& f, long rss_before) {
  const double mb = static_cast<double>(f.file_size) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.file_size));
  state.counters["file_mb"] = mb;
  // The most memory the loads held at once beyond what was resident before, relative to the
  // file.
  state.counters["peak_x_file"] = static_cast<double>(status_kb("VmHWM") - rss_before) * 1024.0 /
                                  static_cast<double>(f.file_size);
}

void BM_LoadSession(benchmark::State& state) {
  Fixture f = make_session(state.range(0));
  vorandel_session::store::SessionStore store(f.root / "sessions", f.root / "images");
  const long rss_before = reset_peak();
  for (auto _ : state) {
    auto messages = store.load("bench");
    if (!messages) state.SkipWithError(messages.error().message().c_str());
    benchmark::DoNotOptimize(messages);
  }
  report(state, f, rss_before);
  fs::remove_all(f.root);
}

void BM_LoadSessionWarmHeap(benchmark::State& state) {
  // Freed memory stays with the process, whatever its size (32 MB is the largest block glibc
  // lets come from the heap); restored after the run.
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  BM_LoadSession(state);
  constexpr int kDefaultTrim = 128 * 1024;
  ::mallopt(M_TRIM_THRESHOLD, kDefaultTrim);
  ::mallopt(M_MMAP_THRESHOLD, kDefaultTrim);
}

// The floor: the file's bytes read into memory, nothing parsed.
void read_file_alone(benchmark::State& state, const Fixture& f, const fs::path& path) {
  const long rss_before = reset_peak();
  for (auto _ : state) {
    std::string bytes(f.file_size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("cannot read the session file");
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes);
  }
  report(state, f, rss_before);
  fs::remove_all(f.root);
}

void BM_ReadSessionFile(benchmark::State& state) {
  Fixture f = make_session(state.range(0));
  read_file_alone(state, f, f.root / "sessions" / "bench.jsonl");
}

// One session whose only record is a user prompt on a single line of 32 MiB. Towards older
// prompts the walk reads the file backwards in chunks of 8 KiB, 4,096 of them for this line:
// the step should cost about what the listing of the same store costs, which reads the file
// forwards once, both about one pass over the file and none over and over.
constexpr std::size_t kLongLineBytes = 32 << 20;

Fixture make_long_line_session() {
  Fixture f;
  f.root = fs::temp_directory_path() /
           ("vorandel-session-bench-" + std::to_string(::getpid()) + "-long-line");
  fs::remove_all(f.root);
  fs::create_directories(f.root / "sessions");
  const std::string head =
      R"({"record_id":"r","ts":"2026-01-01T00:00:00.000Z","message":{"role":"user","content":")";
  const std::string tail = "\"}}\n";
  std::string line = head;
  line.append(kLongLineBytes - head.size() - tail.size(), 'x');
  line += tail;
  std::ofstream(f.root / "sessions" / "long.jsonl", std::ios::binary) << line;
  f.file_size = fs::file_size(f.root / "sessions" / "long.jsonl");
  return f;
}

void BM_PromptHistoryStepLongLine(benchmark::State& state) {
  Fixture f = make_long_line_session();
  vorandel_session::store::SessionStore store(f.root / "sessions", f.root / "images");
  const long rss_before = reset_peak();
  for (auto _ : state) {
    store.invalidate_cache();  // every step scans the directory, as the listing below does
    auto entry = store.prompt_history_step({});
    if (!entry || !*entry || (*entry)->value.size() + 200 < kLongLineBytes) {
      state.SkipWithError("the step did not find the long prompt");
    }
    benchmark::DoNotOptimize(entry);
  }
  report(state, f, rss_before);
  fs::remove_all(f.root);
}

void BM_ListLongLine(benchmark::State& state) {
  Fixture f = make_long_line_session();
  vorandel_session::store::SessionStore store(f.root / "sessions", f.root / "images");
  const long rss_before = reset_peak();
  for (auto _ : state) {
    store.invalidate_cache();  // else the listing comes from the cache
    auto listed = store.list();
    if (!listed || listed->size() != 1) state.SkipWithError("the listing did not see the session");
    benchmark::DoNotOptimize(listed);
  }
  report(state, f, rss_before);
  fs::remove_all(f.root);
}

void BM_ReadLongLineFile(benchmark::State& state) {
  Fixture f = make_long_line_session();
  read_file_alone(state, f, f.root / "sessions" / "long.jsonl");
}

}  // namespace

// About 1, 10, 50 and 100 MB.
BENCHMARK(BM_LoadSession)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSessionFile)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSessionWarmHeap)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
// A second or two each: a single pass of a few hundred milliseconds says little on a busy machine.
BENCHMARK(BM_PromptHistoryStepLongLine)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLongLine)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLongLineFile)->MinTime(2)->Unit(benchmark::kMillisecond);
