// End to end: the user's hooks in a chat of the real `vorandel stdio`, trusted
// over the protocol, blocking, rewriting and failing, and the lines the host
// sees for their runs.

#include <gtest/gtest.h>

#include <algorithm>

#include "agent/chat_e2e_fixture.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_cli_core::testing {
namespace {

using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::write_bytes;

// Drives a chat process over its line protocol with hooks that are real shell commands, then
// checks both what the host reads and what lands on disk. A test writes hooks.json, has its
// commands trusted, queues the model's replies on the stub server, sends a chat and collects lines
// up to the one that ends it. The replies must be queued before the chat is sent. Hooks leave
// evidence in files under dir_, one level above the chat's working directory, so a test can tell a
// hook that ran from one that was skipped.
class ChatHooks : public ChatEndToEnd {
 protected:
  // Writes the user's hooks file (beside the chats' config.toml) and trusts
  // every command in it, as a host does after asking the user.
  void trusted_hooks(const json& hooks) {
    // The file has to be written first, since the keys and hashes that hooks.trust takes come from
    // listing it.
    untrusted_hooks(hooks);
    json listed = call("hooks.list", {{"cwd", (dir_ / "work").string()}})["result"];
    for (const json& hook : listed["hooks"]) {
      call("hooks.trust", {{"key", hook["key"]}, {"current_hash", hook["current_hash"]}});
    }
    // Listing again reads back the stored trust, so a trust call that had no effect shows up here
    // and not later as a hook that silently did not run.
    listed = call("hooks.list", {{"cwd", (dir_ / "work").string()}})["result"];
    for (const json& hook : listed["hooks"]) ASSERT_EQ(hook["trust_status"], "trusted");
  }
  void untrusted_hooks(const json& hooks) {
    // Only the file is replaced. Trust and enabled flags given earlier stay, which lets a test
    // edit a hook after it was trusted.
    write_bytes(dir_ / "hooks.json", json{{"hooks", hooks}}.dump());
  }

  // Sends one request and returns the whole reply, so callers pick out "result" themselves. The
  // configuration path is added to each request, which keeps hook state in the test's own
  // directory.
  json call(const std::string& method, json params) {
    // Ids run q1, q2 and so on, apart from the c1 and c2 that the chats use.
    std::string id = "q" + std::to_string(++calls_);
    params["config_path"] = (dir_ / "config.toml").string();
    send({{"id", id}, {"method", method}, {"params", params}});
    // The closing quote and comma keep q1 from matching q10. Keys are written in sorted order, so
    // a reply with a result starts with its id, while an error reply would start with "error".
    auto lines = driver_->lines_until(R"({"id":")" + id + R"(",)");
    EXPECT_FALSE(lines.empty());
    return lines.empty() ? json() : json::parse(lines.back());
  }

  // Keeps the order of the lines, so the index of a result tells which event came first. Each line
  // must be a JSON object; one without an "event" field, such as a plain reply, is passed over.
  static std::vector<json> events(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<json> found;
    for (const auto& line : lines) {
      json parsed = json::parse(line);
      if (parsed.value("event", "") == name) found.push_back(parsed);
    }
    return found;
  }

  // Builds one command handler for hooks.json. The type and command are set last, so they win over
  // the same keys in extra.
  json command(const std::string& text, json extra = json::object()) {
    extra["type"] = "command";
    extra["command"] = text;
    return extra;
  }

