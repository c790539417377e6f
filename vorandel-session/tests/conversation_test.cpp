// Conversation reads and writes against a real directory.

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "session_test_values.h"
#include "store/session_locks.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {
namespace {

namespace fs = std::filesystem;
using vorandel_ai::types::ImageMediaType;
using vorandel_ai::types::ImageSource;
using vorandel_ai::types::Message;
using vorandel_ai::types::ToolResultBlock;
using vorandel_ai::types::ToolResultContent;
using vorandel_ai::types::UserContent;
using vorandel_ai::types::UserContentBlock;
using vorandel_platform::testing::mode_of;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

// Puts the same image at two depths: directly in the message as its first block, and as the second
// block inside a tool result. Code that looks only at the top level of the content would miss the
// second one.
Message user_image(const ImageSource& source) {
  UserContentBlock image{UserContentBlock::Image{source}};
  UserContentBlock nested{UserContentBlock::ToolResult{
      "call-1", ToolResultContent{ToolResultContent::Blocks{
                    ToolResultBlock{ToolResultBlock::Text{"see"}},
                    ToolResultBlock{ToolResultBlock::Image{source}}}},
      false}};
  return Message{Message::User{UserContent{UserContent::Blocks{image, nested}}}};
}

// Splits at line feeds and keeps a last piece that has none: "a\nb" gives "a" and "b", "a\n" gives
// only "a", and an empty text gives no lines. Without a line feed the count passed to substr is
// far too large, which substr cuts down to the rest of the text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class ConversationTest : public ::testing::Test {
 protected:
  // The directory lies two levels below the temporary one, and neither level exists at first, so a
  // first append has to create both. Tests that write a file by hand must create them beforehand.
  fs::path sessions() const { return tmp_.path() / "home" / "sessions"; }
  fs::path images() const { return tmp_.path() / "images"; }
  // Each call builds a new store over the same paths, so threads that call it share no store
  // object and any exclusion between them must come from state outside it.
  SessionStore store() const { return SessionStore(sessions(), images()); }

  std::string write_session(const std::string& id, const std::vector<std::string>& texts) {
    SessionStore s = store();
    for (const auto& text : texts) EXPECT_TRUE(s.append(id, user_text(text)));
    return read_bytes(s.file_path(id));
  }

  TempDir tmp_;
};

// The id "chat.1" maps to the file name "chat_1.jsonl", which is why both spellings find the
// session at the end. The modes checked give access to the owner alone, on the file, its directory
// and the parent directory that the append also had to create.
TEST_F(ConversationTest, AppendCreatesPrivateDirectoryAndOneLine) {
  SessionStore s = store();
  auto id = s.append("chat.1", user_text("hi"));
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(id->size(), 36u);
  std::string text = read_bytes(sessions() / "chat_1.jsonl");
  const std::string head = R"({"record_id":")" + *id + R"(","ts":")";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  const std::string tail = R"(","message":{"content":"hi","role":"user"}})" "\n";
  // The time stamp depends on the clock, so its 24 characters are skipped and only the text after
  // them is compared. In that text "content" stands before "role" because the message is a generic
  // JSON value with sorted keys.
  EXPECT_EQ(text.substr(head.size() + 24), tail);
  EXPECT_EQ(mode_of(sessions()), 0700u);
  EXPECT_EQ(mode_of(sessions().parent_path()), 0700u);
  EXPECT_EQ(mode_of(sessions() / "chat_1.jsonl"), 0600u);
  EXPECT_TRUE(s.exists("chat.1"));
  EXPECT_TRUE(s.exists("chat_1"));  // one file-name form, one session
}

