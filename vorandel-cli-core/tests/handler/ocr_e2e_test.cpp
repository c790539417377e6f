// End to end: the "ocr." methods over stdio. The server builds the OCR runtime
// with the uv stand-in on its PATH, starts the runner through the real shim
// beside it, and the runner finds the fake engine on PYTHONPATH.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "handler/stdio_host.h"
#include "python_host_support.h"
#include "vorandel_platform/testing/fake_ocr_engine.h"
#include "vorandel_platform/testing/fake_uv.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::write_bytes;
using vorandel_platform::testing::write_fake_ocr_image;

class OcrMethods : public StdioHost {
 protected:
  void SetUp() override {
    vorandel_platform::testing::write_fake_uv(dir() / "uv-bin");
    vorandel_platform::testing::write_fake_ocr_engine(dir() / "site");
    fs::create_directories(work());
    write_fresh_index_health(home());
    extra_env_ = {{"PATH", (dir() / "uv-bin").string() + ":/usr/bin:/bin"},
                  {"PYTHONPATH", (dir() / "site").string()}};
    StdioHost::SetUp();
  }

  fs::path work() const { return dir() / "work"; }
  fs::path root() const { return home() / ".vorandel/python-tools/runtimes/vorandel-ocr"; }
};

TEST_F(OcrMethods, StatusInstallAndRecognise) {
  // The host's action and cwd do not reach the tool: this stays a status report.
  json status = result("ocr.status", {{"action", "recognize"}, {"cwd", work().string()}});
  // The whole object is compared, so an added or renamed key fails as well. A runtime that is not
  // yet installed is a normal state: error stays null.
  EXPECT_EQ(status, (json{{"installed", false},
                          {"ready", false},
                          {"ownerId", "vorandel-ocr"},
                          {"engine", "rapidocr"},
                          {"runtime", "onnxruntime-cpu"},
                          {"rapidocrVersion", "3.8.1"},
                          {"onnxruntimeVersion", "1.25.1"},
                          {"ocrVersion", "PP-OCRv5"},
                          {"modelType", "mobile"},
                          {"runnerPath", (root() / "rapidocr-runner.py").string()},
                          {"venvPath", (root() / ".venv").string()},
                          {"error", nullptr}}));

  json installed = result("ocr.install");
  EXPECT_EQ(installed["installed"], true);
  EXPECT_EQ(installed["ready"], true);
  // Reads the link itself without following it. Only the file name is compared, since the
  // directory of the shim depends on where the build put it.
  EXPECT_EQ(fs::read_symlink(root() / "bin/vorandel-ocr").filename(), "vorandel-python-shim");

  EXPECT_EQ(result("ocr.check", {{"timeout", 60}}), (json{{"ok", true},
                                                          {"engine", "rapidocr"},
                                                          {"runtime", "onnxruntime-cpu"},
                                                          {"rapidocrVersion", "3.8.1"},
                                                          {"onnxruntimeVersion", "1.25.1"},
                                                          {"ocrVersion", "PP-OCRv5"},
                                                          {"modelType", "mobile"}}));

  // Four boxes of 40 by 10 in a grid: left edges at 0 and 100, top edges at 0 and 30. That is two
  // rows of two columns, which the table below has to rebuild from the positions alone.
  write_fake_ocr_image(work() / "receipt.png", {{"txts", {"Item", "Price", "Tea", "\u00a5 12.50"}},
                                                {"scores", {0.99, 0.98, 0.97, 0.85}},
                                                {"boxes",
                                                 {{{0, 0}, {40, 0}, {40, 10}, {0, 10}},
                                                  {{100, 0}, {140, 0}, {140, 10}, {100, 10}},
                                                  {{0, 30}, {40, 30}, {40, 40}, {0, 40}},
                                                  {{100, 30}, {140, 30}, {140, 40}, {100, 40}}}},
                                                {"elapse", 0.25}});
  // Index 3 counts from zero and names the fourth text. Its score of 0.85 is the only one reported
  // as low, the next being 0.97, and the same item is also listed as an amount and as a number.
  const json review_item = {
      {"index", 3}, {"text", "\u00a5 12.50"}, {"textTruncated", false}, {"confidence", 0.85}};
  // The relative path is looked up in cwd. The joined text has 22 characters, well below the limit
  // of 100, so nothing is cut.
  const json recognised = result("ocr.recognize", {{"path", "receipt.png"},
                                                   {"cwd", work().string()},
                                                   {"table", true},
                                                   {"max_text_chars", 100}});
  // The elapse of 0.25 seconds becomes 250 milliseconds, and blocks stays empty because
  // include_boxes was not asked for.
  EXPECT_EQ(recognised,
            (json{{"text", "Item\nPrice\nTea\n\u00a5 12.50"},
                  {"blocks", json::array()},
                  {"engine", "rapidocr"},
                  {"runtime", "onnxruntime-cpu"},
                  {"rapidocrVersion", "3.8.1"},
                  {"onnxruntimeVersion", "1.25.1"},
                  {"ocrVersion", "PP-OCRv5"},
                  {"modelType", "mobile"},
                  {"elapsedMs", 250},
                  {"truncated", false},
                  {"review",
                   {{"lowConfidence", {review_item}},
                    {"amountLike", {review_item}},
                    {"numericLike", {review_item}},
                    {"dateLike", json::array()},
                    {"quantityLike", json::array()},
                    {"needsReview", true}}},
                  {"table",
                   {{"markdown", "| Item | Price |\n| --- | --- |\n| Tea | \u00a5 12.50 |"},
                    {"rowCount", 2},
                    {"maxColumns", 2},
                    {"note",
                     "Heuristic layout reconstruction from OCR boxes; verify table structure "
                     "before using as source of truth."}}}}));

  // An absolute path needs no cwd. This request asks for the boxes and not for the table.
  const json boxes = result("ocr.recognize",
                            {{"path", (work() / "receipt.png").string()}, {"include_boxes", true}});
  ASSERT_EQ(boxes["blocks"].size(), 4u);
  // The center is the middle of the box: (0 + 40) / 2 = 20 and (0 + 10) / 2 = 5.
  EXPECT_EQ(boxes["blocks"][0],
            (json{{"text", "Item"},
                  {"confidence", 0.99},
                  {"bbox", {{0.0, 0.0}, {40.0, 0.0}, {40.0, 10.0}, {0.0, 10.0}}},
                  {"center", {20.0, 5.0}}}));
}

