// `vorandel agent chat` and `vorandel agent compact` from the command line
// against a fake model server on 127.0.0.1: the handler's lines are printed once
// the run has ended, and the command succeeds whatever they report.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "agent/chat_e2e_fixture.h"
#include "cli/command_runner.h"
#include "vorandel_tools/builtin_tools.h"

namespace {

namespace fs = std::filesystem;
using namespace vorandel_cli_core::testing;
using nlohmann::json;
using vorandel_platform::testing::FakeHttpServer;

const char kCompletions[] = "/v1/chat/completions";

// Ends each line with a newline, the last one too, as the command prints them.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Undoes joined: getline yields no extra empty line after the final newline, so back() is the last
// printed line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The whole output of a run whose reply arrives in the pieces "Hel" and "lo": one text_delta for
// each, then the joined text in message_complete. The id is null throughout because a command line
// carries no request id. The last line fits only runs given session id s1.
const std::vector<std::string> kHelloLines = {
    R"({"event":"agent_start","id":null})",
    R"({"data":{"turn":1},"event":"turn_start","id":null})",
    R"({"data":"Hel","event":"text_delta","id":null})",
    R"({"data":"lo","event":"text_delta","id":null})",
    R"({"data":{"content":[{"text":"Hello","type":"text"}],"stop_reason":"end_turn","usage":{"input_tokens":7,"output_tokens":2}},"event":"message_complete","id":null})",
    R"({"data":{"input_tokens":7,"output_tokens":2},"event":"usage","id":null})",
    R"({"data":{"turn":1},"event":"turn_end","id":null})",
    R"({"data":{"error":null,"reason":"completed"},"event":"agent_end","id":null})",
    R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":null})",
};

class AgentCommands : public CommandLineTest {
 protected:
  // `agent chat` in inline mode against the fake server, on the test's own store.
  std::vector<std::string> inline_chat(std::vector<std::string> args) const {
    std::vector<std::string> full = {
        "agent",   "chat", "--provider-type", "openai-compatible", "--api-key",      "sk-test",
        "--model", "m1",   "--base-url",      server_.url("/v1"),  "--sessions-dir", sessions_};
    // The caller's options go behind the common ones, so a test names only what is particular to
    // it.
    full.insert(full.end(), args.begin(), args.end());
    return full;
  }

  // The parsed bodies of the completion requests in the order of the server's record; requests to
  // other paths are left out.
  std::vector<json> bodies() const {
    std::vector<json> sent;
    for (const auto& request : server_.requests()) {
      if (request.path == kCompletions) sent.push_back(json::parse(request.body));
    }
    return sent;
  }

  FakeHttpServer server_;
  // Only the path is made here, not the directory, so a test can check that a refused chat leaves
  // no store behind. work_ belongs to the base class and is therefore ready when this initialiser
  // runs.
  const std::string sessions_ = (work_ / "sessions").string();
};

TEST_F(AgentCommands, ChatPrintsTheRunsLinesAndStoresTheSession) {
  server_.respond(kCompletions, event_stream(openai_text({"Hel", "lo"})));
  EXPECT_EQ(
      run(inline_chat({"--message", "hi", "--session-id", "s1", "--system-prompt", "Be brief."})),
      printed(joined(kHelloLines)));

  auto sent = bodies();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["model"], "m1");
  const json& messages = sent[0]["messages"];
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["role"], "system");
  // Only the beginning is fixed, which leaves room for text that the handler adds after the given
  // prompt.
  EXPECT_TRUE(messages[0]["content"].get<std::string>().starts_with("Be brief."));
  EXPECT_EQ(messages[1], json({{"role", "user"}, {"content", "hi"}}));
  // No tools param: the built-in tools, in their order.
  std::vector<std::string> sent_tools;
  for (const auto& tool : sent[0]["tools"]) sent_tools.push_back(tool["function"]["name"]);
  std::vector<std::string> builtin;
  // The expected names come from the registry itself, so a new tool needs no edit here. Comparing
  // the vectors checks the order as well as the names.
  for (const auto& factory : vorandel_tools::registry::builtin_tool_factories()) {
    builtin.push_back(factory.name);
  }
  EXPECT_EQ(sent_tools, builtin);

  json stored = json_of(run({"session", "load", "s1", "--sessions-dir", sessions_}));
  // The user's message and the reply make two; the system prompt is sent to the model but not
  // stored.
  EXPECT_EQ(stored["total"], 2);
  EXPECT_EQ(stored["messages"][0]["content"], "hi");
}

