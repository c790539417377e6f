#include "vorandel_platform/variant.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorandel_platform {
namespace {

// Its copy fails, as a copy fails when memory runs out.
struct FailingCopy {
  FailingCopy() = default;
  FailingCopy(const FailingCopy&) { throw std::runtime_error("no copy"); }
  FailingCopy(FailingCopy&&) noexcept = default;
  bool operator==(const FailingCopy&) const = default;
};

// A string or a vector: libstdc++ takes such a variant for one that is never valueless.
using Content = CopySafeVariant<std::string, std::vector<FailingCopy>>;

TEST(CopySafeVariant, CopiesEachAlternative) {
  const Content text = std::string("hello");
  const Content copy = text;
  EXPECT_EQ(copy, text);
  EXPECT_EQ(std::get<std::string>(copy), "hello");

  const Content empty_list(std::in_place_index<1>);
  const Content list_copy = empty_list;
  EXPECT_EQ(list_copy.index(), 1u);
}

// std::variant's own copy would destroy the half-made copy as an alternative it never held.
TEST(CopySafeVariant, ACopyThatFailsThrowsAndLeavesTheSourceAlone) {
  const Content list(std::in_place_index<1>, std::vector<FailingCopy>(3));
  EXPECT_THROW(Content copy = list, std::runtime_error);
  EXPECT_EQ(std::get<1>(list).size(), 3u);
}

}  // namespace
}  // namespace vorandel_platform
