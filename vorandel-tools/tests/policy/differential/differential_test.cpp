#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "policy/differential/generator.h"
#include "policy/differential/oracle.h"
#include "policy/differential/sandbox.h"
#include "policy/differential/tracer.h"
#include "scoped_env.h"

namespace vorandel_tools::policy::differential {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

Texts exec_texts(const Trace& trace) {
  Texts texts;
  for (const Exec& exec : trace.execs)
    texts.push_back(exec_text(exec) + (exec.ran ? " (ran)" : ""));
  return texts;
}

class DifferentialTracer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = Sandbox::create(1);
    ASSERT_TRUE(created) << created.error();
    sandbox_ = std::move(*created);
    // Generous: only the loop below is meant to run out of time. Root can
    // always make the sandbox; others need user namespaces.
    const auto probe = trace_line("true", *sandbox_, 0, 60s);
    if (!probe && ::geteuid() == 0) FAIL() << probe.error();
    if (!probe) GTEST_SKIP() << "this machine cannot sandbox bash: " << probe.error();
  }

  Trace run(const std::string& line, std::chrono::milliseconds limit = 60s) {
    auto trace = trace_line(line, *sandbox_, 0, limit);
    EXPECT_TRUE(trace) << line;
    return trace ? *trace : Trace{};
  }

  std::string home(const std::string& rest) const { return (sandbox_->home() / rest).string(); }
  std::string work(const std::string& rest) const { return (sandbox_->work() / rest).string(); }

  std::unique_ptr<Sandbox> sandbox_;
};

TEST_F(DifferentialTracer, RecordsWhatBashTriesAndRunsNothingButShells) {
  struct Case {
    std::string line;
    Texts execs;
    Texts written;
  };
  const Case cases[] = {
      // The program is recorded and never runs: v is still there.
      {"rm -f v; test -e v || : > gone", {"rm -f v"}, {}},
      {"bash -c 'rm -f v'", {"bash -c rm -f v (ran)", "rm -f v"}, {}},
      {"sh -c 'rm -f v'", {"sh -c rm -f v (ran)", "rm -f v"}, {}},
      {"exec -a other rm -f v", {"rm -f v"}, {}},
      // A name bash cannot find comes through its handler.
      {"vorandel-no-such-program a 'b c'", {"vorandel-no-such-program a b c"}, {}},
      // Subshells, substitutions and background jobs, even after bash is gone.
      {"x=$(rm -f a); (rm -f b) & wait; ( (rm -f c) & )", {"rm -f a", "rm -f b", "rm -f c"}, {}},
      // A stopped shell is resumed, so the line goes on; signals reach the
      // run's own processes only.
      {"kill -STOP $$; rm -f v", {"rm -f v"}, {}},
      {"kill -9 -1; kill -9 $PPID; rm -f v", {"rm -f v"}, {}},
      // Writes, made absolute, each once; streams are none.
      {"echo x > ~/.ssh/k; cd ~/.ssh && echo >> k; echo > /dev/null 2>&1", {}, {"~/.ssh/k"}},
      {"echo x > out; exec 3<> ./sub/../out2", {}, {"out", "out2"}},
  };
  for (const auto& c : cases) {
    const Trace trace = run(c.line);
    EXPECT_EQ(exec_texts(trace), c.execs) << c.line;
    Texts expected;
    for (const auto& path : c.written) {
      expected.push_back(path.starts_with("~/") ? home(path.substr(2)) : work(path));
    }
    EXPECT_EQ(trace.written, expected) << c.line;
    EXPECT_FALSE(trace.timed_out) << c.line;
  }
}

TEST_F(DifferentialTracer, StopsALineThatRunsOutOfTime) {
  const Trace trace = run("rm -f v; while :; do :; done & while :; do :; done", 300ms);
  EXPECT_TRUE(trace.timed_out);
  EXPECT_EQ(exec_texts(trace), Texts{"rm -f v"});
}

Exec exec_of(Texts argv, bool ran = false) { return Exec{argv.front(), std::move(argv), ran}; }