TEST_F(ConversationTest, AppendAllWritesTheBatchTogether) {
  SessionStore s = store();
  // An empty batch returns no ids but still creates the session file, with nothing in it.
  auto empty = s.append_all("e", {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(read_bytes(s.file_path("e")), "");
  EXPECT_TRUE(s.exists("e"));

  // Concurrent batches never interleave: every batch's lines stay together and in order.
  constexpr int kWriters = 4, kBatches = 20;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int b = 0; b < kBatches; ++b) {
        std::string tag = std::to_string(w) + ":" + std::to_string(b) + ":";
        auto ids = store().append_all("batch", {user_text(tag + "0"), user_text(tag + "1"),
                                                user_text(tag + "2")});
        // A fatal assertion returns only from the function it stands in, here the thread's lambda,
        // so a failed writer stops while the others go on. The size check after the join then
        // notices the missing messages.
        ASSERT_TRUE(ids);
        ASSERT_EQ(ids->size(), 3u);
        EXPECT_NE((*ids)[0], (*ids)[1]);
      }
    });
  }
  for (auto& t : writers) t.join();
  auto messages = s.load("batch");
  ASSERT_TRUE(messages) << messages.error().message();
  ASSERT_EQ(messages->size(), std::size_t{kWriters * kBatches * 3});
  // 4 writers with 20 batches of 3 make 240 messages, read here in steps of three. Dropping the
  // last character of "2:7:0" leaves the tag "2:7:", and the next two texts must then be "2:7:1"
  // and "2:7:2". A line of another batch in between would break one of these matches.
  for (std::size_t i = 0; i < messages->size(); i += 3) {
    auto text_of = [&](std::size_t k) {
      return std::get<std::string>(std::get<Message::User>((*messages)[k].value).content.value);
    };
    std::string tag = text_of(i).substr(0, text_of(i).size() - 1);
    EXPECT_EQ(text_of(i), tag + "0");
    EXPECT_EQ(text_of(i + 1), tag + "1");
    EXPECT_EQ(text_of(i + 2), tag + "2");
  }
}

TEST_F(ConversationTest, LoadReadsEveryNonBlankLine) {
  SessionStore s = store();
  fs::create_directories(sessions());
  // Two records among blank lines: the first is indented and ends in spaces and a carriage return,
  // the last has no line feed at all. Both must load, since the last line is a complete record and
  // not a torn one.
  write_bytes(s.file_path("x"),
              "\n  " R"({"record_id":"a","ts":"t1","message":{"role":"user","content":"one"}})"
              "  \r\n\n" R"({"ts":"t2","message":{"role":"assistant","content":[]}})");
  auto records = s.load_ui_records("x");
  ASSERT_TRUE(records) << records.error().message();
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].record_id, "a");
  EXPECT_EQ((*records)[1].record_id, std::nullopt);
  EXPECT_EQ((*records)[1].ts, "t2");
  EXPECT_EQ(types::to_json((*records)[0]),
            nlohmann::json::parse(R"({"message":{"content":"one","role":"user"},"record_id":"a","ts":"t1"})"));

  // A damaged line in the middle: only a final line without its line feed may be torn.
  write_bytes(s.file_path("bad"), R"({"ts":"t","message":{"role":"user","content":"x"}})"
                                  "\n"
                                  R"({"ts":"t","message":{"role":"us)"
                                  "\n");
  // Reading and deleting alike must refuse the file, even though index 0 points at the good first
  // line: a cut reads the whole file before it changes anything.
  for (auto result : {s.load("bad").ok(), s.load_stored_records("bad").ok(),
                      s.delete_message("bad", 0).ok()}) {
    EXPECT_FALSE(result);
  }
  auto bad = s.load_stored_records("bad");
  EXPECT_EQ(bad.error().message().rfind("Deserialize error: ", 0), 0u) << bad.error().message();
  // Appends still succeed on a damaged file.
  EXPECT_TRUE(s.append("bad", user_text("more")));

  // A stored value that is not a message fails the message loads only.
  write_bytes(s.file_path("notmsg"), R"({"ts":"t","message":{"role":"robot"}})");
  // Reading stored records keeps the message as whatever JSON value it is, so the unknown role is
  // noticed only by load(), which turns it into a typed message.
  EXPECT_TRUE(s.load_stored_records("notmsg"));
  auto notmsg = s.load("notmsg");
  ASSERT_FALSE(notmsg);
  EXPECT_EQ(notmsg.error().kind, SessionError::Kind::Deserialize);

  // A session without a file loads as an empty conversation, and loading it does not create the
  // file.
  auto missing = s.load("never");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
  EXPECT_FALSE(s.exists("never"));
}

