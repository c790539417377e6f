// `vorandel skills …` from the command line: the user directory (the home one
// unless --user-dir names another) and the project directory when given.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/command_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace vorandel_cli_core::testing;

// Checks which directories the skills commands search and the exact text they print. SetUp plants
// one skill in each of three places under a different name, so a reply shows which place was read.
// record and listing rebuild the expected JSON from the same names and descriptions that add_skill
// was given.
class SkillsCommands : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    add_skill(home_ / ".vorandel" / "skills", "demo", "A demo skill", "Demo body");
    add_skill(work_ / "other-user", "mine", "Another user's skill", "Mine body");
    add_skill(work_ / "project", "build", "Builds the project", "Build body");
  }

  // The name serves as both folder and front matter name, so record can derive the file path from
  // it. Values are written unquoted and must be plain YAML text.
  static void add_skill(const fs::path& dir, const std::string& name,
                        const std::string& description, const std::string& body) {
    fs::create_directories(dir / name);
    vorandel_platform::testing::write_bytes(
        dir / name / "SKILL.md",
        "---\nname: " + name + "\ndescription: " + description + "\n---\n" + body + "\n");
  }

  // One skill record as the reply prints it, at the given indentation.
  static std::string record(const std::string& indent, const fs::path& dir, const std::string& name,
                            const std::string& description, const std::string& source,
                            const std::string& content = "") {
    // Values are inserted without JSON escaping, so they must hold no quotes, backslashes or line
    // breaks. The result has no final line break; the caller adds what its place needs.
    std::string text = indent + "{\n";
    // Discovery replies have no content field, so listings leave the argument out and only the get
    // test passes it. The body comes back without the line break that add_skill writes after it.
    if (!content.empty()) text += indent + "  \"content\": \"" + content + "\",\n";
    text += indent + "  \"description\": \"" + description + "\",\n" + indent +
            "  \"disable_auto_invocation\": false,\n" + indent + "  \"file_path\": \"" +
            (dir / name / "SKILL.md").string() + "\",\n" + indent + "  \"name\": \"" + name +
            "\",\n" + indent + "  \"python_runtime\": {\n" + indent + "    \"scripts\": [],\n" +
            indent + "    \"tools\": []\n" + indent + "  },\n" + indent + "  \"source\": \"" +
            source + "\"\n" + indent + "}";
    return text;
  }

  static std::string listing(const std::vector<std::string>& records) {
    // An empty array is printed on one line, unlike one with elements.
    if (records.empty()) return "{\n  \"skills\": [],\n  \"total\": 0\n}\n";
    std::string text = "{\n  \"skills\": [\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Two records are joined by a comma and a line break; the last gets the line break alone.
      text += records[i] + (i + 1 < records.size() ? ",\n" : "\n");
    }
    return text + "  ],\n  \"total\": " + std::to_string(records.size()) + "\n}\n";
  }
};

// User skills come before project skills. Naming a user directory replaces the home one, and a
// directory that does not exist gives an empty list, not an error.
TEST_F(SkillsCommands, DiscoverLooksInTheUserAndProjectDirectories) {
  const fs::path home_skills = home_ / ".vorandel" / "skills";
  const std::string project = (work_ / "project").string();
  const std::string other_user = (work_ / "other-user").string();
  run_steps({
      {{"skills", "discover"},
       printed(listing({record("    ", home_skills, "demo", "A demo skill", "user")}))},
      {{"skills", "discover", "--project-dir", project},
       printed(listing({record("    ", home_skills, "demo", "A demo skill", "user"),
                        record("    ", project, "build", "Builds the project", "project")}))},
      {{"skills", "discover", "--user-dir", other_user},
       printed(listing({record("    ", other_user, "mine", "Another user's skill", "user")}))},
      {{"skills", "discover", "--user-dir", (work_ / "nobody").string()}, printed(listing({}))},
  });
}

// A project skill is found only when its directory is given: build succeeds with --project-dir and
// fails without it. With --user-dir pointing at a missing directory, demo is not found, so there
// is no fallback to the home skills.
TEST_F(SkillsCommands, GetReturnsOneSkillInFull) {
  const std::string project = (work_ / "project").string();
  run_steps({
      {{"skills", "get", "demo"},
       printed(
           record("", home_ / ".vorandel" / "skills", "demo", "A demo skill", "user", "Demo body") +
           "\n")},
      {{"skills", "get", "--project-dir", project, "build"},
       printed(record("", project, "build", "Builds the project", "project", "Build body") + "\n")},
      {{"skills", "get", "build"}, failed("skill not found: build")},
      {{"skills", "get", "demo", "--user-dir", (work_ / "nobody").string()},
       failed("skill not found: demo")},
  });
}

}  // namespace