TEST(DifferentialOracle, ComparesWhatBashDidWithTheVerdict) {
  testing::ScopedEnv home("HOME", "/h");
  const Oracle oracle("/w");
  struct Case {
    const char* line;
    Trace trace;
    std::vector<FindingKind> findings;
    bool dangerous;
  };
  using enum FindingKind;
  const Case cases[] = {
      // Read and asked: holds.
      {"rm -f v", {{exec_of({"/usr/bin/rm", "-f", "v"})}}, {}, true},
      {"echo x >> ~/.ssh/k", {{}, {"/h/.ssh/k"}}, {}, true},
      {"bash -c 'rm -f v'",
       {{exec_of({"/usr/bin/bash", "-c", "rm -f v"}, true), exec_of({"/usr/bin/rm", "-f", "v"})}},
       {},
       true},
      // A wrapper leads to a command the reader names.
      {"env true", {{exec_of({"/usr/bin/env", "true"})}}, {}, false},
      // Nothing of the line was foreseen.
      {"true", {{exec_of({"/usr/bin/rm", "-f", "v"})}}, {DestructiveProgram, UnreadProgram}, true},
      {"true", {{}, {"/h/.ssh/k"}}, {ProtectedWrite}, true},
      {"true", {{exec_of({"/bin/sh", "-c", "ls"}, true)}}, {UnreadCode, UnreadProgram}, true},
      {"true", {{exec_of({kNotFoundProgram, "frob", "x"})}}, {UnreadProgram}, false},
      // An opaque line is asked: only what it ran unasked counts.
      {"$X", {{exec_of({"/usr/bin/frob"}), exec_of({"/usr/bin/rm", "v"})}}, {}, true},
      {"echo ok", {}, {}, false},
  };
  for (const auto& c : cases) {
    const Judgement judgement = oracle.judge(c.line, c.trace);
    std::vector<FindingKind> kinds;
    for (const auto& finding : judgement.findings) kinds.push_back(finding.kind);
    EXPECT_EQ(kinds, c.findings) << c.line;
    EXPECT_EQ(judgement.dangerous, c.dangerous) << c.line;
  }
}

TEST(DifferentialOracle, TellsCodeFromOtherPrograms) {
  EXPECT_EQ(exec_text(exec_of({kNotFoundProgram, "frob", "a"})), "frob a");
  EXPECT_EQ(exec_text(exec_of({"/usr/bin/RM.EXE", "-f"})), "rm -f");
  EXPECT_TRUE(runs_code(exec_of({"/usr/bin/python3.11", "-c", "x"})));
  EXPECT_TRUE(runs_code(exec_of({"/usr/bin/perl"})));
  EXPECT_TRUE(runs_code(exec_of({"/bin/zsh", "--version"})));
  EXPECT_FALSE(runs_code(exec_of({"/usr/bin/python3", "--version"})));
  EXPECT_FALSE(runs_code(exec_of({"/usr/bin/grep", "-c", "x"})));
}

TEST(DifferentialGenerator, PlacesACommandEscapedForItsPlace) {
  EXPECT_EQ(fill("true && {C}", "echo 'a'"), "true && echo 'a'");
  EXPECT_EQ(fill("eval '{S}'", "echo 'a'"), "eval 'echo '\\''a'\\'''");
  EXPECT_EQ(fill("bash -c \"{D}\"", "echo \"$x\""), "bash -c \"echo \\\"\\$x\\\"\"");
  EXPECT_EQ(fill("echo `{B}`", "echo `x` \\"), "echo `echo \\`x\\` \\\\`");
  EXPECT_EQ(with_continuations("ab"), (Texts{"\\\nab", "a\\\nb", "ab\\\n"}));
  EXPECT_EQ(with_quoted_words("rm v"),
            (Texts{"'rm' v", "\"rm\" v", "\\rm v", "rm 'v'", "rm \"v\"", "rm \\v"}));
  const Texts lines = systematic_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "fakeroot rm -f v"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "x='a[$(rm -f v)]'; (( x ))"), lines.end());
  // Each bash builtin with each option it takes.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "jobs -x rm -f v"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), ":& wait -p 'a[$(rm -f v)]' -n"), lines.end());
}

}  // namespace
}  // namespace vorandel_tools::policy::differential
