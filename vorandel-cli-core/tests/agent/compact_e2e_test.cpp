// End to end: "agent.compact" on a stored session, against the fake model server. The
// summary becomes the session's compaction record and the session file stays whole; a
// compaction that summarises nothing new leaves the record alone, and one whose record
// cannot be written is an error. A cancel stops nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "agent/chat_e2e_fixture.h"

namespace vorandel_cli_core::testing {
namespace {

// About 6000 estimated tokens: four of them reach the 20000 tokens kept verbatim.
std::string big_text(char letter) { return std::string(24000, letter); }

// A user message carries its content as a plain string, while an assistant message carries a list
// of blocks. That is why the checks on stored messages read stored[0]["content"] directly but
// stored[5]["content"][0]["text"].
json user_message(const std::string& text) { return {{"role", "user"}, {"content", text}}; }
json assistant_message(const std::string& text) {
  return {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", text}}}}};
}

// u(a) a(b) u(c) a(d) u(e) a(f): the newest four stay, the first two are summarised.
json six_big_messages() {
  // Counting back from the end, f, e and d give about 18000 tokens, still short of 20000, and c
  // brings the sum to 24000. So the cut falls between b and c, which gives 2 compacted and 4
  // recent in the replies below.
  return {user_message(big_text('a')), assistant_message(big_text('b')),
          user_message(big_text('c')), assistant_message(big_text('d')),
          user_message(big_text('e')), assistant_message(big_text('f'))};
}

// Session s1 is planted through the program's own session commands, compacted through
// "agent.compact", and then checked by reading the files under dir_ directly. Requests are
// answered one line each, so every helper that sends also reads its line; a line left unread would
// be taken for the answer to the next request.
class AgentCompact : public ChatEndToEnd {
 protected:
  // One request and its one line.
  json call(const std::string& id, const std::string& method, json params) {
    // Both directories are set here, after the caller's params, so a planted session always lands
    // under dir_, where record_path() and stored_messages() look for it.
    params["sessions_dir"] = (dir_ / "sessions").string();
    params["images_dir"] = (dir_ / "images").string();
    send({{"id", id}, {"method", method}, {"params", params}});
    auto line = driver_->next_line();
    EXPECT_TRUE(line);
    // A missing line is already recorded as a failure by the EXPECT; the null returned then keeps
    // the caller from dereferencing an empty optional.
    return line ? json::parse(*line) : json();
  }

  // Messages are appended, so a second call lengthens the same session instead of replacing it.
  // The ASSERT leaves only this helper, and the test that called it goes on.
  void plant(const json& messages) {
    json reply =
        call("plant", "session.append-all", {{"session_id", "s1"}, {"messages", messages}});
    ASSERT_FALSE(reply.contains("error")) << reply;
  }
  // The covered count says how many messages, from the start of the session, the summary stands
  // for. Tests choose it freely to put the record behind or ahead of the cut.
  void plant_record(const std::string& summary, int covered) {
    json reply =
        call("record", "session.save-compaction",
             {{"session_id", "s1"}, {"summary", summary}, {"covered_message_count", covered}});
    ASSERT_FALSE(reply.contains("error")) << reply;
  }

  // An "agent.compact" of s1 against the fake server; its one line as sent.
  std::string compact(const std::string& id, json extra = json::object()) {
    // The fixture's chat request is reused for its model and provider params. The cwd is taken
    // out, so a compaction has to work without one.
    json request = chat(id, extra, "agent.compact");
    request["params"].erase("cwd");
    send(request);
    auto line = driver_->next_line();
    EXPECT_TRUE(line);
    // The line is returned unparsed so that tests can compare the whole text, including the order
    // of the keys and the absence of extra ones.
    return line.value_or("");
  }

  fs::path record_path() const { return dir_ / "sessions" / "s1.compaction.json"; }
  json record() const {
    std::ifstream file(record_path());
    // A record that cannot be opened reads as JSON null, so is_object() in a test tells a stored
    // record from a missing one.
    if (!file) return nullptr;
    return json::parse(file);
  }
  // Each line of the session file is one JSON object with the message under "message"; only that
  // part is kept. A missing file gives an empty list, which is why tests check the size before
  // they index.
  std::vector<json> stored_messages() const {
    std::vector<json> messages;
    std::ifstream file(dir_ / "sessions" / "s1.jsonl");
    for (std::string line; std::getline(file, line);) {
      messages.push_back(json::parse(line)["message"]);
    }
    return messages;
  }
  std::vector<json> model_requests() const { return requests_to("/v1/chat/completions"); }
};

TEST_F(AgentCompact, SummarisesTheOlderMessagesIntoTheRecordAndKeepsTheSessionWhole) {
  plant(six_big_messages());
  // Three characters of three bytes each.
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"摘要", "好"})));

  // The two streamed pieces are joined before they are counted, and summary_length is in bytes:
  // three characters of three bytes make 9, not 3.
  EXPECT_EQ(compact("k1"),
            R"({"id":"k1","result":{"compacted_message_count":2,"recent_message_count":4,)"
            R"("session_id":"s1","summary_length":9}})");

  // Exactly one model call is expected, made of a system message and a single user prompt that
  // holds the older messages as text, with no tools offered.
  auto requests = model_requests();
  ASSERT_EQ(requests.size(), 1u);
  const json& body = requests[0];
  EXPECT_EQ(body["model"], "m1");
  EXPECT_EQ(body["max_tokens"], 4096);
  EXPECT_FALSE(body.contains("tools"));
  ASSERT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][0],
            json({{"role", "system"}, {"content", "You are a summarization assistant."}}));
  const std::string prompt = body["messages"][1]["content"];
  EXPECT_TRUE(prompt.starts_with(kFreshSummaryPromptStart)) << prompt.substr(0, 200);
  // Four letters are enough to recognise a message, since each one is a single letter repeated.
  // Finding a but not c shows that the cut lies where the reply's counts put it.
  EXPECT_NE(prompt.find("User: aaaa"), std::string::npos);
  EXPECT_EQ(prompt.find("User: cccc"), std::string::npos);  // kept verbatim, not summarised

  json saved = record();
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["summary"], "摘要好");
  EXPECT_EQ(saved["covered_message_count"], 2);
  EXPECT_TRUE(saved["updated_at"].is_string());
  // Compacting must not shorten the session file: all six messages are still there, including the
  // two now covered by the summary.
  auto stored = stored_messages();
  ASSERT_EQ(stored.size(), 6u);
  EXPECT_EQ(stored[0]["content"], big_text('a'));
  EXPECT_EQ(stored[5]["content"][0]["text"], big_text('f'));
}

