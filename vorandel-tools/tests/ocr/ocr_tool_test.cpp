// The ocr tool over a real runtime built by the uv stand-in, with the fake
// engine on PYTHONPATH and a shim stand-in that runs the runner script with the
// runtime's interpreter.

#include "vorandel_tools/ocr/ocr_tool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <thread>

#include "../python/python_test_support.h"
#include "vorandel_platform/testing/fake_ocr_engine.h"
#include "vorandel_platform/testing/wait.h"

namespace vorandel_tools::ocr {
namespace {

namespace fs = std::filesystem;
namespace python_runtime = vorandel_tools::python_runtime;
using nlohmann::json;
using testing::run;
using testing::text_of;
using vorandel_platform::testing::pid_in;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::write_bytes;
using vorandel_platform::testing::write_fake_ocr_image;

// The runtime root is worked out from $0, so the script must be started through the link in the
// runtime's own bin directory: <root>/bin/vorandel-ocr gives <root>/bin, then <root>. Started by
// its real path it would look for .venv in the wrong place. With exec the interpreter takes over
// the shell's process id, so a signal sent to the started process reaches Python itself.
constexpr const char* kShimStandIn =
    "#!/bin/sh\n"
    "root=\"$(dirname \"$(dirname \"$0\")\")\"\n"
    "exec \"$root/.venv/bin/python\" \"$root/rapidocr-runner.py\" \"$@\"\n";

class OcrToolTest : public testing::PythonRuntimeTest {
 protected:
  // The base set-up runs first. The engine, shim and work directory are created only now, although
  // the members below already hold their paths.
  void SetUp() override {
    PythonRuntimeTest::SetUp();
    vorandel_platform::testing::write_fake_ocr_engine(dir_ / "site");
    write_shim(kShimStandIn);
    fs::create_directories(dir_ / "work");
  }

  // Replaces any earlier script, which lets a test swap the runner's behaviour between calls. The
  // execute bits are needed because the file is started directly as a program.
  void write_shim(const std::string& script) const {
    fs::create_directories(dir_ / "bin");
    write_bytes(dir_ / "bin/vorandel-python-shim", script);
    ::chmod((dir_ / "bin/vorandel-python-shim").c_str(), 0755);
  }

  // Keeps the base fixture's toolchain and changes only the directory in which the shim is looked
  // up.
  python_runtime::PythonToolchain toolchain_with_shim() const {
    auto chain = toolchain();
    chain.bin_dir = dir_ / "bin";
    return chain;
  }

  fs::path root() const { return home() / ".vorandel/python-tools/runtimes/vorandel-ocr"; }

  // Parses without exceptions, so malformed text yields a discarded value here instead of
  // throwing.
  json status() const {
    auto result = run(tool_, {{"action", "status"}});
    EXPECT_FALSE(result.is_error) << text_of(result);
    return json::parse(text_of(result), nullptr, false);
  }

