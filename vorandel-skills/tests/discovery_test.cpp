/*
 * Tests skill listing and lookup on real files in a temporary directory. The fixture's helpers
 * write skill directories and command files, and `listed` reduces the summaries to the parts that
 * show which file won. Many tests run both searches on the same files, because they read different
 * amounts and can differ on purpose: a file may be listed and yet not load, or load under a name
 * that the listing does not show.
 */
#include "vorandel_skills/loader/discovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_skills::loader {
namespace {

namespace fs = std::filesystem;
using types::Skill;
using types::SkillSource;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

// Empty fields still give a closed frontmatter, since the blank line between the fences supplies
// the line feed that the closing fence needs. The parser trims the final line break, so loaded
// content equals `body`.
std::string frontmatter(std::string_view fields, std::string_view body = "Body.") {
  return "---\n" + std::string(fields) + "\n---\n" + std::string(body) + "\n";
}

struct Listed {
  std::string name;
  SkillSource source;
  std::string file_path;

  bool operator==(const Listed&) const = default;
};

// Lets GoogleTest print readable values when a comparison of lists fails.
std::ostream& operator<<(std::ostream& out, const Listed& listed) {
  return out << listed.name << " " << types::source_name(listed.source) << " " << listed.file_path;
}

class SkillDiscoveryTest : public ::testing::Test {
 protected:
  // A skill directory `entry` under `dir` whose SKILL.md holds `text`.
  fs::path skill(const fs::path& dir, const std::string& entry, std::string_view text) {
    fs::create_directories(dir / entry);
    write_bytes(dir / entry / "SKILL.md", text);
    return dir / entry / "SKILL.md";
  }

  fs::path command(const fs::path& dir, const std::string& file, std::string_view text) {
    fs::create_directories(dir);
    write_bytes(dir / file, text);
    return dir / file;
  }

  std::vector<Listed> listed(const SkillDiscoveryOptions& options) {
    std::vector<Listed> out;
    for (const Skill& s : discover_skill_summaries(options)) {
      out.push_back({s.name, s.source, s.file_path});
    }
    return out;
  }

  // Setting user_dir keeps the tests away from the skills in the real home directory. The
  // directory itself exists only once a test creates it.
  SkillDiscoveryOptions options() { return {.user_dir = user_}; }

  // Must stay the first member: the paths below are initialised from it, in declaration order.
  TempDir dir_;
  fs::path user_ = dir_.path() / "user";
  fs::path project_ = dir_.path() / "project";
  fs::path commands_ = dir_.path() / "commands";
};

TEST_F(SkillDiscoveryTest, SearchesSourcesInOrderAndKeepsTheFirstOfEachName) {
  fs::path user_a = skill(user_, "alpha", frontmatter("description: user alpha"));
  fs::path user_shared = skill(user_, "shared", frontmatter("description: from user"));
  // Loses to the user's skill of the same name, which is searched earlier.
  skill(project_, "shared", frontmatter("description: from project"));
  fs::path project_b = skill(project_, "beta", frontmatter(""));
  fs::path extra1 = skill(dir_.path() / "x1", "gamma", frontmatter(""));
  fs::path extra2 = skill(dir_.path() / "x2", "delta", frontmatter(""));
  fs::path cmd_user = command(commands_ / "u", "deploy.md", frontmatter(""));
  // A command file needs no frontmatter: its name comes from the file and the whole text becomes
  // the content.
  fs::path cmd_agent = command(commands_ / "a", "review.md", "no frontmatter");
  // Dropped from the listing, because the user directory already supplied "alpha".
  command(commands_ / "a", "alpha.md", frontmatter(""));

  SkillDiscoveryOptions opts = options();
  opts.project_dir = project_;
  // The missing directory sits between two real ones to show that the walk goes on after it.
  opts.extra_dirs = {dir_.path() / "x1", dir_.path() / "missing", dir_.path() / "x2"};
  opts.commands_dirs = {{commands_ / "u", SkillSource::User},
                        {commands_ / "a", SkillSource::Agent}};

  const std::vector<Listed> expected = {
      {"alpha", SkillSource::User, user_a},      {"shared", SkillSource::User, user_shared},
      {"beta", SkillSource::Project, project_b}, {"gamma", SkillSource::Agent, extra1},
      {"delta", SkillSource::Agent, extra2},     {"deploy", SkillSource::User, cmd_user},
      {"review", SkillSource::Agent, cmd_agent},
  };
  EXPECT_EQ(listed(opts), expected);

  auto shared = get_skill(opts, "shared");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->description, "from user");
  EXPECT_EQ(shared->content, "Body.");
  auto review = get_skill(opts, "review");
  ASSERT_TRUE(review);
  EXPECT_EQ(review->content, "no frontmatter");
  EXPECT_EQ(review->source, SkillSource::Agent);
  EXPECT_FALSE(get_skill(opts, "missing"));
  // An empty name matches nothing, as the builder rejects skills without a valid name.
  EXPECT_FALSE(get_skill(opts, ""));
}

