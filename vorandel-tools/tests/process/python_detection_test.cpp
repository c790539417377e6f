#include "vorandel_tools/process/python_detection.h"

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace vorandel_tools::run_process {
namespace {

using Words = std::vector<std::string>;
using Kind = PythonCommandIntent::Kind;

TEST(TokenizeTerminalCommand, SplitsWordsAndSimpleCommands) {
  using T = TerminalCommandToken;
  const T sep{T::Kind::Separator, ""};
  auto w = [](std::string text) { return T{T::Kind::Word, std::move(text)}; };
  EXPECT_EQ(tokenize_terminal_command("a 'b c'\"d\" && e||f|g;h\n(i) & $x`y`<z"),
            (std::vector<T>{w("a"), w("b cd"), sep, w("e"), sep, w("f"), sep, w("g"), sep, w("h"),
                            sep, sep, w("i"), sep, sep, w("$x`y`<z")}));
  EXPECT_EQ(tokenize_terminal_command("say 'it\\'s"), (std::vector<T>{w("say"), w("it\\s")}));
  EXPECT_EQ(tokenize_terminal_command("  '' \t\r"), std::vector<T>{});
}

TEST(TerminalCommandInvokesPython, FindsPythonInAnySimpleCommand) {
  const std::pair<std::string, bool> cases[] = {
      {"ls && python3 x.py", true},
      {"echo python", false},
      {"FOO=1 sudo -E python x.py", true},
      {"PATH+=:/opt/bin python x.py", true},
      {"env -i A=1 nohup /usr/bin/Python3.EXE -V", true},
      {"sudo -u root python x.py", false},  // option values are not known: root is the command
      {"uv pip install rich", true},
      {"uv --project p run x", true},
      {"uv -- python", true},
      {"uv --directory d tool.py", true},
      {"uv add rich", false},
      {"uv sync", false},
      {"uv lock", false},
      {"uv", false},
      {"python -c print(1)", true},
      {"pytest -q | tee log", false},
      {"cat x | pip3 list", true},
      {"", false},
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(terminal_command_invokes_python(command), expected) << command;
  }
}

TEST(DetectPythonCommandIntent, DirectMode) {
  struct Case {
    std::string program;
    Words args;
    std::optional<PythonCommandIntent> expected;
  };
  const Case cases[] = {
      {"python",
       {"-m", "pip", "install", "rich"},
       PythonCommandIntent{Kind::Pip, {"pip", "install", "rich"}}},
      {"python3", {"pip", "list"}, PythonCommandIntent{Kind::Pip, {"pip", "list"}}},
      {"py", {"x.py", "-v"}, PythonCommandIntent{Kind::Interpreter, {"x.py", "-v"}}},
      {"python",
       {"-c", "print(1)", "+ 2"},
       PythonCommandIntent{Kind::Interpreter, {"-c", "print(1) + 2"}}},
      {"python", {"-c", " 'a b' "}, PythonCommandIntent{Kind::Interpreter, {"-c", "a b"}}},
      {"uv", {"pip", "install", "x"}, PythonCommandIntent{Kind::Pip, {"pip", "install", "x"}}},
      {"uv",
       {"run", "--with", "rich", "tool.py", "-v"},
       PythonCommandIntent{Kind::Interpreter, {"tool.py", "-v"}}},
      {"uv",
       {"run", "--script", "python", "-c", "'print(1)'"},
       PythonCommandIntent{Kind::Interpreter, {"-c", "print(1)"}}},
      {"uv", {"python", "x.py"}, PythonCommandIntent{Kind::Interpreter, {"x.py"}}},
      {"uv", {"-c", "\"1\""}, PythonCommandIntent{Kind::Interpreter, {"-c", "1"}}},
      {"uv", {"run", "ruff"}, std::nullopt},
      {"uv", {}, std::nullopt},
      {"pip3", {"install", "x"}, PythonCommandIntent{Kind::Pip, {"pip", "install", "x"}}},
      {" PYTHON ", {"x.py"}, std::nullopt},  // compared exactly
      {"/usr/bin/python3", {"x.py"}, std::nullopt},
      {"git", {"status"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_python_command_intent(false, c.program, c.args), c.expected) << c.program;
  }
  EXPECT_EQ(detect_python_command_intent(false, std::nullopt, {"python"}), std::nullopt);
}

TEST(DetectPythonCommandIntent, TerminalMode) {
  const std::pair<std::string, std::optional<PythonCommandIntent>> cases[] = {
      {"python3 x.py", PythonCommandIntent{Kind::Interpreter, {"3", "x.py"}}},
      {"python", PythonCommandIntent{Kind::Interpreter, {}}},
      {"python --version", PythonCommandIntent{Kind::Interpreter, {"--version"}}},
      {"python -c \"print('hi')\"", PythonCommandIntent{Kind::Interpreter, {"-c", "print('hi')"}}},
      {"python -c print(1)", std::nullopt},
      {"python -m pip install rich", PythonCommandIntent{Kind::Pip, {"pip", "install", "rich"}}},
      {"python x.py > out", std::nullopt},
      {"python pip list", PythonCommandIntent{Kind::Pip, {"pip", "list"}}},
      {"pytest -q", PythonCommandIntent{Kind::Interpreter, {"test", "-q"}}},
      {"pytest -q | tee log", std::nullopt},
      {"pip install rich", PythonCommandIntent{Kind::Pip, {"pip", "install", "rich"}}},
      {"pip install 'rich'", std::nullopt},
      {"pip", PythonCommandIntent{Kind::Pip, {"pip"}}},
      {"uv pip install\u00A0rich", PythonCommandIntent{Kind::Pip, {"pip", "install", "rich"}}},
      {"  source .venv/bin/activate && python x.py",
       PythonCommandIntent{Kind::Interpreter, {"x.py"}}},
      {". .venv/bin/activate;python x.py", PythonCommandIntent{Kind::Interpreter, {"x.py"}}},
      {"uv run python -c \"print(1)\"", PythonCommandIntent{Kind::Interpreter, {"-c", "print(1)"}}},
      {"uv run tool.py a", PythonCommandIntent{Kind::Interpreter, {"tool.py", "a"}}},
      {"uv run tool.py > out", std::nullopt},
      {"uv run python -c 'print(1)'", std::nullopt},
      {"uv run ruff check", std::nullopt},
      {"ls", std::nullopt},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(detect_python_command_intent(true, std::nullopt, {line}), expected) << line;
  }
  EXPECT_EQ(detect_python_command_intent(true, "python", {}), std::nullopt);
}

TEST(ParseUvRunManagedTarget, FindsTheInterpreterOrScript) {
  const std::pair<Words, std::optional<Words>> cases[] = {
      {{"uv", "run", "--python", "3.12", "python", "x.py"}, Words{"x.py"}},
      {{"uv", "run", "--from=x", "-s", "a.py"}, Words{"a.py"}},
      {{"uv", "run", "--", "python3", "-V"}, Words{"-V"}},
      {{"uv", "run", "--with", "rich"}, std::nullopt},
      {{"uv", "run", ""}, std::nullopt},
      {{"uv", "run"}, std::nullopt},
      {{"uvx", "run", "x.py"}, std::nullopt},
  };
  for (const auto& [words, expected] : cases) {
    EXPECT_EQ(parse_uv_run_managed_target(words), expected) << ::testing::PrintToString(words);
  }
}

class SkillProjectTest : public testing::TempDirTest {};

TEST_F(SkillProjectTest, NeedsBothFilesInTheProjectDirectory) {
  write("skill/SKILL.md", "# s\n");
  write("skill/pyproject.toml", "[project]\n");
  write("half/SKILL.md", "# s\n");
  const Words relative = {"run", "--project", "skill", "python", "x.py"};
  EXPECT_TRUE(is_uv_run_with_skill_project(dir_, "uv", relative));
  EXPECT_TRUE(is_uv_run_with_skill_project("/", "/usr/bin/UV",
                                           {"run", "--project=" + path("skill").string()}));
  EXPECT_FALSE(is_uv_run_with_skill_project(dir_, "uv", {"run", "--project", "half"}));
  EXPECT_FALSE(is_uv_run_with_skill_project(dir_, "uv", {"run", "--", "--project", "skill"}));
  EXPECT_FALSE(is_uv_run_with_skill_project(dir_, "uv", {"run", "--project"}));
  EXPECT_FALSE(is_uv_run_with_skill_project(dir_, "uvx", relative));
}

class ValidatePythonTargetTest : public testing::TempDirTest {};

TEST_F(ValidatePythonTargetTest, InterpreterPathsMustBeInAVirtualEnvironment) {
  write("env/pyvenv.cfg", "home = /usr\n");
  write("env/bin/python3", "");
  EXPECT_EQ(validate_python_process_target("python3", dir_), std::nullopt);
  EXPECT_EQ(validate_python_process_target(" env/bin/python3 ", dir_), std::nullopt);
  EXPECT_EQ(validate_python_process_target(path("env/bin/PYTHON.EXE").string(), "/"), std::nullopt);
  EXPECT_EQ(validate_python_process_target("/usr/bin/python3", dir_), kVenvInterpreterRequired);
  EXPECT_EQ(validate_python_process_target("./python", dir_), kVenvInterpreterRequired);
  EXPECT_EQ(validate_python_process_target("/usr/bin/git", dir_), std::nullopt);
}

}  // namespace
}  // namespace vorandel_tools::run_process
