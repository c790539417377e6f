/*
 * Checks how tool and script lists are read out of a skill's body, line by line and far more
 * loosely than YAML. read_python_runtime is tested on whole bodies, and the two finishing
 * functions on a single pending item, since they decide whether an item is complete enough to
 * keep.
 */
#include "loader/python_sections.h"

#include <gtest/gtest.h>

namespace vorandel_skills::loader {
namespace {

using types::SkillPythonRuntime;
using types::SkillPythonScript;
using types::SkillPythonTool;

// A line with a colon before the first section header is ignored. The tool gives no executable, so
// its package name is used, and the quotes around pypdf are removed.
TEST(PythonSections, ReadsToolsAndScripts) {
  SkillPythonRuntime runtime = read_python_runtime(
      "Intro text: not a section\n"
      "python_tools:\n"
      "- package: pdfplumber\n"
      "python_scripts:\n"
      "- name: extract\n"
      "  path: scripts/extract.py\n"
      "  requirements: [pdfplumber, 'pypdf']\n"
      "- name: convert\n"
      "  path: scripts/convert.py\n");
  SkillPythonRuntime expected{
      .tools = {{.package = "pdfplumber", .executable = "pdfplumber"}},
      .scripts = {{.name = "extract",
                   .path = "scripts/extract.py",
                   .requirements = {"pdfplumber", "pypdf"}},
                  {.name = "convert", .path = "scripts/convert.py"}},
  };
  EXPECT_EQ(runtime, expected);
}

// A body with the tools and scripts it must give; empty lists mean that each incomplete item was
// dropped.
struct RuntimeCase {
  std::string body;
  std::vector<SkillPythonTool> tools;
  std::vector<SkillPythonScript> scripts;
};

// A tool needs a non-blank package, and a script needs both name and path. The hyphen is what
// starts a new item: two package lines without one overwrite each other and leave a single tool,
// b. Requirements split at commas only inside brackets, where blank entries vanish, while a quoted
// empty value or list item is kept as an empty string. Inside a hyphen list even "- name: b" is a
// requirement.
TEST(PythonSections, FollowsTheLooseListRules) {
  const std::vector<RuntimeCase> cases = {
      // A bare package name has no colon and defines nothing.
      {"python_tools:\n- pdfplumber\n", {}, {}},
      {"python_tools:\n- package: x\n  name: y\n", {{"x", "y"}}, {}},
      {"python_tools:\n- package: x\n  executable: \"z\"\n  other: q\n", {{"x", "z"}}, {}},
      {"python_tools:\n- executable: y\n", {}, {}},
      {"python_tools:\npackage: a\npackage: b\n", {{"b", "b"}}, {}},
      {"python_tools:\n- package: '  '\n", {}, {}},
      {"python_tools:\n- package: x\n  executable: ' '\n", {{"x", "x"}}, {}},
      // A header with a comment after it is an ordinary line.
      {"python_tools: # tools\n- package: x\n", {}, {}},
      {"python_scripts:\n- name: a\n  path: p\n  requirements: a, b\n", {}, {{"a", "p", {"a, b"}}}},
      {"python_scripts:\n- name: a\n  path: p\n  requirements: [a, , 'b']\n",
       {},
       {{"a", "p", {"a", "b"}}}},
      {"python_scripts:\n- name: a\n  path: p\n  requirements: []\n", {}, {{"a", "p", {}}}},
      {"python_scripts:\n- name: a\n  path: p\n  requirements: ''\n", {}, {{"a", "p", {""}}}},
      {"python_scripts:\n- name: a\n  path: p\n  requirements:\n  - x\n  - 'y'\n  - ''\n"
       "  - name: b\n",
       {},
       {{"a", "p", {"x", "y", "", "name: b"}}}},
      // A key line ends the hyphen list, so the next item is a new script.
      {"python_scripts:\n- name: a\n  requirements:\n  - x\n  path: p\n- name: b\n  path: q\n",
       {},
       {{"a", "p", {"x"}}, {"b", "q", {}}}},
      // Requirement items before any script are dropped.
      {"python_scripts:\nrequirements:\n- x\nname: a\npath: p\n", {}, {{"a", "p", {}}}},
      {"python_scripts:\n- name: a\n", {}, {}},
      {"python_scripts:\n- path: p\n", {}, {}},
      // Comments and blank lines are skipped; a section switch ends the items.
      {"python_scripts:\n# a comment: here\n\n- name: a\n  path: p\npython_tools:\n"
       "- package: t\n",
       {{"t", "t"}},
       {{"a", "p", {}}}},
      {"Body\nname: x\npackage: y\n", {}, {}},
  };
  for (const auto& c : cases) {
    SkillPythonRuntime runtime = read_python_runtime(c.body);
    EXPECT_EQ(runtime.tools, c.tools) << c.body;
    EXPECT_EQ(runtime.scripts, c.scripts) << c.body;
  }
}

// The pending item is cleared whether it is kept or not. The tool is stored, with its executable
// filled in from the package at this point; the script has no path, so it is dropped.
TEST(PythonSections, FinishingEmptiesThePendingItem) {
  SkillPythonRuntime runtime;
  PendingTool tool = SkillPythonTool{.package = "x"};
  finish_tool(runtime, tool);
  EXPECT_FALSE(tool);
  PendingScript script = SkillPythonScript{.name = "a"};
  finish_script(runtime, script);
  EXPECT_FALSE(script);
  EXPECT_EQ(runtime.tools, (std::vector<SkillPythonTool>{{"x", "x"}}));
  EXPECT_TRUE(runtime.scripts.empty());
}

}  // namespace
}  // namespace vorandel_skills::loader