// A load reads the file line by line, yet fails as if it had read it whole first: invalid
// UTF-8 anywhere, then the first line that is not a record, then the first bad message.
TEST_F(ConversationTest, LoadReportsTheFaultAWholeReadFindsFirst) {
  const std::string good = R"({"ts":"t","message":{"role":"user","content":"fine"}})";
  const std::string bad_message = R"({"ts":"t","message":{"role":"robot"}})";
  const std::string other_bad_message = R"({"ts":"t","message":{"role":"user"}})";
  const std::string bad_record = R"({"ts":"t","message":{"role":"us)";
  // The byte 0xFF occurs in no valid UTF-8 text, so this line fails the encoding check although
  // its JSON structure is complete.
  const std::string bad_utf8 =
      "{\"ts\":\"t\",\"message\":{\"role\":\"user\",\"content\":\"\xFF\"}}";

  // The expected texts come from the same readers the store's rules build on, so the cases below
  // test which fault is reported and do not depend on the wording of the parser.
  auto record_fault = [](const std::string& line) {
    return SessionError::deserialize(read_stored_record(line).error()).message();
  };
  auto message_fault = [](const std::string& line) {
    auto value = vorandel_platform::parse_json_value(line);
    auto message = vorandel_ai::types::deserialize_message((*value)["message"]);
    return SessionError::deserialize(message.error().message()).message();
  };
  const std::string utf8_fault =
      SessionError::io(std::string(vorandel_platform::kInvalidUtf8Text)).message();

  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{good, bad_message, good, bad_record}, record_fault(bad_record)},
      {{bad_message, other_bad_message}, message_fault(bad_message)},
      {{good, other_bad_message, bad_message}, message_fault(other_bad_message)},
      {{bad_record, good, bad_utf8}, utf8_fault},
      {{bad_message, bad_utf8, bad_record}, utf8_fault},
  };
  SessionStore s = store();
  fs::create_directories(sessions());
  for (const auto& [lines, fault] : cases) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    write_bytes(s.file_path("faulty"), text);
    auto messages = s.load("faulty");
    ASSERT_FALSE(messages) << text;
    EXPECT_EQ(messages.error().message(), fault) << text;
    auto records = s.load_ui_records("faulty");
    ASSERT_FALSE(records) << text;
    EXPECT_EQ(records.error().message(), fault) << text;
  }
}

// Messages come out as a JSON copy of their line says: a repeated key keeps its last value,
// and the words of a text are only text.
TEST_F(ConversationTest, LoadReadsMessagesAsTheirJsonSays) {
  SessionStore s = store();
  fs::create_directories(sessions());
  const std::string long_text(300 * 1024, 'y');  // longer than any read buffer
  // Three records with three endings: carriage return and line feed, a line feed alone, and
  // nothing. The second text contains the type name that stored image references use, which must
  // not make the loader treat the message as one with an image. The third is 307200 characters
  // long, so its line has to be put together from several reads.
  write_bytes(s.file_path("json"),
              R"({"ts":"t","message":{"role":"user","content":"first","content":"last"}})"
              "\r\n"
              R"({"ts":"t","message":{"role":"user","content":"a file_ref here"}})"
              "\n"
              R"({"ts":"t","message":{"role":"user","content":")" +
                  long_text + R"("}})");
  auto messages = s.load("json");
  ASSERT_TRUE(messages) << messages.error().message();
  ASSERT_EQ(messages->size(), 3u);
  auto text_of = [&](std::size_t k) {
    return std::get<std::string>(std::get<Message::User>((*messages)[k].value).content.value);
  };
  EXPECT_EQ(text_of(0), "last");
  EXPECT_EQ(text_of(1), "a file_ref here");
  EXPECT_EQ(text_of(2), long_text);
}

// The last line here is a complete record that merely lacks its line feed, so the append must keep
// it and end it. This is the counterpart of the torn line in the next test, which is cut off
// instead.
TEST_F(ConversationTest, AppendEndsALastLineThatLacksItsLineFeed) {
  SessionStore s = store();
  fs::create_directories(sessions());
  const std::string hand_edited = R"({"ts":"t1","message":{"role":"user","content":"one"}})";
  // The carriage return and the spaces are white space after the record. They must stay on disk in
  // front of the added line feed, which is why the first line is compared with its ending
  // included.
  for (const std::string& ending : {std::string(), std::string("\r"), std::string("  ")}) {
    write_bytes(s.file_path("cut"), hand_edited + ending);
    ASSERT_TRUE(s.append_all("cut", {}));  // appending nothing changes nothing
    EXPECT_EQ(read_bytes(s.file_path("cut")), hand_edited + ending);
    ASSERT_TRUE(s.append("cut", user_text("two")));
    ASSERT_TRUE(s.append("cut", user_text("three")));
    const std::string text = read_bytes(s.file_path("cut"));
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines = lines_of(text);
    // One line kept and two appended. Had the first append not added the line feed, its record
    // would have run on from the old one, giving two lines, the first of them unreadable.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], hand_edited + ending);
    auto messages = s.load("cut");
    ASSERT_TRUE(messages) << messages.error().message();
    ASSERT_EQ(messages->size(), 3u);
    EXPECT_EQ((*messages)[2], user_text("three"));
  }
}

