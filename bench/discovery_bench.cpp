// The word segmenter and tool_search: the first call's dictionary load (decompression
// and index), cutting queries of several lengths, and whole searches over a catalogue.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "vorandel_tools/discovery/segmenter.h"
#include "vorandel_tools/discovery/tool_search.h"

namespace {

namespace segmenter = vorandel_tools::segmenter;
namespace tool_search = vorandel_tools::tool_search;

// What a program's first search pays once: registered first, so it runs before anything
// else has built the shared segmenter. One iteration, since only the first call loads.
void BM_FirstSharedSegmenterCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(&segmenter::shared_segmenter());
}
BENCHMARK(BM_FirstSharedSegmenterCall)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same load repeated, for a steadier figure.
void BM_LoadBuiltinSegmenter(benchmark::State& state) {
  for (auto _ : state) {
    auto loaded = segmenter::load_builtin_segmenter();
    benchmark::DoNotOptimize(loaded.dictionary().size());
  }
}
BENCHMARK(BM_LoadBuiltinSegmenter)->Unit(benchmark::kMillisecond);

const std::vector<std::string>& queries() {
  static const std::vector<std::string> texts = {
      "send email",
      "发送邮件",
      "用Python写一个send email的小工具，然后创建日历事件并邀请同事参加明天下午的会议",
      [] {
        std::string paragraph;
        for (int i = 0; i < 10; ++i) {
          paragraph += "小明硕士毕业于中国科学院计算所，后在日本京都大学深造。"
                       "工信处女干事每月经过下属科室都要亲口交代24口交换机等技术性器件的安装工作。";
        }
        return paragraph;
      }(),
  };
  return texts;
}

void BM_Cut(benchmark::State& state) {
  const auto& shared = segmenter::shared_segmenter();
  const std::string& text = queries()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(shared.cut(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(fmt::format("{} bytes", text.size()));
}
BENCHMARK(BM_Cut)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

std::vector<tool_search::DeferredToolEntry> catalogue(int size) {
  std::vector<tool_search::DeferredToolEntry> entries;
  entries.push_back({"ocr", "识别图片中的文字 (extract text from images)", {"image", "图片"}, {}});
  for (int i = 1; i < size; ++i) {
    entries.push_back({fmt::format("tool_{}", i),
                       fmt::format("Tool {} sends email (发送邮件) and creates calendar events", i),
                       {"mail", "日历", "邮件"},
                       {{"type", "object"}}});
  }
  return entries;
}

// A whole search: arguments, segmentation, scoring of every entry, sorting and the JSON.
void BM_ToolSearch(benchmark::State& state) {
  const tool_search::ToolSearchTool tool(catalogue(static_cast<int>(state.range(0))));
  segmenter::shared_segmenter();
  const nlohmann::json arguments = {{"query", "发送邮件 send email"}};
  for (auto _ : state) {
    auto result = tool.execute(arguments, {}, nullptr);
    if (result.is_error) state.SkipWithError("search failed");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ToolSearch)->Arg(1)->Arg(14)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