// The "ocr" tool gives the text the methods decode: the status report written out with
// two spaces of indentation in its own key order, and the runner's own line for a
// recognition, both unlike the methods' compact replies with their keys sorted.
TEST_F(OcrMethods, TheToolGivesTheTextsTheMethodsDecode) {
  // The mode is set for one session, so the tool calls below have to carry the same id, s1.
  result("permission.set_yolo_mode", {{"session_id", "s1"}, {"enabled", true}});
  // Runs the tool and gives the text of its first content item, or an empty text if that item has
  // none, which then fails the caller's comparison.
  auto tool_text = [&](const json& arguments) {
    const json reply = result(
        "tool.execute",
        {{"name", "ocr"}, {"params", arguments}, {"cwd", work().string()}, {"session_id", "s1"}});
    EXPECT_EQ(reply["is_error"], false) << reply.dump();
    return reply["content"][0].value("text", "");
  };
  // Without arguments the tool reports its status. This has to come before the recognition, which
  // builds the runtime and would turn installed to true.
  const std::string status = tool_text(json::object());
  EXPECT_TRUE(
      status.starts_with("{\n  \"installed\": false,\n  \"ready\": false,\n  \"ownerId\": "
                         "\"vorandel-ocr\",\n"))
      << status;
  EXPECT_TRUE(status.ends_with("\n  \"error\": null\n}")) << status;
  // Parsing drops the layout and the key order, so this compares the values only; the two checks
  // above cover the form.
  EXPECT_EQ(json::parse(status), result("ocr.status"));

  write_fake_ocr_image(work() / "note.png", {{"txts", {"Tea"}}, {"scores", {0.99}}});
  const std::string recognised = tool_text({{"path", "note.png"}});
  // The blanks after the colons and commas, and text coming first, show that the line was passed
  // on and not written out again.
  EXPECT_TRUE(recognised.starts_with("{\"text\": \"Tea\", \"blocks\": [], ")) << recognised;
  // A path alone, with no action, means recognition. The method recognises the image a second
  // time, so the two agree only while nothing in the result varies between runs.
  EXPECT_EQ(json::parse(recognised),
            result("ocr.recognize", {{"path", "note.png"}, {"cwd", work().string()}}));
}

