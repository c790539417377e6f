// Any text as a SKILL.md (or command file): its front matter, and the skill built from it.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_check.h"
#include "vorandel_skills/loader/frontmatter.h"
#include "vorandel_skills/loader/skill_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace loader = vorandel_skills::loader;
  const std::string_view text = vorandel_fuzz::as_text(data, size);
  (void)loader::parse_frontmatter(text);
  const std::filesystem::path file = "/skills/fuzz/SKILL.md";
  (void)loader::build_skill_from_raw(text, file, "fuzz", vorandel_skills::types::SkillSource{},
                                     size % 2 == 0, true);
  (void)loader::build_skill_from_frontmatter_raw(
      text, file, "fuzz", vorandel_skills::types::SkillSource{}, true, false);
  return 0;
}
