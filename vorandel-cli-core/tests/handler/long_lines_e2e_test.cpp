// A session file with one very long line, through the real `vorandel stdio`: the listing and
// the prompt-history walk in both directions must each cost about one pass over the file.
// A reader that searched or moved the bytes already read at every 8 KiB piece it added takes
// minutes over 32 MiB, one pass takes well under a second even under the sanitizers: each reply
// is awaited far longer than one pass may take on a loaded machine, and far shorter than the
// repeated searching takes anywhere.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "handler/stdio_host.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::write_bytes;

constexpr std::chrono::seconds kOnePassPatience{20};
// Past every buffer size the readers start with, and thousands of the walk's 8 KiB chunks.
constexpr std::size_t kLongLineBytes = 32 << 20;

std::string record_line(const std::string& record_id, const std::string& prompt) {
  return json{{"record_id", record_id},
              {"ts", "2026-01-01T00:00:00.000Z"},
              {"message", {{"role", "user"}, {"content", prompt}}}}
      .dump();
}

class LongLines : public StdioHost {
 protected:
  json in_store(json params) const {
    params["sessions_dir"] = (dir() / "sessions").string();
    params["images_dir"] = (dir() / "images").string();
    return params;
  }

  // The result of a request that must succeed within the patience. Each request has an id of
  // its own: a late reply to one that ran out of patience is never taken for the next one's.
  json within_one_pass(const std::string& method, const json& params) {
    const std::string id = std::to_string(++sent_);
    const json request = {{"id", id}, {"method", method}, {"params", in_store(params)}};
    EXPECT_TRUE(driver_->send(request.dump()));
    const auto line = driver_->next_line(kOnePassPatience);
    if (!line) {
      ADD_FAILURE() << method << ": no reply after " << kOnePassPatience.count()
                    << " s, the long line is read over and over";
      return json();
    }
    json parsed = json::parse(*line, nullptr, false);
    const bool answered = parsed.is_object() && parsed.value("id", "") == id;
    EXPECT_TRUE(answered && parsed.contains("result")) << method << ": " << *line;
    return answered ? parsed.value("result", json()) : json();
  }

  int sent_ = 0;
};

TEST_F(LongLines, OneLongLineCostsOnePassOverTheFile) {
  // The second record is padded with blanks up to 32 MiB, and its line has no line feed: a
  // line is read whole before it is trimmed and parsed, so the readers pass over all of it,
  // and only their own cost shows, not that of a large value going back to the host.
  const std::string first = record_line("a", "first") + "\n";
  std::string second = record_line("b", "second");
  second.append(kLongLineBytes - second.size(), ' ');
  fs::create_directories(dir() / "sessions");
  write_bytes(dir() / "sessions" / "long.jsonl", first + second);
  const json cursor_of_first = {{"session_id", "long"}, {"offset", 0}};
  const json cursor_of_second = {{"session_id", "long"}, {"offset", first.size()}};

  json listing = within_one_pass("session.list", json::object());
  ASSERT_EQ(listing["items"].size(), 1u);
  EXPECT_EQ(listing["items"][0]["message_count"], 2);
  EXPECT_EQ(listing["items"][0]["created_at"], "2026-01-01T00:00:00.000Z");

  // Backwards from the end of the file to the start of the long line.
  EXPECT_EQ(within_one_pass("session.prompt-history-step", {{"direction", "older"}}),
            (json{{"item", {{"cursor", cursor_of_second}, {"value", "second"}}}}));
  // Forwards from the line before it to the end of the file.
  EXPECT_EQ(within_one_pass("session.prompt-history-step",
                            {{"direction", "newer"}, {"cursor", cursor_of_first}}),
            (json{{"item", {{"cursor", cursor_of_second}, {"value", "second"}}}}));
}

}  // namespace
}  // namespace vorandel_cli_core::testing
