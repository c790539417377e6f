#include "vorandel_tools/discovery/segmenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vorandel_tools::segmenter {
namespace {

std::vector<std::string> cut(const Segmenter& segmenter, std::string_view text) {
  std::vector<std::string> pieces;
  for (std::string_view piece : segmenter.cut(text)) pieces.emplace_back(piece);
  return pieces;
}

struct CutCase {
  std::string name;
  std::string dictionary;
  std::string text;
  std::vector<std::string> pieces;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTest, CutsAlongTheMostProbablePath) {
  const CutCase& c = GetParam();
  const Segmenter segmenter{WordDictionary(c.dictionary)};
  EXPECT_EQ(cut(segmenter, c.text), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutTest,
    ::testing::Values(
        // Three common words beat a rare one that would leave a rare character behind.
        CutCase{"common_words_win", "研究 10\n研究生 10\n生命 10\n命 1\n起源 10\n",
                "研究生命起源", {"研究", "生命", "起源"}},
        // One word is likelier than two of the same frequency.
        CutCase{"fewer_words_win", "北京 10\n大学 10\n北京大学 10\n", "北京大学", {"北京大学"}},
        // Two paths of exactly the same probability: the longer first word is taken.
        CutCase{"tie_takes_longer_word", "甲 10\n甲乙 10\n乙丙 10\n丙 10\n", "甲乙丙",
                {"甲乙", "丙"}},
        // Characters that start no word stand alone; words may hold ASCII.
        CutCase{"ascii_in_words", "C++ 5\nB超 5\n", "用C++和B超abc",
                {"用", "C++", "和", "B超", "abc"}},
        // Single letters and digits join; the joiners do not.
        CutCase{"letters_and_digits_join", "", "iPhone15 3.14%",
                {"iPhone15", " ", "3", ".", "14", "%"}},
        // Outside the runs every character is a piece, "\r\n" excepted.
        CutCase{"separators", "你好 10\n", "你好，world!\r\n\n\r\tok",
                {"你好", "，", "world", "!", "\r\n", "\n", "\r", "\t", "ok"}},
        CutCase{"no_dictionary", "", "发送邮件", {"发", "送", "邮", "件"}},
        // Characters beyond the range (U+9FD6, U+20000) are not segmented.
        CutCase{"outside_the_range", "", "\xE9\xBF\x96\xF0\xA0\x80\x80" "a",
                {"\xE9\xBF\x96", "\xF0\xA0\x80\x80", "a"}},
        CutCase{"empty_text", "你好 10\n", "", {}}),
    [](const auto& info) { return info.param.name; });

TEST(SegmenterTest, PiecesCoverTheTextExactlyEvenWhenItIsNotUtf8) {
  const Segmenter segmenter{WordDictionary("你好 10\n")};
  const std::string text = "ab\xFF\xC0\x80你好\xE4\xBD";
  EXPECT_EQ(cut(segmenter, text),
            (std::vector<std::string>{"ab", "\xFF", "\xC0", "\x80", "你好", "\xE4\xBD"}));
  std::string joined;
  for (std::string_view piece : segmenter.cut(text)) joined += piece;
  EXPECT_EQ(joined, text);
}

TEST(WordDictionaryTest, ReadsWordsAndFrequenciesAndSkipsOtherLines) {
  const WordDictionary dictionary(
      "B超 3 n\n"
      "甲 -1\n"
      "\n"
      "bad\n"
      " 5\n"
      "x y\n"
      "乙 2\r\n"
      "B超 7\n"
      "丙 4x");
  EXPECT_EQ(dictionary.size(), 2u);
  // A word listed twice keeps its last frequency, and both lines count in the total.
  EXPECT_EQ(dictionary.log_total(), std::log(12.0));
  const auto b = dictionary.narrow(dictionary.narrow(dictionary.all(), "B"), "B超");
  EXPECT_EQ(dictionary.frequency(b, "B超"), 7u);
  EXPECT_EQ(dictionary.frequency(dictionary.narrow(dictionary.all(), "乙"), "乙"), 2u);
  EXPECT_TRUE(dictionary.narrow(dictionary.all(), "甲").empty());
}

TEST(WordDictionaryTest, NarrowsToTheWordsBeginningWithAText) {
  const WordDictionary dictionary("北京大学 5\n北京 10\n北 1\n南京 3\n");
  auto range = dictionary.narrow(dictionary.all(), "北");
  EXPECT_EQ(range.end - range.begin, 3u);
  EXPECT_EQ(dictionary.frequency(range, "北"), 1u);
  range = dictionary.narrow(range, "北京大");
  EXPECT_EQ(range.end - range.begin, 1u);
  // A prefix of a word is found but has no frequency of its own.
  EXPECT_EQ(dictionary.frequency(range, "北京大"), 0u);
  EXPECT_TRUE(dictionary.narrow(range, "北京大海").empty());
  EXPECT_EQ(WordDictionary("").log_total(), 0.0);
}

TEST(SharedSegmenterTest, ConcurrentFirstCallsShareOneSegmenter) {
  std::vector<const Segmenter*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &shared_segmenter(); });
  }
  for (auto& thread : threads) thread.join();
  for (const Segmenter* segmenter : seen) EXPECT_EQ(segmenter, seen[0]);
  EXPECT_GT(seen[0]->dictionary().size(), 300000u);
  EXPECT_EQ(cut(*seen[0], "我来到北京清华大学"),
            (std::vector<std::string>{"我", "来到", "北京", "清华大学"}));
}

}  // namespace
}  // namespace vorandel_tools::segmenter
