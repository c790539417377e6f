/*
 * Fixes the exact JSON text of a skill and the names of its sources. The comparison is on dumped
 * strings, so key order and empty values count as well as content.
 */
#include "vorandel_skills/json_form.h"

#include <gtest/gtest.h>

namespace vorandel_skills::json_form {
namespace {

using types::Skill;
using types::SkillSource;

TEST(SkillJson, SummaryAndFullFormsKeepKeysAscending) {
  Skill skill{
      .name = "pdf",
      .description = "Reads PDFs",
      .file_path = "/s/pdf/SKILL.md",
      .content = "Use it.",
      .source = SkillSource::Agent,
      .disable_auto_invocation = true,
      .python_runtime = {.tools = {{"pdfplumber", "pdfplumber"}},
                         .scripts = {{"extract", "scripts/extract.py", {"pypdf"}}}},
  };
  // Nested objects are sorted too: executable comes before package.
  EXPECT_EQ(summary_json(skill).dump(),
            R"({"description":"Reads PDFs","disable_auto_invocation":true,)"
            R"("file_path":"/s/pdf/SKILL.md","name":"pdf","python_runtime":{"scripts":)"
            R"([{"name":"extract","path":"scripts/extract.py","requirements":["pypdf"]}],)"
            R"("tools":[{"executable":"pdfplumber","package":"pdfplumber"}]},"source":"agent"})");
  // The full form is the summary plus content. Cutting the summary's opening brace and putting
  // content in front works because "content" sorts before "description".
  EXPECT_EQ(full_json(skill).dump(),
            R"({"content":"Use it.",)" + summary_json(skill).dump().substr(1));

  // Unset fields are written as empty strings and lists, not left out.
  Skill bare{.name = "a", .source = SkillSource::User};
  EXPECT_EQ(summary_json(bare).dump(),
            R"({"description":"","disable_auto_invocation":false,"file_path":"","name":"a",)"
            R"("python_runtime":{"scripts":[],"tools":[]},"source":"user"})");
}

// Names are lower case and matched exactly, so "USER" finds no source.
TEST(SkillSourceNames, RoundTrip) {
  for (SkillSource source : {SkillSource::User, SkillSource::Project, SkillSource::Agent}) {
    EXPECT_EQ(types::source_from_name(types::source_name(source)), source);
  }
  EXPECT_EQ(types::source_name(SkillSource::Project), "project");
  EXPECT_EQ(types::source_from_name("USER"), std::nullopt);
}

}  // namespace
}  // namespace vorandel_skills::json_form
