// Reading hooks.json: what it accepts, and the whole-file faults.

#include <gtest/gtest.h>

#include "handler/hooks/config.h"

namespace vorandel_cli_core::handler::hooks {
namespace {

// Parses hooks.json text straight from memory and checks the typed result or the exact error
// message. The tests go from files that hold nothing, through accepted spellings and ignored
// fields, to faults that reject the whole file. Parsed handlers are reached through their event,
// then their matcher group, then their position in it.
vorandel_platform::ReadResult<HooksFile> read(std::string_view text) {
  return vorandel_platform::read_json_text(text, read_hooks_file);
}

// The groups are stored in one slot per event, indexed by the enum's value. The result refers into
// the file, which must outlive it.
const std::vector<MatcherGroup>& groups(const HooksFile& file, HookEventName event) {
  return file.groups[static_cast<std::size_t>(event)];
}

TEST(HooksFileRead, EmptyFilesHoldNoHooks) {
  // An unknown event name is skipped without looking inside: the handler under "pre-tool-use"
  // lacks a command, which under "PreToolUse" would be a fault.
  for (const char* text : {"{}", R"({"hooks":{}})", R"({"hooks":null})",
                           R"({"hooks":{"pre-tool-use":[{"hooks":[{"type":"command"}]}]}})",
                           R"({"other":1,"hooks":{"PreToolUse":[]}})"}) {
    SCOPED_TRACE(text);
    auto file = read(text);
    ASSERT_TRUE(file) << file.error().message();
    for (const auto& event_groups : file->groups) EXPECT_TRUE(event_groups.empty());
  }
}

TEST(HooksFileRead, HandlersWithEveryAcceptedSpelling) {
  // The first two handlers use the two spellings of the Windows command and of the timeout.
  // Unknown fields, such as "extra", are passed over.
  auto file = read(R"({"hooks":{
      "SessionStart":[{"matcher":"startup","hooks":[
          {"type":"command","command":"a","commandWindows":"a.cmd","timeout":5,"async":true,
           "statusMessage":"Starting"},
          {"type":"command","command":"b","command_windows":"b.cmd","timeout_sec":7,
           "status_message":"ignored","extra":[1]},
          {"type":"prompt","prompt":"ignored"},
          {"type":"agent"}]}],
      "PostToolUse":[{"matcher":null},{"hooks":[{"type":"command","command":"c","timeout":null}]}]}})");
  ASSERT_TRUE(file) << file.error().message();
  const auto& start = groups(*file, HookEventName::SessionStart);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].matcher, "startup");
  // Prompt and agent handlers keep their places in the list, so the positions of their neighbours
  // do not shift.
  ASSERT_EQ(start[0].hooks.size(), 4u);
  const auto& a = std::get<CommandHook>(start[0].hooks[0]);
  EXPECT_EQ(a.command, "a");
  EXPECT_EQ(a.command_windows, "a.cmd");
  EXPECT_EQ(a.timeout, 5u);
  EXPECT_TRUE(a.async);
  EXPECT_EQ(a.status_message, "Starting");
  const auto& b = std::get<CommandHook>(start[0].hooks[1]);
  EXPECT_EQ(b.command_windows, "b.cmd");
  EXPECT_EQ(b.timeout, 7u);
  EXPECT_FALSE(b.async);
  // Unlike the timeout, the status message has one spelling; "status_message" counts as an unknown
  // field.
  EXPECT_EQ(b.status_message, std::nullopt);
  EXPECT_EQ(handler_type(start[0].hooks[2]), HookHandlerType::Prompt);
  EXPECT_EQ(handler_type(start[0].hooks[3]), HookHandlerType::Agent);

  const auto& post = groups(*file, HookEventName::PostToolUse);
  // A group without handlers is kept, so the group after it still has index 1.
  ASSERT_EQ(post.size(), 2u);
  EXPECT_EQ(post[0].matcher, std::nullopt);
  EXPECT_TRUE(post[0].hooks.empty());
  // An explicit null reads the same as a field that was left out.
  EXPECT_EQ(std::get<CommandHook>(post[1].hooks[0]).timeout, std::nullopt);
}

TEST(HooksFileRead, FaultsThatMakeTheWholeFileUnreadable) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Columns count from 1, and where a fault is reported depends on its kind. An unknown type is
  // reported at the end of its value: the closing quote of "shell" is column 49. A bad timeout is
  // reported only after its handler has ended: -1 fills columns 77 and 78, the brace is 79, and
  // the message names 80. A duplicate is named by its main spelling, even if the second one was
  // the alias.
  const Case cases[] = {
      {R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"shell","command":"x"}]}]}})",
       "unknown variant `shell`, expected one of `command`, `prompt`, `agent` at line 1 column 49"},
      {R"({"hooks":{"PreToolUse":[{"hooks":[{"command":"x"}]}]}})",
       "missing field `type` at line 1 column 49"},
      {R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"command"}]}]}})",
       "missing field `command` at line 1 column 53"},
      {R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"command","command":"x","timeout":-1}]}]}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 80"},
      {R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"command","command":"x","timeout":1.5}]}]}})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 81"},
      {R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"command","command":"x","async":"yes"}]}]}})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 81"},
      {R"({"hooks":{"PreToolUse":[{"matcher":5}]}})",
       "invalid type: integer `5`, expected a string at line 1 column 36"},
      {R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"command","command":"x","timeout":1,"timeout_sec":2}]}]}})",
       "duplicate field `timeout` at line 1 column 95"},
      {R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"command","command":"x","commandWindows":"a","command_windows":"b"}]}]}})",
       "duplicate field `commandWindows` at line 1 column 110"},
      {R"({"hooks":{"PreToolUse":[],"PreToolUse":[]}})",
       "duplicate field `PreToolUse` at line 1 column 38"},
      {R"({"hooks":{"PreToolUse":[]})", "EOF while parsing an object at line 1 column 26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto file = read(c.text);
    // One bad handler is enough: there is no partial result with the remaining hooks.
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(), c.message);
  }
}

}  // namespace
}  // namespace vorandel_cli_core::handler::hooks
