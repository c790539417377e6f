// The OCR runner script, run with the system's python3 against the fake
// engine: its request and response formats, the text cut-off, the review
// lists and the table rebuilt from the line boxes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test_support.h"
#include "vorandel_platform/process.h"
#include "vorandel_platform/testing/fake_ocr_engine.h"
#include "vorandel_tools/ocr/ocr_tool.h"

namespace vorandel_tools::ocr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::write_fake_ocr_image;

// Lists the corners clockwise from the top left, with y growing downwards. box(0, 0, 4, 2) gives
// (0,0), (4,0), (4,2), (0,2), whose mean is the center (2, 1) that the blocks test expects. Each
// pair starts with a number, so nlohmann builds nested arrays and not an object.
json box(double x, double y, double width = 10, double height = 10) {
  return {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
}

// What one run of the script left behind. The exit code stays -1 when the child could not be run
// or ended without a code, so such a run matches neither the 0 nor the 1 that the tests expect.
struct RunnerRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class RunnerScriptTest : public testing::TempDirTest {
 protected:
  // The ASSERT must come before the dereference: a failed write stops SetUp here, and googletest
  // then skips the test body, which would otherwise run with an empty script path.
  void SetUp() override {
    vorandel_platform::testing::write_fake_ocr_engine(dir_ / "site");
    auto script = write_runner_script(dir_ / "runtime");
    ASSERT_TRUE(script) << script.error();
    script_ = *script;
  }

  // Sends the request to stdin byte for byte, so a test can also pass text that is not JSON.
  // Standard output and standard error are kept apart because the response and the diagnostics are
  // checked separately.
  RunnerRun run_raw(const std::string& request) const {
    vorandel_platform::ProcessSpec spec;
    spec.argv = {"/usr/bin/python3", script_.string()};
    // Python searches PYTHONPATH ahead of its installed packages, which lets the script's imports
    // find the fake engine even where a real one is installed.
    spec.env = {{"PYTHONPATH", (dir_ / "site").string()}};
    spec.stdin_data = request;
    auto run = vorandel_platform::run_child_process(spec, {});
    if (!run) return {};
    return {run->exit_code.value_or(-1), run->stdout_data, run->stderr_data};
  }

  // Recognises an image the engine reads as `found`; the response parsed.
  json recognise(const json& found, json request = json::object()) const {
    // Every call rewrites the same image file, so a test may call this repeatedly with different
    // findings, one after the other.
    write_fake_ocr_image(dir_ / "image.png", found);
    request["path"] = (dir_ / "image.png").string();
    const auto run = run_raw(request.dump());
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // With exceptions turned off, output that is not JSON comes back as a discarded value instead
    // of throwing.
    return json::parse(run.out, nullptr, false);
  }

  fs::path script_;
};

TEST_F(RunnerScriptTest, ScriptIsWrittenOnlyWhenItDiffers) {
  EXPECT_EQ(read("runtime/rapidocr-runner.py"), ocr_runner_script());
  // The state is taken before the second write. An unchanged script must keep both its
  // modification time and its mode, while the call still reports success.
  const auto mode = fs::status(script_).permissions();
  const auto written = fs::last_write_time(script_);
  ASSERT_TRUE(write_runner_script(dir_ / "runtime"));
  EXPECT_EQ(fs::last_write_time(script_), written);
  EXPECT_EQ(fs::status(script_).permissions(), mode);

  // Any difference in content must bring the built-in script back.
  write("runtime/rapidocr-runner.py", "print('tampered')\n");
  ASSERT_TRUE(write_runner_script(dir_ / "runtime"));
  EXPECT_EQ(read("runtime/rapidocr-runner.py"), ocr_runner_script());
}

TEST_F(RunnerScriptTest, RecognitionAnswersOneLineInItsKeyOrder) {
  // An elapse of 0.0125 is 12.5 ms and is reported as 12, not 13. The two lines are joined by a
  // newline in the text.
  write_fake_ocr_image(dir_ / "image.png", {{"txts", {"Hello", "w\u00f6rld"}},
                                            {"scores", {0.98, 0.95}},
                                            {"boxes", {box(0, 0), box(20, 0)}},
                                            {"elapse", 0.0125}});
  const auto run = run_raw(json{{"path", (dir_ / "image.png").string()}}.dump());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Compares raw text because parsing into nlohmann::json would sort the keys and hide their
  // order. It also fixes the spacing, the unescaped non-ASCII letter and the single newline at the
  // end.
  EXPECT_EQ(run.out,
            "{\"text\": \"Hello\\nw\u00f6rld\", \"blocks\": [], \"engine\": \"rapidocr\", "
            "\"runtime\": \"onnxruntime-cpu\", \"rapidocrVersion\": \"3.8.1\", "
            "\"onnxruntimeVersion\": \"1.25.1\", \"ocrVersion\": \"PP-OCRv5\", "
            "\"modelType\": \"mobile\", \"elapsedMs\": 12, \"truncated\": false, "
            "\"review\": {\"lowConfidence\": [], \"amountLike\": [], \"numericLike\": [], "
            "\"dateLike\": [], \"quantityLike\": [], \"needsReview\": false}}\n");
  // What the engine printed went to stderr.
  EXPECT_NE(run.err.find("fake engine running"), std::string::npos);
}

TEST_F(RunnerScriptTest, BlocksCarryGeometryWhenAsked) {
  // The lists differ in length on purpose: three texts, two scores and two boxes. "b" has an empty
  // box, which gives an empty bbox and a center of (0, 0); "c" has neither score nor box, which
  // gives nulls and no center key at all.
  const json found = {
      {"txts", {"a", "b", "c"}}, {"scores", {0.5, 1}}, {"boxes", {box(0, 0, 4, 2), json::array()}}};
  const json with = recognise(found, {{"includeBoxes", true}});
  EXPECT_EQ(
      with["blocks"],
      (json{{{"text", "a"},
             {"confidence", 0.5},
             {"bbox", {{0.0, 0.0}, {4.0, 0.0}, {4.0, 2.0}, {0.0, 2.0}}},
             {"center", {2.0, 1.0}}},
            {{"text", "b"}, {"confidence", 1.0}, {"bbox", json::array()}, {"center", {0.0, 0.0}}},
            {{"text", "c"}, {"confidence", nullptr}, {"bbox", nullptr}}}));
  // Both spellings of the option are accepted; where they disagree, the one with the underscore
  // wins, so false here beats true.
  EXPECT_EQ(recognise(found, {{"include_boxes", true}})["blocks"], with["blocks"]);
  EXPECT_EQ(recognise(found, {{"include_boxes", false}, {"includeBoxes", true}})["blocks"],
            json::array());
  // Findings without an elapse value report 0 instead of leaving the key out.
  EXPECT_EQ(recognise(found)["elapsedMs"], 0);
}

TEST_F(RunnerScriptTest, TextIsCutToTheLimitAndReviewTextsToTheirOwn) {
  // The score of 0.5 puts the line on the lowConfidence list, which is where its shortened review
  // text can be read.
  const json found = {{"txts", {"Hello world"}}, {"scores", {0.5}}};
  struct Case {
    json request;
    std::string text;
    bool truncated;
    std::string review_text;
  };
  // The main text is cut plainly, while a review text counts its dots within the limit: 5 gives
  // "Hello" but "He...", two letters and three dots. At 3 there is no room for letters beside the
  // dots, so it is "Hel". Zero, null and an empty string all mean no limit on the main text.
  const std::vector<Case> cases = {
      {{{"maxTextChars", 5}}, "Hello", true, "He..."},
      {{{"max_text_chars", 3}}, "Hel", true, "Hel"},
      {{{"maxTextChars", 0}}, "Hello world", false, "Hello world"},
      {{{"maxTextChars", nullptr}}, "Hello world", false, "Hello world"},
      {{{"maxTextChars", ""}}, "Hello world", false, "Hello world"},
  };
  for (const auto& c : cases) {
    const json response = recognise(found, c.request);
    EXPECT_EQ(response["text"], c.text) << c.request;
    EXPECT_EQ(response["truncated"], c.truncated) << c.request;
    const json& low = response["review"]["lowConfidence"];
    ASSERT_EQ(low.size(), 1u) << c.request;
    EXPECT_EQ(low[0]["text"], c.review_text) << c.request;
    EXPECT_EQ(low[0]["textTruncated"], c.review_text != "Hello world") << c.request;
  }
  // Review texts have a limit of 160 even when the request sets none: 157 letters and three dots
  // remain of the 200.
  const std::string long_line(200, 'x');
  const json response = recognise({{"txts", {long_line}}, {"scores", {0.1}}});
  EXPECT_EQ(response["review"]["lowConfidence"][0]["text"], std::string(157, 'x') + "...");
}

TEST_F(RunnerScriptTest, ReviewSortsLinesIntoTheirLists) {
  struct Case {
    std::string text;
    double confidence;
    std::vector<std::string> lists;
  };
  // A line may stand on several lists or on none. The confidence bound is exclusive, as 0.9 passes
  // and 0.8999 is listed. Digits joined to a word ("abc123") are not numeric, and "total price" is
  // no amount without a number.
  const std::vector<Case> cases = {
      {"Total 1,234.50", 0.99, {"amountLike", "numericLike"}},
      {"2024\u5e743\u67085\u65e5", 0.99, {"numericLike", "dateLike"}},
      {"3\u53f0", 0.99, {"numericLike", "quantityLike"}},
      {"85%", 0.99, {"numericLike", "quantityLike"}},
      {"threshold", 0.9, {}},
      {"just below", 0.8999, {"lowConfidence"}},
      {"\u00a5 300", 0.99, {"amountLike", "numericLike"}},
      {"12.50", 0.99, {"amountLike", "numericLike"}},
      {"1 234 567", 0.99, {"amountLike", "numericLike"}},
      {"room 12", 0.99, {"numericLike"}},
      {"Qty 7", 0.99, {"numericLike", "quantityLike"}},
      {"5 Mar 2024", 0.99, {"numericLike", "dateLike"}},
      {"March 5, 2024", 0.99, {"numericLike", "dateLike"}},
      {"12/31", 0.99, {"numericLike", "dateLike"}},
      {"16GB", 0.99, {"numericLike", "quantityLike"}},
      {"abc123", 0.99, {}},
      {"total price", 0.99, {}},
  };
  // All cases go through one request, so each list must pick out its own lines from among the
  // others.
  json found = {{"txts", json::array()}, {"scores", json::array()}};
  for (const auto& c : cases) {
    found["txts"].push_back(c.text);
    found["scores"].push_back(c.confidence);
  }
  const json review = recognise(found)["review"];
  // The expected texts are gathered in case order, so this checks the order within each list as
  // well as its members.
  for (const char* list :
       {"lowConfidence", "amountLike", "numericLike", "dateLike", "quantityLike"}) {
    std::vector<std::string> expected, got;
    for (const auto& c : cases) {
      if (std::find(c.lists.begin(), c.lists.end(), list) != c.lists.end()) {
        expected.push_back(c.text);
      }
    }
    for (const auto& item : review[list]) got.push_back(item["text"]);
    EXPECT_EQ(got, expected) << list;
  }
  EXPECT_EQ(review["needsReview"], true);
  EXPECT_EQ(review["numericLike"][0], (json{{"index", 0},
                                            {"text", "Total 1,234.50"},
                                            {"textTruncated", false},
                                            {"confidence", 0.99}}));
}

TEST_F(RunnerScriptTest, ConfidencesAreRoundedAndMissingOnesStayNull) {
  // One score for two texts: the first is rounded to four places, 0.123456 to 0.1235, and the
  // second has none to round.
  const json review =
      recognise({{"txts", {"a 1", "b 2"}}, {"scores", {0.123456}}})["review"]["numericLike"];
  ASSERT_EQ(review.size(), 2u);
  EXPECT_EQ(review[0]["confidence"], 0.1235);
  EXPECT_EQ(review[1]["confidence"], nullptr);
}

TEST_F(RunnerScriptTest, TablesAreRebuiltFromAlignedBoxes) {
  json found = {{"txts", json::array()}, {"scores", json::array()}, {"boxes", json::array()}};
  auto add = [&](const std::string& text, double x, double y) {
    found["txts"].push_back(text);
    found["scores"].push_back(0.99);
    found["boxes"].push_back(box(x, y, 30, 10));
  };
  // The small shifts of one or two units in x and y must not split a row or column: "Note" at y 2
  // still belongs to the row at y 0. The last row has no third box, so its cell is left empty.
  add("Item", 0, 0), add("Qty", 100, 0), add("Note", 200, 2);
  add("Pen", 2, 30), add("2", 101, 31), add("a|b", 198, 29);
  add("Ink", 0, 60), add("1", 100, 60);
  const json response = recognise(found, {{"table", true}});
  EXPECT_EQ(response["blocks"], json::array());
  // The first row becomes the header and counts in rowCount. A pipe inside a cell is escaped, as
  // it would otherwise start a new column.
  EXPECT_EQ(
      response["table"],
      (json{{"markdown",
             "| Item | Qty | Note |\n| --- | --- | --- |\n| Pen | 2 | a\\|b |\n| Ink | 1 |  |"},
            {"rowCount", 3},
            {"maxColumns", 3},
            {"note",
             "Heuristic layout reconstruction from OCR boxes; verify table structure before "
             "using as source of truth."}}));
  // Without the request the key is absent; a table that was asked for but could not be built is
  // null instead.
  EXPECT_FALSE(recognise(found).contains("table"));

  // A top row narrower than a later one gives no table.
  json narrow = {{"txts", {"Title", "x", "y"}},
                 {"scores", {0.99, 0.99, 0.99}},
                 {"boxes", {box(50, 0, 30, 10), box(0, 40, 30, 10), box(100, 40, 30, 10)}}};
  EXPECT_EQ(recognise(narrow, {{"table", true}})["table"], nullptr);
  // Two blocks of one column share its cell.
  json shared = {{"txts", {"A", "B", "C", "a1", "a2"}},
                 {"scores", {1, 1, 1, 1, 1}},
                 {"boxes", {box(0, 0), box(100, 0), box(200, 0), box(-10, 30), box(10, 30)}}};
  // The centers of a1 and a2 are at x -5 and 15, each 10 away from that of A at 5 and far from
  // that of B at 105. Both fall in the first column and are joined by a space.
  EXPECT_EQ(recognise(shared, {{"table", true}})["table"]["markdown"],
            "| A | B | C |\n| --- | --- | --- |\n| a1 a2 |  |  |");
}

TEST_F(RunnerScriptTest, CheckBuildsTheEngineAndDescribesIt) {
  // A check needs no path, unlike recognition.
  const auto run = run_raw(R"({"action": "check"})");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"ok\": true, \"engine\": \"rapidocr\", \"runtime\": \"onnxruntime-cpu\", "
            "\"rapidocrVersion\": \"3.8.1\", \"onnxruntimeVersion\": \"1.25.1\", "
            "\"ocrVersion\": \"PP-OCRv5\", \"modelType\": \"mobile\"}\n");
}

