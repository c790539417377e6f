/*
 * Checks that new ids are random version 4 UUIDs, with and without hyphens, and that ids of
 * arbitrary text become plain names by replacing characters one for one.
 */
#include "vorandel_platform/ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vorandel_platform/regex.h"

namespace vorandel_platform {
namespace {

TEST(Ids, UuidV4IsLowerCaseHyphenatedAndRandom) {
  auto shape = Regex::compile(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  ASSERT_TRUE(shape);
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = new_uuid_v4();
    EXPECT_TRUE(shape->is_match(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);

  const std::string simple = new_uuid_v4_simple();
  ASSERT_EQ(simple.size(), 32u);
  // Without hyphens the version digit follows the groups of 8 and 4 digits, which puts it at index
  // 12.
  EXPECT_EQ(simple[12], '4');
  EXPECT_EQ(simple.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Ids, FileNameAndScratchForms) {
  struct Case {
    std::string id, file_name, scratch;
  };
  // Replacement goes by character, not by byte: the four-byte emoji yields one mark, and so does
  // the stray byte 0xFF. The scratch form keeps dots, so "../x" becomes "..-x".
  const Case cases[] = {
      {"a/b c", "a_b_c", "a-b-c"},
      {"é1", "_1", "-1"},
      {"a.b/c", "a_b_c", "a.b-c"},
      {"a_b-C9", "a_b-C9", "a_b-C9"},
      {"../x", "___x", "..-x"},
      {"日\U0001F600", "__", "--"},
      {"a\xFF" "b", "a_b", "a-b"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_name_form(c.id), c.file_name) << c.id;
    EXPECT_EQ(scratch_form(c.id), c.scratch) << c.id;
  }
}

}  // namespace
}  // namespace vorandel_platform
