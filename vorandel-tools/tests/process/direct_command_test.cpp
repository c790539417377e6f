/*
 * Checks how a program and its arguments are worked out for running a command directly, without a
 * shell. The tests go from the parts to the whole: first the cleaned program name, then the
 * splitting of one text into words, then the inference that gives the final program and arguments.
 * Most are tables of inputs and expected results, walked by a loop that names the failing input.
 */
#include "vorandel_tools/process/direct_command.h"

#include <gtest/gtest.h>

namespace vorandel_tools::run_process {
namespace {

using Words = std::vector<std::string>;

// Blanks around the name go first, including the wide space U+3000, and a name with nothing left
// gives no value rather than an empty string. The endings .exe, .cmd, .bat and .ps1 are dropped in
// either case, but .sh stays.
TEST(NormalizeProgramName, TakesTheLowerCasedFileNameWithoutWindowsEnding) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"git", "git"},
      {"  PYTHON\u3000", "python"},
      {"/usr/bin/python3", "python3"},
      {"C:\\Tools\\GIT.EXE", "git"},
      {"NODE.EXE", "node"},
      {"npm.cmd", "npm"},
      {"build.BAT", "build"},
      {"profile.ps1", "profile"},
      {"tool.sh", "tool.sh"},
      {"dir/", "dir/"},      // nothing after the separator: the whole text
      {"d=/dev\\", "dev\\"},  // a backslash at the end is part of the name
      {"C:\\Tools\\", "c:\\tools\\"},
      {"Éclair", "Éclair"},  // only ASCII letters are lower-cased
      {"", std::nullopt},
      {" \t ", std::nullopt},
  };
  for (const auto& [program, expected] : cases) {
    EXPECT_EQ(normalize_program_name(program), expected) << program;
  }
}

TEST(ParsePythonCompatWords, SplitsLikeAShellForPlainWords) {
  const std::pair<std::string, Words> cases[] = {
      {"-m pip install rich", {"-m", "pip", "install", "rich"}},
      {"  a\t b\u00A0c  ", {"a", "b", "c"}},
      {R"x(-c "print('a b')")x", {"-c", "print('a b')"}},
      {R"('it"s' "x\"y")", {"it\"s", "x\"y"}},
      {R"('a\b' c\ d)", {"a\\b", "c d"}},
      {R"(a '' "" b)", {"a", "b"}},
      {R"(end\)", {"end\\"}},
      {R"(\é)", {"é"}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) {
    auto words = parse_python_compat_words(text);
    ASSERT_TRUE(words) << text;
    EXPECT_EQ(*words, expected) << text;
  }
  // In the last text the single quotes close around a double quote, and the double quote after
  // them is the one left open.
  for (const char* open : {"python -c 'x", "a \"b", "'\"'\""}) {
    auto words = parse_python_compat_words(open);
    ASSERT_FALSE(words) << open;
    EXPECT_EQ(words.error(), kUnmatchedQuotesError);
  }
}

TEST(InferDirectProgramAndArgs, ReadsPackedCommandLines) {
  struct Case {
    std::optional<std::string> program;
    Words args;
    std::string expected_program;
    Words expected_args;
  };
  // With a program given, splitting needs a Python-family program and exactly one argument that
  // contains a space. With none, the first argument becomes the program, and is split only if it
  // is a packed Python-family line; later arguments follow its words unchanged.
  const Case cases[] = {
      {"git", {"status"}, "git", {"status"}},
      {"git", {"log --oneline"}, "git", {"log --oneline"}},  // not a Python-family program
      {"python", {"-m pip install rich"}, "python", {"-m", "pip", "install", "rich"}},
      {"/opt/bin/UV.exe", {" run x.py "}, "/opt/bin/UV.exe", {"run", "x.py"}},
      {"python", {"my script.py"}, "python", {"my", "script.py"}},
      {"python", {"my\\ script.py"}, "python", {"my script.py"}},
      {"python", {"'my script.py'"}, "python", {"my script.py"}},
      {"python", {"a\tb"}, "python", {"a\tb"}},  // only a space character splits
      {"python", {"x.py", "a b"}, "python", {"x.py", "a b"}},
      {"python", {"'' \"\""}, "python", {}},
      {"", {"x"}, "", {"x"}},  // an empty program is still a program
      {std::nullopt,
       {R"x(python -c "print('a b')")x", "more"},
       "python",
       {"-c", "print('a b')", "more"}},
      {std::nullopt, {"npm run build"}, "npm run build", {}},
      {std::nullopt, {"git", "status"}, "git", {"status"}},
      {std::nullopt, {"   "}, "   ", {}},
      {std::nullopt, {"pip"}, "pip", {}},
  };
  for (const auto& c : cases) {
    auto command = infer_direct_program_and_args(c.program, c.args);
    // The message is built only on failure, so error() is not read from a successful result.
    ASSERT_TRUE(command) << c.program.value_or("<none>") << ": " << command.error();
    EXPECT_EQ(command->program, c.expected_program) << c.program.value_or("<none>");
    EXPECT_EQ(command->args, c.expected_args) << c.program.value_or("<none>");
  }
}

TEST(InferDirectProgramAndArgs, ReportsMissingProgramAndOpenQuotes) {
  // No program and no arguments is the error; an empty program string is accepted above.
  auto none = infer_direct_program_and_args(std::nullopt, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kMissingProgramError);

  // Open quotes are reported by both routes: a packed line without a program, and a single
  // argument after one.
  auto packed = infer_direct_program_and_args(std::nullopt, {"python -c 'print(1)"});
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error(), kUnmatchedQuotesError);

  auto single = infer_direct_program_and_args("uv", {"run 'x.py"});
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error(), kUnmatchedQuotesError);
}

}  // namespace
}  // namespace vorandel_tools::run_process
