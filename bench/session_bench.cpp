// Loading a large session: time should grow linearly with the file and peak memory stay within
// a small multiple of its size. Each record carries ~5 KB of text; every 50th carries an image
// stored as a ref, so hydration is part of the measured load.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

long max_rss_kb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_LoadSession(benchmark::State& state) {
  Fixture f = make_session(state.range(0));
  vorandel_session::store::SessionStore store(f.root / "sessions", f.root / "images");
  const long rss_before = max_rss_kb();
  for (auto _ : state) {
    auto messages = store.load("bench");
    if (!messages) state.SkipWithError(messages.error().message().c_str());
    benchmark::DoNotOptimize(messages);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.file_size));
  state.SetComplexityN(state.range(0));
  state.counters["file_mb"] = static_cast<double>(f.file_size) / 1e6;
  // Growth of the process's peak resident size during the loads, relative to the file.
  state.counters["peak_growth_x_file"] =
      static_cast<double>(max_rss_kb() - rss_before) * 1024.0 / static_cast<double>(f.file_size);
  fs::remove_all(f.root);
}

}  // namespace

// 10000 records is the 50 MB case. Compare per-byte rates between sizes on the same side of
// glibc's largest mmap threshold (32 MB): below it freed buffers are reused between loads,
// above it every load touches fresh pages, which costs far more on some virtual machines.
BENCHMARK(BM_LoadSession)->Arg(2000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