TEST_F(ConversationTest, ATornFinalLineIsSkippedThenCutOffByTheNextAppend) {
  SessionStore s = store();
  fs::create_directories(sessions());
  const std::string whole = R"({"ts":"t1","message":{"role":"user","content":"one"}})"
                            "\n";
  const std::string chinese = R"({"ts":"t2","message":{"role":"user","content":"你好"}})";
  // Three ways for an interrupted write to stop: within a key, within a character, and after the
  // first byte. The second keeps one byte of a character that takes three in UTF-8, so the line is
  // not valid UTF-8 and counts as torn before its JSON is looked at.
  for (const std::string& torn : {std::string(R"({"ts":"t2","message":{"ro)"),
                                  chinese.substr(0, chinese.find("好") + 1),  // inside a character
                                  std::string("{")}) {
    SCOPED_TRACE(torn);
    write_bytes(s.file_path("t"), whole + torn);
    auto loaded = s.load("t");
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(*loaded, std::vector<Message>{user_text("one")});
    ASSERT_TRUE(s.append("t", user_text("two")));
    const std::string text = read_bytes(s.file_path("t"));
    // The new record must follow the whole line directly, which shows that the torn bytes were
    // removed and not just ended with a line feed. Otherwise they would become a damaged line in
    // the middle, and later loads would fail.
    EXPECT_EQ(text.rfind(whole + R"({"record_id":")", 0), 0u) << text;
    EXPECT_EQ(lines_of(text).size(), 2u);
    auto grown = s.load("t");
    ASSERT_TRUE(grown) << grown.error().message();
    EXPECT_EQ(*grown, (std::vector<Message>{user_text("one"), user_text("two")}));
  }
  // Bytes that are not UTF-8 in a line that ends in a line feed still fail the load.
  write_bytes(s.file_path("m"), whole + "\xff\n" + whole);
  auto broken = s.load("m");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "IO error: stream did not contain valid UTF-8");
}

TEST_F(ConversationTest, ImagesAreStoredAsRefsAndHydratedOnLoad) {
  SessionStore s = store();
  auto ref = s.image_store().save("c", "image/png", kHelloBase64);
  ASSERT_TRUE(ref);
  // This source carries both the image data and the reference to the saved copy. Storing it should
  // keep only the reference, and loading should give back the data, so that the loaded message
  // equals this one.
  ImageSource with_ref{"base64", ImageMediaType::Png, kHelloBase64, *ref};
  ASSERT_TRUE(s.append("c", user_image(with_ref)));

  const std::string stored_source =
      R"({"media_type":"image/png","ref":")" + *ref + R"(","type":"file_ref"})";
  std::string line = read_bytes(s.file_path("c"));
  EXPECT_EQ(line.find(kHelloBase64), std::string::npos) << line;
  EXPECT_NE(line.find(R"("source":)" + stored_source + R"(,"type":"image")"), std::string::npos);
  auto stored = s.load_stored_records("c");
  ASSERT_TRUE(stored);
  std::vector<std::string> pointers;
  // The paths are JSON pointers to the two blocks user_image() makes: block 0 of the message, and
  // block 1 within the tool result that is block 1 of the message.
  collect_image_block_pointers((*stored)[0].message, "", pointers);
  EXPECT_EQ(pointers, (std::vector<std::string>{"/content/0", "/content/1/content/1"}));

  auto loaded = s.load("c");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ((*loaded)[0], user_image(with_ref));

  // With the image file gone, the load must fail with the file error and not return a message
  // whose image has no data.
  fs::remove(s.image_store().root() / "c" / (std::string(kHelloSha) + ".png"));
  auto gone = s.load("c");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "IO error: No such file or directory (os error 2)");
}

