// HTML to text over large pages: a realistic article block repeated to 1, 2, 5
// and 10 MiB, a 5 MiB page of nothing but short tags, and a 5 MiB page of
// unclosed tags and script openings that makes every lazy pattern scan far
// ahead. Time should grow in proportion to the size; each benchmark reports the
// process's peak resident memory so far ("peak_rss_mb") and the throughput.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "vorandel_tools/web/html_text.h"

namespace {

constexpr std::string_view kBlock =
    "<div class=\"post\"><h2>Section title &amp; more</h2>\n"
    "<p>Lorem ipsum <b>dolor</b> sit amet, <a href=\"/x?a=1&amp;b=2\">consectetur</a> "
    "adipiscing elit &#8212; sed do eiusmod&nbsp;tempor.<br/>Caf&#xE9; &lt;code&gt;</p>\n"
    "<script>var x = 1 < 2 ? '</div>' : \"<p>\";</script><style>.a{b:c}</style>\n"
    "<!-- a comment <p>hidden</p> -->\n<ul><li>one</li><li>two</li></ul>\n"
    "<table><tr><td>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</td><td>3.2&nbsp;m</td></tr></table>"
    "</div>\n\n\n";

std::string page_of(std::size_t bytes, const std::string& block) {
  std::string page = "<html><head><title>Bench</title></head><body>\n";
  while (page.size() < bytes) page += block;
  return page + "</body></html>";
}

double peak_rss_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_HtmlToText(benchmark::State& state) {
  const std::string page =
      page_of(static_cast<std::size_t>(state.range(0)) << 20, std::string(kBlock));
  for (auto _ : state) {
    std::string text = vorandel_tools::web_fetch::html_to_text(page);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_HtmlToText)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// Nothing but short tags: millions of matches per stage, held one at a time.
void BM_HtmlToTextTagDense(benchmark::State& state) {
  const std::string page = page_of(5u << 20, "<b>x</b><br>");
  for (auto _ : state) {
    std::string text = vorandel_tools::web_fetch::html_to_text(page);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_HtmlToTextTagDense)->Unit(benchmark::kMillisecond);

// Openings that never close: each lazy pattern finds no end and must not rescan.
void BM_HtmlToTextUnclosed(benchmark::State& state) {
  const std::string page = page_of(5u << 20, "<script <style <!-- <noscript < br <p x ");
  for (auto _ : state) {
    std::string text = vorandel_tools::web_fetch::html_to_text(page);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_HtmlToTextUnclosed)->Unit(benchmark::kMillisecond);

}  // namespace
