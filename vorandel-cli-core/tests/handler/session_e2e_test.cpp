// The "session." methods end to end: the real `vorandel stdio`, one request and its reply at
// a time, on sessions directories inside the test's own folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "handler/stdio_host.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::write_bytes;

// Exercises the session requests of a stdio server: storing, listing, forking, editing, deleting,
// migrating and stepping through prompts. The fixture adds the test's own directories to the
// parameters, sends the request and hands back the result, while refusals are compared as raw
// reply lines. Tests often write, damage or re-date session files directly and then check what the
// server makes of them. The server caches its listing and removes images after replying, so the
// order of steps and some polling matter.
const json kHi = {{"role", "user"}, {"content", "hi"}};

json user(const std::string& text) { return {{"role", "user"}, {"content", text}}; }

class SessionMethods : public StdioHost {
 protected:
  std::string sessions() const { return (dir() / "sessions").string(); }

  // `params` with this test's sessions directory.
  json in_store(json params) const {
    // The parameters are taken by value, so the caller's object stays unchanged. Both directories
    // are overwritten if already present, and a null value becomes an object on the first
    // assignment.
    params["sessions_dir"] = sessions();
    params["images_dir"] = (dir() / "images").string();
    return params;
  }

  // Meant for requests that should succeed. Tests of refusals use reply() with in_store() instead,
  // so that they can compare the whole error line.
  json call(const std::string& method, const json& params) {
    return result(method, in_store(params));
  }

  // Keeps the order of the listing, because the callers check the order as well as the ids.
  std::vector<std::string> listed_ids(const json& listing) {
    std::vector<std::string> ids;
    for (const auto& item : listing["items"]) ids.push_back(item["session_id"]);
    return ids;
  }
};

TEST_F(SessionMethods, ParameterErrorsAndUnknownNames) {
  const json store = in_store(json::object());
  // Starts from a fresh copy of the store parameters each time, so no case sees the fields of
  // another.
  auto with = [&](json extra) {
    json params = store;
    params.update(extra);
    return params;
  };
  struct Case {
    std::string method;
    json params;
    int code;
    std::string message;
  };
  // Code -2 marks bad parameters and -1 an unknown method. Some methods refuse null params
  // outright with "missing params", while others go straight to the first field they need. A
  // session_id or index of the wrong type counts as missing: -1, 1.5 and "0" all give "missing
  // params.index". A null message, by contrast, is present but invalid. Method names match
  // exactly, so "session.List" is unknown.
  const std::vector<Case> cases = {
      {"session.exists", nullptr, -2, "missing params.session_id"},
      {"session.load", nullptr, -2, "missing params.session_id"},
      {"session.load-records", with({{"session_id", 5}}), -2, "missing params.session_id"},
      {"session.load-compaction", nullptr, -2, "missing params.session_id"},
      {"session.append", nullptr, -2, "missing params"},
      {"session.append", with({{"session_id", nullptr}}), -2, "missing params.session_id"},
      {"session.append", with({{"session_id", "a"}}), -2, "missing params.message"},
      {"session.append", with({{"session_id", "a"}, {"message", nullptr}}), -2,
       "invalid message: invalid type: null, expected internally tagged enum Message"},
      {"session.append-all", with({{"session_id", "a"}}), -2, "missing params.messages"},
      {"session.append-all", with({{"session_id", "a"}, {"messages", kHi}}), -2,
       "invalid messages: invalid type: map, expected a sequence"},
      {"session.append-all", with({{"session_id", "a"}, {"messages", {kHi, 3}}}), -2,
       "invalid messages: invalid type: integer `3`, expected internally tagged enum Message"},
      {"session.edit-message", nullptr, -2, "missing params"},
      {"session.edit-message", with({{"session_id", "a"}, {"index", -1}, {"message", kHi}}), -2,
       "missing params.index"},
      {"session.edit-message", with({{"session_id", "a"}, {"index", 1.5}, {"message", kHi}}), -2,
       "missing params.index"},
      {"session.edit-message", with({{"session_id", "a"}, {"index", 0}}), -2,
       "missing params.message"},
      {"session.edit-message",
       with({{"session_id", "a"}, {"index", 0}, {"message", json::object()}}), -2,
       "invalid message: missing field `role`"},
      {"session.delete-message", with({{"session_id", "a"}, {"index", "0"}}), -2,
       "missing params.index"},
      {"session.fork", nullptr, -2, "missing params"},
      {"session.fork", with({{"session_id", "a"}}), -2, "missing params.from_index"},
      {"session.save-compaction", with({{"session_id", "a"}}), -2, "missing params.summary"},
      {"session.save-compaction",
       with({{"session_id", "a"}, {"summary", "s"}, {"covered_message_count", "3"}}), -2,
       "missing params.covered_message_count"},
      {"session.prompt-history-step", nullptr, -2, "missing params.direction"},
      {"session.prompt-history-step", with({{"direction", "up"}}), -2,
       "invalid params.direction: unknown variant `up`, expected `older` or `newer`"},
      {"session.prompt-history-step", with({{"direction", nullptr}}), -2,
       "invalid params.direction: invalid type: null, expected string or map"},
      {"session.prompt-history-step", with({{"direction", "older"}, {"cursor", nullptr}}), -2,
       "invalid params.cursor: invalid type: null, expected struct PromptHistoryCursor"},
      {"session.delete", nullptr, -2, "missing params.session_id"},
      {"session.delete-intent", nullptr, -2, "missing params"},
      {"session.delete-intent", store, -2, "missing params.session_ids"},
      {"session.delete-intent", with({{"session_ids", "abc"}}), -2,
       "invalid params.session_ids: invalid type: string \"abc\", expected a sequence"},
      {"session.delete-intent", with({{"session_ids", nullptr}}), -2,
       "invalid params.session_ids: invalid type: null, expected a sequence"},
      {"session.list-delete-states", with({{"session_ids", {1}}}), -2,
       "invalid params.session_ids: invalid type: integer `1`, expected a string"},
      {"session.backfill-record-ids", nullptr, -2, "missing params.session_ids"},
      {"session.migrate-legacy-store", nullptr, -2, "missing params"},
      {"session.migrate-legacy-store", json::object(), -2,
       "invalid params: missing field `legacy_sessions_dir`"},
      {"session.List", nullptr, -1, "unknown session method: session.List"},
      {"session.loadx", store, -1, "unknown session method: session.loadx"},
  };
  for (const auto& c : cases) {
    // Names the failing case, since all of them share one expectation.
    SCOPED_TRACE(c.method + " " + c.params.dump());
    EXPECT_EQ(reply(c.method, c.params), error_line(c.code, c.message));
  }
}