TEST_F(RunnerScriptTest, FailuresAreOneErrorLineOnStderr) {
  struct Case {
    std::string request;
    std::string error;
  };
  // Recognition is also the action when none is named, and an empty path counts as a missing one.
  // The last case expects Python's own message for a file that does not exist.
  const std::vector<Case> cases = {
      {R"({"action": "recognize"})", "path is required"},
      {R"({"path": ""})", "path is required"},
      {R"({"action": "scan"})", "unsupported action: scan"},
      {R"({"path": ")" + (dir_ / "missing.png").string() + R"("})",
       "[Errno 2] No such file or directory: '" + (dir_ / "missing.png").string() + "'"},
  };
  for (const auto& c : cases) {
    const auto run = run_raw(c.request);
    EXPECT_EQ(run.exit_code, 1) << c.request;
    EXPECT_EQ(run.out, "") << c.request;
    // Starts the search before the final newline, so it finds the one that ends the previous line.
    // If there is none, npos + 1 wraps to 0 and the whole text is taken.
    const auto last_line = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    EXPECT_EQ(json::parse(last_line, nullptr, false), (json{{"ok", false}, {"error", c.error}}))
        << c.request << ": " << run.err;
  }
  // The whole of stderr is parsed here, so the error must be the only thing written.
  const auto malformed = run_raw("{not json");
  EXPECT_EQ(malformed.exit_code, 1);
  EXPECT_EQ(json::parse(malformed.err, nullptr, false)["ok"], false);
}

}  // namespace
}  // namespace vorandel_tools::ocr