  OcrTool tool_{dir_ / "work"};
  // Built while the fixture is being constructed, before SetUp runs, so toolchain() must already
  // work at that point.
  python_runtime::ScopedPythonToolchain chain_{toolchain_with_shim()};
  // The joined path is a temporary, so its pointer is valid only during this initialisation. The
  // variable lets the runtime's interpreter import the fake engine.
  testing::ScopedEnv python_path_{"PYTHONPATH", (dir_ / "site").c_str()};
};

TEST_F(OcrToolTest, DescribesItselfAsADeferredTool) {
  EXPECT_EQ(tool_.name(), "ocr");
  EXPECT_TRUE(tool_.deferred());
  const json schema = tool_.parameters();
  // Nothing is required in the schema because path matters to recognition alone; status, install
  // and check work without it.
  EXPECT_FALSE(schema.contains("required"));
  EXPECT_EQ(schema["properties"]["action"]["enum"],
            (json{"recognize", "status", "install", "check"}));
  EXPECT_EQ(schema["properties"]["max_text_chars"]["type"], "number");
  EXPECT_EQ(tool_.tags().size(), 11u);
  EXPECT_EQ(tool_.tags().back(), "\u56fe\u7247\u8bc6\u522b");
}

TEST_F(OcrToolTest, StatusOnAFreshMachineNamesWhereTheRuntimeWillBe) {
  // With no path and no action the tool reports its status, and arguments that are not an object
  // are treated the same way.
  for (const json& arguments : {json::object(), json("status"), json{{"action", "status"}}}) {
    auto result = run(tool_, arguments);
    ASSERT_FALSE(result.is_error) << text_of(result);
    // The text is compared as a whole, so the order of the keys and the two-space indentation are
    // part of what is checked.
    EXPECT_EQ(text_of(result),
              "{\n"
              "  \"installed\": false,\n"
              "  \"ready\": false,\n"
              "  \"ownerId\": \"vorandel-ocr\",\n"
              "  \"engine\": \"rapidocr\",\n"
              "  \"runtime\": \"onnxruntime-cpu\",\n"
              "  \"rapidocrVersion\": \"3.8.1\",\n"
              "  \"onnxruntimeVersion\": \"1.25.1\",\n"
              "  \"ocrVersion\": \"PP-OCRv5\",\n"
              "  \"modelType\": \"mobile\",\n"
              "  \"runnerPath\": \"" +
                  (root() / "rapidocr-runner.py").string() +
                  "\",\n"
                  "  \"venvPath\": \"" +
                  (root() / ".venv").string() +
                  "\",\n"
                  "  \"error\": null\n"
                  "}")
        << arguments;
  }
  // Asking for the status must not create the runtime directory it names.
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(OcrToolTest, InstallBuildsTheRuntimeOnceAndAMissingLinkComesBack) {
  auto installed = run(tool_, {{"action", "install"}});
  ASSERT_FALSE(installed.is_error) << text_of(installed);
  const json report = json::parse(text_of(installed));
  EXPECT_EQ(report["installed"], true);
  EXPECT_EQ(report["ready"], true);
  // A complete build takes two uv calls. The second installs both packages at pinned versions into
  // the runtime's own interpreter, not the system's.
  ASSERT_EQ(uv_calls().size(), 2u);
  EXPECT_EQ(uv_calls()[1], "pip install --python " + (root() / ".venv/bin/python").string() +
                               " rapidocr==3.8.1 onnxruntime==1.25.1");
  EXPECT_EQ(fs::read_symlink(root() / "bin/vorandel-ocr"), dir_ / "bin/vorandel-python-shim");
  const json manifest = json::parse(read_bytes(root() / "manifest.json"));
  EXPECT_EQ(manifest["owner"], (json{{"id", "vorandel-ocr"},
                                     {"label", "Vorandel Local OCR"},
                                     {"source", "agent"},
                                     {"sourceRoot", root().string()}}));

  // Without its link the runtime still counts as installed but is not ready. Reading the status
  // does not repair that: the second call still finds it unready. The check action puts the link
  // back, and the uv count staying at 2 shows that nothing was reinstalled.
  fs::remove(root() / "bin/vorandel-ocr");
  EXPECT_EQ(status()["installed"], true);
  EXPECT_EQ(status()["ready"], false);
  auto checked = run(tool_, {{"action", "check"}});
  ASSERT_FALSE(checked.is_error) << text_of(checked);
  EXPECT_EQ(json::parse(text_of(checked))["ok"], true);
  EXPECT_EQ(status()["ready"], true);
  EXPECT_EQ(uv_calls().size(), 2u);
}

TEST_F(OcrToolTest, RecognisesAnImageRelativeToItsDirectory) {
  // The capital extension must be accepted, and the relative path is taken from the tool's
  // directory, not the process's.
  write_fake_ocr_image(dir_ / "work/shots/scan.PNG",
                       {{"txts", {"Total 12.50"}}, {"scores", {0.97}}, {"boxes", {{{0, 0}}}}});
  // No install comes first, so recognition has to build the runtime by itself.
  auto result =
      run(tool_, {{"path", "shots/scan.PNG"}, {"include_boxes", true}, {"max_text_chars", 5}});
  ASSERT_FALSE(result.is_error) << text_of(result);
  const json response = json::parse(text_of(result));
  EXPECT_EQ(response["text"], "Total");
  EXPECT_EQ(response["truncated"], true);
  EXPECT_EQ(response["blocks"][0]["bbox"], (json{{0.0, 0.0}}));
  // The limit of 5 also bounds the review text, here with the dots included: two characters and
  // three dots. The main text is cut to "Total" without dots.
  EXPECT_EQ(response["review"]["amountLike"][0]["text"], "To...");
  EXPECT_FALSE(response.contains("table"));
}

TEST_F(OcrToolTest, ArgumentsOfTheWrongKindFallBackToTheirDefaults) {
  // The text of 600 characters lies between the limit of 500 and the default, so the truncated
  // flag tells whether the argument was used or ignored.
  write_fake_ocr_image(dir_ / "work/a.png", {{"txts", {std::string(600, 'x')}}});
  struct Case {
    json arguments;
    bool truncated;
  };
  // Only a non-negative integer counts as a limit; 500.0, "500" and -1 all leave the default in
  // force. A time-out of 0 must not end the runner at once, since the call is expected to succeed.
  const std::vector<Case> cases = {
      {{{"max_text_chars", 500}}, true},
      {{{"max_text_chars", 500.0}}, false},
      {{{"max_text_chars", "500"}}, false},
      {{{"max_text_chars", -1}}, false},
      {{{"max_text_chars", 500}, {"timeout", 0}}, true},
      // Too far ahead to count: no limit.
      {{{"max_text_chars", 500}, {"timeout", std::numeric_limits<std::uint64_t>::max()}}, true},
  };
  // Taken by value because the loop adds keys to the arguments while the list is const.
  for (auto c : cases) {
    c.arguments["path"] = "a.png";
    c.arguments["table"] = "true";  // only true itself counts
    auto result = run(tool_, c.arguments);
    ASSERT_FALSE(result.is_error) << c.arguments << ": " << text_of(result);
    const json response = json::parse(text_of(result));
    EXPECT_EQ(response["truncated"], c.truncated) << c.arguments;
    EXPECT_FALSE(response.contains("table")) << c.arguments;
  }
}

TEST_F(OcrToolTest, ImagesAreCheckedBeforeAnythingRuns) {
  fs::create_directories(dir_ / "work/x.png");
  write_bytes(dir_ / "work/scan", "");
  write_bytes(dir_ / "work/notes.txt", "");
  write_bytes(dir_ / "work/.png", "");
  write_bytes(dir_ / "work/big.png", "");
  // Growing the file with resize_file gives it the needed length without writing 25 MB of data.
  fs::resize_file(dir_ / "work/big.png", kMaxImageBytes + 1);
  const std::string work = (dir_ / "work").string();
  struct Case {
    json arguments;
    std::string error;
  };
  // The presence of a path key selects recognition, even when its value is null, so the first case
  // complains about the path instead of returning the status. Action names are case-sensitive. A
  // name such as .png is a hidden file without an extension, so it is reported as "." just like
  // scan.
  const std::vector<Case> cases = {
      {{{"path", nullptr}}, "Missing required parameter: path"},
      {{{"path", 7}, {"action", "recognize"}}, "Missing required parameter: path"},
      {{{"action", "Recognize"}},
       "Invalid action: Recognize. Expected recognize, status, install, or check"},
      {{{"path", "scan"}}, "Error: unsupported OCR image type: ."},
      {{{"path", ".png"}}, "Error: unsupported OCR image type: ."},
      {{{"path", "notes.txt"}}, "Error: unsupported OCR image type: .txt"},
      {{{"path", "x.png"}}, "Error: not a file: " + work + "/x.png"},
      {{{"path", "gone.png"}},
       "Error: file not found: " + work + "/gone.png (No such file or directory (os error 2))"},
      {{{"path", "big.png"}}, "Error: image is too large for OCR (26214401 bytes, max 26214400)"},
  };
  for (const auto& c : cases) {
    auto result = run(tool_, c.arguments);
    EXPECT_TRUE(result.is_error) << c.arguments;
    EXPECT_EQ(text_of(result), c.error) << c.arguments;
  }
  // No uv call means the image was refused before any work on building the runtime began.
  EXPECT_TRUE(uv_calls().empty());

  // Exactly at the limit the image goes on to the runner (whose fake engine
  // cannot read it).
  fs::resize_file(dir_ / "work/big.png", kMaxImageBytes);
  // The file holds only zero bytes, so a failure in the runner, and not a size error, proves that
  // the limit itself is allowed.
  auto at_limit = run(tool_, {{"path", "big.png"}});
  EXPECT_TRUE(at_limit.is_error);
  EXPECT_TRUE(text_of(at_limit).starts_with("OCR runner failed: ")) << text_of(at_limit);
}

TEST_F(OcrToolTest, RunnerThatOutlivesItsTimeOutIsKilled) {
  // The engine would sleep for 600 seconds, far beyond the longest time-out tried. Its pid file
  // shows that it really started.
  write_fake_ocr_image(dir_ / "work/slow.png",
                       {{"txts", {"late"}}, {"sleep", 600}, {"pid_file", (dir_ / "pid").string()}});
  // The time-out counts from the start of the runner, which a busy machine can make too late
  // for the engine to start within the shortest: a longer one is tried then.
  for (const int timeout : {1, 4, 16}) {
    auto result = run(tool_, {{"path", "slow.png"}, {"timeout", timeout}});
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(text_of(result), "OCR runner timed out");
    // Once the pid is known the engine was running when the time-out struck, so no longer one is
    // needed.
    if (pid_in(dir_ / "pid")) break;
  }
  const auto pid = pid_in(dir_ / "pid");
  ASSERT_TRUE(pid) << "the engine never started";
  // Signal 0 only asks whether the process exists. ESRCH requires it to be reaped as well as
  // killed, since a zombie would still be found.
  EXPECT_EQ(::kill(*pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(OcrToolTest, CancellationEndsTheRunner) {
  write_fake_ocr_image(dir_ / "work/slow.png",
                       {{"txts", {"late"}}, {"sleep", 600}, {"pid_file", (dir_ / "pid").string()}});
  const vorandel_platform::CancellationToken token;
  std::thread canceller([&] {
    // Waiting for the pid file makes the cancellation arrive while the engine is running, not
    // before the runner has started.
    if (eventually([&] { return pid_in(dir_ / "pid").has_value(); })) token.cancel();
  });
  auto result = tool_.execute({{"path", "slow.png"}}, token, nullptr);
  // A thread that is still joinable when destroyed ends the whole program, so it is joined before
  // the results are checked.
  canceller.join();
  EXPECT_TRUE(result.is_error);
  EXPECT_EQ(text_of(result), "Aborted");
}

TEST_F(OcrToolTest, RunnerOutcomesBecomeToolResults) {
  write_fake_ocr_image(dir_ / "work/a.png", {{"txts", {"a"}}});
  struct Case {
    std::string shim;
    std::string error;
  };
  // Success without output is still an error. On failure the message comes from stderr, or from
  // stdout when stderr is empty, with surrounding blanks trimmed. JSON on stderr is passed on as
  // it stands.
  const std::vector<Case> cases = {
      {"#!/bin/sh\nexit 0\n", "OCR runner returned empty output"},
      {"#!/bin/sh\necho ' out only '\nexit 3\n", "OCR runner failed: out only"},
      {"#!/bin/sh\necho out\necho ' {\"ok\": false} ' >&2\nexit 1\n",
       "OCR runner failed: {\"ok\": false}"},
  };
  for (const auto& c : cases) {
    // The runtime's link points at this path, so each new script takes effect without another
    // install.
    write_shim(c.shim);
    auto result = run(tool_, {{"path", "a.png"}});
    EXPECT_TRUE(result.is_error) << c.shim;
    EXPECT_EQ(text_of(result), c.error) << c.shim;
  }
  // With the shim gone, even check fails, and the message names the path where it was expected.
  fs::remove(dir_ / "bin/vorandel-python-shim");
  auto result = run(tool_, {{"action", "check"}});
  EXPECT_EQ(text_of(result), "missing Vorandel Python shim executable: " +
                                 (dir_ / "bin/vorandel-python-shim").string());
}

}  // namespace
}  // namespace vorandel_tools::ocr