TEST_F(AgentCompact, UpdatesAStoredSummaryWithTheMessagesItDoesNotCover) {
  plant(six_big_messages());
  // The session now holds eight messages, a to h. The newest four, e to h, stay, and OLD already
  // covers a and b, so only c and d are new to the summariser.
  plant(json::array({user_message(big_text('g')), assistant_message(big_text('h'))}));
  plant_record("OLD", 2);
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"NEW"})));

  // The count is 4, not 2: it takes in every message before the cut, those covered by the old
  // summary as well as those just added. The record's covered count must come out the same.
  EXPECT_EQ(compact("k1"),
            R"({"id":"k1","result":{"compacted_message_count":4,"recent_message_count":4,)"
            R"("session_id":"s1","summary_length":3}})");
  auto requests = model_requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string prompt = requests[0]["messages"][1]["content"];
  EXPECT_TRUE(prompt.starts_with(kUpdateSummaryPromptStart)) << prompt.substr(0, 200);
  EXPECT_NE(prompt.find("OLD"), std::string::npos);
  EXPECT_EQ(prompt.find("User: aaaa"), std::string::npos);  // covered by the stored summary
  EXPECT_NE(prompt.find("User: cccc"), std::string::npos);
  EXPECT_EQ(record()["summary"], "NEW");
  EXPECT_EQ(record()["covered_message_count"], 4);
}