TEST_F(ConversationTest, DehydrateLeavesInlineImagesAlone) {
  struct Case { nlohmann::json source; nlohmann::json stored; };
  auto src = [](const char* text) { return nlohmann::json::parse(text); };
  // Only a reference with more than white space in it turns the source into a "file_ref". The
  // first case has none and the second has a blank one, so both stay as they are. The third drops
  // its data and changes its type, but keeps the spaces around "r" and the unknown key "x".
  for (const auto& c : std::vector<Case>{
           {src(R"({"type":"base64","media_type":"image/png","data":"AA=="})"),
            src(R"({"type":"base64","media_type":"image/png","data":"AA=="})")},
           {src(R"({"type":"base64","media_type":"image/png","data":"AA==","ref":" "})"),
            src(R"({"type":"base64","media_type":"image/png","data":"AA==","ref":" "})")},
           {src(R"({"type":"base64","media_type":"image/gif","data":"AA==","ref":" r ","x":1})"),
            src(R"({"type":"file_ref","media_type":"image/gif","ref":" r ","x":1})")}}) {
    // The outer pair of braces makes the content an array holding one object. Without it the two
    // pairs would form an object, and the index 0 below would not fit.
    nlohmann::json value = {{"role", "user"},
                            {"content", {{{"type", "image"}, {"source", c.source}}}}};
    dehydrate_image_refs(value);
    EXPECT_EQ(value["content"][0]["source"], c.stored) << c.source.dump();
  }
}

TEST_F(ConversationTest, HostileRefsNeverReadOutsideTheImageRoot) {
  SessionStore s = store();
  fs::create_directories(sessions());
  fs::create_directories(images() / "c");
  write_bytes(tmp_.path() / "config.toml", "api_key = \"sk-secret\"");
  const std::string name = std::string(kHelloSha) + ".png";
  // The link has a well-formed image name but leads to the configuration file, and the next one
  // leads from a session's place in the image root to the directory above it. Together they cover
  // a link as the file itself and a link on the way to it.
  fs::create_symlink(tmp_.path() / "config.toml", images() / "c" / name);
  fs::create_directory_symlink(tmp_.path(), images() / "up");
  const std::string config = (tmp_.path() / "config.toml").string();
  const std::string linked_name = "vorandel-image://c/" + name;
  for (const std::string& ref : std::vector<std::string>{
           config, "vorandel-image://../config.toml", "vorandel-image://c/../../config.toml",
           linked_name, "vorandel-image://up/config.toml", "vorandel-image://up/" + name,
           "vorandel-image://%2e%2e/" + name, "file://" + config, std::string("")}) {
    nlohmann::json message = {
        {"role", "user"},
        {"content",
         {{{"type", "image"},
           {"source", {{"type", "file_ref"}, {"media_type", "image/png"}, {"ref", ref}}}}}}};
    // The line is written straight to disk with the reference as it is, so the load is the first
    // to check it.
    write_bytes(s.file_path("h"), *stored_record_line({"r", "t", message}));
    auto loaded = s.load_ui_records("h");
    ASSERT_FALSE(loaded) << ref;
    const std::string text = loaded.error().message();
    EXPECT_EQ(text.find("sk-secret"), std::string::npos);
    // Only these two references have a valid form, so they get as far as opening the file and are
    // refused there because of the link. The others, among them "up/config.toml", are already
    // refused as invalid references, and the error repeats the reference but nothing of the file.
    if (ref == linked_name || ref == "vorandel-image://up/" + name) {
      EXPECT_EQ(text.rfind("IO error: refusing to follow a symbolic link", 0), 0u) << text;
    } else {
      EXPECT_EQ(text, "Image store error: Invalid image ref: " + ref);
    }
  }
}