TEST_F(SkillDiscoveryTest, NoSourcesGiveNoSkills) {
  // The user directory was never created here, so this also covers a directory that cannot be
  // opened.
  EXPECT_TRUE(discover_skill_summaries(options()).empty());
  EXPECT_FALSE(get_skill(options(), "a"));
}

TEST_F(SkillDiscoveryTest, DefaultUserDirectoryIsUnderHome) {
  const char* old = std::getenv("HOME");
  // Copied before HOME is changed, because setenv may invalidate the text behind `old`. After
  // that, `old` only tells whether the variable was set.
  std::string saved = old ? old : "";
  ::setenv("HOME", dir_.path().c_str(), 1);
  fs::path file = skill(dir_.path() / ".vorandel" / "skills", "home-skill", frontmatter(""));
  auto found = discover_skill_summaries({});
  auto default_dir = default_user_skills_dir();
  // HOME belongs to the whole process, so it is restored before the assertions; a failing ASSERT
  // returns at once and would leave it changed for later tests.
  if (old)
    ::setenv("HOME", saved.c_str(), 1);
  else
    ::unsetenv("HOME");

  EXPECT_EQ(default_dir, dir_.path() / ".vorandel" / "skills");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].file_path, file.string());
}

TEST_F(SkillDiscoveryTest, EntriesAreSortedByteByByte) {
  // The frontmatter names sort differently from the entries (s-upper would come last), so the
  // expected order can only come from the entry names. They also give "B" and "\xFF", which are
  // not valid skill names, a usable one.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"ab", "s-ab"}, {"a-b", "s-a-b"}, {"a", "s-a"}, {"B", "s-upper"}, {"\xFF", "s-ff"}};
  for (const auto& [entry, name] : entries) skill(user_, entry, frontmatter("name: " + name));
  std::vector<std::string> order;
  for (const Listed& l : listed(options())) order.push_back(l.file_path);
  const fs::path u = user_;
  // 'B' is 0x42 and 'a' is 0x61, so capitals come first; '-' is 0x2D, which puts "a-b" before
  // "ab". The byte 0xFF becomes U+FFFD, whose first byte 0xEF sorts last, and the reported path
  // shows the replacement too.
  EXPECT_EQ(order,
            (std::vector<std::string>{(u / "B/SKILL.md").string(), (u / "a/SKILL.md").string(),
                                      (u / "a-b/SKILL.md").string(), (u / "ab/SKILL.md").string(),
                                      (u / "\xEF\xBF\xBD/SKILL.md").string()}));
}

TEST_F(SkillDiscoveryTest, FrontmatterNamesDecideAndTheFirstInOrderWins) {
  skill(user_, "My Skill", frontmatter("name: my-skill\ndescription: renamed"));
  skill(user_, "b-dir", frontmatter("name: twin\ndescription: first"));
  skill(user_, "c-dir", frontmatter("name: twin\ndescription: second"));
  skill(user_, "Bad Name", frontmatter("description: no usable name"));
  // The single quotes stay part of the name and make it invalid, and the valid directory name is
  // not used in its place.
  skill(user_, "quoted", frontmatter("name: 'quoted'"));

  std::vector<std::string> names;
  for (const Listed& l : listed(options())) names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{"my-skill", "twin"}));

  auto renamed = get_skill(options(), "my-skill");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->description, "renamed");
  // Once the frontmatter renames a skill, its directory name no longer finds it.
  EXPECT_FALSE(get_skill(options(), "My Skill"));
  auto twin = get_skill(options(), "twin");
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->description, "first");
}

