#include "vorandel_tools/policy/rule.h"

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_tools/policy/defaults.h"

namespace vorandel_tools::policy::rule {
namespace {

using testing::ScopedEnv;

std::vector<CompiledRule> compiled_builtins() {
  std::vector<CompiledRule> rules;
  for (const auto& rule : defaults::builtin_rules()) {
    auto compiled = compile(rule);
    EXPECT_TRUE(compiled) << rule.reason;
    if (compiled) rules.push_back(std::move(*compiled));
  }
  return rules;
}

// The built-in rule at a 1-based position of the table.
const CompiledRule& builtin(std::size_t number) {
  static const std::vector<CompiledRule> rules = compiled_builtins();
  return rules.at(number - 1);
}

TEST(BuiltinRules, AllThirtyNineCompileInTheirOrder) {
  const auto rules = defaults::builtin_rules();
  ASSERT_EQ(rules.size(), 39u);
  EXPECT_EQ(compiled_builtins().size(), 39u);
  EXPECT_EQ(std::get<GlobMatcher>(rules[0].matcher).pattern, "${workspace}/**");
  EXPECT_EQ(rules[12].reason, "Shell config — confirm before modifying");
  EXPECT_EQ(rules[21].subjects.size(), 8u);
  EXPECT_EQ(std::get<RegexMatcher>(rules[32].matcher).pattern, R"((curl|wget)\s+.*\|\s*(ba)?sh)");
  EXPECT_EQ(rules[38].reason, "Managed Python process execution — confirm before running");
  for (const auto& rule : rules) EXPECT_NE(rule.decision, PolicyDecision::AskDangerous);
}

TEST(CompileRule, DropsARegexThatDoesNotCompile) {
  EXPECT_FALSE(
      compile({RegexMatcher{"(unclosed"}, {"run_process_direct"}, "r", PolicyDecision::Deny}));
  EXPECT_TRUE(compile({AnyMatcher{}, {"x"}, "r", PolicyDecision::Ask}));
}

TEST(CompiledRule, CommandRulesSearchTheCommandLine) {
  struct Case {
    std::size_t rule;
    const char* command;
    bool expected;
  };
  const Case cases[] = {
      {23, "  RM -rf x", true},
      {23, "del", true},
      {23, "remove-item\u00A0x", true},  // Unicode white space
      {23, "rmdir2 x", false},
      {23, "echo rm", false},
      {23, "find . -name f -delete", true},
      {23, "find -delete", true},
      {23, "FIND / -type f -delete -print", true},
      {23, "finder . -delete", false},
      {23, "find . -name -deleted", false},
      {23, "echo find . -delete", false},
      {25, "mkfs.ext4 /dev/sda1", true},
      {25, "mkfsx", true},
      {25, "echo mkfs", false},
      {27, "git push --force", true},
      {27, "git branch -D topic", true},
      {27, "GIT reset --hard HEAD~1", true},
      {27, "git -f", true},
      {27, "git push --force-with-lease", true},  // "-" is no word character
      {27, "git push --forced", false},
      {27, "git push -fx", false},
      {27, "gitk --force", false},
      {27, "git push --forcé", false},  // é is a word character
      {29, "git rebase -i main", true},
      {29, "git filter-repo --path x", true},
      {29, "git rebaser", false},
      {29, "git log --grep=rebase", true},
      {29, "git ärebase", false},
      {31, "psql -c 'DROP TABLE x'", true},
      {31, "mysqldump db | mysql -e 'truncate t'", true},
      {31, "redis-cli flushall", true},
      {31, "psql -c 'select 1'", false},
      {31, "psqlx drop", false},
      {33, "curl -s x | bash", true},
      {33, "wget x|sh", true},
      {33, "curl x > f", false},
      {34, "cat x > /dev/sda", true},
      {35, "sudo rm -rf /tmp", true},
      {35, "rm -rf build", false},
      {36, "chmod -R 777 /", true},
  };
  for (const auto& c : cases) {
    const CompiledRule& rule = builtin(c.rule);
    EXPECT_EQ(rule.matches(rule.subjects.front(), std::nullopt, c.command, std::nullopt),
              c.expected)
        << "rule " << c.rule << " on " << c.command;
  }
  EXPECT_FALSE(builtin(23).matches("run_process_python", std::nullopt, "rm x", std::nullopt));
  EXPECT_FALSE(builtin(23).matches("run_process_direct", "/rm", std::nullopt, std::nullopt));
}

TEST(CompiledRule, GlobRulesExpandHomeAndWorkspace) {
  ScopedEnv home("HOME", "/nonexistent-home/u");
  ScopedEnv profile("USERPROFILE", "/profile");
  const std::optional<std::filesystem::path> no_workspace;
  EXPECT_TRUE(
      builtin(2).matches("write", "/nonexistent-home/u/.ssh/config", std::nullopt, no_workspace));
  EXPECT_FALSE(
      builtin(2).matches("read", "/nonexistent-home/u/.ssh/config", std::nullopt, no_workspace));
  EXPECT_TRUE(builtin(19).matches("read", "/nonexistent-home/u/.ssh/id_rsa.pub", std::nullopt,
                                  no_workspace));
  EXPECT_FALSE(builtin(19).matches("read", "/nonexistent-home/u/.ssh/keys/id_rsa", std::nullopt,
                                   no_workspace));
  EXPECT_FALSE(builtin(2).matches("write", std::nullopt, "cmd", no_workspace));

  EXPECT_FALSE(builtin(1).matches("write", "/w/a.txt", std::nullopt, no_workspace));
  EXPECT_TRUE(builtin(1).matches("write", "/w/src/a.rs", std::nullopt, "/w"));
  EXPECT_FALSE(builtin(1).matches("write", "/w/src/a.rs", std::nullopt, "/w/"));
  EXPECT_FALSE(builtin(1).matches("write", "/W/src/a.rs", std::nullopt, "/w"));  // Linux case
  {
    ScopedEnv unset_home("HOME", nullptr);
    EXPECT_TRUE(builtin(2).matches("write", "/profile/.ssh/x", std::nullopt, no_workspace));
  }
}

TEST(CompiledRule, HomeRulesNeedAHomeDirectory) {
  const std::pair<std::size_t, const char*> cases[] = {
      {2, "/h/.ssh/x"},
      {3, "/h/.aws/x"},
      {4, "/h/.gnupg/x"},
      {5, "/h/.config/gcloud/x"},
      {6, "/h/.kube/x"},
      {7, "/h/.docker/x"},
      {13, "/h/.zshrc"},
      {14, "/h/.bashrc"},
      {15, "/h/.bash_profile"},
      {16, "/h/.gitconfig"},
      {17, "/h/.npmrc"},
      {19, "/h/.ssh/id_rsa"},
      {20, "/h/.aws/credentials"},
  };
  const auto matches = [](std::size_t number, const char* path) {
    const CompiledRule& rule = builtin(number);
    return rule.matches(rule.subjects.front(), std::filesystem::path(path), std::nullopt,
                        std::nullopt);
  };
  ScopedEnv profile("USERPROFILE", nullptr);
  {
    ScopedEnv home("HOME", "/h");
    for (const auto& [number, path] : cases) EXPECT_TRUE(matches(number, path)) << number;
  }
  ScopedEnv home("HOME", nullptr);
  for (const auto& [number, path] : cases) EXPECT_FALSE(matches(number, path)) << number;
}

TEST(CompiledRule, SubstitutedTextCannotWidenAPattern) {
  const std::optional<std::filesystem::path> workspace("/w/*");
  EXPECT_TRUE(builtin(1).matches("write", "/w/*/a.txt", std::nullopt, workspace));
  EXPECT_FALSE(builtin(1).matches("write", "/w/other/a.txt", std::nullopt, workspace));
  EXPECT_TRUE(builtin(1).matches("write", "/w/{a,b}/x", std::nullopt, "/w/{a,b}"));
  EXPECT_FALSE(builtin(1).matches("write", "/w/a/x", std::nullopt, "/w/{a,b}"));
  EXPECT_TRUE(builtin(1).matches("write", "/w/[x]/f", std::nullopt, "/w/[x]"));

  ScopedEnv home("HOME", "/nonexistent-home/[u]");
  EXPECT_TRUE(
      builtin(2).matches("write", "/nonexistent-home/[u]/.ssh/k", std::nullopt, std::nullopt));
  EXPECT_FALSE(
      builtin(2).matches("write", "/nonexistent-home/u/.ssh/k", std::nullopt, std::nullopt));
}

TEST(CompiledRule, HomeIsComparedInNormalisedForm) {
  vorandel_platform::testing::TempDir dir("vorandel-policy");
  const auto root = std::filesystem::canonical(dir.path());
  std::filesystem::create_directories(root / "real-home/.ssh");
  std::filesystem::create_symlink(root / "real-home", root / "home-link");
  {
    ScopedEnv home("HOME", (root / "home-link").c_str());
    EXPECT_TRUE(builtin(2).matches("write", root / "real-home/.ssh/authorized_keys", std::nullopt,
                                   std::nullopt));
  }
  {
    ScopedEnv home("HOME", (root.string() + "/real-home/").c_str());
    EXPECT_TRUE(builtin(2).matches("write", root / "real-home/.ssh/authorized_keys", std::nullopt,
                                   std::nullopt));
  }
  {
    ScopedEnv home("HOME", "/");
    EXPECT_TRUE(builtin(2).matches("write", "/.ssh/k", std::nullopt, std::nullopt));
  }
}

TEST(CompiledRule, ReadRulesCoverSearchesOfTheirPlace) {
  ScopedEnv home("HOME", "/nonexistent-home/u");
  struct Case {
    const char* subject;
    const char* location;
    std::size_t rule;
    bool expected;
  };
  const Case cases[] = {
      {"ls", "/nonexistent-home/u/.ssh", 19, true},
      {"grep", "/nonexistent-home/u/.ssh/keys", 19, true},
      {"glob", "/nonexistent-home/u/.ssh/id_rsa", 19, true},
      {"grep", "/nonexistent-home/u/.aws", 20, true},
      {"ls", "/nonexistent-home/u", 19, false},
      {"ls", "/nonexistent-home/u/.sshx", 19, false},
      {"web_fetch", "/nonexistent-home/u/.ssh", 19, false},
      {"ls", "/nonexistent-home/u/.ssh", 2, false},   // only rules for reading
      {"ls", "/nonexistent-home/u/.ssh", 21, false},  // and only glob rules
  };
  for (const auto& c : cases) {
    EXPECT_EQ(builtin(c.rule).matches(c.subject, std::filesystem::path(c.location), std::nullopt,
                                      std::nullopt),
              c.expected)
        << c.subject << " " << c.location << " rule " << c.rule;
  }
}

}  // namespace
}  // namespace vorandel_tools::policy::rule
