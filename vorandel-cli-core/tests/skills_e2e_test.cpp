// The skills.* methods through the real `vorandel stdio`, over skill and command
// directories that the test writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "agent/stdio_driver.h"
#include "vorandel_binary.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_cli_core::testing::kVorandelBinary;
using vorandel_cli_core::testing::StdioDriver;
using vorandel_platform::testing::write_bytes;

// Each test runs its own server process against a fresh home directory, so the user's skills are
// exactly those written in SetUp().
class SkillsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_);
    // The python_tools and python_scripts blocks stand in the body, after the front matter;
    // skills.get is expected to read them from there.
    write_skill(home_ / ".vorandel" / "skills", "pdf",
                "---\nname: pdf\ndescription: \"Reads PDFs: text and tables\"\n"
                "disable-auto-invocation: true\n---\n\nExtract with the script.\n\n"
                "python_tools:\n- package: pdfplumber\npython_scripts:\n- name: extract\n"
                "  path: scripts/extract.py\n  requirements: [pdfplumber, 'pypdf']\n");
    // Clashes on purpose with the user's "pdf" skill. It has no name of its own, so the directory
    // supplies it.
    write_skill(root_ / "project", "pdf", "---\ndescription: shadowed by the user's\n---\n");
    write_skill(root_ / "project", "review",
                "---\ndescription: Reviews code\n---\nLook closely.\n");
    // Here the name in the front matter differs from the directory and wins; the description is
    // missing and comes back as empty text.
    write_skill(root_ / "extra", "Notes Dir", "---\nname: notes\n---\nKeep notes.\n");
    fs::create_directories(root_ / "commands");
    // A command is a plain Markdown file named after its stem, "deploy". Its
    // disable-model-invocation key ends up in the same reply field as a skill's
    // disable-auto-invocation.
    write_bytes(root_ / "commands" / "deploy.md",
                "---\ndescription: Ships it\ndisable-model-invocation: true\n---\nDeploy.\n");
    write_bytes(root_ / "secret", "private key material\n");
    // The link has the right extension but points outside the commands directory, so "leak" must
    // turn up neither in the list nor by name.
    fs::create_symlink(root_ / "secret", root_ / "commands" / "leak.md");

    // HOME decides where the default user skills are looked up. A lock file inside the temporary
    // directory keeps the test clear of other running servers.
    driver_ =
        std::make_unique<StdioDriver>(std::vector<std::string>{kVorandelBinary, "stdio"},
                                      std::vector<std::pair<std::string, std::string>>{
                                          {"HOME", home_.string()},
                                          {"PATH", "/usr/bin:/bin"},
                                          {"VORANDEL_LOCK_FILE", (root_ / "stdio.lock").string()}},
                                      root_ / "stderr.log");
    // A fatal failure in SetUp() makes gtest skip the test body, so no test goes on to use a
    // driver that did not start.
    ASSERT_TRUE(driver_->started());
  }

  static void write_skill(const fs::path& dir, const std::string& entry, std::string_view text) {
    fs::create_directories(dir / entry);
    write_bytes(dir / entry / "SKILL.md", text);
  }

  // Reads exactly one line per request, so requests must go one at a time. When nothing comes
  // back, the placeholder fails the caller's comparison with readable text.
  std::string exchange(const json& request) {
    EXPECT_TRUE(driver_->send(request.dump()));
    return driver_->next_line().value_or("(no reply)");
  }

  // Every source: project, one extra directory, the commands as the agent's.
  json all_sources() const {
    // Mixes in entries that cannot be used: a number, a missing directory, a command entry without
    // "dir". The replies expected below show that they are skipped without failing the request.
    // Skills from extra_dirs are reported with the source "agent".
    return {
        {"project_dir", (root_ / "project").string()},
        {"extra_dirs", {(root_ / "extra").string(), 7, (root_ / "missing").string()}},
        {"commands_dirs",
         {{{"dir", (root_ / "commands").string()}, {"source", "agent"}}, {{"source", "user"}}, 3}}};
  }

  // Quotes and escapes the path as JSON does, so it can be spliced into an expected line.
  std::string path_text(const fs::path& path) const { return json(path.string()).dump(); }

  vorandel_platform::testing::TempDir temp_{"vorandel-skills-e2e"};
  fs::path root_ = temp_.path();
  fs::path home_ = root_ / "home";
  // Declared last and therefore destroyed first, before temp_ and the directory the server works
  // in.
  std::unique_ptr<StdioDriver> driver_;
};

// skills.discover gives this for each skill, even for "pdf", whose body does declare tools and
// scripts; the filled lists appear in skills.get.
const std::string kEmptyRuntime = R"("python_runtime":{"scripts":[],"tools":[]})";