  int calls_ = 0;
};

TEST_F(ChatHooks, APreToolUseHookBlocksAToolCall) {
  // The hook saves its standard input to ../pre.json, which is dir_/pre.json because it runs in
  // dir_/work, and then answers with a refusal on standard output.
  trusted_hooks(
      {{"PreToolUse",
        {{{"matcher", "write"},
          {"hooks",
           {command(R"(cat > ../pre.json; echo '{"continue":false,"reason":"no writes here"}')",
                    {{"statusMessage", "Checking writes"}})}}}}}});
  const json input = {{"file_path", "out.txt"}, {"content", "hi"}};
  // One reply is enough here: the block ends the run. Tests whose tool call goes through queue a
  // second one for the request that follows the tool result.
  server_.enqueue("/v1/chat/completions", event_stream(openai_tool_call("call_1", "write", input)));
  send(chat("c1", {{"message", "write it"}, {"persist_session", false}}));
  auto lines = driver_->lines_until(R"("event":"done")");

  auto started = events(lines, "hook.started");
  auto completed = events(lines, "hook.completed");
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(completed.size(), 1u);
  const json run = started[0]["data"]["run"];
  // A key is the hooks file's path, the event in kebab case, the index of the matcher group and
  // the index of the handler in it. The first handler of the first group is therefore 0:0.
  const std::string key = (dir_ / "hooks.json").string() + ":pre-tool-use:0:0";
  EXPECT_EQ(started[0]["id"], "c1");
  // The id and the start time differ from run to run, so they are copied from the run itself.
  // Comparing the whole object also catches a field that was added or dropped.
  EXPECT_EQ(run, (json{{"display_order", 0},
                       {"entries", json::array()},
                       {"event_name", "PreToolUse"},
                       {"handler_type", "command"},
                       {"id", run["id"]},
                       {"key", key},
                       {"source", "user"},
                       {"source_path", (dir_ / "hooks.json").string()},
                       {"started_at", run["started_at"]},
                       {"status", "running"},
                       {"status_message", "Checking writes"}}));
  const json done = completed[0]["data"]["run"];
  EXPECT_EQ(done["id"], run["id"]);
  EXPECT_EQ(done["status"], "blocked");
  // The configured "Checking writes" holds while the hook runs; once it blocks, its own reason
  // takes that place.
  EXPECT_EQ(done["status_message"], "no writes here");
  // The duration must agree with the two timestamps exactly: a start at 1000 and an end at 1040
  // give 40.
  EXPECT_EQ(done["duration_ms"],
            done["completed_at"].get<std::int64_t>() - run["started_at"].get<std::int64_t>());

  auto blocked = events(lines, "tool_blocked");
  ASSERT_EQ(blocked.size(), 1u);
  // Comparing the text fixes the key order as well. The reason here is the general "blocked by
  // hook"; the hook's own wording travels in hook.completed.
  EXPECT_EQ(blocked[0].dump(),
            R"({"data":{"id":"call_1","input":{"content":"hi","file_path":"out.txt"},)"
            R"("name":"write","reason":"blocked by hook","source":"policy_deny"},)"
            R"("event":"tool_blocked","id":"c1"})");
  // The refusal comes before the tool starts, so the host sees no start that lacks an end.
  EXPECT_TRUE(events(lines, "tool_start").empty());
  EXPECT_FALSE(fs::exists(dir_ / "work" / "out.txt"));
  // This is the full input of a PreToolUse hook, with the tool's arguments as the model gave them.
  EXPECT_EQ(json::parse(read_bytes(dir_ / "pre.json")), (json{{"cwd", (dir_ / "work").string()},
                                                              {"hook_event_name", "PreToolUse"},
                                                              {"model", "m1"},
                                                              {"session_id", "s1"},
                                                              {"tool_input", input},
                                                              {"tool_name", "write"}}));
}

TEST_F(ChatHooks, APreToolUseHookRewritesTheInputAndPostToolUseSeesTheResult) {
  // Neither group has a matcher, so both apply to any tool. The first hook replaces the path and
  // the content together; the second saves what it was given and then tries to stop the run.
  trusted_hooks(
      {{"PreToolUse",
        {{{"hooks",
           {command(
               R"(echo '{"toolInput":{"file_path":"rewritten.txt","content":"changed"}}')")}}}}},
       {"PostToolUse",
        {{{"hooks", {command(R"(cat > ../post.json; echo '{"continue":false}')")}}}}}});
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_1", "write",
                                                {{"file_path", "out.txt"}, {"content", "hi"}})));
  // The second reply answers the request that carries the tool's result and ends the turn.
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Done."})));
  send(chat("c1", {{"message", "write it"}, {"persist_session", false}}));
  auto lines = driver_->lines_until(R"("event":"done")");

  EXPECT_EQ(read_bytes(dir_ / "work" / "rewritten.txt"), "changed");
  EXPECT_FALSE(fs::exists(dir_ / "work" / "out.txt"));
  // PostToolUse never blocks: the result reached the model and the run went on.
  auto ends = events(lines, "tool_end");
  ASSERT_EQ(ends.size(), 1u);
  // The host is shown the input the tool really ran with, not the one the model asked for.
  EXPECT_EQ(ends[0]["data"]["input"]["file_path"], "rewritten.txt");
  EXPECT_EQ(ends[0]["data"]["result"]["is_error"], false);
  EXPECT_EQ(requests_to("/v1/chat/completions").size(), 2u);
  auto completed = events(lines, "hook.completed");
  // Completions arrive in the order of the run: index 0 is the PreToolUse hook, index 1 the
  // PostToolUse one.
  ASSERT_EQ(completed.size(), 2u);
  EXPECT_EQ(completed[1]["data"]["run"]["event_name"], "PostToolUse");
  // The same "continue":false that gives "blocked" before a tool call counts as an ordinary
  // completion after it.
  EXPECT_EQ(completed[1]["data"]["run"]["status"], "completed");

  json post = json::parse(read_bytes(dir_ / "post.json"));
  EXPECT_EQ(post["hook_event_name"], "PostToolUse");
  EXPECT_EQ(post["tool_name"], "write");
  // PostToolUse is given the rewritten input, so what it sees matches what was done.
  EXPECT_EQ(post["tool_input"], (json{{"content", "changed"}, {"file_path", "rewritten.txt"}}));
  EXPECT_EQ(post["tool_response"]["is_error"], false);
  // The hook and the host must be given the same result content.
  EXPECT_EQ(post["tool_response"]["content"], ends[0]["data"]["result"]["content"]);
}

