#pragma once

// Chinese word segmentation by dictionary, without guessing unknown words.
//
// The text is split into runs of Chinese characters (U+4E00 to U+9FD5), ASCII letters,
// digits and the joiners + # & . _ % -; everything else comes out one character at a
// time, except that "\r\n" stays one piece. Each run is cut along its most probable path
// through the graph of the dictionary words it contains, a word's probability being its
// frequency over the sum of all frequencies (a character that starts no word stands
// alone, as if it had frequency 1). Single ASCII letters and digits that the path leaves
// side by side join into one piece, so "iPhone" and "2024" stay whole.
//
//   const auto& segmenter = shared_segmenter();
//   segmenter.cut("我来到北京清华大学");  // "我" "来到" "北京" "清华大学"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorandel_tools::segmenter {

// Words and their frequencies, sorted by their bytes so that the words beginning with a
// text form one range, which a longer text only narrows.
class WordDictionary {
 public:
  // Entries [begin, end) of the sorted word list.
  struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin == end; }
  };

  // From dictionary text, one entry a line: a word, a space, its frequency (a decimal
  // count), then optionally more fields, which are ignored. Lines that do not read so are
  // skipped. A word listed twice keeps its last frequency; every line counts towards the
  // total.
  explicit WordDictionary(std::string text);

  Range all() const { return {0, entries_.size()}; }
  // The entries of `range` that begin with `prefix` (a range always holds every entry that
  // begins with a given text, so narrowing `all()` step by step finds them all).
  Range narrow(Range range, std::string_view prefix) const;
  // The frequency of `word` when the first entry of `range` is exactly it, else 0.
  std::uint64_t frequency(Range range, std::string_view word) const;

  // Natural logarithm of the sum of all frequencies (0 for an empty dictionary).
  double log_total() const { return log_total_; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint32_t offset;  // of the word in text_
    std::uint32_t length;
    std::uint64_t frequency;
  };
  std::string_view word(const Entry& entry) const {
    return std::string_view(text_).substr(entry.offset, entry.length);
  }

  std::string text_;
  std::vector<Entry> entries_;
  double log_total_ = 0.0;
};

class Segmenter {
 public:
  explicit Segmenter(WordDictionary dictionary) : dictionary_(std::move(dictionary)) {}

  // The pieces of `text` in order: views into `text` that together are exactly it. Bytes
  // that are not UTF-8 come out as pieces of their own.
  std::vector<std::string_view> cut(std::string_view text) const;

  const WordDictionary& dictionary() const { return dictionary_; }

 private:
  void cut_run(std::string_view run, std::vector<std::string_view>& pieces) const;

  WordDictionary dictionary_;
};

// A new segmenter over the built-in dictionary, decompressed for it. Should the dictionary
// ever fail to load, the failure is logged and the segmenter works without words: Chinese
// text then comes out character by character.
Segmenter load_builtin_segmenter();

// The segmenter over the built-in dictionary, one for the whole process. The first call
// builds it; concurrent first callers wait for that one build.
const Segmenter& shared_segmenter();

}  // namespace vorandel_tools::segmenter
