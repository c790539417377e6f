/*
 * Keeps the segmenter's word list as one text and a table of entries that point into it by offset.
 * The constructor parses the lines, sorts the entries by word, removes duplicates and stores the
 * logarithm of the summed frequencies. Both lookups rely on that order: cut_run narrows a range as
 * its fragment grows by a character, then asks for the frequency of exactly that fragment.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "vorandel_platform/text.h"
#include "vorandel_tools/discovery/segmenter.h"

namespace vorandel_tools::segmenter {
namespace {

struct Line {
  std::string_view word;
  std::uint64_t frequency = 0;
};

// "word frequency [more fields]"; false for anything else.
bool read_line(std::string_view line, Line& out) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || space == 0) return false;
  std::string_view count = line.substr(space + 1);
  // Without a second space find returns npos, and the rest of the line is kept whole.
  count = count.substr(0, count.find(' '));
  const char* end = count.data() + count.size();
  // The field must be all digits and fit 64 bits: "12x" stops early and "-3" does not parse, so
  // both lines are refused.
  auto [stop, error] = std::from_chars(count.data(), end, out.frequency);
  if (count.empty() || error != std::errc() || stop != end) return false;
  out.word = line.substr(0, space);
  return true;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

WordDictionary::WordDictionary(std::string text) : text_(std::move(text)) {
  constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
  const std::string_view all_text(text_);
  std::uint64_t total = 0;
  for (std::size_t pos = 0; pos < all_text.size();) {
    std::size_t end = all_text.find('\n', pos);
    if (end == std::string_view::npos) end = all_text.size();
    Line line;
    if (read_line(vorandel_platform::trim(all_text.substr(pos, end - pos)), line)) {
      // The word is still a view into text_, so the pointer difference is its offset.
      const auto offset = static_cast<std::uint64_t>(line.word.data() - all_text.data());
      // Entries store 32-bit offsets; a word ending beyond that range is left out.
      if (offset + line.word.size() <= kMaxOffset) {
        entries_.push_back({static_cast<std::uint32_t>(offset),
                            static_cast<std::uint32_t>(line.word.size()), line.frequency});
        total = saturating_add(total, line.frequency);
      }
    }
    pos = end + 1;
  }

  // Stable, so that of a word listed twice the later line ends last in its run and wins.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [this](const Entry& a, const Entry& b) { return word(a) < word(b); });
  std::vector<Entry> unique;
  unique.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    if (!unique.empty() && word(unique.back()) == word(entry)) {
      unique.back() = entry;
    } else {
      unique.push_back(entry);
    }
  }
  entries_ = std::move(unique);
  // The logarithm of zero would be minus infinity and spoil every score in cut_run.
  log_total_ = total == 0 ? 0.0 : std::log(static_cast<double>(total));
}

// Cutting sorted words to the prefix length keeps them in order, so two binary searches find both
// ends. Among "a", "ab", "abc", "b" the prefix "ab" gives the range 1 to 3, end excluded. The
// incoming range must already hold all words with this prefix, as the result for a shorter start
// of it does.
WordDictionary::Range WordDictionary::narrow(Range range, std::string_view prefix) const {
  const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(range.begin);
  const auto last = entries_.begin() + static_cast<std::ptrdiff_t>(range.end);
  const auto head = [&](const Entry& entry) { return word(entry).substr(0, prefix.size()); };
  const auto begin = std::partition_point(
      first, last, [&](const Entry& entry) { return head(entry) < prefix; });
  const auto end = std::partition_point(
      begin, last, [&](const Entry& entry) { return head(entry) == prefix; });
  return {static_cast<std::size_t>(begin - entries_.begin()),
          static_cast<std::size_t>(end - entries_.begin())};
}

// Expects the range that narrow returned for this same text. A word sorts before its own
// extensions, so if it is listed it stands first.
std::uint64_t WordDictionary::frequency(Range range, std::string_view word_text) const {
  if (range.empty() || word(entries_[range.begin]) != word_text) return 0;
  return entries_[range.begin].frequency;
}

}  // namespace vorandel_tools::segmenter