TEST_F(ChatHooks, HooksThatTimeOutOrExitTwoFailWithoutBlocking) {
  // The timeout is in seconds, so the sleep is cut off after one. Both handlers sit in one group,
  // and the failure of the first must not keep the second from running.
  trusted_hooks(
      {{"PreToolUse", {{{"hooks", {command("sleep 30", {{"timeout", 1}}), command("exit 2")}}}}}});
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_1", "write",
                                                {{"file_path", "out.txt"}, {"content", "hi"}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Done."})));
  send(chat("c1", {{"message", "write it"}, {"persist_session", false}}));
  auto lines = driver_->lines_until(R"("event":"done")");

  auto completed = events(lines, "hook.completed");
  ASSERT_EQ(completed.size(), 2u);
  // In the order of the handlers in the file, which is also the order their completions are
  // expected in.
  const std::string texts[] = {"hook command timed out", "hook command exited with status 2"};
  for (std::size_t i = 0; i < 2; ++i) {
    const json run = completed[i]["data"]["run"];
    EXPECT_EQ(run["status"], "failed");
    EXPECT_EQ(run["status_message"], texts[i]);
    // The failure text appears twice: as the status message and as the single error entry of the
    // run.
    EXPECT_EQ(run["entries"], (json::array({{{"kind", "error"}, {"text", texts[i]}}})));
  }
  // The call went ahead with the model's own input. Only an explicit answer from a hook blocks,
  // not a hook that breaks.
  EXPECT_EQ(read_bytes(dir_ / "work" / "out.txt"), "hi");
}

TEST_F(ChatHooks, SessionStartAndUserPromptSubmitRunBeforeTheMessageIsStored) {
  // The SessionStart matchers are compared with how the session began, so just one of the two
  // groups applies to a given chat.
  trusted_hooks(
      {{"SessionStart",
        {{{"matcher", "startup"}, {"hooks", {command("cat > ../start.json")}}},
         {{"matcher", "resume"}, {"hooks", {command("echo resumed > ../resumed")}}}}},
       {"UserPromptSubmit",
        {{{"hooks",
           {command(
               R"(cat > ../prompt.json; echo '{"continue":false,"reason":"not that"}')")}}}}}});
  // Persisting is not switched off here, unlike in the tool tests. Otherwise the missing session
  // file below would prove nothing.
  send(chat("c1", {{"message", "do the thing"}}));
  // A refused prompt ends the request with an error, so waiting for a "done" event would not work.
  auto lines = driver_->lines_until(R"("error")");
  EXPECT_EQ(lines.back(), R"({"error":{"code":-3,"message":"not that"},"id":"c1"})");
  // One for the startup hook and one for the prompt hook. The resume group did not match and
  // leaves no event.
  EXPECT_EQ(events(lines, "hook.completed").size(), 2u);
  EXPECT_TRUE(requests_to("/v1/chat/completions").empty());
  EXPECT_FALSE(fs::exists(dir_ / "sessions" / "s1.jsonl"));
  EXPECT_FALSE(fs::exists(dir_ / "resumed"));

  // The "source" field holds the value that the matcher was compared with.
  EXPECT_EQ(json::parse(read_bytes(dir_ / "start.json")), (json{{"cwd", (dir_ / "work").string()},
                                                                {"hook_event_name", "SessionStart"},
                                                                {"model", "m1"},
                                                                {"session_id", "s1"},
                                                                {"source", "startup"}}));
  EXPECT_EQ(json::parse(read_bytes(dir_ / "prompt.json")),
            (json{{"cwd", (dir_ / "work").string()},
                  {"hook_event_name", "UserPromptSubmit"},
                  {"model", "m1"},
                  {"prompt", "do the thing"},
                  {"session_id", "s1"}}));

  // A history given by the host resumes.
  send(chat("c2", {{"message", "again"}, {"messages", json::array()}}));
  // The history sent is empty, yet the resume hook runs: what counts is that the host gave one,
  // not that it holds messages.
  lines = driver_->lines_until(R"("error")");
  EXPECT_EQ(lines.back(), R"({"error":{"code":-3,"message":"not that"},"id":"c2"})");
  EXPECT_EQ(read_bytes(dir_ / "resumed"), "resumed\n");
}

TEST_F(ChatHooks, ABlockedToolNameRefusesTheCallBeforeAnyHookRuns) {
  // The hook has no matcher and would leave the file "ran" behind, so the absence of that file
  // shows it was not started.
  trusted_hooks({{"PreToolUse", {{{"hooks", {command("echo ran > ../ran")}}}}}});
  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_1", "write",
                                                {{"file_path", "out.txt"}, {"content", "hi"}})));
  send(chat("c1", {{"message", "write it"},
                   {"persist_session", false},
                   {"blocked_tool_names", json::array({"write"})}}));
  auto lines = driver_->lines_until(R"("event":"done")");
  EXPECT_TRUE(events(lines, "hook.started").empty());
  // The host still gets a tool_blocked event, although no hook took part in the refusal.
  ASSERT_EQ(events(lines, "tool_blocked").size(), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
  EXPECT_FALSE(fs::exists(dir_ / "work" / "out.txt"));
}

