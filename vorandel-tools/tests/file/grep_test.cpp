/*
 * Checks a text search that runs rg, or grep where rg cannot be found, as a child process. The
 * argument lists and the formatting of raw output are tested as plain functions; the GrepToolTest
 * cases then run the whole tool in a temporary directory. Some of them install shell scripts named
 * rg, which log how they were started, and others need the real programs on the machine. PATH
 * belongs to the whole process, so a ScopedPath has to outlive the searches that depend on it.
 */
#include "vorandel_tools/file/grep.h"

#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "tool_test_support.h"
#include "vorandel_platform/testing/wait.h"
#include "vorandel_platform/thread.h"
#include "vorandel_tools/process/program_lookup.h"

namespace vorandel_tools::grep {
namespace {

using run_process::command_exists;
using testing::run;
using testing::text_of;
using vorandel_platform::testing::eventually;
using vorandel_platform::testing::pid_in;

// Puts `dir` first on PATH for one test.
class ScopedPath {
 public:
  // With `only` set, `dir` replaces PATH instead of going in front of it, so programs elsewhere
  // cannot be found.
  explicit ScopedPath(const std::filesystem::path& dir, bool only = false) {
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    old_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string value = only ? dir.string() : dir.string() + ":" + old_;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Returns only lines that end in a newline: "a\nb" gives just "a". Tool output has no final
// newline, so callers add one before splitting it.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class GrepToolTest : public testing::TempDirTest {
 protected:
  // A fake program that logs its working directory and arguments, one per
  // line, to `log`, then runs `body`.
  void fake(const std::string& where, const std::string& log, const std::string& body) const {
    // Quoting "$@" keeps an argument with spaces on one line, and printf writes values such as
    // "-n" that echo might take as its own options. The log is overwritten at each start, so it
    // describes the latest call only.
    write(where, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                     path(log).string() + "'\n" + body + "\n");
    // The script can be started as a program only with its execute bit set.
    std::filesystem::permissions(path(where), std::filesystem::perms(0755));
  }
  // Searches in the "work" folder and returns the text alone; tests that need is_error call run
  // themselves.
  std::string grep(nlohmann::json arguments) const {
    return text_of(run(GrepTool(path("work")), std::move(arguments)));
  }
};

TEST(GrepArgs, PatternAndTargetCanNeverBeOptions) {
  // "-e" makes the next argument a pattern whatever it begins with, and "--" ends the options
  // before the target. Without "-e", rg would read "--pre=sh" as the option that runs a command on
  // each file.
  EXPECT_EQ(build_rg_args("--pre=sh", ".", std::nullopt, false),
            (std::vector<std::string>{"-n", "--no-heading", "--color", "never", "--max-count",
                                      "100", "--max-columns", "1000", "--max-columns-preview",
                                      "--glob", "!node_modules/", "--glob", "!**/*.map", "-e",
                                      "--pre=sh", "--", "."}));
  // The target is a file here, so the include goes in as a plain --glob and takes the place of the
  // two default exclusions.
  EXPECT_EQ(build_rg_args("x", "-f.txt", "*.ts", true),
            (std::vector<std::string>{"-n", "--no-heading", "--color", "never", "--max-count",
                                      "100", "--max-columns", "1000", "--max-columns-preview", "-i",
                                      "--glob", "*.ts", "-e", "x", "--", "-f.txt"}));
  EXPECT_EQ(build_grep_args("-v", ".", "*.ts", true),
            (std::vector<std::string>{"-rn", "--color=never", "-I", "-m", "100", "-i", "--include",
                                      "*.ts", "--exclude-dir", "node_modules", "--exclude", "*.map",
                                      "-e", "-v", "--", "."}));
  // For a single file -r, the include and the exclusions are all left out, so a file named
  // outright is searched even if the include does not fit it.
  EXPECT_EQ(build_grep_args("x", "a.txt", "*.ts", false),
            (std::vector<std::string>{"-n", "--color=never", "-I", "-m", "100", "-e", "x", "--",
                                      "a.txt"}));
}

// "include" is given to rg as a file type, which narrows by name after rg's other rules,
// never as a --glob, which would override them; hidden files stay out.
TEST(GrepArgs, IncludeIsAFileTypeOfAFolderSearch) {
  // The arguments without "include" (above) but for the pattern and the target, which
  // the filter goes before.
  const std::vector<std::string> plain = build_rg_args("x", ".", std::nullopt, false);
  // The last four arguments are "-e", "x", "--" and ".", which leaves the options that every case
  // shares.
  const std::vector<std::string> head(plain.begin(), plain.end() - 4);
  struct Case {
    std::string include;
    std::vector<std::string> filter;
  };
  const Case cases[] = {
      {"*.{ts,tsx}",
       {"--glob", "!.*", "--type-add", "vorandelinclude:*.{ts,tsx}", "--type", "vorandelinclude"}},
      // rg splits a type's definition at ":", so "?" stands for one.
      {"a:b.txt",
       {"--glob", "!.*", "--type-add", "vorandelinclude:a?b.txt", "--type", "vorandelinclude"}},
      {"include:x",
       {"--glob", "!.*", "--type-add", "vorandelinclude:include?x", "--type", "vorandelinclude"}},
      // An empty glob filters nothing, as rg read it before.
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), c.filter.begin(), c.filter.end());
    expected.insert(expected.end(), {"-e", "x", "--", "."});
    EXPECT_EQ(build_rg_args("x", ".", c.include, false), expected) << c.include;
  }
}

TEST(FormatSearchOutput, CapsAndNotes) {
  EXPECT_EQ(format_search_output(""), "");
  EXPECT_EQ(format_search_output("\n\n"), "");
  // Blank lines are dropped wherever they stand, and the last line loses its newline.
  EXPECT_EQ(format_search_output("a:1:x\n\nb:2:y\n"), "a:1:x\nb:2:y");

  std::string many;
  for (int i = 1; i <= 150; ++i) many += fmt::format("f:{}:hit\n", i);
  // All 150 lines are counted but 100 are shown. The file also gets the limit note, since it has
  // at least 100 matches.
  const std::string shown = format_search_output(many);
  EXPECT_TRUE(shown.starts_with("f:1:hit\n"));
  EXPECT_TRUE(shown.ends_with(
      "f:100:hit\n\n[showing 100 of 150 matches. 1 file(s) reached the limit of 100 matches per "
      "file; later matches in them were not searched]"));

  std::string wide;
  for (int i = 0; i < 50; ++i) wide += std::string(900, 'w') + "\n";
  // This line lies beyond the size cap and is never shown, yet it counts among the 51 matches and
  // in the note on clipped lines.
  wide += std::string(5000, 'L') + "\n";
  // 18 lines take 18 * 901 = 16218 bytes; a nineteenth would make 17119 and pass the 16384
  // allowed.
  const std::string capped = format_search_output(wide);
  // 18 lines of 901 bytes fit in 16384.
  EXPECT_TRUE(capped.ends_with(
      std::string(900, 'w') +
      "\n\n[showing 18 of 51 matches. output capped at 16KB. Narrow path/include for more. "
      "1 long line(s) clipped to 1000 chars each]"));
}

// The program stops reading a file at its 100th matching line, so a file that shows 100
// may hold more: the note says so, counted per file, whatever the file's name holds.
TEST(FormatSearchOutput, FilesStoppedAtTheirLimitAreNamedInANote) {
  // An empty `file` gives lines such as "1:hit 1", the form without a file name that a search of a
  // single file prints.
  auto hits = [](const std::string& file, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += fmt::format("{}{}:hit {}\n", file, i, i);
    return text;
  };
  const std::string note = "later matches in them were not searched]";
  struct Case {
    std::string raw;
    std::string notes;  // "" for none
  };
  // 99 matches are below the limit and 100 reach it. Two files of 60 go over the 100 lines shown,
  // but neither reached its own limit. In the last case ":1:" inside a file name must not pass for
  // a line number, and the second file is counted although none of its lines are shown.
  const Case cases[] = {
      {hits("./a.txt:", 99), ""},
      {hits("./a.txt:", 100), "[1 file(s) reached the limit of 100 matches per file; " + note},
      {hits("", 100), "[1 file(s) reached the limit of 100 matches per file; " + note},
      {hits("./a.txt:", 60) + hits("./b.txt:", 60), "[showing 100 of 120 matches]"},
      {hits("./a:1:b.txt:", 100) + hits("./c.txt:", 100),
       "[showing 100 of 200 matches. 2 file(s) reached the limit of 100 matches per file; " + note},
  };
  for (const auto& c : cases) {
    const std::string shown = format_search_output(c.raw);
    // Blank lines never survive among the matches, so the first empty line followed by "[" starts
    // the notes. Adding 2 skips the two newlines.
    const auto notes_at = shown.find("\n\n[");
    EXPECT_EQ(notes_at == std::string::npos ? "" : shown.substr(notes_at + 2), c.notes)
        << c.raw.substr(0, 40);
  }
}

TEST(FormatSearchOutput, HugeLinesAreClippedExactly) {
  // The first 700 and the last 300 characters are kept, 1000 in all. Each part has its own letter,
  // so a cut that is off by one shows up as a stray "m" or a missing "h" or "t".
  const std::string line = std::string(700, 'h') + std::string(300000, 'm') + std::string(300, 't');
  EXPECT_EQ(format_search_output(line + "\n"),
            std::string(700, 'h') + " \u2026[line clipped]\u2026 " + std::string(300, 't') +
                "\n\n[1 long line(s) clipped to 1000 chars each]");
}

TEST_F(GrepToolTest, FakeRgInBinDirGetsTheArguments) {
  write("work/sub/file.txt", "x");
  // Three scripts compete: the one in the tool's own bin folder has to win over the rg on PATH,
  // and each leaves a log only if it is started.
  fake("bin/rg", "bin.log", "echo 'file.txt:1:x'");
  fake("path/rg", "path.log", "echo wrong");
  fake("path/which", "which.log", "exit 0");
  ScopedPath on_path(path("path"));
  GrepTool tool(path("work"), path("bin"));

  // When the path names a file, the search starts in that file's folder and gets the bare name as
  // its target, which the first and last lines of the log show.
  EXPECT_EQ(
      text_of(run(tool, {{"pattern", "--pre=sh"}, {"path", "sub/file.txt"}, {"include", "*.md"}})),
      "file.txt:1:x");
  EXPECT_EQ(
      lines_of(read("bin.log")),
      (std::vector<std::string>{path("work/sub").string(), "-n", "--no-heading", "--color", "never",
                                "--max-count", "100", "--max-columns", "1000",
                                "--max-columns-preview", "--glob", "*.md", "-e", "--pre=sh", "--",
                                "file.txt"}));
  // Missing logs prove that neither the rg on PATH nor `which` was started: the bin folder settles
  // the choice.
  EXPECT_FALSE(std::filesystem::exists(path("path.log")));
  EXPECT_FALSE(std::filesystem::exists(path("which.log")));

  EXPECT_EQ(text_of(run(tool, {{"pattern", "p"}, {"ignore_case", true}})), "file.txt:1:x");
  const auto logged = lines_of(read("bin.log"));
  // Without a path the search runs in the tool's own folder with "." as its target, and without an
  // include the two default exclusions are back.
  EXPECT_EQ(logged.front(), path("work").string());
  EXPECT_EQ(std::vector<std::string>(logged.end() - 8, logged.end()),
            (std::vector<std::string>{"--glob", "!node_modules/", "--glob", "!**/*.map", "-e", "p",
                                      "--", "."}));
}

TEST_F(GrepToolTest, FakeRgOnPathAndExitCodes) {
  std::filesystem::create_directories(path("work"));
  // Exit code 2 with nothing on standard output is an error, and its text comes from standard
  // error.
  fake("path/rg", "path.log", "echo 'bad regex' >&2; exit 2");
  ScopedPath on_path(path("path"));
  EXPECT_EQ(run(GrepTool(path("work")), {{"pattern", "("}}),
            types::ToolResult::error("Error: bad regex\n"));
  // Output of nothing but white space counts as no match.
  fake("path/rg", "path.log", "echo '  '; exit 1");
  EXPECT_EQ(run(GrepTool(path("work")), {{"pattern", "x"}}),
            types::ToolResult::text("No matches found."));
  // Matches win over the exit code: rg also exits with 2 when it found something but could not
  // read every file.
  fake("path/rg", "path.log", "echo 'a:1:x'; exit 2");
  EXPECT_EQ(run(GrepTool(path("work")), {{"pattern", "x"}}), types::ToolResult::text("a:1:x"));
  EXPECT_EQ(lines_of(read("path.log"))[0], path("work").string());
}

TEST_F(GrepToolTest, TimeOutAndCancelKillTheSearch) {
  std::filesystem::create_directories(path("work"));
  // "$$" is the script's own process id. The sleep outlasts the first two time-outs by far, so the
  // script is still running when it is stopped.
  fake("bin/rg", "rg.log", "echo $$ > '" + path("pid").string() + "'; sleep 60; echo late");
  // The search, named once `echo` has written the whole line, was stopped and reaped.
  auto expect_search_ended = [&] {
    const auto pid = pid_in(path("pid"));
    // ASSERT_TRUE leaves only this lambda, which is enough to keep an empty `pid` from being read
    // below.
    ASSERT_TRUE(pid) << "the search never started";
    // Signal 0 sends nothing and only asks whether the process exists. One that was killed but not
    // yet waited for still exists, so ESRCH proves that it was reaped as well. errno is read only
    // after kill has failed.
    EXPECT_TRUE(::kill(*pid, 0) != 0 && errno == ESRCH);
  };

  // The time-out counts from the start, which a busy machine can make too late for the search
  // to get going within the shortest: a longer one is tried then.
  for (const auto timeout : {std::chrono::milliseconds(300), std::chrono::milliseconds(3000),
                             std::chrono::milliseconds(30000)}) {
    GrepTool quick(path("work"), path("bin"), timeout);
    // The message says 30s for the shorter time-outs too.
    EXPECT_EQ(run(quick, {{"pattern", "x"}}),
              types::ToolResult::error("Search timed out after 30s"));
    // A pid on file means the script did start, so there is a process whose end can be checked.
    if (pid_in(path("pid"))) break;
  }
  expect_search_ended();

  // Cancelled once the search runs.
  std::filesystem::remove(path("pid"));
  // The file just removed held the pid of the timed-out search; left in place, it would let the
  // canceller fire before the new search had started.
  vorandel_platform::CancellationToken token;
  // The thread works on a copy of the token, and cancelling the copy also stops the search that
  // was given the original.
  vorandel_platform::JoiningThread canceller(std::thread([&, token] {
    eventually([&] { return pid_in(path("pid")) || token.is_cancelled(); });
    token.cancel();
  }));
  const auto cancelled =
      GrepTool(path("work"), path("bin")).execute({{"pattern", "x"}}, token, nullptr);
  // Ends the canceller's wait if the search returned without ever writing its pid.
  token.cancel();
  EXPECT_EQ(cancelled, types::ToolResult::error("Search cancelled"));
  expect_search_ended();
}

TEST_F(GrepToolTest, RealRipgrep) {
  write("work/a.txt", "alpha\n-dash line\nbeta\n");
  write("work/sub/b.ts", "alpha beta\n");
  write("work/node_modules/m.txt", "alpha\n");
  write("work/x.map", "alpha\n");
  std::string many;
  for (int i = 0; i < 150; ++i) many += "gamma\n";
  write("work/many.txt", many);

  // rg searches files in parallel, so their order can change from run to run and the lines are
  // compared as a set. The matches in node_modules and x.map must be missing.
  const auto found = lines_of(grep({{"pattern", "alpha"}}) + "\n");
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
            (std::set<std::string>{"./a.txt:1:alpha", "./sub/b.ts:1:alpha beta"}));
  EXPECT_EQ(grep({{"pattern", "ALPHA"}, {"include", "*.ts"}, {"ignore_case", true}}),
            "./sub/b.ts:1:alpha beta");
  // The search of a single file prints no file name, so the line number comes first.
  EXPECT_EQ(grep({{"pattern", "-dash"}, {"path", "a.txt"}}), "2:-dash line");
  EXPECT_EQ(grep({{"pattern", "nothing-here"}}), "No matches found.");
  // rg itself stops at the 100th match, so the remaining 50 lines are never seen. The note can
  // therefore name the limit but not a total of 150.
  const std::string gamma = grep({{"pattern", "gamma"}});
  EXPECT_TRUE(
      gamma.ends_with("./many.txt:100:gamma\n\n[1 file(s) reached the limit of 100 "
                      "matches per file; later matches in them were not searched]"))
      << gamma;