TEST_F(AgentCommands, ChatWithoutASessionIdMakesOne) {
  server_.respond(kCompletions, event_stream(openai_text({"Hel", "lo"})));
  CommandOutput output = run(inline_chat({"--message", "hi"}));
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_EQ(output.err, "");
  auto lines = lines_of(output.out);
  // The same lines as with a given id; only the session id in the last one differs.
  ASSERT_EQ(lines.size(), kHelloLines.size());
  json done = json::parse(lines.back());
  EXPECT_EQ(done["event"], "done");
  const std::string session_id = done["data"]["session_id"];
  // 36 is the length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(session_id.size(), 36u);
  // Looks the printed id up in the store, so an id that was shown but never saved fails here.
  EXPECT_EQ(run({"session", "exists", session_id, "--sessions-dir", sessions_}), printed("true\n"));
}

// Tools run in the directory the command was started in.
TEST_F(AgentCommands, ChatToolsWorkInTheCurrentDirectory) {
  write_file("notes.txt", "alpha\n");
  server_.enqueue(kCompletions, event_stream(openai_tool_call("call_1", "ls", {{"path", "."}})));
  server_.enqueue(kCompletions, event_stream(openai_text({"One file."})));
  CommandOutput output = run(inline_chat({"--message", "list", "--session-id", "s1"}));
  EXPECT_EQ(output.exit_code, 0);
  auto sent = bodies();
  ASSERT_EQ(sent.size(), 2u);
  // The second request carries the tool's result. The call named only ".", so the file shows up
  // there only if the tool ran in the directory that write_file fills.
  EXPECT_NE(sent[1]["messages"].dump().find("notes.txt"), std::string::npos);
  EXPECT_EQ(lines_of(output.out).back(),
            R"({"data":{"end_reason":"completed","session_id":"s1"},"event":"done","id":null})");
}

TEST_F(AgentCommands, ChatUsesTheDefaultProviderOfTheConfiguration) {
  const std::string config = (work_ / "config.toml").string();
  std::string provider =
      write_file("provider.json", json({{"id", "fake"},
                                        {"type", "openai-compatible"},
                                        {"api_key", "sk-file"},
                                        {"base_url", server_.url("/v1")},
                                        {"models", {{{"name", "m1"}, {"enabled", true}}}}})
                                      .dump());
  // The configuration is built by the program's own commands, so this also checks that chat can
  // read what they write.
  run_steps({
      {{"config", "add-provider", "--file", provider, "--config-path", config}, printed("ok\n")},
      {{"config", "set-default", "--provider", "fake", "--model", "m1", "--config-path", config},
       printed("{\n  \"model\": \"m1\",\n  \"provider\": \"fake\"\n}\n")},
  });
  server_.respond(kCompletions, event_stream(openai_text({"Hel", "lo"})));
  // No provider type, key, URL or model is passed, so each of them has to come from the
  // configuration.
  EXPECT_EQ(run({"agent", "chat", "--message", "hi", "--config-path", config, "--session-id", "s1",
                 "--sessions-dir", sessions_}),
            printed(joined(kHelloLines)));
  ASSERT_EQ(server_.requests().size(), 1u);
  // The key differs from the "sk-test" of inline_chat, which shows that the one in the file was
  // used.
  EXPECT_EQ(server_.requests()[0].header("Authorization"), "Bearer sk-file");
}

// Failures are lines on stdout, and the command still succeeds.
TEST_F(AgentCommands, ChatFailuresArePrintedLines) {
  EXPECT_EQ(run({"agent", "chat", "--message", "hi", "--sessions-dir", sessions_}),
            printed(R"({"error":{"code":-2,"message":"no provider specified and no default )"
                    R"(provider configured"},"id":null})"
                    "\n"));
  // The provider is settled before the store is touched, so this refusal creates no directory.
  EXPECT_FALSE(fs::exists(sessions_));

  server_.respond(kCompletions, {.status = 401,
                                 .headers = {{"Content-Type", "application/json"}},
                                 .chunks = {R"({"error":{"message":"bad key"}})"}});
  CommandOutput output = run(inline_chat({"--message", "hi", "--session-id", "s1"}));
  EXPECT_EQ(output.exit_code, 0);
  auto lines = lines_of(output.out);
  ASSERT_FALSE(lines.empty());
  // Only the last line is pinned, as the run has already begun and may have printed others. The
  // failure is an event that names its session, unlike the refusal above, which is a bare error
  // object.
  json last = json::parse(lines.back());
  EXPECT_EQ(last["event"], "error");
  EXPECT_EQ(last["id"], nullptr);
  EXPECT_EQ(last["data"]["session_id"], "s1");
}