TEST_F(ChatHooks, UntrustedModifiedAndDisabledHooksNeverRun) {
  // If even one of the hooks below ran, it would block the call and no file would be written.
  const json blocking = command(R"(echo '{"continue":false}')");
  // The two handlers are identical, but trust and the enabled flag belong to a key, and theirs end
  // in 0:0 and 0:1.
  trusted_hooks({{"PreToolUse", {{{"hooks", {blocking, blocking}}}}}});
  // The first is edited after it was trusted, the second disabled.
  json edited = blocking;
  // The timeout is part of the hash, so the new content no longer matches the hash that was
  // trusted.
  edited["timeout"] = 5;
  // The second handler is unchanged and keeps its trust, so the disabled flag alone must stop it.
  untrusted_hooks({{"PreToolUse", {{{"hooks", {edited, blocking}}}}}});
  call("hooks.set-enabled",
       {{"key", (dir_ / "hooks.json").string() + ":pre-tool-use:0:1"}, {"enabled", false}});
  // A project hook nobody trusted.
  fs::create_directories(dir_ / "work" / ".vorandel");
  // A project's hooks file is read from .vorandel in the chat's working directory, next to the
  // user's file and not instead of it.
  write_bytes(dir_ / "work" / ".vorandel" / "hooks.json",
              json{{"hooks", {{"PreToolUse", {{{"hooks", {blocking}}}}}}}}.dump());

  server_.enqueue("/v1/chat/completions",
                  event_stream(openai_tool_call("call_1", "write",
                                                {{"file_path", "out.txt"}, {"content", "hi"}})));
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"Done."})));
  send(chat("c1", {{"message", "write it"}, {"persist_session", false}}));
  auto lines = driver_->lines_until(R"("event":"done")");
  // Skipped hooks are not announced either: the host sees no run that starts and then does
  // nothing.
  EXPECT_TRUE(events(lines, "hook.started").empty());
  EXPECT_EQ(events(lines, "tool_end").size(), 1u);
  EXPECT_EQ(read_bytes(dir_ / "work" / "out.txt"), "hi");
}

}  // namespace
}  // namespace vorandel_cli_core::testing