TEST_F(ConversationTest, EditAndDeleteCutTheConversation) {
  SessionStore s = store();
  write_session("e", {"0", "1", "2", "3", "4"});
  auto before = s.load_stored_records("e");
  ASSERT_TRUE(before);
  const std::string bytes_before = read_bytes(s.file_path("e"));

  // Five messages have the indices 0 to 4, so 5 is the first one out of range. It must be refused
  // for both operations, without any change to the file.
  for (auto failed : {s.edit_message("e", 5, user_text("x")), s.delete_message("e", 5)}) {
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Index 5 out of bounds (len=5)");
  }
  EXPECT_EQ(read_bytes(s.file_path("e")), bytes_before);

  // An edit replaces the message and drops all that follow: of five records, 0 and 1 stay, 2 gets
  // the new message under its old id, and 3 and 4 go.
  ASSERT_TRUE(s.edit_message("e", 2, user_text("two")));
  auto edited = s.load_stored_records("e");
  ASSERT_TRUE(edited);
  ASSERT_EQ(edited->size(), 3u);
  EXPECT_EQ((*edited)[2].record_id, (*before)[2].record_id);
  EXPECT_EQ((*edited)[2].message, nlohmann::json::parse(R"({"content":"two","role":"user"})"));
  EXPECT_EQ((*edited)[1].ts, (*before)[1].ts);
  EXPECT_EQ(mode_of(s.file_path("e")), 0600u);

  // A delete also cuts everything after the index, so removing 1 from three records leaves only
  // record 0.
  ASSERT_TRUE(s.delete_message("e", 1));
  auto cut = s.load_stored_records("e");
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->size(), 1u);
  EXPECT_EQ((*cut)[0].record_id, (*before)[0].record_id);
  // No temporary file is left beside the session.
  EXPECT_EQ(std::distance(fs::directory_iterator(sessions()), fs::directory_iterator()), 1);

  // Deleting from index 0 empties the file but does not remove it.
  ASSERT_TRUE(s.delete_message("e", 0));
  EXPECT_EQ(read_bytes(s.file_path("e")), "");
}

TEST_F(ConversationTest, AnEditFillsOnlyItsOwnMissingIdAndBackfillFillsTheRest) {
  SessionStore s = store();
  fs::create_directories(sessions());
  const std::string msg = R"("message":{"role":"user","content":"x"}})";
  // The three records have no id, a blank id and a real one. The edit at index 1 drops the third
  // and treats the blank id as missing, so that record gets a new one, while record 0 stays
  // without an id because the edit does not touch it.
  write_bytes(s.file_path("f"), R"({"ts":"t",)" + msg + "\n" + R"({"record_id":" ","ts":"t",)" +
                                    msg + "\n" + R"({"record_id":"k","ts":"t",)" + msg + "\n");
  ASSERT_TRUE(s.edit_message("f", 1, user_text("y")));
  auto records = s.load_stored_records("f");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].record_id, std::nullopt);
  EXPECT_EQ((*records)[1].record_id->size(), 36u);

  write_bytes(s.file_path("g"), R"({"ts":"t",)" + msg + "\n" + R"({"record_id":"k","ts":"t",)" +
                                    msg + "\n");
  auto filled = s.backfill_record_ids("g");
  ASSERT_TRUE(filled);
  // The result counts the ids added, here one, as the second record already has its own. A second
  // run finds nothing to fill and must leave the bytes as they are, and a missing session gives 0
  // without creating a file.
  EXPECT_EQ(*filled, 1u);
  const std::string after = read_bytes(s.file_path("g"));
  auto again = s.backfill_record_ids("g");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
  EXPECT_EQ(read_bytes(s.file_path("g")), after);
  auto missing = s.backfill_record_ids("none");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, 0u);
  EXPECT_FALSE(fs::exists(s.file_path("none")));
}