// About 6000 estimated tokens each: the newest four of six reach the 20000
// tokens kept as they are, so a compaction summarises the first two.
json six_big_messages() {
  // 24000 characters count as about 6000 tokens. Three messages make 18000, short of 20000, and
  // the fourth brings 24000; hence four are kept and two summarised.
  json messages = json::array();
  for (char letter : std::string("abcdef")) {
    std::string text(24000, letter);
    // The size before the push decides the role: a, c and e become user messages, b, d and f
    // replies, so the session opens with a user and alternates.
    if (messages.size() % 2 == 0) {
      messages.push_back({{"role", "user"}, {"content", text}});
    } else {
      // The extra pair of braces makes the content an array holding one text block, while a user's
      // content is a plain string.
      messages.push_back(
          {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", text}}}}});
    }
  }
  return messages;
}

class AgentCompactCommand : public AgentCommands {
 protected:
  // Stores the messages through the command line, in the format the program itself writes. They
  // are appended, so planting twice into the same store would double the session.
  void plant_session() const {
    std::string file = write_file("messages.json", six_big_messages().dump());
    CommandOutput planted =
        run({"session", "append-all", "s1", "--file", file, "--sessions-dir", sessions_});
    ASSERT_EQ(planted.exit_code, 0) << planted.err;
  }

  // `agent compact` of s1 in inline mode against the fake server.
  std::vector<std::string> inline_compact(std::vector<std::string> args = {}) const {
    std::vector<std::string> full = {
        "agent",          "compact", "--session-id", "s1", "--provider-type", "openai-compatible",
        "--api-key",      "sk-test", "--model",      "m1", "--base-url",      server_.url("/v1"),
        "--sessions-dir", sessions_};
    full.insert(full.end(), args.begin(), args.end());
    return full;
  }

  // The compaction record lies beside the session in the store. The failure test below blocks this
  // very path.
  fs::path record_path() const { return fs::path(sessions_) / "s1.compaction.json"; }
};

// The window only decides when a chat compacts by itself; asked for, a compaction
// cuts the same whatever window is given.
TEST_F(AgentCompactCommand, CompactSummarisesTheOlderMessagesOfAStoredSession) {
  // The empty entry leaves the option out; the last value is the largest that fits 32 unsigned
  // bits.
  const std::vector<std::vector<std::string>> windows = {
      {}, {"--context-window", "50000"}, {"--context-window", "4294967295"}};
  for (const auto& window : windows) {
    SCOPED_TRACE(window.empty() ? "default window" : window[1]);
    // Each round starts from an empty store; otherwise the second would find twelve messages and
    // an earlier record.
    fs::remove_all(sessions_);
    // The fake server keeps its requests across the rounds, so each round counts from here to show
    // that it sent exactly one.
    const std::size_t sent_before = bodies().size();
    plant_session();
    server_.enqueue(kCompletions, event_stream(openai_text({"摘要", "好"})));
    // summary_length counts bytes: the summary has three characters of three UTF-8 bytes each,
    // which makes 9. The two counts add up to the six planted messages.
    EXPECT_EQ(run(inline_compact(window)),
              printed(R"({"id":null,"result":{"compacted_message_count":2,)"
                      R"("recent_message_count":4,"session_id":"s1","summary_length":9}})"
                      "\n"));
    auto sent = bodies();
    ASSERT_EQ(sent.size(), sent_before + 1);
    EXPECT_EQ(sent.back()["model"], "m1");

    json record = json_of(run({"session", "load-compaction", "s1", "--sessions-dir", sessions_}));
    EXPECT_EQ(record["summary"], "摘要好");
    EXPECT_EQ(record["covered_message_count"], 2);
    // The session itself stays whole.
    EXPECT_EQ(json_of(run({"session", "load", "s1", "--sessions-dir", sessions_}))["total"], 6);
  }
}

// Failures are one line on stdout each, and the command still succeeds.
TEST_F(AgentCompactCommand, CompactFailuresArePrintedLines) {
  // Nothing has been planted yet, so session s1 is empty although the provider options are
  // complete.
  EXPECT_EQ(run(inline_compact()),
            printed(R"({"error":{"code":-2,"message":"session is empty, nothing to compact"},)"
                    R"("id":null})"
                    "\n"));
  plant_session();
  // Now the session has messages but the provider options are missing, so the other check is the
  // one that answers.
  EXPECT_EQ(run({"agent", "compact", "--session-id", "s1", "--sessions-dir", sessions_}),
            printed(R"({"error":{"code":-2,"message":"no provider specified and no default )"
                    R"(provider configured"},"id":null})"
                    "\n"));
  // Both refusals come before the model is asked.
  EXPECT_TRUE(bodies().empty());

  // A summary that cannot be kept is not reported as a success.
  fs::create_directories(record_path() / "in-the-way");
  // A directory now stands where the record file belongs, so the summary arrives but writing it
  // fails.
  server_.enqueue(kCompletions, event_stream(openai_text({"SUMMARY"})));
  // The message ends in a parenthesis followed by a quote, which would close a plain raw string
  // early; hence the x delimiter on its second half.
  EXPECT_EQ(run(inline_compact()),
            printed(R"({"error":{"code":-3,"message":"failed to save compaction: IO error: )"
                    R"x(Is a directory (os error 21)"},"id":null})x"
                    "\n"));
  // The one request shows that the failure came after the summary was made, and it has its own
  // code, -3 instead of -2.
  EXPECT_EQ(bodies().size(), 1u);
}

}  // namespace
