/*
 * Checks how the JSON arguments of a call become a typed request or a refusal with an exact
 * message. Malformed code, packages, args or env are refused, while an unusable cwd or timeout
 * falls back to a default. A last test covers how an error prefix is joined to the texts of a tool
 * result.
 */
#include "vorandel_tools/python/python_execute_call.h"

#include <gtest/gtest.h>

namespace vorandel_tools::python_execute {
namespace {

using nlohmann::json;

TEST(PythonExecuteCall, RefusesBadArgumentsWithTheirMessage) {
  // An explicit null for packages is refused, unlike a missing key. Options are spotted behind
  // leading blanks, and the message quotes the entry unchanged, hence the two spaces before -r. In
  // the last row {"A"} builds a JSON array, so env fails for not being an object.
  const std::pair<json, std::string> cases[] = {
      {json::object(), "Missing required parameter: code"},
      {{{"code", " \n\t"}}, "Missing required parameter: code"},
      {{{"code", 5}}, "Missing required parameter: code"},
      {json::array(), "Missing required parameter: code"},
      {{{"code", "x"}, {"packages", "numpy"}}, "Parameter packages must be an array of strings"},
      {{{"code", "x"}, {"packages", nullptr}}, "Parameter packages must be an array of strings"},
      {{{"code", "x"}, {"packages", {""}}},
       "Parameter packages must be an array of non-empty strings"},
      {{{"code", "x"}, {"packages", {"  "}}},
       "Parameter packages must be an array of non-empty strings"},
      {{{"code", "x"}, {"packages", {1}}},
       "Parameter packages must be an array of non-empty strings"},
      {{{"code", "x"}, {"packages", {"rich", "--index-url=https://x.example"}}},
       "Parameter packages must hold package names or requirement specifiers, not options: "
       "--index-url=https://x.example"},
      {{{"code", "x"}, {"packages", {" -r", "reqs.txt"}}},
       "Parameter packages must hold package names or requirement specifiers, not options:  -r"},
      {{{"code", "x"}, {"args", {"a", ""}}},
       "Parameter args must be an array of non-empty strings"},
      {{{"code", "x"}, {"args", "a"}}, "Parameter args must be an array of strings"},
      {{{"code", "x"}, {"env", {{"A", 1}}}}, "Parameter env must be an object with string values"},
      {{{"code", "x"}, {"env", {"A"}}}, "Parameter env must be an object with string values"},
  };
  for (const auto& [arguments, message] : cases) {
    auto call = read_python_execute_call(arguments, "/w");
    ASSERT_FALSE(call) << arguments;
    EXPECT_EQ(call.error(), message) << arguments;
  }
}

TEST(PythonExecuteCall, ReadsAValidCall) {
  const json arguments = {{"code", "  print(1)  "}, {"packages", {" numpy ", "rich>=13"}},
                          {"args", {"a", "b c"}},   {"env", {{"B", "2"}, {"A", "1"}}},
                          {"cwd", "out"},           {"timeout", 2.5}};
  auto call = read_python_execute_call(arguments, "/w");
  ASSERT_TRUE(call) << call.error();
  // Blanks around code and package names are kept, although the checks for empty values and
  // options look past them.
  EXPECT_EQ(call->code, "  print(1)  ");
  EXPECT_EQ(call->packages, (std::vector<std::string>{" numpy ", "rich>=13"}));
  EXPECT_EQ(call->args, (std::vector<std::string>{"a", "b c"}));
  // nlohmann's default object is sorted by key, so A comes before B although B was written first.
  EXPECT_EQ(call->env, (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B", "2"}}));
  EXPECT_EQ(call->cwd, "/w/out");
  EXPECT_EQ(call->timeout_seconds, 2.5);

  auto plain =
      read_python_execute_call({{"code", "x"}, {"cwd", 3}, {"packages", json::array()}}, "/w");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->packages.empty());
  // A cwd that is not a string is ignored and the base directory "/w" stands; an absolute one
  // replaces it altogether.
  EXPECT_EQ(plain->cwd, "/w");
  EXPECT_EQ(read_python_execute_call({{"code", "x"}, {"cwd", "/abs"}}, "/w")->cwd, "/abs");
}

TEST(PythonExecuteCall, TimeoutIsAPositiveNumberOrTheDefault) {
  // A number in quotes, "30", is not converted; zero, negatives and null also give 120 seconds,
  // while 2.5 and 7 pass through.
  const std::pair<json, double> cases[] = {{"30", 120.0},    {0, 120.0}, {-5, 120.0},
                                           {nullptr, 120.0}, {2.5, 2.5}, {7, 7.0}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(parse_timeout_seconds(&value), expected) << value;
  }
  EXPECT_EQ(parse_timeout_seconds(nullptr), 120.0);
}

TEST(PythonExecuteCall, PrefixedErrorKeepsOnlyTheTexts) {
  types::ToolResult result{{types::TextContent{"one"}, types::ImageContent{"AA", "image/png"},
                            types::TextContent{"two"}},
                           false};
  // The image is dropped, the texts are joined by line breaks, and an error comes back even though
  // the input was built with false.
  EXPECT_EQ(prefix_error("Package installation failed", result),
            types::ToolResult::error("Package installation failed:\none\ntwo"));
}

}  // namespace
}  // namespace vorandel_tools::python_execute