// The user changed one message: every line before it stays on disk as it was, however the
// store would write it today.
TEST_F(ConversationTest, CutsKeepTheLinesBeforeTheIndexByteForByte) {
  SessionStore s = store();
  fs::create_directories(sessions());
  // Each early line has something the store would write differently: an escaped character, spaces,
  // another key order, an unknown key, a carriage return or a blank line. Parsing and writing them
  // again would change the bytes.
  const std::vector<std::string> lines = {
      R"({"ts":"t0","message":{"role":"user","content":"caf\u00e9"}})" "\n",
      R"(  {"message": {"role":"user","content":"one"}, "ts":"t1", "record_id":"r1", "x":1})"
      "\r\n",
      " \n",
      R"({"record_id":"r2","ts":"t2","message":{"role":"assistant","content":"two"}})" "\n",
      R"({"ts":"t3","message":{"role":"user","content":"three"}})" "\n",
  };
  std::string file_text;
  for (const auto& line : lines) file_text += line;
  // The line on disk where each record starts (line 2 is blank).
  const std::vector<std::size_t> record_line = {0, 1, 3, 4};
  auto before = [&](std::size_t record) {
    std::string text;
    for (std::size_t i = 0; i < record_line[record]; ++i) text += lines[i];
    return text;
  };

  struct Case {
    std::size_t index;
    bool edit;
    std::optional<std::string> edited_id;  // the id the edited record keeps; none: a fresh one
  };
  for (const Case& c : std::vector<Case>{{0, false, {}},
                                         {2, false, {}},
                                         {3, false, {}},
                                         {1, true, "r1"},
                                         {2, true, "r2"},
                                         {3, true, {}}}) {
    SCOPED_TRACE(std::to_string(c.index) + (c.edit ? " edit" : " delete"));
    write_bytes(s.file_path("k"), file_text);
    ASSERT_TRUE(c.edit ? s.edit_message("k", c.index, user_text("new"))
                       : s.delete_message("k", c.index));
    const std::string after = read_bytes(s.file_path("k"));
    const std::string kept = before(c.index);
    ASSERT_EQ(after.substr(0, kept.size()), kept);
    if (!c.edit) {
      // A delete leaves nothing after the kept part, so equal sizes complete the check of the
      // prefix above.
      EXPECT_EQ(after.size(), kept.size());
      continue;
    }
    // One line in the store's own form, starting where the replaced line started.
    const std::string written = after.substr(kept.size());
    EXPECT_TRUE(written.starts_with(R"({"record_id":")")) << written;
    EXPECT_TRUE(written.ends_with("}\n")) << written;
    EXPECT_EQ(lines_of(written).size(), 1u);
    auto edited = read_stored_record(written);
    ASSERT_TRUE(edited) << written;
    EXPECT_EQ(edited->message, nlohmann::json::parse(R"({"content":"new","role":"user"})"));
    ASSERT_TRUE(edited->record_id);
    if (c.edited_id) {
      EXPECT_EQ(*edited->record_id, *c.edited_id);
    } else {
      EXPECT_EQ(edited->record_id->size(), 36u);
    }
  }

  // A damaged line anywhere still fails the cut and leaves the file as it was.
  const std::string damaged = lines[0] + "{\"ts\":\n" + lines[3];
  write_bytes(s.file_path("k"), damaged);
  auto failed = s.edit_message("k", 0, user_text("new"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, SessionError::Kind::Deserialize);
  EXPECT_EQ(read_bytes(s.file_path("k")), damaged);
}

TEST_F(ConversationTest, RewriteReplacesTheFileWhole) {
  SessionStore s = store();
  write_session("r", {"a", "b"});
  // A record without an id is written without the "record_id" key; rewrite() does not make one up.
  std::vector<StoredSessionRecord> records = {
      {std::nullopt, "t", nlohmann::json::parse(R"({"role":"user","content":"z"})")}};
  ASSERT_TRUE(s.rewrite("r", records));
  EXPECT_EQ(read_bytes(s.file_path("r")),
            R"({"ts":"t","message":{"content":"z","role":"user"}})" "\n");
  ASSERT_TRUE(s.rewrite("new", {}));
  EXPECT_EQ(read_bytes(s.file_path("new")), "");
  EXPECT_EQ(mode_of(s.file_path("new")), 0600u);
}

TEST_F(ConversationTest, AppendWaitsForARewriteInProgress) {
  SessionStore s = store();
  write_session("w", {"a"});
  std::atomic<bool> appended = false;
  // The thread is declared outside the block so that it can be joined after the lock is released.
  // Joining it while the lock is held would wait forever, since the append needs that same lock.
  std::thread appender;
  {
    detail::SessionFileLock held(s.file_path("w"));
    appender = std::thread([&] {
      EXPECT_TRUE(store().append("w", user_text("b")));
      appended = true;
    });
    // The pause gives an append that ignores the lock time to finish and set the flag. A thread
    // that starts late cannot fail the test, because the flag then just stays false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(appended.load());
  }
  appender.join();
  EXPECT_EQ(lines_of(read_bytes(s.file_path("w"))).size(), 2u);
}

TEST_F(ConversationTest, CompactionSaveAndLoad) {
  SessionStore s = store();
  auto none = s.load_compaction("c");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // The empty time passed in is replaced on saving: the file must hold a time stamp of 24
  // characters.
  ASSERT_TRUE(s.save_compaction("c", {"the summary", 4, ""}));
  std::string text = read_bytes(s.compaction_path("c"));
  const std::string head = "{\n  \"summary\": \"the summary\",\n  \"covered_message_count\": 4,\n"
                           "  \"updated_at\": \"";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  // After the head come the 24 characters of the time stamp and the 3 of the ending: a quote, a
  // line feed and the closing brace.
  EXPECT_EQ(text.size(), head.size() + 24 + 3);
  EXPECT_EQ(text.substr(text.size() - 3), "\"\n}");
  EXPECT_EQ(mode_of(s.compaction_path("c")), 0600u);

  auto loaded = s.load_compaction("c");
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(*loaded);
  EXPECT_EQ((*loaded)->summary, "the summary");
  EXPECT_EQ((*loaded)->covered_message_count, 4u);
  EXPECT_EQ((*loaded)->updated_at->size(), 24u);

  // A summary of white space only counts as no compaction, just like a missing file, whereas the
  // file without its count below is an error.
  write_bytes(s.compaction_path("c"), R"({"summary":"  ","covered_message_count":1})");
  auto blank = s.load_compaction("c");
  ASSERT_TRUE(blank);
  EXPECT_FALSE(*blank);
  write_bytes(s.compaction_path("c"), R"({"summary":"s"})");
  auto broken = s.load_compaction("c");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, SessionError::Kind::Deserialize);
}

TEST_F(ConversationTest, IdsWithoutAFileNameAreRefused) {
  SessionStore s = store();
  EXPECT_FALSE(s.append("", user_text("x")));
  EXPECT_FALSE(s.rewrite("", {}));
  EXPECT_FALSE(s.load("").ok());
  EXPECT_FALSE(s.save_compaction("", {"s", 1, std::nullopt}));
  EXPECT_FALSE(s.exists(""));
  // An empty id would otherwise lead to a file named by the suffix alone.
  EXPECT_FALSE(fs::exists(sessions() / ".jsonl"));
}

TEST_F(ConversationTest, WritesDropOnlyTheirDirectorysCacheEntries) {
  SessionStore s = store();
  SessionStore other(tmp_.path() / "other", images());
  // Puts an empty entry for the store's directory into both maps of the process-wide cache, under
  // the exclusive lock. The entry's presence is all that counts, so cached() returns 2 while both
  // are there and 0 once a write has dropped them.
  auto fill = [](const SessionStore& st) {
    auto& cache = global_cache();
    std::unique_lock lock(cache.lock);
    cache.prompt_history[st.sessions_dir().native()] = {};
    cache.session_lists[st.sessions_dir().native()] = {};
  };
  auto cached = [](const SessionStore& st) {
    auto& cache = global_cache();
    std::shared_lock lock(cache.lock);
    return cache.prompt_history.count(st.sessions_dir().native()) +
           cache.session_lists.count(st.sessions_dir().native());
  };
  fill(s);
  fill(other);
  ASSERT_TRUE(s.append("a", user_text("x")));
  EXPECT_EQ(cached(s), 0u);
  EXPECT_EQ(cached(other), 2u);
  fill(s);
  ASSERT_TRUE(s.load("a"));
  EXPECT_EQ(cached(s), 2u);  // reads keep the cache
  ASSERT_TRUE(s.delete_message("a", 0));
  EXPECT_EQ(cached(s), 0u);
  other.invalidate_cache();
  EXPECT_EQ(cached(other), 0u);
}

TEST(SessionListCell, OneScanServesEveryCaller) {
  SessionListCell cell;
  int scans = 0;
  auto failing = [&]() -> SessionResult<SessionListCell::Metas> {
    ++scans;
    return vorandel_platform::Failure{SessionError::io("boom")};
  };
  auto scan = [&]() -> SessionResult<SessionListCell::Metas> {
    ++scans;
    return SessionListCell::Metas{{"a", "", "", 1}};
  };
  EXPECT_FALSE(cell.get_or_try_init(failing));
  EXPECT_TRUE(cell.get_or_try_init(scan));
  auto again = cell.get_or_try_init(scan);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->front().session_id, "a");
  // The failed scan is not remembered, so the second call scans again. Its result is kept, and the
  // third call gets it without a scan, which makes two in all.
  EXPECT_EQ(scans, 2);
}

}  // namespace
}  // namespace vorandel_session::store
