#include "extract/extract.h"

#include "extract/chinese.h"
#include "extract/english.h"
#include "extract/realize.h"
#include "extract/scanner.h"
#include "vorandel_platform/text.h"

namespace vorandel_temporal::extract {
namespace {

// English expressions start at the start of a word or number.
bool may_start_english(char32_t before, char32_t current) {
  return is_ascii_alnum(current) && !is_ascii_alnum(before);
}

}  // namespace

std::vector<Finding> find_time_expressions(std::string_view text, Locale locale,
                                           LocalDateTime reference) {
  std::vector<Finding> findings;
  char32_t before = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = pos;
    const char32_t current = vorandel_platform::next_char(text, next);
    const bool may_start = locale == Locale::English ? may_start_english(before, current)
                                                     : chinese::may_start_between(before, current);
    if (may_start) {
      auto parsed =
          locale == Locale::English ? english::parse_at(text, pos) : chinese::parse_at(text, pos);
      if (parsed) {
        if (auto value = realize(parsed->parsed, reference)) {
          findings.push_back({std::string(text.substr(pos, parsed->end - pos)), *value});
        }
        // A date that does not exist (2月30日) is passed over whole, not read again bit by bit.
        before = char_before(text, parsed->end);
        pos = parsed->end;
        continue;
      }
    }
    before = current;
    pos = next;
  }
  return findings;
}

}  // namespace vorandel_temporal::extract
