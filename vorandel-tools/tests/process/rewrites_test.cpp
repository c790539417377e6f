#include "vorandel_tools/process/rewrites.h"

#include <gtest/gtest.h>

namespace vorandel_tools::run_process {
namespace {

using Words = std::vector<std::string>;

TEST(RewriteToBun, NodeToolsBecomeBunCommands) {
  const std::pair<DirectCommand, std::optional<Words>> cases[] = {
      {{"node", {"build.js", "--prod"}}, Words{"run", "build.js", "--prod"}},
      {{"node", {"-e", "1"}}, std::nullopt},
      {{"node", {}}, std::nullopt},
      {{"NPM.CMD", {"run", "build"}}, Words{"run", "build"}},
      {{"npm", {"run", "--silent"}}, std::nullopt},
      {{"npm", {"run"}}, std::nullopt},
      {{"npm", {"install", "x", "y"}}, Words{"add", "x", "y"}},
      {{"pnpm", {"add", "-D", "typescript"}}, Words{"add", "-d", "typescript"}},
      {{"npm", {"install", "--save-dev", "", "z"}}, Words{"add", "-d", "", "z"}},
      {{"npm", {"install", "--global", "x"}}, std::nullopt},
      {{"npm", {"install"}}, std::nullopt},
      {{"npm", {"i", "x"}}, std::nullopt},
      {{"yarn", {"add", "x"}}, std::nullopt},
  };
  for (const auto& [command, expected] : cases) {
    SCOPED_TRACE(command.program);
    bool asked = false;
    auto rewrite = rewrite_direct_command_to_bun(command.program, command.args, [&] {
      asked = true;
      return std::optional<std::string>("/opt/bun");
    });
    ASSERT_EQ(rewrite.has_value(), expected.has_value());
    EXPECT_EQ(asked, expected.has_value());  // Bun is looked for only when it is needed
    if (rewrite) {
      EXPECT_EQ(rewrite->program, "/opt/bun");
      EXPECT_EQ(rewrite->args, *expected);
    }
  }
}

TEST(RewriteToBun, NoBunNoRewriteAndTheNoteNamesBun) {
  auto none = [] { return std::optional<std::string>(); };
  EXPECT_EQ(rewrite_direct_command_to_bun("npm", {"install", "x"}, none), std::nullopt);
  auto rewrite = rewrite_direct_command_to_bun(
      "npm", {"install", "x"}, [] { return std::optional<std::string>("/home/u/.bun/bin/bun"); });
  ASSERT_TRUE(rewrite);
  EXPECT_EQ(rewrite->note, "Vorandel normalized `npm install x` to `bun add x`.");
}

TEST(RewritePipLike, PipRunsThroughUv) {
  const std::pair<DirectCommand, DirectCommand> cases[] = {
      {{"pip", {"install", "rich"}}, {"uv", {"pip", "install", "rich"}}},
      {{"python", {"-m", "pip", "install", "rich"}}, {"uv", {"pip", "install", "rich"}}},
      {{"/usr/bin/python3", {"pip", "list"}}, {"uv", {"pip", "list"}}},
      {{"python", {"-m", "venv", "x"}}, {"python", {"-m", "venv", "x"}}},
      {{"pip3", {"install", "rich"}}, {"pip3", {"install", "rich"}}},
      {{" ", {"pip"}}, {" ", {"pip"}}},
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(rewrite_direct_pip_like_command(command), expected) << command.program;
  }
}

TEST(RewriteUvRunPython, RunsTheInterpreterDirectly) {
  const std::pair<DirectCommand, DirectCommand> cases[] = {
      {{"uv", {"run", "python", "x.py"}}, {"python", {"x.py"}}},
      {{"uv", {"run", "--", "python", "-c", "\"print(1)\""}}, {"python", {"-c", "print(1)"}}},
      {{"uv", {"run", "-q", "python3", "-c", "print(1)", "+ 1"}},
       {"python", {"-c", "print(1) + 1"}}},
      {{"uv", {"run", "--with", "rich", "python", "x.py"}},
       {"uv", {"run", "--with", "rich", "python", "x.py"}}},  // rich taken as the target
      {{"uv", {"run", "ruff"}}, {"uv", {"run", "ruff"}}},
      {{"uv", {"run"}}, {"uv", {"run"}}},
      {{"git", {"run", "python"}}, {"git", {"run", "python"}}},
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(rewrite_direct_uv_run_python_command(command), expected)
        << ::testing::PrintToString(command.args);
  }
}

TEST(NormalizedRunProcessArgs, DropsARepeatedProgram) {
  const std::pair<DirectCommand, Words> cases[] = {
      {{"git", {"git", "status"}}, {"git", "status"}},
      {{"git", {"git", "--version"}}, {"--version"}},
      {{"uv", {"uv", "run"}}, {"run"}},
      {{"/usr/bin/python3", {"python3.exe", "x.py"}}, {"x.py"}},
      {{"npm", {"npm", "install"}}, {"npm", "install"}},
      {{"uv", {"uv"}}, {"uv"}},
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(normalized_run_process_args(command.program, command.args), expected)
        << command.program;
  }
}

// The runner runs what this gives and the policy judges it, so every step
// applies, in order, and a repeated program is dropped after the rewrites.
TEST(NormalizeDirectCommand, TakesACallThroughEveryStep) {
  struct Case {
    std::optional<std::string> program;
    Words args;
    DirectCommand runs;
    std::optional<std::string> dropped = std::nullopt;
    bool bun_asked = false;
  };
  const Case cases[] = {
      {"git", {"status"}, {"git", {"status"}}},
      {"timeout",
       {"timeout", "-s", "KILL", "5", "rm"},
       {"timeout", {"-s", "KILL", "5", "rm"}},
       "timeout"},
      {"/bin/bash",
       {"bash", "-c", "echo ok; rm f"},
       {"/bin/bash", {"-c", "echo ok; rm f"}},
       "bash"},
      {std::nullopt, {"bash", "bash", "-c", "x"}, {"bash", {"-c", "x"}}, "bash"},
      {"env", {"env", "rm", "f"}, {"env", {"env", "rm", "f"}}},
      {std::nullopt, {"python -m pip install rich"}, {"uv", {"pip", "install", "rich"}}},
      {"uv", {"uv", "run", "python", "x.py"}, {"uv", {"run", "python", "x.py"}}, "uv"},
      {"uv", {"run", "python", "python", "x.py"}, {"python", {"x.py"}}, "python"},
      {"node", {"build.js"}, {"/opt/bun", {"run", "build.js"}}, std::nullopt, true},
      {"pnpm", {"add", "-D", "ts"}, {"/opt/bun", {"add", "-d", "ts"}}, std::nullopt, true},
      {"npm", {"npm", "install"}, {"npm", {"npm", "install"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    bool asked = false;
    auto normalized = normalize_direct_command(c.program, c.args, [&] {
      asked = true;
      return std::optional<std::string>("/opt/bun");
    });
    ASSERT_TRUE(normalized);
    EXPECT_EQ(normalized->command, c.runs);
    EXPECT_EQ(normalized->dropped_program, c.dropped);
    EXPECT_EQ(normalized->note.has_value(), c.runs.program == "/opt/bun");
    EXPECT_EQ(asked, c.bun_asked);
  }

  const auto no_bun = [] { return std::optional<std::string>(); };
  auto bun = normalize_direct_command("node", {"a.js"},
                                      [] { return std::optional<std::string>("/opt/bun"); });
  ASSERT_TRUE(bun);
  EXPECT_EQ(bun->note, "Vorandel normalized `node a.js` to `bun run a.js`.");
  EXPECT_EQ(normalize_direct_command("node", {"a.js"}, no_bun)->command,
            (DirectCommand{"node", {"a.js"}}));
  auto missing = normalize_direct_command(std::nullopt, {}, no_bun);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kMissingProgramError);
  auto unmatched = normalize_direct_command("python", {"-c 'x"}, no_bun);
  ASSERT_FALSE(unmatched);
  EXPECT_EQ(unmatched.error(), kUnmatchedQuotesError);
}

TEST(TrimMatchingQuotes, OnlyAMatchingPair) {
  EXPECT_EQ(trim_matching_quotes("'a'"), "a");
  EXPECT_EQ(trim_matching_quotes("\"\""), "");
  EXPECT_EQ(trim_matching_quotes("'a\""), "'a\"");
  EXPECT_EQ(trim_matching_quotes("'"), "'");
}

}  // namespace
}  // namespace vorandel_tools::run_process