// Results follow the order of the sources, not the alphabet: user, project, extra directories,
// commands. The project's "pdf" is dropped in favour of the user's, which leaves four.
TEST_F(SkillsEndToEnd, DiscoverListsEverySourceOnceByName) {
  const std::string user_pdf = path_text(home_ / ".vorandel/skills/pdf/SKILL.md");
  // Without params the skills under HOME are the one source.
  EXPECT_EQ(exchange({{"id", "1"}, {"method", "skills.discover"}}),
            R"({"id":"1","result":{"skills":[{"description":"Reads PDFs: text and tables",)"
            R"("disable_auto_invocation":true,"file_path":)" +
                user_pdf + R"(,"name":"pdf",)" + kEmptyRuntime +
                R"(,"source":"user"}],"total":1}})");

  EXPECT_EQ(
      exchange({{"id", "2"}, {"method", "skills.discover"}, {"params", all_sources()}}),
      R"({"id":"2","result":{"skills":[)"
      R"({"description":"Reads PDFs: text and tables","disable_auto_invocation":true,)"
      R"("file_path":)" +
          user_pdf + R"(,"name":"pdf",)" + kEmptyRuntime +
          R"(,"source":"user"},)"
          R"({"description":"Reviews code","disable_auto_invocation":false,"file_path":)" +
          path_text(root_ / "project/review/SKILL.md") + R"(,"name":"review",)" + kEmptyRuntime +
          R"(,"source":"project"},)"
          R"({"description":"","disable_auto_invocation":false,"file_path":)" +
          path_text(root_ / "extra/Notes Dir/SKILL.md") + R"(,"name":"notes",)" + kEmptyRuntime +
          R"(,"source":"agent"},)"
          R"({"description":"Ships it","disable_auto_invocation":true,"file_path":)" +
          path_text(root_ / "commands/deploy.md") + R"(,"name":"deploy",)" + kEmptyRuntime +
          R"(,"source":"agent"}],"total":4}})");

  // A user directory that does not exist, and nothing else.
  EXPECT_EQ(exchange({{"id", "3"},
                      {"method", "skills.discover"},
                      {"params", {{"user_dir", (root_ / "none").string()}}}}),
            R"({"id":"3","result":{"skills":[],"total":0}})");
}

// The content is the text after the front matter, with blank lines and the final newline trimmed
// from its ends. A tool that names no executable gets its package name as one, so "pdfplumber"
// appears twice, and the quotes around 'pypdf' are gone after parsing.
TEST_F(SkillsEndToEnd, GetReturnsOneSkillInFull) {
  EXPECT_EQ(
      exchange({{"id", "1"}, {"method", "skills.get"}, {"params", {{"name", "pdf"}}}}),
      R"({"id":"1","result":{"content":"Extract with the script.\n\npython_tools:\n- package: )"
      R"(pdfplumber\npython_scripts:\n- name: extract\n  path: scripts/extract.py\n  )"
      R"(requirements: [pdfplumber, 'pypdf']","description":"Reads PDFs: text and tables",)"
      R"("disable_auto_invocation":true,"file_path":)" +
          path_text(home_ / ".vorandel/skills/pdf/SKILL.md") +
          R"(,"name":"pdf","python_runtime":{"scripts":[{"name":"extract",)"
          R"("path":"scripts/extract.py","requirements":["pdfplumber","pypdf"]}],)"
          R"("tools":[{"executable":"pdfplumber","package":"pdfplumber"}]},"source":"user"}})");

  // Skills outside the home directory are found only when the request names their directories, so
  // skills.get takes the same sources as skills.discover.
  json params = all_sources();
  params["name"] = "notes";
  EXPECT_EQ(exchange({{"id", "2"}, {"method", "skills.get"}, {"params", params}}),
            R"({"id":"2","result":{"content":"Keep notes.","description":"",)"
            R"("disable_auto_invocation":false,"file_path":)" +
                path_text(root_ / "extra/Notes Dir/SKILL.md") + R"(,"name":"notes",)" +
                kEmptyRuntime + R"(,"source":"agent"}})");
  params["name"] = "deploy";
  EXPECT_EQ(exchange({{"id", "3"}, {"method", "skills.get"}, {"params", params}}),
            R"({"id":"3","result":{"content":"Deploy.","description":"Ships it",)"
            R"("disable_auto_invocation":true,"file_path":)" +
                path_text(root_ / "commands/deploy.md") + R"(,"name":"deploy",)" + kEmptyRuntime +
                R"(,"source":"agent"}})");
}

// Code -2 covers both bad parameters and unknown skills; -1 is for a method that does not exist.
TEST_F(SkillsEndToEnd, ErrorsNameWhatIsMissing) {
  json params = all_sources();
  params["name"] = "leak";  // a link out of its commands directory is never read
  EXPECT_EQ(exchange({{"id", "1"}, {"method", "skills.get"}, {"params", params}}),
            R"({"id":"1","error":{"code":-2,"message":"skill not found: leak"}})");
  EXPECT_EQ(exchange({{"id", "2"}, {"method", "skills.get"}, {"params", {{"name", ""}}}}),
            R"({"id":"2","error":{"code":-2,"message":"skill not found: "}})");
  // A name of the wrong type gets the same message as an absent one.
  EXPECT_EQ(exchange({{"id", "3"}, {"method", "skills.get"}, {"params", {{"name", 5}}}}),
            R"({"id":"3","error":{"code":-2,"message":"missing params.name"}})");
  EXPECT_EQ(exchange({{"id", "4"}, {"method", "skills.get"}}),
            R"({"id":"4","error":{"code":-2,"message":"missing params.name"}})");
  // The "skills." prefix alone brings the request to this family, which then rejects the name
  // itself.
  EXPECT_EQ(exchange({{"id", "5"}, {"method", "skills.list"}}),
            R"({"id":"5","error":{"code":-1,"message":"unknown skills method: skills.list"}})");
}

}  // namespace