TEST_F(SkillDiscoveryTest, CommandFilesAreNonDirectoriesEndingInMd) {
  command(commands_, "deploy.md", frontmatter("description: one"));
  // Both endings are removed, so this is a second "deploy". It sorts after "deploy.md", which is a
  // prefix of it, and is dropped.
  command(commands_, "deploy.md.md", frontmatter("description: two"));
  command(commands_, "Upper.MD", frontmatter("name: upper\ndescription: renamed capitals"));
  command(commands_, "notes.MD", frontmatter("description: default name keeps .MD"));
  command(commands_, ".md", frontmatter("name: hidden"));
  command(commands_, "plain.txt", frontmatter("name: plain"));
  command(commands_, "quiet.md", frontmatter("disable-model-invocation: true"));
  fs::create_directories(commands_ / "folder.md");
  write_bytes(commands_ / "folder.md" / "SKILL.md", frontmatter("name: folder"));
  skill(user_, "quiet-dir", frontmatter("disable-model-invocation: true"));

  SkillDiscoveryOptions opts = options();
  opts.commands_dirs = {{commands_, SkillSource::Project}};
  auto found = discover_skill_summaries(opts);
  std::vector<std::string> names;
  for (const Skill& s : found) names.push_back(s.name + ":" + s.description);
  // The user's skill directory comes before the command files. Upper.MD is missing because its
  // default name is invalid, so the listing never opens it, although the lookup below does.
  EXPECT_EQ(names, (std::vector<std::string>{"quiet-dir:", "deploy:one", "quiet:"}));
  EXPECT_FALSE(found[0].disable_auto_invocation);  // the alias is for command files only
  EXPECT_TRUE(found[2].disable_auto_invocation);

  // A lookup reads files whose own name is not a skill name, for a frontmatter name.
  auto upper = get_skill(opts, "upper");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->description, "renamed capitals");
  EXPECT_EQ(upper->file_path, (commands_ / "Upper.MD").string());
  EXPECT_FALSE(get_skill(opts, "notes"));
  EXPECT_FALSE(get_skill(opts, "hidden"));
  EXPECT_FALSE(get_skill(opts, "folder"));
  EXPECT_FALSE(get_skill(opts, "plain"));
  EXPECT_EQ(get_skill(opts, "deploy")->description, "one");
}

TEST_F(SkillDiscoveryTest, FilesThatAreNotUtf8AreListedButNotLoaded) {
  // 0xE9 followed by a line break is not valid UTF-8. The prefix read replaces the byte, while the
  // full read refuses the file.
  skill(user_, "latin", frontmatter("description: caf\xE9"));
  auto found = discover_skill_summaries(options());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].description, "caf\xEF\xBF\xBD");
  EXPECT_FALSE(get_skill(options(), "latin"));
}

TEST_F(SkillDiscoveryTest, DiscoveryReadsAtMostTheFirst64KiB) {
  // The 70000 hashes push the closing fence past the 65536-byte limit. Discovery then sees no
  // complete frontmatter and falls back to the directory name and an empty description.
  std::string long_fields = "name: long-name\ndescription: far\n" + std::string(70000, '#') + "\n";
  skill(user_, "default-name", frontmatter(long_fields));
  skill(user_, "short", frontmatter("description: near", std::string(100000, 'x')));

  auto found = discover_skill_summaries(options());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "default-name");
  EXPECT_EQ(found[0].description, "");
  EXPECT_EQ(found[1].description, "near");

  // The lookup reads the whole file, reaches the fence and so finds the skill under its
  // frontmatter name.
  auto full = get_skill(options(), "long-name");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->description, "far");
  EXPECT_EQ(full->content, "Body.");
  // The closing fence of this file arrives with the first read, so the long body does not affect
  // its summary; the lookup returns all of it.
  EXPECT_EQ(get_skill(options(), "short")->content.size(), 100000u);
}

TEST_F(SkillDiscoveryTest, OversizedSkillFilesAreNotLoaded) {
  // The body alone is exactly 8 MiB, and the fences and line breaks add 10 bytes, which puts the
  // file just over the limit. Discovery needs only the first read and still lists it.
  skill(user_, "huge", frontmatter("", std::string(8 * 1024 * 1024, 'x')));
  EXPECT_EQ(discover_skill_summaries(options()).size(), 1u);
  EXPECT_FALSE(get_skill(options(), "huge"));
}