TEST_F(OcrMethods, FaultsBecomeErrorReplies) {
  write_bytes(work() / "notes.txt", "");
  const std::string cwd = work().string();
  struct Case {
    std::string method;
    json params;
    std::string reply;
  };
  // An absent path is refused with -2, but a null one passes that check and is refused by the tool
  // with -3. The file notes.txt exists and is refused for its extension, while none.png has an
  // accepted extension and fails because it is not there.
  const std::vector<Case> cases = {
      {"ocr.recognize", nullptr, error_line(-2, "missing params.path")},
      {"ocr.recognize", {{"cwd", cwd}}, error_line(-2, "missing params.path")},
      {"ocr.recognize", {{"path", nullptr}}, error_line(-3, "Missing required parameter: path")},
      {"ocr.recognize",
       {{"path", "notes.txt"}, {"cwd", cwd}},
       error_line(-3, "Error: unsupported OCR image type: .txt")},
      {"ocr.recognize",
       {{"path", "none.png"}, {"cwd", cwd}},
       error_line(-3, "Error: file not found: " + cwd +
                          "/none.png (No such file or directory (os error 2))")},
      {"ocr.scan", json::object(), error_line(-1, "unknown OCR method: ocr.scan")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reply(c.method, c.params), c.reply) << c.method << " " << c.params;
  }
  // Params that are no object reach the tool as they are: no action, so a status report.
  EXPECT_EQ(result("ocr.check", "check")["installed"], false);
}

TEST_F(OcrMethods, RunnerPastItsTimeOutIsStopped) {
  // The engine sleeps for 600, far beyond the time-out of 1, so the reply can only come from the
  // runner being stopped. No install is requested here: the recognition builds the runtime itself,
  // which is why the status afterwards is ready.
  write_fake_ocr_image(work() / "slow.png", {{"txts", {"late"}}, {"sleep", 600}});
  EXPECT_EQ(
      reply("ocr.recognize", {{"path", "slow.png"}, {"cwd", work().string()}, {"timeout", 1}}),
      error_line(-3, "OCR runner timed out"));
  // The server goes on answering.
  EXPECT_EQ(result("ocr.status")["ready"], true);
}

// An install does not watch the cancel: the cancel answers "cancelled" while it runs, and
// the install, held in uv until released, still ends with its usual reply.
TEST_F(OcrMethods, ACancelledInstallRunsToItsEndAndAnswers) {
  // Has to exist before the request is sent, or the install could get through uv before the
  // cancels arrive.
  write_bytes(dir() / "uv-bin" / "hold", "");
  ASSERT_TRUE(driver_->send(R"({"id":"i","method":"ocr.install"})"));
  // Cancelled twice to show that the first cancel did not end the install: the second still finds
  // it running and gets the same answer.
  for (const char* cancel : {"c1", "c2"}) {
    const json request = {
        {"id", cancel}, {"method", "request.cancel"}, {"params", {{"target_id", "i"}}}};
    // The exchange takes the next line the server writes, so a reply from the install that came
    // too early would fail this comparison.
    EXPECT_EQ(exchange(request.dump()), json({{"id", cancel}, {"result", "cancelled"}}).dump());
  }
  // Lets uv go on, and only now can the install's own reply be the next line.
  write_bytes(dir() / "uv-bin" / "release", "");
  const json installed = json::parse(driver_->next_line().value_or("null"));
  EXPECT_EQ(installed["id"], "i");
  EXPECT_EQ(installed["result"]["installed"], true);
  EXPECT_EQ(installed["result"]["ready"], true);
}

}  // namespace
}  // namespace vorandel_cli_core::testing
