/*
 * Follows text decoding from the outside in: finding the charset in a Content-Type header, turning
 * a label into an encoding name, decoding bytes by label, and at last decoding an HTTP body, where
 * a byte order mark, the header and a fallback compete.
 */
#include "vorandel_platform/charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorandel_platform {
namespace {

TEST(Charset, FindsTheCharsetParameter) {
  // Quotes must be respected: in the foo="a;charset=x" header the first charset is part of a
  // quoted value, and the answer is gbk.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"text/html; charset=UTF-8", "UTF-8"},
      {"text/html;charset=\"Shift_JIS\"", "Shift_JIS"},
      {"text/html; CHARSET = latin1 ; q=1", "latin1"},
      {"text/html; foo=\"a;charset=x\"; charset=gbk", "gbk"},
      {"text/html; flag; charset=koi8-r", "koi8-r"},
      {"text/html", std::nullopt},
      {"text/html; foo=bar", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [header, charset] : cases) {
    EXPECT_EQ(charset_from_content_type(header), charset) << header;
  }
}

TEST(Charset, ResolvesWhatwgLabels) {
  // Case and surrounding blanks do not matter. Several labels may share one encoding, and the name
  // can be that of a wider one: gb2312 gives GBK, US-ASCII gives windows-1252.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"utf8", "UTF-8"},          {" Latin1\t", "windows-1252"}, {"US-ASCII", "windows-1252"},
      {"gb2312", "GBK"},          {"GB18030", "gb18030"},        {"sjis", "Shift_JIS"},
      {"utf-16", "UTF-16LE"},     {"iso-2022-kr", "replacement"}, {"bogus", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [label, name] : cases) EXPECT_EQ(encoding_for_label(label), name) << label;
}

TEST(Charset, DecodesByLabelWithReplacementChars) {
  struct Case {
    std::string label, bytes, text;
  };
  // latin1 means windows-1252 here, so byte 80 becomes the euro sign. Inputs that hold a NUL carry
  // their length, as a plain literal would end there. An unknown label decodes as UTF-8, and the
  // replacement encoding turns the whole input into one U+FFFD.
  const Case cases[] = {
      {"latin1", "caf\xE9 \x80", "café €"},
      {"gbk", "\xC4\xE3\xBA\xC3", "你好"},
      {"gbk", "\xFF", "\uFFFD"},                  // not a private-use character
      {"gb2312", "a\xC4", "a\uFFFD"},             // lead byte cut off at the end
      {"shift_jis", "\x82\xA0", "あ"},
      {"euc-kr", "\xC7\xD1", "한"},
      {"big5", "\xA4\xA4", "中"},
      {"koi8-r", "\xF0\xD2\xC9", "При"},
      {"windows-1253", "\xD2", "\uFFFD"},         // unassigned byte
      {"iso-8859-16", "\xAA\xFE", "Șț"},
      {"utf-16le", std::string("h\0i\0", 4), "hi"},
      {"utf-16be", std::string("\xD8\x00", 2), "\uFFFD"},  // lone surrogate
      {"x-user-defined", "a\x80", "a\uF780"},
      {"replacement", "anything", "\uFFFD"},
      {"no-such-charset", "ok \xFF", "ok \uFFFD"},
      {"utf-8", "\xF0\x9F\x98", "\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_with_label(c.bytes, c.label), c.text) << c.label;
  }
}

TEST(Charset, HttpBodyHonoursByteOrderMarksFirst) {
  struct Case {
    std::string bytes, content_type, text;
  };
  // In the first row the UTF-8 mark beats the latin1 header, so E9 is a broken sequence and not é.
  // The mark itself is dropped from the text. Without a mark the header decides, and a missing or
  // unknown charset falls back to UTF-8.
  const Case cases[] = {
      {"\xEF\xBB\xBFhi \xE9", "text/html; charset=latin1", "hi \uFFFD"},
      {std::string("\xFF\xFEh\0", 4), "text/html; charset=utf-8", "h"},
      {std::string("\xFE\xFF\0h", 4), "", "h"},
      {"caf\xE9", "text/html; charset=ISO-8859-1", "café"},
      {"caf\xE9", "text/html", "caf\uFFFD"},
      {"caf\xE9", "", "caf\uFFFD"},
      {"caf\xE9", "text/html; charset=unknown-thing", "caf\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_http_body(c.bytes, c.content_type), c.text) << c.content_type;
  }
}

}  // namespace
}  // namespace vorandel_platform