TEST_F(SkillDiscoveryTest, LinksAreReadOnlyWhenTheyStayInsideTheirDirectory) {
  fs::path outside = dir_.path() / "private";
  fs::create_directories(outside);
  write_bytes(outside / "id_key", "-----BEGIN KEY-----\nsecret\n");
  write_bytes(outside / "other.md", frontmatter("description: outside"));
  skill(outside, "linked-dir", frontmatter(""));

  fs::create_directories(commands_ / "sub");
  write_bytes(commands_ / "sub" / "real.md", frontmatter("description: inside"));
  fs::create_symlink("sub/real.md", commands_ / "inside.md");
  fs::create_symlink(outside / "id_key", commands_ / "key.md");
  fs::create_symlink(outside / "other.md", commands_ / "other.md");
  // An absolute link is accepted too, because the resolved target decides and not the form of the
  // link.
  fs::create_symlink(commands_ / "sub" / "real.md", commands_ / "absolute.md");
  fs::create_symlink(commands_ / "gone.md", commands_ / "dangling.md");

  fs::create_directories(user_ / "key-skill");
  fs::create_symlink(outside / "id_key", user_ / "key-skill" / "SKILL.md");
  // A link to a directory is not a directory entry, so this is skipped by type before any file in
  // it is looked at.
  fs::create_symlink(outside / "linked-dir", user_ / "linked-dir");
  skill(user_, "shared-body", frontmatter("description: shared"));
  fs::create_directories(user_ / "alias");
  // This leaves its own skill directory but stays under the user directory, which is the boundary
  // that counts.
  fs::create_symlink("../shared-body/SKILL.md", user_ / "alias" / "SKILL.md");

  SkillDiscoveryOptions opts = options();
  opts.commands_dirs = {{commands_, SkillSource::Project}};
  std::vector<std::string> names;
  for (const Skill& s : discover_skill_summaries(opts))
    names.push_back(s.name + ":" + s.description);
  // Linked files take their names from the link: "real" does not appear, since subdirectories of a
  // command directory are not walked.
  EXPECT_EQ(names, (std::vector<std::string>{"alias:shared", "shared-body:shared",
                                             "absolute:inside", "inside:inside"}));

  for (std::string_view name : {"key", "key-skill", "other", "linked-dir", "dangling"}) {
    EXPECT_FALSE(get_skill(opts, name)) << name;
  }
  EXPECT_EQ(get_skill(opts, "inside")->content, "Body.");

  // A source directory given through a link is walked like the real one.
  fs::create_symlink(commands_, dir_.path() / "commands-link");
  opts.commands_dirs = {{dir_.path() / "commands-link", SkillSource::User}};
  // The boundary is the resolved directory, so the files still lie inside it, while file_path
  // keeps the path as it was given.
  EXPECT_EQ(get_skill(opts, "inside")->file_path,
            (dir_.path() / "commands-link" / "inside.md").string());
  EXPECT_FALSE(get_skill(opts, "key"));
}

TEST_F(SkillDiscoveryTest, SpecialFilesAreSkippedWithoutWaiting) {
  fs::create_directories(commands_);
  // A plain open for reading would block on a FIFO that has no writer, so a mistake here shows up
  // as a hanging test.
  ASSERT_EQ(::mkfifo((commands_ / "pipe.md").c_str(), 0600), 0);
  fs::create_directories(user_ / "piped");
  ASSERT_EQ(::mkfifo((user_ / "piped" / "SKILL.md").c_str(), 0600), 0);
  // An empty file is still a command, named after the file, and shows that the walk goes on past
  // the pipe.
  command(commands_, "real.md", "");

  SkillDiscoveryOptions opts = options();
  opts.commands_dirs = {{commands_, SkillSource::Project}};
  auto found = discover_skill_summaries(opts);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "real");
  EXPECT_FALSE(get_skill(opts, "pipe"));
  EXPECT_FALSE(get_skill(opts, "piped"));
}

}  // namespace
}  // namespace vorandel_skills::loader