// Compactions that summarise nothing new still report their counts, make no model call
// and leave the stored record exactly as it was.
TEST_F(AgentCompact, NothingNewToSummariseLeavesTheRecordUntouched) {
  // The reply is the full expected line; its summary_length of 8 is the length of the planted "THE
  // GIST", as the stored summary is what gets reported.
  struct Case {
    const char* name;
    json messages;
    int covered;
    std::string reply;
  };
  // In the first case both messages fit among the recent ones, so nothing lies before the cut. In
  // the second the cut is at 2 but the record already covers 4, so no message before the cut is
  // new, and the covered count must not fall back to 2.
  const std::vector<Case> cases = {
      {"too short to cut", json::array({user_message("hi"), assistant_message("hello")}), 1,
       R"({"id":"k1","result":{"compacted_message_count":0,"recent_message_count":2,)"
       R"("session_id":"s1","summary_length":8}})"},
      {"already covered", six_big_messages(), 4,
       R"({"id":"k1","result":{"compacted_message_count":2,"recent_message_count":4,)"
       R"("session_id":"s1","summary_length":8}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Planting appends, so without a clean directory the second case would start with the first
    // one's two messages in its session.
    fs::remove_all(dir_ / "sessions");
    plant(c.messages);
    plant_record("THE GIST", c.covered);
    // The bytes of the file are compared rather than its parsed fields, so even a rewrite that
    // changed only updated_at would show. The inner scope closes the file before the compaction
    // runs.
    std::string before;
    {
      std::ifstream file(record_path());
      before.assign(std::istreambuf_iterator<char>(file), {});
    }
    EXPECT_EQ(compact("k1"), c.reply);
    std::ifstream file(record_path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), before);
  }
  // No answer was queued on the server for either case, and this confirms that none was asked for.
  EXPECT_TRUE(model_requests().empty());
}

TEST_F(AgentCompact, ABlankSummaryIsReportedButNeverReplacesTheRecord) {
  plant(six_big_messages());
  // The record covers only a, so b is new and the model does get called; with a count of 2 there
  // would be nothing to summarise.
  plant_record("THE GIST", 1);
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({" \n"})));
  // A space and a newline count as 2 bytes in the reply, while the old summary and its covered
  // count stay on disk.
  EXPECT_EQ(compact("k1"),
            R"({"id":"k1","result":{"compacted_message_count":2,"recent_message_count":4,)"
            R"("session_id":"s1","summary_length":2}})");
  EXPECT_EQ(record()["summary"], "THE GIST");
  EXPECT_EQ(record()["covered_message_count"], 1);
}

TEST_F(AgentCompact, ARecordThatCannotBeWrittenIsAnError) {
  plant(six_big_messages());
  // A directory with something in it takes the record's name, so no file can be written or moved
  // there.
  fs::create_directories(record_path() / "in-the-way");
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({"SUMMARY"})));
  std::string line = compact("k1");
  json reply = json::parse(line);
  ASSERT_TRUE(reply.contains("error")) << line;
  // Failures during the work carry code -3, while the refusals of a bad request further down carry
  // -2.
  EXPECT_EQ(reply["error"]["code"], -3);
  EXPECT_TRUE(
      reply["error"]["message"].get<std::string>().starts_with("failed to save compaction: "))
      << line;
  EXPECT_TRUE(line.starts_with(R"({"error":)")) << line;
  // The model was asked once: the failure comes after the summary was made, and it does not lead
  // to a second summary.
  EXPECT_EQ(model_requests().size(), 1u);
}