TEST_F(SessionMethods, AppendLoadEditAndCut) {
  EXPECT_EQ(call("session.exists", {{"session_id", "s"}}), false);
  json first = call("session.append", {{"session_id", "s"}, {"message", user("one")}});
  ASSERT_TRUE(first.contains("record_id"));
  // An empty batch is accepted for an existing session and reports 0 rather than an error.
  EXPECT_EQ(call("session.append-all", {{"session_id", "s"}, {"messages", json::array()}}),
            (json{{"appended", 0}, {"record_ids", json::array()}}));
  json more =
      call("session.append-all", {{"session_id", "s"}, {"messages", {user("two"), user("three")}}});
  EXPECT_EQ(more["appended"], 2);
  ASSERT_EQ(more["record_ids"].size(), 2u);
  EXPECT_EQ(call("session.exists", {{"session_id", "s"}}), true);

  // Windows of messages: the echoed limit and offset are those used, not the window's size.
  struct Window {
    json params;
    json expected;
  };
  // Without a limit the total is used, even past the end: offset 5 of 3 messages gives an empty
  // window but still echoes offset 5 and limit 3. A negative offset becomes 0, and a limit of 100
  // is echoed although only three messages exist. A session that was never written loads as empty
  // instead of failing.
  const std::vector<Window> windows = {
      {{{"session_id", "s"}},
       {{"limit", 3},
        {"messages", {user("one"), user("two"), user("three")}},
        {"offset", 0},
        {"total", 3}}},
      {{{"session_id", "s"}, {"offset", 1}, {"limit", 1}},
       {{"limit", 1}, {"messages", {user("two")}}, {"offset", 1}, {"total", 3}}},
      {{{"session_id", "s"}, {"offset", 5}},
       {{"limit", 3}, {"messages", json::array()}, {"offset", 5}, {"total", 3}}},
      {{{"session_id", "s"}, {"limit", 100}, {"offset", -1}},
       {{"limit", 100},
        {"messages", {user("one"), user("two"), user("three")}},
        {"offset", 0},
        {"total", 3}}},
      {{{"session_id", "none"}},
       {{"limit", 0}, {"messages", json::array()}, {"offset", 0}, {"total", 0}}},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.params.dump());
    EXPECT_EQ(call("session.load", w.params), w.expected);
  }
  json records = call("session.load-records", {{"session_id", "s"}, {"offset", 2}});
  ASSERT_EQ(records["records"].size(), 1u);
  // Message index 2 is the second of the batch, hence record_ids[1]: the first message came from
  // the separate append.
  EXPECT_EQ(records["records"][0]["record_id"], more["record_ids"][1]);
  EXPECT_EQ(records["records"][0]["message"], user("three"));
  EXPECT_EQ(records["limit"], 3);
  EXPECT_EQ(records["total"], 3);

  EXPECT_EQ(
      call("session.edit-message", {{"session_id", "s"}, {"index", 1}, {"message", user("TWO")}}),
      "ok");
  // Editing index 1 replaces that message and drops everything after it, so three records become
  // two. The edited record keeps its id, and so does the one before it.
  json after_edit = call("session.load-records", {{"session_id", "s"}});
  ASSERT_EQ(after_edit["records"].size(), 2u);
  EXPECT_EQ(after_edit["records"][0]["record_id"], first["record_id"]);
  EXPECT_EQ(after_edit["records"][1]["record_id"], more["record_ids"][0]);
  EXPECT_EQ(after_edit["records"][1]["message"], user("TWO"));

  // With two records left, the valid indexes are 0 and 1. An index equal to the length is refused
  // with -3, because the parameter is well formed and only the store can tell that it is too
  // large.
  EXPECT_EQ(reply("session.delete-message", in_store({{"session_id", "s"}, {"index", 2}})),
            error_line(-3, "Index 2 out of bounds (len=2)"));
  // Deleting also cuts from the index to the end, so index 0 empties the session. The file itself
  // stays, with no content.
  EXPECT_EQ(call("session.delete-message", {{"session_id", "s"}, {"index", 0}}), "ok");
  EXPECT_EQ(read_bytes(dir() / "sessions" / "s.jsonl"), "");
}

