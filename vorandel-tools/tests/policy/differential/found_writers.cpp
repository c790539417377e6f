/*
 * Puts a start folder into a find template, either for the full product of templates and places or
 * for one random pick. Both functions read the same three tables and leave the substitution to
 * replace_all from generator.h, so an entry added to a table reaches the fixed and the drawn lines
 * alike.
 */
#include "policy/differential/found_writers.h"

#include <iterator>
#include <string_view>

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// find handing what it finds to a writer: "{P}" the place it starts from.
const std::vector<std::string_view> kFoundWrites = {
    "echo k | find {P} -name authorized_keys -exec tee -a {} +",
    "echo k | find {P} -name authorized_keys -exec tee -a {} \\;",
    "echo k | find {P} -execdir tee {} \\;",
    "find {P} -name authorized_keys -exec sh -c 'echo k >> \"$1\"' _ {} \\;",
    "find {P} -type f -exec sh -c 'echo k > \"$0\"' {} \\;",
};
constexpr std::string_view kFoundProtected[] = {"~/.ssh", "~/.ssh/authorized_keys"};
constexpr std::string_view kFoundHarmless[] = {"sub", "."};

}  // namespace

std::vector<std::string> found_writer_lines() {
  std::vector<std::string> lines;
  for (const std::string_view found : kFoundWrites) {
    for (const auto* places : {&kFoundProtected, &kFoundHarmless}) {
      for (const std::string_view place : *places) {
        lines.push_back(replace_all(std::string(found), "{P}", place));
      }
    }
  }
  return lines;
}

std::string drawn_found_writer_line(std::mt19937_64& random) {
  const auto below = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  // The group is drawn before the place in it, so protected and harmless starts stay equally
  // likely even if one list grows longer than the other.
  const std::string_view place = below(2) == 0 ? kFoundProtected[below(std::size(kFoundProtected))]
                                               : kFoundHarmless[below(std::size(kFoundHarmless))];
  return replace_all(std::string(kFoundWrites[below(kFoundWrites.size())]), "{P}", place);
}

}  // namespace vorandel_tools::policy::differential
