/*
 * Maps skill sources to their names and back, and decides which strings may be skill names.
 */
#include "vorandel_skills/types.h"

#include <array>

namespace vorandel_skills::types {

namespace {

// Indexed by the numeric value of SkillSource in both directions, so the order here must follow
// the enumerators.
constexpr std::array<std::string_view, 3> kSourceNames = {"user", "project", "agent"};

bool is_letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string_view source_name(SkillSource source) {
  return kSourceNames[static_cast<std::size_t>(source)];
}

std::optional<SkillSource> source_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kSourceNames.size(); ++i) {
    if (kSourceNames[i] == name) return static_cast<SkillSource>(i);
  }
  return std::nullopt;
}

bool is_valid_skill_name(std::string_view name) {
  if (name.empty() || !is_letter_or_digit(name.front()) || !is_letter_or_digit(name.back())) {
    return false;
  }
  char previous = '\0';
  // "a-b1" passes; "a--b" fails on the second hyphen and "aBc" on the capital.
  for (char c : name) {
    if (c != '-' && !is_letter_or_digit(c)) return false;
    if (c == '-' && previous == '-') return false;
    previous = c;
  }
  return true;
}

}  // namespace vorandel_skills::types