// Each refusal must come before any model call and before any record is written; the two checks
// after the loop cover all four cases together.
TEST_F(AgentCompact, RefusalsAreOneErrorLine) {
  plant(six_big_messages());
  struct Case {
    const char* name;
    json request;
    std::string line;
  };
  json no_params = {{"id", "k1"}, {"method", "agent.compact"}};
  // This request has two faults, a session id that is no string and no api_key. The reply names
  // the session id, which fixes the order of the checks.
  json numeric_id = chat("k1", {{"session_id", 5}}, "agent.compact");
  numeric_id["params"].erase("api_key");  // the id is checked before the provider
  // No messages were planted under this id, so a session that does not exist is answered as an
  // empty one.
  json empty_session = chat("k1", {{"session_id", "none-yet"}}, "agent.compact");
  json no_model = chat("k1", json::object(), "agent.compact");
  no_model["params"].erase("model");
  const std::vector<Case> cases = {
      {"no params", no_params, R"({"error":{"code":-2,"message":"missing params"},"id":"k1"})"},
      {"numeric session id", numeric_id,
       R"({"error":{"code":-2,"message":"missing params.session_id"},"id":"k1"})"},
      {"no model", no_model,
       R"({"error":{"code":-2,"message":"inline mode requires params.model"},"id":"k1"})"},
      {"empty session", empty_session,
       R"({"error":{"code":-2,"message":"session is empty, nothing to compact"},"id":"k1"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    send(c.request);
    EXPECT_EQ(driver_->next_line().value_or(""), c.line);
  }
  EXPECT_TRUE(model_requests().empty());
  EXPECT_FALSE(fs::exists(record_path()));
}

TEST_F(AgentCompact, ASummariserWithoutTextFailsTheCompaction) {
  plant(six_big_messages());
  // An empty text is a failure, unlike the blank " \n" above, which is reported as a result.
  // Neither leaves a new record behind.
  server_.enqueue("/v1/chat/completions", event_stream(openai_text({""})));
  EXPECT_EQ(
      compact("k1"),
      R"({"error":{"code":-3,"message":"compaction failed: summarizer returned empty result"},)"
      R"("id":"k1"})");
  EXPECT_FALSE(fs::exists(record_path()));
}

// Both cancels find the compaction running and answer "cancelled", yet the summary is
// written and stored, and the compaction's own reply follows.
TEST_F(AgentCompact, ACancelStopsNothingAndTheReplyFollows) {
  plant(six_big_messages());
  std::promise<void> answer;
  // A shared_future can be copied into the handler's lambda, which a plain future cannot.
  std::shared_future<void> answered = answer.get_future().share();
  server_.handle("/v1/chat/completions", [answered](const auto&) {
    // The model's answer is held back until the test releases it, so the compaction is still
    // running while the cancels are sent. The wait is bounded and cannot block the server for
    // good.
    answered.wait_for(std::chrono::seconds(60));
    return event_stream(openai_text({"S"}));
  });
  // The request is sent by hand because compact() would wait for the reply, which cannot come
  // before the answer is released.
  json request = chat("k1", json::object(), "agent.compact");
  request["params"].erase("cwd");
  send(request);
  // Once the server has seen the request, the compaction is known to be under way; a cancel sent
  // earlier might not find it.
  ASSERT_TRUE(server_.wait_for_requests(1, std::chrono::seconds(60)));

  send({{"id", "x1"}, {"method", "agent.cancel"}, {"params", {{"target_id", "k1"}}}});
  EXPECT_EQ(driver_->next_line().value_or(""), R"({"id":"x1","result":"cancelled"})");
  send({{"id", "x2"}, {"method", "request.cancel"}, {"params", {{"target_id", "k1"}}}});
  EXPECT_EQ(driver_->next_line().value_or(""), R"({"id":"x2","result":"cancelled"})");
  // Both cancel replies have been read by now, so the next line can only be the compaction's own.
  answer.set_value();
  EXPECT_EQ(driver_->next_line().value_or(""),
            R"({"id":"k1","result":{"compacted_message_count":2,"recent_message_count":4,)"
            R"("session_id":"s1","summary_length":1}})");
  EXPECT_EQ(record()["summary"], "S");
}

}  // namespace
}  // namespace vorandel_cli_core::testing