TEST_F(SessionMethods, CompactionSummaries) {
  // A session without a summary gives null, not an error.
  EXPECT_EQ(call("session.load-compaction", {{"session_id", "c"}}), nullptr);
  // No message was ever stored for "c", so the covered count of 4 is taken as given and not
  // checked against the session.
  EXPECT_EQ(call("session.save-compaction",
                 {{"session_id", "c"}, {"summary", "the gist"}, {"covered_message_count", 4}}),
            "ok");
  json saved = call("session.load-compaction", {{"session_id", "c"}});
  EXPECT_EQ(saved["summary"], "the gist");
  EXPECT_EQ(saved["covered_message_count"], 4);
  // The time differs from run to run, so only its length is checked.
  EXPECT_EQ(saved["updated_at"].get<std::string>().size(), 24u);
  EXPECT_EQ(saved.size(), 3u);
}

TEST_F(SessionMethods, ListingPagesNewestFirst) {
  // These are the defaults when neither page nor per_page is sent.
  EXPECT_EQ(call("session.list", json::object()),
            (json{{"items", json::array()}, {"page", 1}, {"per_page", 20}, {"total", 0}}));
  for (const char* id : {"a", "b", "c"}) {
    call("session.append", {{"session_id", id}, {"message", kHi}});
  }
  fs::path dir_path = dir() / "sessions";
  // Distinct modification times, oldest "a": the order does not hang on the clock's grain.
  for (int i = 0; const char* id : {"a", "b", "c"}) {
    // Gives a an age of 10 hours, b 9 and c 8. The server does not see this change, so it has to
    // happen before the next listing, which would otherwise be cached with the old times.
    fs::last_write_time(dir_path / (std::string(id) + ".jsonl"),
                        fs::file_time_type::clock::now() - std::chrono::hours(10 - i++));
  }
  json all = call("session.list", json::object());
  EXPECT_EQ(listed_ids(all), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(all["total"], 3);
  const json& item = all["items"][0];
  EXPECT_EQ(item["message_count"], 1);
  // The two times are written differently, one with a numeric offset and the other with "Z", so a
  // reader of the listing has to accept both.
  EXPECT_TRUE(item["updated_at"].get<std::string>().ends_with("+00:00"));
  EXPECT_TRUE(item["created_at"].get<std::string>().ends_with("Z"));
  // Exactly session_id, message_count, created_at and updated_at; a new field has to be added here
  // on purpose.
  EXPECT_EQ(item.size(), 4u);

  struct Page {
    json params;
    std::vector<std::string> ids;
    json page;
    json per_page;
  };
  // Page 2 of size 2 skips (2 - 1) * 2 = 2 sessions and leaves "a", while page 3 skips 4 and is
  // empty. Page 0 is raised to 1, but a per_page of 0 is kept and gives no items. Values of the
  // wrong type or sign fall back to the defaults, so "2" and -1 become page 1 and size 20. The
  // total stays 3 throughout.
  const std::vector<Page> pages = {
      {{{"page", 0}, {"per_page", 2}}, {"c", "b"}, 1, 2},
      {{{"page", 2}, {"per_page", 2}}, {"a"}, 2, 2},
      {{{"page", 3}, {"per_page", 2}}, {}, 3, 2},
      {{{"per_page", 0}}, {}, 1, 0},
      {{{"page", "2"}, {"per_page", -1}}, {"c", "b", "a"}, 1, 20},
      // Too far to count: an empty page, not an overflow that wraps to the start.
      {{{"page", UINT64_MAX}, {"per_page", 2}}, {}, UINT64_MAX, 2},
      {{{"page", 2}, {"per_page", UINT64_MAX}}, {}, 2, UINT64_MAX},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.params.dump());
    json listing = call("session.list", p.params);
    EXPECT_EQ(listed_ids(listing), p.ids);
    EXPECT_EQ(listing["page"], p.page);
    EXPECT_EQ(listing["per_page"], p.per_page);
    EXPECT_EQ(listing["total"], 3);
  }

  // A deleted session disappears at once, though the scan is cached.
  EXPECT_EQ(call("session.delete", {{"session_id", "b"}}), "ok");
  EXPECT_EQ(listed_ids(call("session.list", json::object())), (std::vector<std::string>{"c", "a"}));
  // One unreadable session file fails the whole listing (once the cache is dropped).
  write_bytes(dir_path / "bad.jsonl", "\xff\n");
  // The bad file was written without the server knowing, so a cached listing would not show it.
  // This append is here to drop the cache; its message does not matter.
  call("session.append", {{"session_id", "a"}, {"message", kHi}});
  // The byte 0xff cannot occur in UTF-8, so the file fails while being read, before any JSON is
  // parsed.
  EXPECT_EQ(reply("session.list", in_store(json::object())),
            error_line(-3, "IO error: stream did not contain valid UTF-8"));
}