  // An unclosed group is not a valid regular expression, so rg itself reports the error.
  const auto invalid = run(GrepTool(path("work")), {{"pattern", "("}});
  EXPECT_TRUE(invalid.is_error);
  EXPECT_TRUE(text_of(invalid).starts_with("Error: ")) << text_of(invalid);

  const auto missing = run(GrepTool(path("work")), {{"pattern", "x"}, {"path", "nowhere"}});
  EXPECT_TRUE(missing.is_error);
  EXPECT_TRUE(text_of(missing).starts_with("Error: ")) << text_of(missing);
}

TEST_F(GrepToolTest, FallsBackToGrepWithoutRg) {
  std::filesystem::create_directories(path("tools"));
  // These links are all that the restricted PATH offers, which keeps an installed rg out of reach.
  for (const char* program : {"grep", "which", "sh"}) {
    const auto real = std::filesystem::path("/usr/bin") / program;
    std::filesystem::create_symlink(
        std::filesystem::exists(real) ? real : std::filesystem::path("/bin") / program,
        path("tools") / program);
  }
  write("work/a.txt", "alpha\n-dash\n");
  write("work/sub/b.ts", "alpha\n");
  write("work/node_modules/m.txt", "alpha\n");
  write("work/x.map", "alpha\n");
  ScopedPath only_tools(path("tools"), true);
  // If rg could still be found, the checks below would pass through it and say nothing about grep.
  ASSERT_FALSE(command_exists("rg"));

  const auto found = lines_of(grep({{"pattern", "alpha"}}) + "\n");
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
            (std::set<std::string>{"./a.txt:1:alpha", "./sub/b.ts:1:alpha"}));
  EXPECT_EQ(grep({{"pattern", "alpha"}, {"include", "*.ts"}}), "./sub/b.ts:1:alpha");
  // The include does not fit a.txt, but a file named as the path is searched all the same.
  EXPECT_EQ(grep({{"pattern", "-dash"}, {"path", "a.txt"}, {"include", "*.ts"}}), "2:-dash");
  EXPECT_EQ(grep({{"pattern", "zzz"}}), "No matches found.");
  std::string many;
  for (int i = 0; i < 150; ++i) many += "gamma\n";
  write("work/many.txt", many);
  // grep stops at its 100th match just as rg does, so the output and its note take the same form.
  EXPECT_TRUE(grep({{"pattern", "gamma"}, {"path", "many.txt"}})
                  .ends_with("100:gamma\n\n[1 file(s) reached the limit of 100 matches per file; "
                             "later matches in them were not searched]"));
}

TEST_F(GrepToolTest, MissingPattern) {
  // The missing pattern is reported as an error even though a valid path is given.
  EXPECT_EQ(run(GrepTool(dir_), {{"path", "."}}),
            types::ToolResult::error("Missing required parameter: pattern"));
}

}  // namespace
}  // namespace vorandel_tools::grep
