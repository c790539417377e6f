#include "vorandel_tools/discovery/segmenter.h"

#include <cmath>

#include "vorandel_platform/text.h"

namespace vorandel_tools::segmenter {
namespace {

// What a run of segmentable text is made of.
bool belongs_to_run(char32_t c) {
  return (c >= U'\u4E00' && c <= U'\u9FD5') || vorandel_platform::is_ascii_alnum(c) || c == '+' ||
         c == '#' || c == '&' || c == '.' || c == '_' || c == '%' || c == '-';
}

bool is_single_ascii_alnum(std::string_view piece) {
  if (piece.size() != 1) return false;
  return vorandel_platform::is_ascii_alnum(piece[0]);
}

}  // namespace

std::vector<std::string_view> Segmenter::cut(std::string_view text) const {
  std::vector<std::string_view> pieces;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = pos;
    if (belongs_to_run(vorandel_platform::next_char(text, next))) {
      while (next < text.size()) {
        std::size_t after = next;
        if (!belongs_to_run(vorandel_platform::next_char(text, after))) break;
        next = after;
      }
      cut_run(text.substr(pos, next - pos), pieces);
    } else {
      if (text.substr(pos, 2) == "\r\n") next = pos + 2;
      pieces.push_back(text.substr(pos, next - pos));
    }
    pos = next;
  }
  return pieces;
}

void Segmenter::cut_run(std::string_view run, std::vector<std::string_view>& pieces) const {
  // bounds[i] is where character i begins; bounds[n] is the end of the run.
  std::vector<std::size_t> bounds;
  for (std::size_t pos = 0; pos < run.size(); vorandel_platform::next_char(run, pos)) {
    bounds.push_back(pos);
  }
  const std::size_t n = bounds.size();
  bounds.push_back(run.size());

  // From the end backwards: score[i] is the log probability of the best path through
  // characters i..n-1, and last[i] the last character of that path's first word. Sums are
  // formed in one fixed order and equal scores go to the longer word, so that every text
  // is cut the same way on every machine.
  const double log_total = dictionary_.log_total();
  std::vector<double> score(n + 1, 0.0);
  std::vector<std::size_t> last(n, 0);
  for (std::size_t i = n; i-- > 0;) {
    bool found = false;
    WordDictionary::Range range = dictionary_.all();
    for (std::size_t j = i; j < n; ++j) {
      const std::string_view fragment = run.substr(bounds[i], bounds[j + 1] - bounds[i]);
      range = dictionary_.narrow(range, fragment);
      if (range.empty()) break;
      const std::uint64_t frequency = dictionary_.frequency(range, fragment);
      if (frequency == 0) continue;
      const double candidate =
          std::log(static_cast<double>(frequency)) - log_total + score[j + 1];
      if (!found || candidate >= score[i]) {
        score[i] = candidate;
        last[i] = j;
        found = true;
      }
    }
    if (!found) {  // no word starts here: the character alone, with frequency 1
      score[i] = 0.0 - log_total + score[i + 1];
      last[i] = i;
    }
  }

  std::size_t letters_begin = std::string_view::npos;  // pending single letters and digits
  for (std::size_t i = 0; i < n; i = last[i] + 1) {
    const std::string_view word = run.substr(bounds[i], bounds[last[i] + 1] - bounds[i]);
    if (is_single_ascii_alnum(word)) {
      if (letters_begin == std::string_view::npos) letters_begin = bounds[i];
      continue;
    }
    if (letters_begin != std::string_view::npos) {
      pieces.push_back(run.substr(letters_begin, bounds[i] - letters_begin));
      letters_begin = std::string_view::npos;
    }
    pieces.push_back(word);
  }
  if (letters_begin != std::string_view::npos) pieces.push_back(run.substr(letters_begin));
}

}  // namespace vorandel_tools::segmenter