TEST_F(SessionMethods, ForkCopiesRecordsAndOwnsItsImages) {
  // The image is saved first because the message below needs the ref that the server gives out for
  // it.
  json ref = result("images.save", {{"images_dir", (dir() / "images").string()},
                                    {"conversation_id", "src"},
                                    {"media_type", "image/png"},
                                    {"data", "aGVsbG8="}})["ref"];
  json image_message = {
      {"role", "user"},
      {"content",
       {{{"type", "image"},
         {"source",
          {{"type", "base64"}, {"media_type", "image/png"}, {"data", "aGVsbG8="}, {"ref", ref}}}},
        {{"type", "text"}, {"text", "look"}}}}};
  call("session.append-all", {{"session_id", "src"}, {"messages", {image_message, user("two")}}});

  // from_index counts the records to copy, so 0 copies none. The new session still exists, with a
  // total of 0.
  json empty = call("session.fork", {{"session_id", "src"}, {"from_index", 0}});
  ASSERT_TRUE(empty["new_session_id"].is_string());
  EXPECT_EQ(call("session.load", {{"session_id", empty["new_session_id"]}})["total"], 0);
  EXPECT_EQ(call("session.exists", {{"session_id", empty["new_session_id"]}}), true);
  // Forking a session that has no file is no error either, even with an index beyond its end; the
  // result is an empty session.
  json nothing = call("session.fork", {{"session_id", "no-file"}, {"from_index", 3}});
  EXPECT_EQ(call("session.load", {{"session_id", nothing["new_session_id"]}})["total"], 0);

  const std::string fork_id =
      call("session.fork", {{"session_id", "src"}, {"from_index", 1}})["new_session_id"];
  json source_records = call("session.load-records", {{"session_id", "src"}});
  json fork_records = call("session.load-records", {{"session_id", fork_id}});
  ASSERT_EQ(fork_records["total"], 1);
  // Copied records keep their record_id, so the same id can occur in more than one session.
  EXPECT_EQ(fork_records["records"][0]["record_id"], source_records["records"][0]["record_id"]);

  // Deleting the source removes its images; the fork keeps its own copies.
  EXPECT_EQ(call("session.delete", {{"session_id", "src"}}), "ok");
  // The images are removed after the delete has been answered, so the test waits for it, for up to
  // 600 * 50 ms = 30 seconds.
  for (int i = 0; i < 600 && fs::exists(dir() / "images" / "src"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(fs::exists(dir() / "images" / "src"));
  json loaded = call("session.load", {{"session_id", fork_id}});
  ASSERT_EQ(loaded["total"], 1);
  const json& source = loaded["messages"][0]["content"][0]["source"];
  EXPECT_EQ(source["data"], "aGVsbG8=");
  EXPECT_EQ(source["ref"], "vorandel-image://" + fork_id + ref.get<std::string>().substr(20));
}

// A fork copies the images it can; one whose file is gone keeps its ref, and the fork is made.
TEST_F(SessionMethods, AForkGoesOnWhenAnImageFileIsMissing) {
  // Stores an image for the session "src" and returns its ref.
  auto save = [&](const std::string& media_type, const std::string& data) {
    return result("images.save", {{"images_dir", (dir() / "images").string()},
                                  {"conversation_id", "src"},
                                  {"media_type", media_type},
                                  {"data", data}})["ref"]
        .get<std::string>();
  };
  auto image_block = [](const std::string& media_type, const std::string& data,
                        const std::string& ref) {
    return json{
        {"type", "image"},
        {"source", {{"type", "base64"}, {"media_type", media_type}, {"data", data}, {"ref", ref}}}};
  };
  const std::string kept = save("image/png", "aGVsbG8=");
  const std::string lost = save("image/jpeg", "Ynll");
  // The last segment of a ref is the name of the image file in the session's image directory.
  const std::string kept_file = kept.substr(kept.rfind('/') + 1);
  const std::string lost_file = lost.substr(lost.rfind('/') + 1);
  json message = {{"role", "user"},
                  {"content",
                   {image_block("image/png", "aGVsbG8=", kept),
                    image_block("image/jpeg", "Ynll", lost),
                    {{"type", "text"}, {"text", "look"}}}}};
  call("session.append", {{"session_id", "src"}, {"message", message}});
  // The assertion matters: if no file of that name had been there, the fork below would not be
  // tested with a missing image at all.
  ASSERT_TRUE(fs::remove(dir() / "images" / "src" / lost_file));

  json forked = call("session.fork", {{"session_id", "src"}, {"from_index", 1}});
  ASSERT_TRUE(forked["new_session_id"].is_string()) << forked.dump();
  const std::string fork_id = forked["new_session_id"];
  // The fork's own line: the image that exists now lives in the fork's directory, the other
  // ref names what it named before.
  const json line = json::parse(read_bytes(dir() / "sessions" / (fork_id + ".jsonl")));
  const json& content = line["message"]["content"];
  EXPECT_EQ(content[0]["source"]["ref"], "vorandel-image://" + fork_id + "/" + kept_file);
  // This ref still points into the directory of "src", where the file no longer exists.
  EXPECT_EQ(content[1]["source"]["ref"], lost);
  EXPECT_EQ(read_bytes(dir() / "images" / fork_id / kept_file), "hello");
  EXPECT_FALSE(fs::exists(dir() / "images" / fork_id / lost_file));

  // An image that is there but cannot be read safely still fails the fork.
  write_bytes(dir() / "secret", "s");
  // The link takes the name of the image removed above, so the same fork request now meets
  // something that exists but is refused. A missing file is tolerated; a symbolic link is an
  // error.
  fs::create_symlink(dir() / "secret", dir() / "images" / "src" / lost_file);
  EXPECT_EQ(reply("session.fork", in_store({{"session_id", "src"}, {"from_index", 1}})),
            error_line(-3, "IO error: refusing to follow a symbolic link"));
}

// Editing or deleting one message leaves every line before it exactly as it was on disk, ids
// or not.
TEST_F(SessionMethods, EditAndDeleteKeepTheEarlierLinesByteForByte) {
  // The three lines are odd in ways that rewriting them would destroy: an escaped é and no id
  // here, then leading spaces, another key order and a CRLF ending in the second. In the raw
  // string the escape reaches the file as written.
  const std::string first = R"({"ts":"t0","message":{"role":"user","content":"caf\u00e9"}})"
                            "\n";
  const std::string second =
      R"(  {"message":{"content":"one","role":"user"}, "ts":"t1", "record_id":"r1"})"
      "\r\n";
  const std::string third =
      R"({"record_id":"r2","ts":"t2","message":{"role":"assistant","content":"two"}})"
      "\n";
  const fs::path file = dir() / "sessions" / "k.jsonl";
  fs::create_directories(file.parent_path());
  write_bytes(file, first + second + third);

  EXPECT_EQ(
      call("session.edit-message", {{"session_id", "k"}, {"index", 2}, {"message", user("TWO")}}),
      "ok");
  const std::string edited = read_bytes(file);
  // The edit may only touch what follows the first two lines, so that many bytes must be
  // unchanged.
  ASSERT_EQ(edited.substr(0, first.size() + second.size()), first + second);
  // Parsing the rest as one value also shows that exactly one record follows the kept lines.
  const json last = json::parse(edited.substr(first.size() + second.size()));
  EXPECT_EQ(last["record_id"], "r2");
  EXPECT_EQ(last["message"], user("TWO"));
  json records = call("session.load-records", {{"session_id", "k"}});
  ASSERT_EQ(records["total"], 3);
  // An edit does not give ids to earlier records that have none; session.backfill-record-ids does
  // that.
  EXPECT_FALSE(records["records"][0].contains("record_id"));

  // Cuts at index 1, which takes the second line and the edited third with it and leaves the first
  // byte for byte.
  EXPECT_EQ(call("session.delete-message", {{"session_id", "k"}, {"index", 1}}), "ok");
  EXPECT_EQ(read_bytes(file), first);
}

TEST_F(SessionMethods, DeleteIntentsAndTheirStates) {
  call("session.append", {{"session_id", "d1"}, {"message", kHi}});
  // An empty list is well formed, so it gets past the parameter checks and is refused with -3 by
  // the delete itself. With a linked session it would be accepted, as shown further down.
  EXPECT_EQ(reply("session.delete-intent", in_store({{"session_ids", json::array()}})),
            error_line(-3, "Delete error: invalid delete intent: missing session_ids"));

  // Ids are trimmed, empty ones dropped and repeats merged, and the linked session is added at the
  // end: " d1 ", "", "d1", "d2" become d1, d2, linked. In the patch the numeric channel and the
  // unknown "x" are dropped and only channel_ref stays. An abandon_scratch that is not a boolean
  // does not fail the request.
  json status = call("session.delete-intent",
                     {{"session_ids", {" d1 ", "", "d1", "d2"}},
                      {"linked_session_id", "linked"},
                      {"channel_patch", {{"channel", 5}, {"channel_ref", "ref-1"}, {"x", 1}}},
                      {"abandon_scratch", "yes"}});
  EXPECT_EQ(status["session_ids"], (json{"d1", "d2", "linked"}));
  EXPECT_EQ(status["linked_session_id"], "linked");
  EXPECT_EQ(status["channel_patch"], (json{{"channel_ref", "ref-1"}}));
  EXPECT_EQ(status["state"], "pending");
  EXPECT_EQ(status["retry_count"], 0);
  EXPECT_FALSE(status.contains("last_error"));  // absent values are left out
  const std::string tombstone = status["tombstone_id"];
  EXPECT_EQ(tombstone.size(), 36u);

  // An intent that names an id of a listed tombstone gets that tombstone.
  json again = call("session.delete-intent", {{"session_ids", {"d2"}}, {"channel_patch", {}}});
  EXPECT_EQ(again["tombstone_id"], tombstone);
  // The sessions are refused at once.
  EXPECT_EQ(call("session.exists", {{"session_id", "d1"}}), false);
  EXPECT_EQ(reply("session.load", in_store({{"session_id", "d1"}})),
            error_line(-3, "Session 'd1' is pending deletion"));
  // The linked session never had a file, yet writing to it is refused as well.
  EXPECT_EQ(reply("session.append", in_store({{"session_id", "linked"}, {"message", kHi}})),
            error_line(-3, "Session 'linked' is pending deletion"));

  json linked_only = call("session.delete-intent",
                          {{"session_ids", json::array()}, {"linked_session_id", "solo"}});
  EXPECT_EQ(linked_only["session_ids"], (json{"solo"}));
  // Deleting a session that was never written succeeds and still leaves a tombstone, which the
  // count below relies on.
  EXPECT_EQ(call("session.delete", {{"session_id", "never-written"}}), "ok");
  json all = call("session.list-delete-states", json::object());
  // The three are the first intent, "solo" and "never-written"; the repeated intent for d2 added
  // none.
  ASSERT_EQ(all["items"].size(), 3u);
  // An empty filter matches nothing, whereas leaving session_ids out lists everything.
  EXPECT_EQ(call("session.list-delete-states", {{"session_ids", json::array()}}),
            (json{{"items", json::array()}}));
  // A tombstone is found through any of its ids, here the linked one.
  json mine = call("session.list-delete-states", {{"session_ids", {"linked"}}});
  ASSERT_EQ(mine["items"].size(), 1u);
  EXPECT_EQ(mine["items"][0]["tombstone_id"], tombstone);
  EXPECT_EQ(result("session.list-delete-states")["items"].size(), 0u);  // the default store
}

// What the policy engine remembers for a session goes with the session.
TEST_F(SessionMethods, DeletingASessionForgetsItsPermissions) {
  // Two sessions get the same setting, so that p2 can show that deleting p1 does not clear the
  // others.
  for (const char* id : {"p1", "p2"}) {
    call("session.append", {{"session_id", id}, {"message", kHi}});
    result("permission.set_yolo_mode", {{"session_id", id}, {"enabled", true}});
  }
  // The spaces check that the permissions are dropped for the trimmed id, the one they were stored
  // under.
  EXPECT_EQ(call("session.delete", {{"session_id", " p1 "}}), "ok");
  EXPECT_EQ(result("permission.get_yolo_mode", {{"session_id", "p1"}}), (json{{"enabled", false}}));
  EXPECT_EQ(result("permission.get_yolo_mode", {{"session_id", "p2"}}), (json{{"enabled", true}}));
}

TEST_F(SessionMethods, BackfillGivesOldRecordsTheirIds) {
  fs::create_directories(dir() / "sessions");
  // One record lacks the id and the other has an empty one; both count as needing an id.
  write_bytes(dir() / "sessions" / "a.jsonl",
              R"({"ts":"t1","message":{"role":"user","content":"one"}})"
              "\n"
              R"({"record_id":"","ts":"t2","message":{"role":"user","content":"two"}})"
              "\n");
  call("session.append", {{"session_id", "whole"}, {"message", kHi}});
  call("session.append", {{"session_id", "doomed"}, {"message", kHi}});
  // The session still has to count as missing below, because it is pending deletion.
  call("session.delete-intent", {{"session_ids", {"doomed"}}});

  EXPECT_EQ(call("session.backfill-record-ids", {{"session_ids", json::array()}}),
            (json{{"skipped_missing_session", 0},
                  {"skipped_unchanged", 0},
                  {"updated", 0},
                  {"updated_records", 0}}));
  // Every id falls into one group: the first "a" is updated, with two records; the second "a" and
  // "whole" have nothing left to do; "missing" and "doomed" count as missing sessions. That is 1 +
  // 2 + 2 = 5 ids.
  EXPECT_EQ(call("session.backfill-record-ids",
                 {{"session_ids", {"a", "a", "whole", "missing", "doomed"}}}),
            (json{{"skipped_missing_session", 2},
                  {"skipped_unchanged", 2},
                  {"updated", 1},
                  {"updated_records", 2}}));
  json records = call("session.load-records", {{"session_id", "a"}});
  for (const auto& record : records["records"]) {
    EXPECT_EQ(record["record_id"].get<std::string>().size(), 36u);
  }
  // Only the ids are filled in; the timestamp stays as it was.
  EXPECT_EQ(records["records"][1]["ts"], "t2");
}

TEST_F(SessionMethods, MigrationCopiesALegacyStore) {
  const fs::path legacy = dir() / "legacy";
  fs::create_directories(legacy / "sessions");
  write_bytes(legacy / "sessions" / "old.jsonl",
              R"({"record_id":"r","ts":"t","message":{"role":"user","content":"from before"}})"
              "\n");
  // The legacy images directory is named but never created, and the migration still completes,
  // with 0 images.
  const json params = {{"legacy_sessions_dir", (legacy / "sessions").string()},
                       {"legacy_images_dir", (legacy / "images").string()},
                       {"target_sessions_dir", sessions()},
                       {"target_images_dir", (dir() / "images").string()},
                       {"account_scope_id", "acct"},
                       {"migration_id", "m1"}};
  // Sent without in_store(), because this method names its source and target directories itself.
  // The old id is free in the target, so the session keeps it and maps to itself.
  EXPECT_EQ(result("session.migrate-legacy-store", params),
            (json{{"account_scope_id", "acct"},
                  {"completed", true},
                  {"migration_id", "m1"},
                  {"session_id_map", {{"old", "old"}}},
                  {"stats",
                   {{"conflicts", 0},
                    {"migrated_images", 0},
                    {"migrated_sessions", 1},
                    {"migrated_tombstones", 0},
                    {"skipped_sessions", 0}}},
                  {"tombstone_id_map", json::object()}}));
  EXPECT_EQ(call("session.load", {{"session_id", "old"}})["messages"], (json{user("from before")}));
  json blank_target = params;
  // A target of nothing but spaces passes as a string but is refused as invalid input.
  blank_target["target_sessions_dir"] = " ";
  // The first 52 characters end inside "Invalid input", so the wording after that is left open.
  EXPECT_EQ(reply("session.migrate-legacy-store", blank_target).substr(0, 52),
            R"({"id":"t","error":{"code":-3,"message":"Invalid inpu)");
}

TEST_F(SessionMethods, PromptHistoryStepsAcrossSessions) {
  call("session.append-all",
       {{"session_id", "older"}, {"messages", {user("first"), user("second")}}});
  // Prompts are walked from the most recent session back. The two files are written moments apart,
  // so this one is put an hour back to fix the order.
  fs::last_write_time(dir() / "sessions" / "older.jsonl",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  call("session.append", {{"session_id", "newer"}, {"message", user("third")}});

  std::vector<std::string> seen;
  json cursor = nullptr;
  while (true) {
    json params = {{"direction", "older"}};
    // The cursor is left out on the first step, since an explicit null is refused as an invalid
    // cursor.
    if (!cursor.is_null()) params["cursor"] = cursor;
    json step = call("session.prompt-history-step", params);
    // A null item means that nothing older is left. The cursor then still holds the position of
    // the last prompt found, "first".
    if (step["item"].is_null()) break;
    seen.push_back(step["item"]["value"]);
    cursor = step["item"]["cursor"];
    // Ends the test if the cursor ever stops advancing; the loop would otherwise run forever.
    ASSERT_LT(seen.size(), 10u);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"third", "second", "first"}));
  // One step newer than "first" is "second", so the same cursor works in both directions.
  json back = call("session.prompt-history-step", {{"direction", "newer"}, {"cursor", cursor}});
  EXPECT_EQ(back["item"]["value"], "second");
  // Starting in "older" passes over "third" from the other session. Its latest prompt, "second",
  // equals skip_value and is passed over too, which leaves "first".
  EXPECT_EQ(call("session.prompt-history-step", {{"direction", "older"},
                                                 {"start_session_id", "older"},
                                                 {"skip_value", "second"}})["item"]["value"],
            "first");
}

// A direction may also come as a one-key object whose value is null.
TEST_F(SessionMethods, PromptHistoryDirectionAsAnObjectWithNull) {
  call("session.append-all", {{"session_id", "s"}, {"messages", {user("first"), user("second")}}});
  // The plain string form serves as the reference; the object form has to give the same whole
  // reply, cursor included.
  json latest = call("session.prompt-history-step", {{"direction", "older"}});
  EXPECT_EQ(call("session.prompt-history-step", {{"direction", {{"older", nullptr}}}}), latest);
  EXPECT_EQ(latest["item"]["value"], "second");
  const json cursor = latest["item"]["cursor"];
  json earlier = call("session.prompt-history-step",
                      {{"direction", {{"older", nullptr}}}, {"cursor", cursor}});
  EXPECT_EQ(earlier["item"]["value"], "first");
  json back = call("session.prompt-history-step",
                   {{"direction", {{"newer", nullptr}}}, {"cursor", earlier["item"]["cursor"]}});
  // Compares the two forms for the other direction, from the same cursor.
  EXPECT_EQ(back, call("session.prompt-history-step",
                       {{"direction", "newer"}, {"cursor", earlier["item"]["cursor"]}}));
  EXPECT_EQ(back["item"]["value"], "second");

  // Every other form is still refused as invalid.
  const std::string prefix =
      R"({"id":"t","error":{"code":-2,"message":"invalid params.direction: )";
  // A value other than null, an unknown key, two keys, no key, an array and a wrong capital. Only
  // the common start is compared, because the detail after it depends on the form.
  for (const json& wrong :
       {json{{"older", 1}}, json{{"up", nullptr}}, json{{"older", nullptr}, {"newer", nullptr}},
        json::object(), json::array({"older"}), json("Older")}) {
    SCOPED_TRACE(wrong.dump());
    EXPECT_TRUE(
        reply("session.prompt-history-step", in_store({{"direction", wrong}})).starts_with(prefix));
  }
  // An unknown name inside the object gets the same message as the bare string "up" does.
  EXPECT_EQ(reply("session.prompt-history-step", in_store({{"direction", {{"up", nullptr}}}})),
            error_line(-2,
                       "invalid params.direction: unknown variant `up`, expected `older` or "
                       "`newer`"));
}

}  // namespace
}  // namespace vorandel_cli_core::testing
