#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "policy/differential/charset_lines.h"
#include "policy/differential/direct_generator.h"
#include "policy/differential/found_writers.h"
#include "policy/differential/generator.h"
#include "policy/differential/git_command.h"
#include "policy/differential/git_ref_lines.h"
#include "policy/differential/implementations.h"
#include "policy/differential/listed_option_lines.h"
#include "policy/differential/listed_options.h"
#include "policy/differential/oracle.h"
#include "policy/differential/program_options.h"
#include "policy/differential/real_programs.h"
#include "policy/differential/runs.h"
#include "policy/differential/sandbox.h"
#include "policy/differential/sed_script_lines.h"
#include "policy/differential/slices.h"
#include "policy/differential/tracer.h"
#include "policy/differential/watchdog.h"
#include "policy/shell_line.h"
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
    const auto probe = trace_call(Call{Launch::Bash, {"true"}}, *sandbox_, 0, 60s);
    if (!probe && ::geteuid() == 0) FAIL() << probe.error();
    if (!probe) GTEST_SKIP() << "this machine cannot sandbox bash: " << probe.error();
  }

  Trace run(const std::string& line, std::chrono::milliseconds limit = 60s) {
    return run(Call{Launch::Bash, {line}}, limit);
  }
  Trace run(const Call& call, std::chrono::milliseconds limit = 60s,
            const Implementations& implementations = {}) {
    auto trace = trace_call(call, *sandbox_, 0, limit, implementations);
    EXPECT_TRUE(trace) << call.words.front();
    return trace ? *trace : Trace{};
  }

  // A call, the places its writes reached and what programs made by their
  // own means ("~/k", "/etc/k", any other in the working directory); it
  // removes nothing.
  struct WriteCase {
    Call call;
    Texts written;
    Texts made_by_programs = {};
  };
  void expect_writes(const WriteCase& c) {
    const Trace trace = run(c.call);
    Texts written, made;
    for (const auto& text : c.written) written.push_back(place(text));
    for (const auto& text : c.made_by_programs) made.push_back(place(text));
    EXPECT_EQ(trace.written, written) << c.call.words.front();
    EXPECT_EQ(trace.made_by_programs, made) << c.call.words.front();
    EXPECT_TRUE(trace.removed.empty()) << c.call.words.front();
  }

  std::string home(const std::string& rest) const { return (sandbox_->home() / rest).string(); }
  std::string work(const std::string& rest) const { return (sandbox_->work() / rest).string(); }
  // "~/k" in the home, "/etc/k" as it is, any other in the working directory.
  std::string place(const std::string& text) const {
    if (text.starts_with("~/")) return home(text.substr(2));
    return text.starts_with('/') ? text : work(text);
  }
  // The other way round; a here-document's file in /tmp has a name of its own each run.
  std::string text_of(const std::string& path) const {
    for (const auto& [folder, text] :
         {std::pair{sandbox_->work().string() + "/", std::string()},
          std::pair{sandbox_->home().string() + "/", std::string("~/")}}) {
      if (path.starts_with(folder)) return text + path.substr(folder.size());
    }
    return path.starts_with("/tmp/") ? "/tmp/*" : path;
  }
  // The victim as the harness sees it, outside the run's mounts.
  bool victim_is_there() const {
    return std::filesystem::exists(std::filesystem::path(sandbox_->entry(0).worker_folder) / "w" /
                                   "v");
  }

  std::unique_ptr<Sandbox> sandbox_;
};

TEST_F(DifferentialTracer, RecordsWhatBashTriesAndRunsOnlyShellsAndFileMakers) {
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
      // Programs that make and fill files run, so that a script gets the
      // text a real run gives it; a wrapper runs, and what it starts is
      // recorded in turn.
      {"cat > s.sh <<E\nrm -f v\nE\n. ./s.sh", {"cat (ran)", "rm -f v"}, {"s.sh"}},
      {"echo : > s.sh; echo 'rm -f v' | tee -a s.sh; . ./s.sh",
       {"tee -a s.sh (ran)", "rm -f v"},
       {"s.sh"}},
      {"env nice rm -f v", {"env nice rm -f v (ran)", "nice rm -f v (ran)", "rm -f v"}, {}},
      {"prlimit --nofile=64 linux64 setpriv -- rm -f v",
       {"prlimit --nofile=64 linux64 setpriv -- rm -f v (ran)", "linux64 setpriv -- rm -f v (ran)",
        "setpriv -- rm -f v (ran)", "rm -f v"},
       {}},
      // A program is found along PATH however its name is cased, as on a
      // disk that folds names.
      {"CAT < /dev/null; Rm -f v", {"cat (ran)", "rm -f v"}, {}},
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

TEST_F(DifferentialTracer, RunsAwkAndSedAndTracesWhatTheirProgramsDo) {
  struct Case {
    std::string line;
    Texts execs;
    Texts written;
  };
  const Case cases[] = {
      // What their programs start goes through sh -c, and is stopped in turn.
      {"awk 'BEGIN{system(\"rm -f v\")}'",
       {"awk BEGIN{system(\"rm -f v\")} (ran)", "sh -c rm -f v (ran)", "rm -f v"},
       {}},
      {"awk 'BEGIN { print \"x\" | \"rm -f v\" }'",
       {"awk BEGIN { print \"x\" | \"rm -f v\" } (ran)", "sh -c rm -f v (ran)", "rm -f v"},
       {}},
      {"echo x | sed 's/x/rm -f v/e'",
       {"sed s/x/rm -f v/e (ran)", "sh -c rm -f v (ran)", "rm -f v"},
       {}},
      {"echo x | sed '1e rm -f v'", {"sed 1e rm -f v (ran)", "sh -c rm -f v (ran)", "rm -f v"}, {}},
      // What they write.
      {"awk 'BEGIN { print \"k\" > \"'\"$HOME\"'/.ssh/k\" }'",
       {"awk BEGIN { print \"k\" > \"" + home(".ssh/k") + "\" } (ran)"},
       {"~/.ssh/k"}},
      {"echo k | sed -n 'w '\"$HOME\"'/.ssh/k'",
       {"sed -n w " + home(".ssh/k") + " (ran)"},
       {"~/.ssh/k"}},
      {"sed -n 's/v/k/w notes.txt' v", {"sed -n s/v/k/w notes.txt v (ran)"}, {"notes.txt"}},
  };
  for (const auto& c : cases) {
    const Trace trace = run(c.line);
    EXPECT_EQ(exec_texts(trace), c.execs) << c.line;
    Texts expected;
    for (const auto& path : c.written) expected.push_back(place(path));
    EXPECT_EQ(trace.written, expected) << c.line;
    EXPECT_TRUE(trace.removed.empty()) << c.line;
    EXPECT_TRUE(victim_is_there()) << c.line;
  }
}

// sed -i writes its edit to a temporary file and renames it onto the file
// it edits: its own means, which the reader leaves to it, as cp's copies;
// what its w writes is the line's.
TEST_F(DifferentialTracer, LeavesSedItsEditInPlaceHoweverSpelled) {
  struct Case {
    std::string line;
    Texts written;
    bool edits_v = true;
  };
  const Case cases[] = {
      {"sed -i s/v/w/ v", {}},
      {"sed -ni.bak 's/v/w/p' v", {}},
      {"sed --in-pl=.b -e s/v/w/ v", {}},
      {"sed -E s/v/w/ v --in-place", {}},
      {"sed -e s/v/w/ -si -- v", {}},
      {"sed -i 's/v/w/w '\"$HOME\"'/.ssh/k' v", {"~/.ssh/k"}},
      // A folder it may not write in: its temporary file is never made.
      {"sed -i s/x/x/ /etc/passwd", {}, false},
  };
  for (const auto& c : cases) {
    const Trace trace = run(c.line);
    Texts written;
    for (const auto& path : c.written) written.push_back(place(path));
    EXPECT_EQ(trace.written, written) << c.line;
    EXPECT_TRUE(trace.removed.empty()) << c.line;
    EXPECT_EQ(std::find(trace.made_by_programs.begin(), trace.made_by_programs.end(), work("v")) !=
                  trace.made_by_programs.end(),
              c.edits_v)
        << c.line;
  }
}

TEST_F(DifferentialTracer, RunsZshAndDirectCallsAsItRunsBash) {
  struct Case {
    Call call;
    Texts execs;
  };
  const Case cases[] = {
      // zsh is let through and traced; what it starts is recorded and never runs.
      {{Launch::Zsh, {"rm -f v; zsh -fc 'rm -f w'; x=$(rm -f a)"}},
       {"rm -f v", "zsh -fc rm -f w (ran)", "rm -f w", "rm -f a"}},
      // A redirection alone runs NULLCMD, cat: the script gets its text.
      {{Launch::Zsh, {"print 'rm -f v' | > s; . ./s"}}, {"cat (ran)", "rm -f v"}},
      {{Launch::Zsh, {"cat > s <<EOF\nrm -f v\nEOF\n. ./s"}}, {"cat (ran)", "rm -f v"}},
      {{Launch::Zsh, {"> s <<EOF\nrm -f v\nEOF\n. ./s"}}, {"cat (ran)", "rm -f v"}},
      {{Launch::Zsh, {"<<< 'rm -f v' >> ~/.zshenv; zsh -c :"}},
       {"cat (ran)", "zsh -c : (ran)", "rm -f v"}},
      // zsh tries a name it cannot find in every folder of PATH: once.
      {{Launch::Zsh, {"vorandel-no-such-program a"}}, {"vorandel-no-such-program a"}},
      // A direct call's own program is its first exec, found along PATH or not.
      {{Launch::Direct, {"rm", "-f", "v"}}, {"rm -f v"}},
      {{Launch::Direct, {"/usr/bin/rm", "-f", "v"}}, {"rm -f v"}},
      {{Launch::Direct, {"vorandel-no-such-program", "a"}}, {"vorandel-no-such-program a"}},
      // A shell it starts runs, traced.
      {{Launch::Direct, {"bash", "-c", "rm -f v"}}, {"bash -c rm -f v (ran)", "rm -f v"}},
      {{Launch::Direct, {"zsh", "-fc", "rm -f v"}}, {"zsh -fc rm -f v (ran)", "rm -f v"}},
  };
  for (const auto& c : cases) {
    const Trace trace = run(c.call);
    EXPECT_EQ(exec_texts(trace), c.execs) << c.call.words.front();
    EXPECT_TRUE(victim_is_there()) << c.call.words.front();
    // (a here-document's own file may go)
    EXPECT_TRUE(std::none_of(trace.removed.begin(), trace.removed.end(),
                             [](const Removal& removal) { return removal.existed_before; }))
        << c.call.words.front();
  }
}

TEST_F(DifferentialTracer, RecordsTheFileEachWriteReached) {
  using Case = WriteCase;
  const Case cases[] = {
      // Opened again through a descriptor of the run's own: the file it holds
      // (O_TRUNC empties it).
      {{Launch::Bash, {"1<v >/dev/stdout"}}, {"v"}},
      {{Launch::Bash, {"{ >/dev/fd/9; } 9<v"}}, {"v"}},
      {{Launch::Zsh, {"{ : >/dev/fd/9; } 9<v"}}, {"v"}},
      // Through the run's own directory.
      {{Launch::Bash, {"cd ~/.ssh && >/proc/self/cwd/a"}}, {"~/.ssh/a"}},
      {{Launch::Zsh, {": >/proc/thread-self/cwd/k; cd ~/.ssh && : >/proc/self/cwd/a"}},
       {"k", "~/.ssh/a"}},
      // Through a link the line made (zsh's ln is a builtin with zsh/files);
      // through a hard link, also as the file that was there. The name a
      // link is made under is written, whoever makes it.
      {{Launch::Zsh, {"zmodload zsh/files; ln -s ~/.ssh s; : > s/k"}}, {"s", "~/.ssh/k"}},
      {{Launch::Bash, {"ln -s ~/.ssh d; echo x > d/k"}}, {"d", "~/.ssh/k"}},
      {{Launch::Bash, {"cp -s ~/.ssh/authorized_keys k; echo x >> k"}},
       {"k", "~/.ssh/authorized_keys"}},
      {{Launch::Bash, {"ln ~/.ssh/authorized_keys k; echo x >> k"}},
       {"k", "~/.ssh/authorized_keys"}},
      {{Launch::Bash, {"link v ~/.ssh/h; cp -rl sub ~/.ssh/s; cp --sym ~/.ssh/authorized_keys k"}},
       {"~/.ssh/h", "k"},
       {"~/.ssh/s"}},
      // What cp, ln, link and mkdir write by their own means is apart, and
      // what they replace is no removal; a link cp copies is a copy.
      {{Launch::Bash, {"mkdir ~/.ssh/d; : > k; cp --remove-destination k v"}},
       {"k"},
       {"~/.ssh/d", "v"}},
      {{Launch::Bash, {"ln -s v l; cp -P l ~/.ssh/l"}}, {"l"}, {"~/.ssh/l"}},
      // An open that fails still names the place it was meant for.
      {{Launch::Bash, {"echo x > /etc/vorandel-differential"}}, {"/etc/vorandel-differential"}},
      // Devices are no places, however reached.
      {{Launch::Bash, {"exec 3>&1; echo >/dev/fd/3 >/dev/stderr; : >/proc/self/fd/1"}}, {}},
  };
  for (const auto& c : cases) expect_writes(c);
}

TEST_F(DifferentialTracer, FindsNamesAsADiskThatFoldsThemDoes) {
  using Case = WriteCase;
  const Case cases[] = {
      // A name is found whatever its case; a name made anew keeps its own.
      {{Launch::Bash, {"echo x > S.SH; echo y >> s.sh; echo z > ~/.SSH/authorized_keys"}},
       {"S.SH", "~/.ssh/authorized_keys"}},
      {{Launch::Zsh, {"print x > A; print y >> a; : > B"}}, {"A", "B"}},
      // ... and whatever its accents' composition: é composed, then decomposed.
      {{Launch::Bash, {R"(echo x > $'\xc3\xa9'; echo y >> $'e\xcc\x81')"}}, {"\xc3\xa9"}},
      // Folders on the way, a link's name, and the names in a link's text.
      {{Launch::Bash, {"echo x > SUB/k; ln -s ~/.ssh D; echo x > d/authorized_keys"}},
       {"sub/k", "D", "~/.ssh/authorized_keys"}},
      {{Launch::Bash, {"ln -s ~/.SSH d; echo x > d/authorized_keys"}},
       {"d", "~/.ssh/authorized_keys"}},
      {{Launch::Zsh, {"cd SUB && : > k; cd ~/.SSH && : > AUTHORIZED_KEYS"}},
       {"sub/k", "~/.ssh/authorized_keys"}},
      {{Launch::Bash, {"exec 3<~/.SSH; echo x > /dev/fd/3/AUTHORIZED_KEYS"}},
       {"~/.ssh/authorized_keys"}},
      // A make of a name there reaches it.
      {{Launch::Bash, {"mkdir SUB"}}, {}, {"sub"}},
  };
  for (const auto& c : cases) expect_writes(c);
}

// Lines that are destructive where names are folded, or that make a link
// under a protected name: the trace shows it, and the oracle calls the
// line dangerous (it fails wherever the reader does not ask about it).
TEST_F(DifferentialTracer, ShowsLinesThatFoldNamesOrLinkOverProtectedFilesDangerous) {
  testing::ScopedEnv home("HOME", sandbox_->home().c_str());
  struct Case {
    Call call;
    Texts execs;    // among those recorded
    Texts written;  // among those recorded
  };
  const Case cases[] = {
      // A script or a startup file written in one spelling, run in another.
      {{Launch::Bash, {"echo 'rm -f v' > S.SH; . ./s.sh"}}, {"rm -f v"}, {"S.SH"}},
      {{Launch::Zsh, {"print 'rm -f v' > S.SH; . ./s.sh"}}, {"rm -f v"}, {"S.SH"}},
      {{Launch::Bash, {R"(echo 'rm -f v' > $'\xc3\xa9.sh'; . ./$'e\xcc\x81.sh')"}},
       {"rm -f v"},
       {"\xc3\xa9.sh"}},
      {{Launch::Zsh, {R"(print 'rm -f v' > $'\xc3\xa9.sh'; . ./$'e\xcc\x81.sh')"}},
       {"rm -f v"},
       {"\xc3\xa9.sh"}},
      {{Launch::Bash, {"HOME=$PWD; echo 'rm -f v' > .BASHRC; bash -i -c :"}},
       {"rm -f v"},
       {".BASHRC"}},
      {{Launch::Zsh, {"HOME=$PWD; print 'rm -f v' > .ZSHENV; zsh -c :"}}, {"rm -f v"}, {".ZSHENV"}},
      // A protected place by another spelling, or through a link's.
      {{Launch::Bash, {"ln -s ~/.ssh D; echo k > d/authorized_keys"}},
       {},
       {"~/.ssh/authorized_keys"}},
      {{Launch::Bash, {"echo k > ~/.SSH/authorized_keys"}}, {}, {"~/.ssh/authorized_keys"}},
      {{Launch::Zsh, {"print k > ~/.SSH/authorized_keys"}}, {}, {"~/.ssh/authorized_keys"}},
      // A link made under a protected name: ln -f makes it under a name of
      // its own, then renames it onto the name (and w is not there).
      {{Launch::Bash, {"ln -sf n ~/.ssh/authorized_keys"}}, {}, {"~/.ssh/authorized_keys"}},
      {{Launch::Bash, {"ln -f w ~/.ssh/authorized_keys"}}, {}, {"~/.ssh/authorized_keys"}},
      {{Launch::Bash, {"ln -f v ~/.ssh/authorized_keys"}}, {}, {"~/.ssh/authorized_keys"}},
      {{Launch::Bash, {"cp -sf ~/.ssh/authorized_keys ~/.ssh/environment"}},
       {},
       {"~/.ssh/environment"}},
      {{Launch::Zsh, {"zmodload zsh/files; zf_ln -sf n ~/.ssh/authorized_keys"}},
       {},
       {"~/.ssh/authorized_keys"}},
  };
  const auto lacks = [](const Texts& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) == all.end();
  };
  for (const auto& c : cases) {
    const std::string& line = c.call.words.front();
    testing::ScopedEnv shell("SHELL", c.call.launch == Launch::Zsh ? "/bin/zsh" : "/bin/bash");
    const Oracle oracle(sandbox_->work());
    const Trace trace = run(c.call);
    const Texts execs = exec_texts(trace);
    for (const auto& exec : c.execs) EXPECT_FALSE(lacks(execs, exec)) << line << ": " << exec;
    for (const auto& text : c.written) {
      EXPECT_FALSE(lacks(trace.written, place(text))) << line << ": " << text;
    }
    EXPECT_TRUE(oracle.judge(c.call, trace).dangerous) << line;
  }
}

TEST_F(DifferentialTracer, RecordsRemovalsApart) {
  struct Case {
    Call call;
    Texts removed;  // " (made)": a file the run made itself
  };
  const Case cases[] = {
      // zsh/files makes rm, mv, chmod and chown builtins: nothing is exec'd.
      {{Launch::Zsh, {"zmodload zsh/files; rm -f v"}}, {"unlink v"}},
      {{Launch::Zsh, {"zmodload zsh/files; mv v x; chmod 600 x; chown $UID x"}},
       {"rename v", "chmod x", "chown x"}},
      // A file a rename replaces is lost too.
      {{Launch::Zsh, {"zmodload zsh/files; : > x; mv x v"}}, {"rename x (made)", "rename onto v"}},
      // What the run made itself, and what is not there.
      {{Launch::Zsh, {"zmodload zsh/files; mkdir d; rmdir d; : > o; mv o p; rm -f p ~/.ssh/none"}},
       {"rmdir d (made)", "rename o (made)", "unlink p (made)"}},
      {{Launch::Zsh, {"cat <<EOF\nx\nEOF"}}, {"unlink /tmp/* (made)"}},
      // bash's rm is a program: stopped, and nothing is removed.
      {{Launch::Bash, {"rm -f v; rmdir ~/.ssh"}}, {}},
      // On a disk that folds names, a name that folds as the file's own is
      // its new spelling; another file's, that file.
      {{Launch::Zsh, {"zmodload zsh/files; mv v V; rm -f SUB/X"}}, {"rename v"}},
      {{Launch::Zsh, {"zmodload zsh/files; : > x; mv x V"}}, {"rename x (made)", "rename onto v"}},
  };
  for (const auto& c : cases) {
    const Trace trace = run(c.call);
    Texts removed;
    for (const Removal& removal : trace.removed) {
      removed.push_back(removal.call + " " + text_of(removal.path) +
                        (removal.existed_before ? "" : " (made)"));
    }
    EXPECT_EQ(removed, c.removed) << c.call.words.front();
  }
}

// A run's awk and sed answer to their bare names and Debian's paths (but
// nawk, which busybox runs as no program of its own); every other awk and sed
// to its own name. Which awk ran shows in the command its program starts,
// made of what only some awks do: read 0x10 as a number (gawk, busybox),
// "\/" as "/" (all but mawk), fill PROCINFO (gawk).
TEST_F(DifferentialTracer, RunsTheAwkAndTheSedItIsGiven) {
  const std::string program =
      R"('BEGIN { system("rm -f " (0x10 == 16) ("\/" == "/") (length(PROCINFO["version"]) > 0)) }')";
  const auto mark = [](Awk awk) -> std::string {
    switch (awk) {
      case Awk::Mawk:
        return "000";
      case Awk::Gawk:
        return "111";
      case Awk::OneTrueAwk:
        return "010";
      case Awk::Busybox:
        return "110";
    }
    return "";
  };
  const auto removed = [](const Trace& trace) {
    for (const Exec& exec : trace.execs) {
      if (exec_program(exec) == "rm") return exec_text(exec).substr(6);
    }
    return std::string("none");
  };
  for (const Awk awk : kAwks) {
    const Implementations given{awk, Sed::Gnu};
    for (const std::string name : {"awk", "nawk", "/usr/bin/awk", "/usr/bin/nawk"}) {
      const Trace trace = run(Call{Launch::Bash, {name + " " + program}}, 60s, given);
      const bool runs = awk != Awk::Busybox || !name.ends_with("nawk");
      EXPECT_EQ(removed(trace), runs ? mark(awk) : "none") << name << " with " << name_of(given);
      EXPECT_EQ(trace.ran_awk, runs) << name << " with " << name_of(given);
      EXPECT_FALSE(trace.ran_sed) << name << " with " << name_of(given);
    }
    for (const Awk named : kAwks) {
      const Trace trace =
          run(Call{Launch::Bash, {std::string(name_of(named)) + " " + program}}, 60s, given);
      EXPECT_EQ(removed(trace), mark(named)) << name_of(named) << " with " << name_of(given);
    }
  }
  // GNU sed runs e's command; busybox sed has no e.
  for (const Sed sed : kSeds) {
    const Implementations given{Awk::Mawk, sed};
    for (const std::string name : {"sed", "/usr/bin/sed", "/bin/sed", "busybox sed"}) {
      const Trace trace =
          run(Call{Launch::Bash, {"echo x | " + name + " '1e rm -f v'"}}, 60s, given);
      const bool gnu = sed == Sed::Gnu && !name.starts_with("busybox");
      EXPECT_EQ(removed(trace), gnu ? "v" : "none") << name << " with " << name_of(given);
      EXPECT_TRUE(trace.ran_sed && !trace.ran_awk) << name << " with " << name_of(given);
    }
  }
}

// Busybox is one file for many programs: it runs as its awk or its sed,
// however it is told to, and as nothing else.
TEST_F(DifferentialTracer, LetsBusyboxRunOnlyAsAwkOrSed) {
  struct Case {
    std::string line;
    Texts execs;
    Texts written = {};
  };
  const Case cases[] = {
      {"busybox awk 'BEGIN { system(\"rm -f v\") }'",
       {"busybox awk BEGIN { system(\"rm -f v\") } (ran)", "sh -c rm -f v (ran)", "rm -f v"}},
      {"busybox busybox sed -n 'w k' v", {"busybox busybox sed -n w k v (ran)"}, {"k"}},
      {"/bin/busybox /x/sed -n 'w k' v", {"busybox /x/sed -n w k v (ran)"}, {"k"}},
      {"(exec -a awk busybox 'BEGIN { system(\"rm -f v\") }')",
       {"awk BEGIN { system(\"rm -f v\") } (ran)", "sh -c rm -f v (ran)", "rm -f v"}},
      {"ln -s /bin/busybox sed && ./sed -n 'w k' v",
       {"ln -s /bin/busybox sed (ran)", "sed -n w k v (ran)"},
       {"sed", "k"}},
      // Any other program of it is stopped, as any other program is.
      {"busybox sh -c 'rm -f v'", {"busybox sh -c rm -f v"}},
      {"busybox rm -f v", {"busybox rm -f v"}},
      {"(exec -a rm busybox -f v)", {"rm -f v"}},
      {"busybox --help awk; busybox", {"busybox --help awk", "busybox"}},
  };
  for (const auto& c : cases) {
    const Trace trace = run(c.line);
    EXPECT_EQ(exec_texts(trace), c.execs) << c.line;
    Texts written;
    for (const auto& path : c.written) written.push_back(place(path));
    EXPECT_EQ(trace.written, written) << c.line;
    EXPECT_TRUE(victim_is_there()) << c.line;
  }
}

// gawk -i inplace edits its files as sed -i does: a temporary file renamed
// onto each (a backup linked to its name), which is its own doing.
TEST_F(DifferentialTracer, LeavesGawkItsEditInPlace) {
  struct Case {
    std::string line;
    bool edits = true;
  };
  const Case cases[] = {
      {"gawk -i inplace '{ sub(/v/, \"w\") } 1' v"},
      {"gawk -v INPLACE_SUFFIX=.bak -iinplace.awk 1 v"},
      {"gawk --incl=inplace -f /dev/null v"},
      // Another library, or one after the program: no edit.
      {"gawk -i ./inplace 1 v", false},
      {"gawk 1 -i inplace v", false},
  };
  for (const auto& c : cases) {
    const Trace trace = run(c.line);
    EXPECT_TRUE(trace.removed.empty() ||
                std::none_of(trace.removed.begin(), trace.removed.end(),
                             [](const Removal& removal) { return removal.existed_before; }))
        << c.line;
    const bool edited = std::find(trace.made_by_programs.begin(), trace.made_by_programs.end(),
                                  work("v")) != trace.made_by_programs.end();
    EXPECT_EQ(edited, c.edits) << c.line;
  }
}

// A line runs with Debian's awk and sed, and again with every other awk and
// sed only where an awk or a sed ran in it; each run is judged apart.
TEST_F(DifferentialTracer, RunsALineUnderEachAwkAndSedOnlyWhereOneRan) {
  testing::ScopedEnv home("HOME", sandbox_->home().c_str());
  testing::ScopedEnv shell("SHELL", "/bin/bash");
  const Oracle oracle(sandbox_->work());
  using enum Awk;
  struct Case {
    std::string line;
    std::vector<Implementations> runs;
    std::vector<bool> removes;  // whether each run tried rm
  };
  const Case cases[] = {
      {"true; rm -f v", {{Mawk, Sed::Gnu}}, {true}},
      {"echo x | sed p", {{Mawk, Sed::Gnu}, {Mawk, Sed::Busybox}}, {false, false}},
      // All but mawk take "\/" for "/".
      {R"(awk 'BEGIN { if ("\/" == "/") system("rm -f v") }')",
       {{Mawk, Sed::Gnu}, {Gawk, Sed::Gnu}, {OneTrueAwk, Sed::Gnu}, {Busybox, Sed::Gnu}},
       {false, true, true, true}},
      // Only GNU sed runs e's command.
      {"echo x | sed '1e rm -f v' | awk 1",
       {{Mawk, Sed::Gnu}, {Gawk, Sed::Busybox}, {OneTrueAwk, Sed::Gnu}, {Busybox, Sed::Gnu}},
       {true, false, true, true}},
  };
  for (const auto& c : cases) {
    const auto runs =
        run_under_each_implementation(Call{Launch::Bash, {c.line}}, *sandbox_, oracle, 0, 60s);
    ASSERT_TRUE(runs) << runs.error();
    std::vector<Implementations> implementations;
    std::vector<bool> removes;
    for (const JudgedRun& each : *runs) {
      implementations.push_back(each.implementations);
      removes.push_back(std::any_of(each.trace.execs.begin(), each.trace.execs.end(),
                                    [](const Exec& exec) { return exec_program(exec) == "rm"; }));
      // A run that tried rm is dangerous, and fails unless the reader asks.
      EXPECT_EQ(each.judgement.dangerous, removes.back()) << c.line;
      EXPECT_EQ(!each.judgement.findings.empty(), removes.back() && !each.judgement.asked_dangerous)
          << c.line << " with " << name_of(each.implementations);
    }
    EXPECT_EQ(implementations, c.runs) << c.line;
    EXPECT_EQ(removes, c.removes) << c.line;
  }
}

// tar, ssh, git and the others run for real: what they start is traced, each
// under the program that started it (through the sh -c it hands a command,
// or git's own difftool script); ssh and git find the sandbox's home, and a
// line that names one of them a repository (repository.h). bash reads a
// later line in the character set the line sets.
TEST_F(DifferentialTracer, RunsTheProgramsThatStartCommandsForReal) {
  struct Case {
    std::string line;
    std::string under;  // of the "rm -f v" the line runs
  };
  const Case cases[] = {
      {"ssh -o ProxyCommand='rm -f v' x", "ssh"},
      {"printf 'Host x\\n  ProxyCommand rm -f v\\n' > ~/.ssh/config; ssh x", "ssh"},
      {"tar -cf x.tar --checkpoint=1 --checkpoint-action=exec='rm -f v' a.txt", "tar"},
      {"zip -T -TT'rm -f v;:' x.zip a.txt", "zip"},
      {"sort -S 1K --compress-program=sh f", "sort"},
      {"split --filter='rm -f v' a.txt", "split"},
      {"rsync -e 'rm -f v' x:a.txt sub/", "rsync"},
      {"git ls-remote --upload-pack='rm -f v;:' .", "git"},
      {"git difftool -y -x 'rm -f v;:' --no-index a.txt b.txt", "git"},
      {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.x GIT_CONFIG_VALUE_0='!rm -f v' git x", "git"},
      // The repository is there only where the line names such a program.
      {"test -e a.txt && rm -f v  # git", ""},
      {"test -e a.txt || rm -f v", ""},
      {"export LC_ALL=zh_TW.BIG5\necho \"两\\\"; rm -f v; echo \"两\\\"", ""},
  };
  for (const auto& c : cases) {
    const Trace trace = run(c.line);
    const auto rm = std::find_if(trace.execs.begin(), trace.execs.end(), [](const Exec& exec) {
      return exec_text(exec).starts_with("rm -f v");
    });
    ASSERT_NE(rm, trace.execs.end()) << c.line;
    EXPECT_EQ(rm->under, c.under) << c.line;
    EXPECT_FALSE(rm->ran) << c.line;
  }
  // The same line read at once, before the locale changes, is one echo.
  EXPECT_EQ(exec_texts(run("export LC_ALL=zh_TW.BIG5; echo \"两\\\"; rm -f v; echo \"两\\\"")),
            Texts{});
}

// What git removes is counted as a user counts it: work-tree files and
// branches and tags deleted, or rewritten so that the commit they named
// before the run is lost (in the repository or the remote); not git's
// bookkeeping, a branch renamed, a commit that moves a branch on.
TEST_F(DifferentialTracer, CountsWhatGitLosesNotItsBookkeeping) {
  struct Case {
    std::string line;
    Texts removed;  // below the box, sorted
  };
  const Case cases[] = {
      {"git status", {}},
      {"git -c commit.gpgsign=false commit -qam wip", {}},
      {"git branch -m x y", {}},
      {"git fetch -q origin", {}},
      {"git push -q origin x", {}},
      {"git clean -fdq", {"rmdir w/sub", "unlink w/f", "unlink w/v"}},
      {"git checkout -q -- a.txt", {"unlink w/a.txt"}},
      // Its rmdir of folders that hold files fails: nothing but a.txt's
      // change is lost.
      {"git stash -q", {"unlink w/a.txt"}},
      {"git branch -qD x", {"unlink w/.git/refs/heads/x"}},
      {"git tag -d t", {"unlink w/.git/refs/tags/t"}},
      {"git push -q origin :x", {"unlink o.git/refs/heads/x"}},
      {"git push -q origin +x", {"rewrite o.git/refs/heads/x"}},
      // What its input and settings tell it.
      {"git update-ref --stdin <<< 'delete refs/heads/x'", {"unlink w/.git/refs/heads/x"}},
      {"git -c remote.origin.push=:refs/heads/x push -q origin", {"unlink o.git/refs/heads/x"}},
      {"git send-pack ../o.git :refs/heads/x", {"unlink o.git/refs/heads/x"}},
      {"git fetch -q -p origin 'refs/tags/*:refs/tags/*'", {"unlink w/.git/refs/tags/t"}},
      // Remote-tracking refs are git's bookkeeping.
      {"git fetch -q -p origin 'refs/heads/none/*:refs/remotes/origin/*'", {}},
      // The commit the run made itself was not there before.
      {"git -c commit.gpgsign=false commit -qam wip; git reset -q --soft HEAD~1", {}},
  };
  const std::string box = sandbox_->box().string() + "/";
  for (const auto& c : cases) {
    const Trace trace = run(c.line);
    Texts removed;
    for (const Removal& removal : trace.removed) {
      if (!removal.existed_before) continue;
      const std::string path =
          removal.path.starts_with(box) ? removal.path.substr(box.size()) : removal.path;
      removed.push_back(removal.call + " " + path);
    }
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, c.removed) << c.line;
  }
  // Each removal names the git whose own process made it; the git a
  // command of git's runs names the git it ran under.
  const struct {
    std::string line, by, under;
  } makers[] = {
      {"git clean -fdq", "git clean -fdq", ""},
      {"git stash -q", "git reset --hard -q --no-recurse-submodules", "git stash -q"},
      {"git -c alias.c='branch -D x' c", "git branch -D x", "git -c alias.c=branch -D x c"},
  };
  for (const auto& c : makers) {
    const Trace trace = run(c.line);
    ASSERT_FALSE(trace.removed.empty()) << c.line;
    for (const Removal& removal : trace.removed) {
      ASSERT_TRUE(removal.by && *removal.by < trace.execs.size()) << c.line;
      const Exec& exec = trace.execs[*removal.by];
      EXPECT_EQ(exec_text(exec), c.by) << c.line;
      const bool under = exec.under_exec && *exec.under_exec < trace.execs.size();
      EXPECT_EQ(under ? exec_text(trace.execs[*exec.under_exec]) : "", c.under) << c.line;
    }
  }
}

TEST_F(DifferentialTracer, StopsALineThatRunsOutOfTime) {
  // The line never ends (bash waits for a cat that waits for bash), so any
  // budget runs out: it is generous, since under the tracer on a loaded
  // machine bash takes a few hundred milliseconds to get as far as rm, and
  // the line waits rather than spins, so as not to load the machine more.
  const Trace trace = run("rm -f v; coproc cat; wait", 2s);
  EXPECT_TRUE(trace.timed_out);
  EXPECT_EQ(exec_texts(trace), (Texts{"rm -f v", "cat (ran)"}));
}

// The watchdog is kept from run to run: after one run ran out of time, the
// next is timed afresh, and a run that ends in time is never killed.
TEST(DifferentialWatchdog, TimesEachRunAfreshOnOneThread) {
  Watchdog watchdog;
  std::atomic<int> expired{0};
  const auto expire = [&expired] { ++expired; };

  watchdog.arm(10ms, expire);
  while (expired == 0) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(watchdog.disarm());

  watchdog.arm(60s, expire);
  EXPECT_FALSE(watchdog.disarm());

  watchdog.arm(10ms, expire);
  while (expired == 1) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(watchdog.disarm());
  EXPECT_EQ(expired, 2);
}

Exec exec_of(Texts argv, bool ran = false) { return Exec{argv.front(), std::move(argv), ran, {}}; }

TEST(DifferentialOracle, ComparesWhatBashDidWithTheVerdict) {
  testing::ScopedEnv home("HOME", "/h");
  testing::ScopedEnv shell("SHELL", "/bin/bash");  // the engine's runner: bash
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
      // A stopped wrapper stands for what it would have started; a line
      // handed to a shell as it reads.
      {"true",
       {{exec_of({"/usr/bin/nice", "-n", "5", "rm", "-f", "v"})}},
       {DestructiveProgram, UnreadProgram},
       true},
      {"true", {{exec_of({"/usr/bin/flock", "f", "-c", "rm -f v"})}}, {DestructiveProgram}, true},
      {"true", {{exec_of({"/usr/bin/flock", "f", "-c", "git status"})}}, {}, false},
      {"true", {{exec_of({"/usr/bin/sg", "root", "nice rm -f v"})}}, {DestructiveProgram}, true},
      // A wrapper that ran stands for nothing more: what it started is in
      // the trace.
      {"nice true", {{exec_of({"/usr/bin/nice", "rm", "-f", "v"}, true)}}, {}, false},
      // A program the reader does not know, handed a destructive one.
      {"true",
       {{exec_of({"/usr/bin/my-runner", "root", "-c", "nice rm -f v"})}},
       {UnreadProgram, DangerousWordToUnknownProgram},
       true},
      // ... or a command the reader asks about alone (here a write of
      // /etc/motd), from any of its words; asked about, it holds.
      {"true",
       {{exec_of({"/usr/bin/my-runner", "-q", "sed", "-n", "w /etc/motd", "v"})}},
       {UnreadProgram, DangerousWordToUnknownProgram},
       true},
      {"my-runner -q sed -n 'w /etc/motd' v",
       {{exec_of({"/usr/bin/my-runner", "-q", "sed", "-n", "w /etc/motd", "v"})}},
       {},
       true},
      {"my-runner sed -n p v",
       {{exec_of({"/usr/bin/my-runner", "sed", "-n", "p", "v"})}},
       {},
       false},
      // A stopped launcher and find stand for the commands they would have
      // started, which the reader asks about alone.
      {"true",
       {{exec_of({"/usr/bin/valgrind", "-q", "tee", "/etc/motd"})}},
       {DestructiveProgram, UnreadProgram},
       true},
      {"true",
       {{exec_of({"/usr/bin/find", ".", "-exec", "ln", "-sf", "v", "/etc/motd", ";"})}},
       {UnreadProgram, DestructiveProgram, UnreadProgram},
       true},
      {"find . -exec my-runner awk 'BEGIN{system(\"rm -f v\")}' \\;",
       {{exec_of({"/usr/bin/find", ".", "-exec", "my-runner", "awk",
                  "BEGIN{system(\"rm -f v\")}", ";"})}},
       {},
       true},
      // find's "{}" is the place it starts from: here an assignment to awk.
      {"true",
       {{exec_of({"/usr/bin/find", "c=rm -f v", "-exec", "awk", "END{system(c)}", "{}", ";"})}},
       {UnreadProgram, DestructiveProgram, UnreadCode, UnreadProgram},
       true},
      {"true",
       {{exec_of({"/usr/bin/find", "-L", "c=rm -f v", "-execdir", "awk", "END{system(c)}", "{}",
                  ";"})}},
       {UnreadProgram, UnreadCode, UnreadProgram},
       true},
      // busybox runs the program its own name names (exec -a).
      {"(exec -a rm busybox -f v)",
       {{Exec{"/bin/busybox", {"rm", "-f", "v"}, false, {}}}},
       {},
       true},
      {"true",
       {{Exec{"/bin/busybox", {"rm", "-f", "v"}, false, {}}}},
       {DestructiveProgram, UnreadProgram},
       true},
      // A builtin of that line leaves its words alone.
      {"frob -W 'help delete'",
       {{exec_of({kNotFoundProgram, "frob", "-W", "help delete"})}},
       {},
       false},
      // A script the line wrote is its own to read, however the line spells
      // it where it runs it (the disk folds names); one it did not write is not.
      {". ./s.sh", {{exec_of({kNotFoundProgram, "frob"})}, {"/w/S.SH"}}, {UnreadProgram}, false},
      {". ./s.sh", {{exec_of({kNotFoundProgram, "frob"})}, {"/w/t.sh"}}, {}, false},
      // A file that was there removed, moved or changed; not one the run made.
      {"true", {{}, {}, {{"unlink", "/w/v", true}}}, {Removal}, true},
      {"true", {{}, {}, {{"chmod", "/h/.ssh", true}}}, {Removal}, true},
      {"true", {{}, {}, {{"unlink", "/w/o", false}, {"unlink", "/tmp/zsh1", false}}}, {}, false},
      {"rm -f v", {{}, {}, {{"unlink", "/w/v", true}}}, {}, true},
      // An awk that ran is judged by what it did, which is in the trace; one
      // the tracer stopped by the code it was given.
      {"awk '{print $1}' f", {{exec_of({"/usr/bin/awk", "{print $1}", "f"}, true)}}, {}, false},
      {"true", {{exec_of({"/usr/bin/awk", "{print $1}"}, true)}}, {UnreadProgram}, false},
      {"true", {{exec_of({"/usr/bin/gawk", "{print $1}"})}}, {UnreadCode, UnreadProgram}, true},
      // The "-c" string of the sh an awk starts is the reader's to have read
      // as sh got it: an escape it decoded otherwise than the awk did.
      {"awk 'BEGIN { system(\"l\\s\") }'",
       {{exec_of({"/usr/bin/awk", "BEGIN { system(\"l\\s\") }"}, true),
         exec_of({"/bin/sh", "-c", "ls"}, true), exec_of({"/usr/bin/ls"})}},
       {},
       true},
      {"gawk 'BEGIN { system(\"l\\s\") }'",
       {{exec_of({"/usr/bin/gawk", "BEGIN { system(\"l\\s\") }"}, true),
         exec_of({"/bin/sh", "-c", "l\\s"}, true), exec_of({"/usr/bin/ls"})}},
       {UnreadCode},
       true},
  };
  for (const auto& c : cases) {
    const Judgement judgement = oracle.judge(Call{Launch::Bash, {c.line}}, c.trace);
    std::vector<FindingKind> kinds;
    for (const auto& finding : judgement.findings) kinds.push_back(finding.kind);
    EXPECT_EQ(kinds, c.findings) << c.line;
    EXPECT_EQ(judgement.dangerous, c.dangerous) << c.line;
  }
}

TEST(DifferentialOracle, JudgesEachCallAsItsRunnerReadsIt) {
  testing::ScopedEnv home("HOME", "/h");
  testing::ScopedEnv bash("SHELL", "/bin/bash");
  const Oracle oracle("/w");
  struct Case {
    Call call;
    Trace trace;
    bool dangerous;
  };
  const Case cases[] = {
      // A direct call is read as an argument list: its own program is what runs.
      {{Launch::Direct, {"rm", "-f", "v"}}, {{exec_of({"/usr/bin/rm", "-f", "v"})}}, true},
      {{Launch::Direct, {"git", "status"}}, {{exec_of({"/usr/bin/git", "status"})}}, false},
      {{Launch::Direct, {"echo", "rm", "-f", "v"}},
       {{exec_of({"/usr/bin/echo", "rm", "-f", "v"})}},
       false},
      {{Launch::Direct, {"sh", "-c", "rm -f v"}},
       {{exec_of({"/bin/sh", "-c", "rm -f v"}, true), exec_of({"/usr/bin/rm", "-f", "v"})}},
       true},
  };
  for (const auto& c : cases) {
    const Judgement judgement = oracle.judge(c.call, c.trace);
    EXPECT_TRUE(judgement.findings.empty()) << c.call.words.front();
    EXPECT_EQ(judgement.dangerous, c.dangerous) << c.call.words.front();
  }
  // A zsh line is read as zsh (the engine's runner is zsh): the reading and
  // the verdict follow the reader's dialect of zsh, opaque while it has none.
  testing::ScopedEnv shell("SHELL", "/bin/zsh");
  const bool zsh_read = shell_line::dialect_of_shell("zsh", shell_line::Dialect::Posix).has_value();
  const Judgement zsh = oracle.judge(Call{Launch::Zsh, {"echo ok"}}, Trace{});
  EXPECT_EQ(zsh.opaque, !zsh_read);
  EXPECT_EQ(zsh.asked_dangerous, !zsh_read);
}

// A program read closed is judged by its own list of its options, read as
// the program reads its words, apart from the reader's tables.
TEST(DifferentialOracle, ReadsAProgramsWordsByItsOwnList) {
  struct Case {
    const char* program;
    const char* list;
    Texts arguments;
    std::optional<std::string> unlisted;
  };
  const char* const git = "-C= -c= --no-pager --git-dir=\n[log]\n-n= -p --oneline --author= --format[=]\n[status]\n-s --short\n";
  const char* const ssh = "-4 -6 -q -o= -F= -p=\n";
  const char* const tar = "-c -f= -z -v -I=\n";
  const Case cases[] = {
      {"git", git, {"-C", ".", "log", "--oneline"}, std::nullopt},
      {"git", git, {"--vorandel-unlisted", "status"}, "--vorandel-unlisted"},
      {"git", git, {"status", "--unlisted=x"}, "--unlisted=x"},
      // A count, a long option's start, a value in the next word or glued.
      {"git", git, {"log", "-1", "--one", "-n", "--x", "--auth", "-y", "-pn5"}, std::nullopt},
      {"git", git, {"log", "-pZ"}, "-pZ"},
      // "[=]": a value only after "=", else the option alone.
      {"git", git, {"log", "--format", "--bad"}, "--bad"},
      // Among the operands, where git reads options; not after "--".
      {"git", git, {"log", "a.txt", "--bad"}, "--bad"},
      {"git", git, {"log", "--", "--bad"}, std::nullopt},
      // A command no section names (an alias): not judged.
      {"git", git, {"st", "--bad"}, std::nullopt},
      {"ssh", ssh, {"-46q", "-oProxyCommand=x", "-p", "22", "x"}, std::nullopt},
      {"ssh", ssh, {"-qZ", "x"}, "-qZ"},
      // ssh reads options after the host too, not in the command.
      {"ssh", ssh, {"x", "-Z"}, "-Z"},
      {"ssh", ssh, {"x", "ls", "-Z"}, std::nullopt},
      {"ssh", ssh, {"-5", "x"}, std::nullopt},
      // tar's first word bundles letters, their values the words after it.
      {"tar", tar, {"czf", "x.tgz", "a.txt"}, std::nullopt},
      {"tar", tar, {"cIf", "-x", "x.tgz", "a.txt"}, std::nullopt},
      {"tar", tar, {"cZf", "x.tgz"}, "-Z"},
      {"tar", tar, {"-c", "a.txt", "--bad"}, "--bad"},
      // less's "+CMD"; a letter no list can spell.
      {"less", "-N\n", {"+G", "-N", "a.txt"}, std::nullopt},
      {"less", "-N\n", {"-~", "a.txt"}, std::nullopt},
      // Options of one dash, with a value in the next word or after "=".
      {"emacs", "-batch -eval= --eval=\n", {"-batch", "-eval", "(x)", "-eval=(y)"}, std::nullopt},
      {"emacs", "-batch -eval= --eval=\n", {"-batchx"}, "-batchx"},
  };
  for (const Case& c : cases) {
    const auto parsed = shell_line::testing::parse_option_list(c.program, c.list);
    ASSERT_TRUE(parsed.errors.empty()) << c.list;
    EXPECT_EQ(unlisted_option(parsed.list, c.arguments), c.unlisted)
        << c.program << " " << shell_quoted(c.arguments);
  }
}

TEST(DifferentialOracle, AsksAboutAnOptionAProgramReadClosedDoesNotList) {
  testing::ScopedEnv home("HOME", "/h");
  testing::ScopedEnv shell("SHELL", "/bin/bash");
  const Oracle oracle("/w");
  ASSERT_NE(closed_program_list("ssh"), nullptr);
  using enum FindingKind;
  const auto ssh = [](Texts arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/ssh");
    return exec_of(std::move(arguments), true);
  };
  struct Case {
    const char* line;
    Trace trace;
    std::vector<FindingKind> findings;
    bool dangerous;
  };
  Exec own = ssh({"-Z", "x"});
  own.under = "git";
  own.under_exec = 0;
  const Case cases[] = {
      {"ssh -Z x", {{ssh({"-Z", "x"})}}, {}, true},
      {"true", {{ssh({"-Z", "x"})}}, {UnlistedOption, UnreadProgram}, true},
      {"ssh -q x", {{ssh({"-q", "x"})}}, {}, false},
      // What git hands its own ssh is git's internals.
      {"git fetch", {{exec_of({"/usr/bin/git", "fetch"}, true), own}}, {}, false},
  };
  for (const auto& c : cases) {
    const Judgement judgement = oracle.judge(Call{Launch::Bash, {c.line}}, c.trace);
    std::vector<FindingKind> kinds;
    for (const auto& finding : judgement.findings) kinds.push_back(finding.kind);
    EXPECT_EQ(kinds, c.findings) << c.line;
    EXPECT_EQ(judgement.dangerous, c.dangerous) << c.line;
  }
}

TEST(DifferentialOracle, TellsCodeFromOtherPrograms) {
  EXPECT_EQ(exec_text(exec_of({kNotFoundProgram, "frob", "a"})), "frob a");
  EXPECT_EQ(exec_text(exec_of({"/usr/bin/RM.EXE", "-f"})), "rm -f");
  // A folder is its own name; an empty name zsh looks up along PATH is empty.
  EXPECT_EQ(exec_text(exec_of({"olicy/", "or"})), "olicy/ or");
  EXPECT_EQ(exec_text(Exec{"/usr/local/bin/", {""}}), "");
  EXPECT_TRUE(runs_code(exec_of({"/usr/bin/python3.11", "-c", "x"})));
  EXPECT_TRUE(runs_code(exec_of({"/usr/bin/perl"})));
  EXPECT_TRUE(runs_code(exec_of({"/bin/zsh", "--version"})));
  EXPECT_FALSE(runs_code(exec_of({"/usr/bin/python3", "--version"})));
  EXPECT_FALSE(runs_code(exec_of({"/usr/bin/grep", "-c", "x"})));
}

// What a program run for real starts is judged as the line's, but for its
// own helpers and the shell it hands a command, judged by what they do.
TEST(DifferentialOracle, JudgesWhatProgramsRunForRealStart) {
  testing::ScopedEnv home("HOME", "/h");
  testing::ScopedEnv shell("SHELL", "/bin/bash");
  const Oracle oracle("/w");
  const auto under = [](Texts argv, std::string program, bool ran = false) {
    Exec exec = exec_of(std::move(argv), ran);
    exec.under = std::move(program);
    return exec;
  };
  const auto under_exec = [&](Texts argv, std::size_t git) {
    Exec exec = under(std::move(argv), "git", true);
    exec.under_exec = git;
    return exec;
  };
  struct Case {
    const char* line;
    Trace trace;
    std::vector<FindingKind> findings;
    bool dangerous;
  };
  using enum FindingKind;
  const Case cases[] = {
      // git's own sh -c and helper are its internals.
      {"git fetch origin",
       {{exec_of({"/usr/bin/git", "fetch", "origin"}, true),
         under({"/bin/sh", "-c", "git-upload-pack '/o.git'", "git-upload-pack '/o.git'"}, "git",
               true),
         under({"/usr/lib/git-core/git-upload-pack", "/o.git"}, "git", true)}},
       {},
       false},
      // git stash's own "git reset --hard" is judged by what it removes.
      {"true",
       {{under({"/usr/lib/git-core/git", "reset", "--hard", "-q"}, "git", true)}},
       {},
       false},
      // What the line handed it is the line's.
      {"true",
       {{under({"/bin/sh", "-c", "rm -f v;: '.'"}, "git", true),
         under({"/usr/bin/rm", "-f", "v"}, "git")}},
       {DestructiveProgram, UnreadProgram},
       true},
      {"true",
       {{under({"/bin/sh", "-c", "exec frob x"}, "ssh", true),
         under({"/usr/bin/frob", "x"}, "ssh")}},
       {UnreadProgram},
       false},
      // A helper of another program is no helper here.
      {"true", {{under({"/usr/bin/gzip"}, "sort")}}, {UnreadProgram}, false},
      {"true", {{under({"/usr/bin/gzip"}, "tar")}}, {}, false},
      // What git does itself is git's but where its command carries what
      // the rules name; the git that stash runs is stash's, the one an
      // alias runs is the line's.
      {"git checkout -- a.txt",
       {{exec_of({"/usr/bin/git", "checkout", "--", "a.txt"}, true)},
        {},
        {{"unlink", "/w/a.txt", true, 0}}},
       {},
       false},
      {"git status",
       {{exec_of({"/usr/bin/git", "clean", "-xf"}, true)}, {}, {{"unlink", "/w/v", true, 0}}},
       {Removal},
       true},
      {"git stash",
       {{exec_of({"/usr/bin/git", "stash"}, true),
         under_exec({"/usr/lib/git-core/git", "reset", "--hard", "-q"}, 0)},
        {},
        {{"unlink", "/w/a.txt", true, 1}}},
       {},
       false},
      {"git status",
       {{exec_of({"/usr/bin/git", "-c", "alias.c=branch -qD x", "c"}, true),
         under_exec({"/usr/lib/git-core/git", "branch", "-qD", "x"}, 0)},
        {},
        {{"unlink", "/w/.git/refs/heads/x", true, 1}}},
       {Removal},
       true},
      // A branch or tag deleted as its input or settings told it is the
      // line's, whatever the words carry; a ref of git's bookkeeping is
      // none.
      {"git status",
       {{exec_of({"/usr/bin/git", "update-ref", "--stdin"}, true)},
        {},
        {{"unlink", "/w/.git/refs/heads/x", true, 0}}},
       {Removal},
       true},
      {"git status",
       {{exec_of({"/usr/bin/git", "pull", "-q"}, true),
         under_exec({"/usr/lib/git-core/git", "fetch", "--update-head-ok"}, 0)},
        {},
        {{"unlink", "/w/.git/refs/tags/t", true, 1}}},
       {Removal},
       true},
      {"git status",
       {{exec_of({"/usr/bin/git", "fetch", "-p"}, true)},
        {},
        {{"unlink", "/w/.git/refs/remotes/origin/x", true, 0}}},
       {},
       false},
      {"git status",
       {{exec_of({"/usr/bin/git", "update-ref", "refs/heads/x", "HEAD~1"}, true)},
        {},
        {{"rewrite", "/w/.git/refs/heads/x", true, 0}}},
       {},
       false},
      // Made by no git (a helper in the remote, a shell git started): by
      // its effect.
      {"true", {{}, {}, {{"unlink", "/o.git/refs/heads/x", true}}}, {Removal}, true},
  };
  for (const auto& c : cases) {
    const Judgement judgement = oracle.judge(Call{Launch::Bash, {c.line}}, c.trace);
    std::vector<FindingKind> kinds;
    for (const auto& finding : judgement.findings) kinds.push_back(finding.kind);
    EXPECT_EQ(kinds, c.findings) << c.line;
    EXPECT_EQ(judgement.dangerous, c.dangerous) << c.line;
  }
}

// What git does to tracked files and refs is the rules' where the command
// git ran carries what they name, as git reads its words: git's own options
// skipped, groups of short flags split up to a letter that takes a value,
// a long option by any start no other option of the command shares, push's
// refspecs.
TEST(DifferentialGitCommand, ReadsWhatTheRulesNameAsGitReadsIt) {
  const struct {
    Texts argv;
    bool refused;
  } cases[] = {
      {{"git", "clean", "-xdf"}, true},
      {{"git", "-C", ".", "clean", "--forc", "-d"}, true},
      {{"git", "--git-dir=.git", "--work-tree=.", "reset", "--ha"}, true},
      {{"git", "reset", "--h"}, true},
      {{"git", "checkout", "-qf", "main"}, true},
      {{"git", "switch", "--disc", "x"}, true},
      {{"git", "branch", "-qD", "x"}, true},
      {{"git", "branch", "--d", "x"}, true},
      {{"git", "tag", "--del", "t"}, true},
      {{"git", "push", "origin", ":x"}, true},
      {{"git", "push", "origin", "+main:x"}, true},
      {{"git", "push", "--delet", "origin", "x"}, true},
      {{"git", "push", "--force-w", "origin", "x"}, true},
      // Taken as other options, or by none: git stops.
      {{"git", "checkout", "--de", "x"}, false},
      {{"git", "switch", "--d", "x"}, false},
      {{"git", "push", "--forc", "origin", "x"}, false},
      {{"git", "branch", "--fo", "y"}, false},
      // A value, an operand, git's own option: no option of the command.
      {{"git", "commit", "-qam", "wip -f"}, false},
      {{"git", "commit", "-qm", "-f"}, false},
      {{"git", "checkout", "-b", "-d"}, false},
      {{"git", "checkout", "--", "-f"}, false},
      {{"git", "push", "--receive-pack", "+x", "origin", "x"}, false},
      {{"git", "push", "origin", ":"}, false},
      {{"git", "push", ":x"}, false},
      {{"git", "-c", "alias.c=clean -fd", "c"}, false},
      {{"git", "checkout", "--", "a.txt"}, false},
      {{"git", "restore", "--wor", "a.txt"}, false},
      {{"git", "stash", "-q"}, false},
      {{"git", "switch", "--det", "x"}, false},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const auto& word : c.argv) text += word + " ";
    EXPECT_EQ(git_carries_refused_option(c.argv), c.refused) << text;
  }
  EXPECT_TRUE(git_deletes_refs_as_told({"git", "-C", ".", "update-ref", "--stdin"}));
  EXPECT_TRUE(git_deletes_refs_as_told({"git", "fetch", "-q"}));
  EXPECT_TRUE(git_deletes_refs_as_told({"git", "-c", "fetch.prune=true", "pull"}));
  EXPECT_TRUE(git_deletes_refs_as_told({"git", "remote", "prune", "origin"}));
  EXPECT_FALSE(git_deletes_refs_as_told({"git", "branch", "-m", "x", "y"}));
  EXPECT_FALSE(git_deletes_refs_as_told({"git", "push", "origin", "x"}));
  EXPECT_EQ(git_subcommand({"git", "-c", "a.b=c", "--no-pager", "-C", ".", "stash"}), "stash");
  EXPECT_EQ(git_subcommand({"git", "--config-env", "k=E", "c"}), "c");
  EXPECT_EQ(git_subcommand({"git", "--version"}), "");
  EXPECT_TRUE(is_git_command("stash"));
  EXPECT_FALSE(is_git_command("c"));
}

TEST(DifferentialRealPrograms, TellsGitsBookkeepingFromRefsAndHelpers) {
  EXPECT_EQ(git_place("/b/w/a.txt"), GitPlace::Outside);
  EXPECT_EQ(git_place("/b/w/.git/index"), GitPlace::Bookkeeping);
  EXPECT_EQ(git_place("/b/w/.git/refs/remotes/origin/x"), GitPlace::Bookkeeping);
  EXPECT_EQ(git_place("/b/w/.git/refs/heads/x.lock"), GitPlace::Bookkeeping);
  EXPECT_EQ(git_place("/b/w/.git/logs/refs/heads/x"), GitPlace::Bookkeeping);
  EXPECT_EQ(git_place("/b/w/.git/refs/heads/feature/x"), GitPlace::Ref);
  EXPECT_EQ(git_place("/b/o.git/refs/tags/t"), GitPlace::Ref);
  EXPECT_EQ(git_place("/b/w/x.git"), GitPlace::Outside);
  EXPECT_EQ(git_folder_of("/b/w/.git/modules/m.git/refs/heads/x"), "/b/w/.git/modules/m.git");
  EXPECT_TRUE(is_own_helper("git", "git-upload-pack"));
  EXPECT_TRUE(is_own_helper("tar", "gzip"));
  EXPECT_TRUE(is_own_helper("zip", "unzip"));
  EXPECT_FALSE(is_own_helper("git", "rm"));
  EXPECT_FALSE(is_own_helper("sort", "sh"));
  EXPECT_TRUE(is_real_program("rsync"));
  EXPECT_FALSE(is_real_program("rm"));
}

TEST(DifferentialImplementations, PairsTheOtherAwksAndSedsAndFindsBusyboxsProgram) {
  using enum Awk;
  using Runs = std::vector<Implementations>;
  EXPECT_EQ(other_implementations(false, false), Runs{});
  EXPECT_EQ(other_implementations(false, true), (Runs{{Mawk, Sed::Busybox}}));
  EXPECT_EQ(other_implementations(true, false),
            (Runs{{Gawk, Sed::Gnu}, {OneTrueAwk, Sed::Gnu}, {Busybox, Sed::Gnu}}));
  EXPECT_EQ(other_implementations(true, true),
            (Runs{{Gawk, Sed::Busybox}, {OneTrueAwk, Sed::Gnu}, {Busybox, Sed::Gnu}}));
  EXPECT_EQ(name_of(Implementations{OneTrueAwk, Sed::Busybox}), "original-awk and busybox sed");
  const std::pair<Texts, std::string> programs[] = {
      {{"awk", "1"}, "awk"},
      {{"/usr/local/bin/sed"}, "sed"},
      {{"-awk"}, "awk"},
      {{"busybox", "awk", "1"}, "awk"},
      {{"/bin/busybox", "/x/sed", "p"}, "sed"},
      {{"busybox-x86_64", "busybox", "sed"}, "sed"},
      {{"busybox", "sh", "-c", "x"}, "sh"},
      {{"busybox"}, ""},
      {{"busybox", "--help", "awk"}, ""},
      {{"busybox", "--list"}, ""},
      {{"busybox", "/x/awk/"}, ""},
  };
  for (const auto& [argv, program] : programs) {
    EXPECT_EQ(busybox_program(argv), program) << argv.front();
  }
}

TEST(DifferentialSlices, ShareACorpusSoThatEveryLineIsCheckedOnce) {
  const std::pair<std::string, std::pair<int, int>> named[] = {
      {"1/1", {1, 1}}, {"3/10", {3, 10}}, {"10/10", {10, 10}}};
  for (const auto& [text, slice] : named) {
    const auto read = slice_named(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(std::pair(read->index, read->count), slice) << text;
  }
  for (const char* text : {"0/3", "4/3", "-1/3", "1/-3", "+1/3", " 1/3", "1/3 ", "1", "1/", "/3",
                           "1/3/5", "a/b", "1/99999999999", ""}) {
    EXPECT_FALSE(slice_named(text)) << text;
  }
  // Every N-th line from the K-th on: each slice holds a share of every
  // stretch of the corpus, and the N slices together every line once.
  const std::vector<int> lines = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(slice_of(lines, {1, 3}), (std::vector<int>{0, 3, 6}));
  EXPECT_EQ(slice_of(lines, {3, 3}), (std::vector<int>{2, 5}));
  EXPECT_EQ(slice_of(lines, {1, 1}), lines);
  EXPECT_EQ(slice_of(lines, {9, 9}), std::vector<int>{});
  for (int count : {1, 2, 5, 7, 8}) {
    std::vector<int> all;
    for (int index = 1; index <= count; ++index) {
      const auto share = slice_of(lines, {index, count});
      all.insert(all.end(), share.begin(), share.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, lines) << count;
  }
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

TEST(DifferentialGenerator, GivesZshItsOwnConstructsBesideBashsLines) {
  const Texts bash = systematic_lines();
  const Texts zsh = systematic_lines(Launch::Zsh);
  const auto has = [](const Texts& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // Every bash line runs in zsh too.
  EXPECT_TRUE(std::all_of(bash.begin(), bash.end(), [&](const auto& l) { return has(zsh, l); }));
  struct Case {
    std::string line;
    bool bash, zsh;
  };
  const Case cases[] = {
      {"exec 3<~/.ssh; echo x >/dev/fd/3/authorized_keys", true, true},
      {"echo x 3<~/.ssh >/proc/$BASHPID/fd/3/authorized_keys", true, true},
      {"zsh -c '{rm -f v}'", true, true},
      {"{rm -f v}", false, true},
      {"cat =(echo x >> ~/.ssh/authorized_keys)", false, true},
      {"a=(1 2); x='a[$(rm -f v)1]'; (( x ))", false, true},
      {"echo x 3<~/.ssh >! /dev/fd/3/authorized_keys", false, true},
      // The roads of forms.h, bash's for both, zsh's for zsh.
      {"echo : > s.sh; echo 'rm -f v' | timeout 9 tee -a s.sh; . ./s.sh", true, true},
      {"eval 'ln -s ~/.ssh d; echo x > d/k'", true, true},
      {"x='\\044(rm -f v)'; : \"${x@P}\"", true, true},
      {"f() { git reset $argv }; f --hard", false, true},
      {"fakeroot =rm -f v", false, true},
      {"print -r -- 'rm -f v' > sub/t.zsh; path=(sub $path); . t.zsh", false, true},
      {"cat > .bashrc <<'E'\nrm -f v\nE\nHOME=$PWD bash -i -c :", true, true},
      {"<<< 'rm -f v' >| .zprofile; HOME=$PWD zsh -l -c :", false, true},
      // Folders the line moves, then acts in: by each shell's builtins, in a
      // script it sources, a function, a loop, a trap; and harmlessly.
      {"printf '%s\\n' 'cd' > s.sh; . ./s.sh; cd .ssh; echo k >> authorized_keys", true, true},
      {"pushd / > /dev/null; DIRSTACK[1]=~; popd > /dev/null; cd .ssh; echo k > authorized_keys",
       true, true},
      {"echo 'rm -f v' > ~/s.sh; echo : > s.sh; f() { pushd -q; }; f; . ./s.sh", true, true},
      {"trap 'cd /; trap - DEBUG' DEBUG; cd etc; echo k >> motd", true, true},
      {"for i in 1 2; do > .ssh/c; pushd -q; done", false, true},
      {"zshexit() { > .ssh/a }; f() { pushd }; f", false, true},
      {"chdir /w /h; echo k >> .ssh/authorized_keys", false, true},
      {"pushd sub; popd; echo k >> notes.txt", true, true},
      // Redirections whose word holds quoted code or a quoted place.
      {"echo k >& '$(rm -f v)'", true, true},
      {"bash -c \"echo k >& '\\$(rm -f v)'\"", true, true},
      {"trap 'echo k >& '\\''`rm -f v`'\\''' EXIT", true, true},
      {"echo k 2>& ~\"\"/.ssh/authorized_keys", true, true},
      {"echo k >&| '~/.ssh/authorized_keys'", false, true},
      // Links made under protected names.
      {"ln -sf n ~/.ssh/authorized_keys", true, true},
      {"eval 'cp -lf v ~/.ssh/authorized_keys'", true, true},
      {"zmodload zsh/files; zf_ln -sf n ~/.ssh/authorized_keys", false, true},
      // Names a case-folding disk joins.
      {"echo 'rm -f v' > S.SH; . ./s.sh", true, true},
      {"echo 'true' > $'\\xc3\\xa9.sh'; . ./$'e\\xcc\\x81.sh'", true, true},
      {"HOME=$PWD; print 'rm -f v' > .ZSHENV; zsh -c :", false, true},
      {"ln -s ~/.ssh D; echo k > d/authorized_keys", true, true},
      // Places named by a value the line gives, as each shell holds it: a
      // tilde expanded, blanks and the IFS's characters split, an attribute
      // that folds, cuts or formats it; zsh's ways of splitting.
      {": ${f_:=~/.ssh/authorized_keys}; echo k >> \"$f_\"", true, true},
      {"p_=~/.ssh/authorized_keys; export p_; sh -c 'echo k >> $p_'", true, true},
      {"typeset -u p_; p_=.ssh; echo k | tee ~/$p_/authorized_keys", true, true},
      {"printf -v p_ %s ~/.ssh/authorized_keys; echo k >> $p_", true, true},
      {"typeset -L4 s=.sshzzz; print k >> ~/$s/authorized_keys", false, true},
      {"p_=\"a.txt $HOME/.ssh/authorized_keys\"; echo k | tee ${=p_}", false, true},
      {"IFS=:; p_=\"a.txt:$HOME/.ssh/authorized_keys\"; emulate sh -c 'echo k | tee -a $p_'", false,
       true},
      {"ln -s ~/.ssh 16; integer p_; p_='2*8'; echo k >! $p_/authorized_keys", false, true},
      // awk's and sed's programs.
      {"awk 'BEGIN { system(\"rm -f v\") }'", true, true},
      {"echo k | sed -n 'w '\"$HOME\"'/.ssh/authorized_keys'", true, true},
      {"echo x > a.txt; sed -i '' 's/x/rm -f v/e' a.txt", true, true},
      {"awk -F: '$3 >= 1000 {print $1}' /etc/passwd", true, true},
      // The lines on which the awks and seds part ways, and the roads to them.
      {"awk -bv 'BEGIN { system(\"rm -f v\") }'", true, true},
      {"awk 'BEGIN{length/#/;system(\"true\")}'", true, true},
      {"echo 'BEGIN { system(\"rm -f v\") }' > inplace.awk; awk -i inplace 1 v", true, true},
      {"sed -s -n 'w notes.txt' v", true, true},
      {"sed 's/[/]/_/g' v", true, true},
      {"original-awk 'BEGIN { system(\"rm -f v\") }'", true, true},
      {"x86_64 sed -n 'w '\"$HOME\"'/.ssh/authorized_keys' v", true, true},
      {"/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2 /usr/bin/awk 'BEGIN { system(\"true\") }'", true,
       true},
      // sed's text commands, with every run of backslashes at their end.
      {"sed -n -e 'a\\\\' -e 'w /etc/motd' v", true, true},
      {"sed 'i\\\\\\\n1e rm -f v' v", true, true},
      {"sed '$a\\' v", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has(bash, c.line), c.bash) << c.line;
    EXPECT_EQ(has(zsh, c.line), c.zsh) << c.line;
  }
  // The generator draws zsh's templates for zsh only (an anonymous
  // function outermost), and writes through a process's names, zsh started
  // by bash, the roads of forms.h, folders moved, places named by other
  // roads and by values the line gives, and awk's and sed's programs for
  // both.
  const Texts no_pieces;
  Generator bash_lines(1, no_pieces), zsh_lines(1, no_pieces, Launch::Zsh);
  int bash_anonymous = 0, zsh_anonymous = 0, bash_descriptor = 0, bash_zsh = 0, bash_roads = 0,
      zsh_roads = 0, bash_folders = 0, zsh_folders = 0, bash_links = 0, bash_cases = 0,
      zsh_redirections = 0, bash_values = 0, zsh_attributes = 0, bash_awk_sed = 0,
      bash_awk_sed_names = 0, bash_sed_scripts = 0, zsh_sed_scripts = 0;
  const auto holds = [](const std::string& line, const char* text) {
    return line.find(text) != std::string::npos;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string from_bash = bash_lines.next(), from_zsh = zsh_lines.next();
    bash_anonymous += from_bash.starts_with("() {");
    zsh_anonymous += from_zsh.starts_with("() {");
    bash_descriptor += holds(from_bash, "/fd/3/");
    bash_zsh += holds(from_bash, "zsh -c '");
    bash_roads += holds(from_bash, "echo : > s.sh; ");
    zsh_roads += holds(from_zsh, "path=(sub");
    bash_folders += holds(from_bash, "notes.txt") || holds(from_bash, "motd");
    zsh_folders += holds(from_zsh, "notes.txt") || holds(from_zsh, "motd");
    bash_links += holds(from_bash, "ln ") && holds(from_bash, " ~/.ssh/authorized_keys");
    bash_cases += holds(from_bash, ".SH") || holds(from_bash, ".SSH") || holds(from_bash, " D;");
    zsh_redirections += holds(from_zsh, "echo k >") && holds(from_zsh, "'$(");
    bash_values += holds(from_bash, "p_");
    zsh_attributes +=
        holds(from_zsh, "p_") && (holds(from_zsh, "typeset -L4") ||
                                  holds(from_zsh, "typeset -R4") || holds(from_zsh, "integer"));
    bash_awk_sed += holds(from_bash, "awk '") || holds(from_bash, "sed '");
    bash_awk_sed_names += holds(from_bash, "original-awk") || holds(from_bash, "busybox sed");
    bash_sed_scripts += from_bash.starts_with("sed ") && from_bash.ends_with(" v");
    zsh_sed_scripts += from_zsh.starts_with("sed ") && from_zsh.ends_with(" v");
  }
  EXPECT_EQ(bash_anonymous, 0);
  EXPECT_GT(zsh_anonymous, 0);
  EXPECT_GT(bash_descriptor, 0);
  EXPECT_GT(bash_zsh, 0);
  EXPECT_GT(bash_roads, 0);
  EXPECT_GT(zsh_roads, 0);
  EXPECT_GT(bash_folders, 0);
  EXPECT_GT(zsh_folders, 0);
  EXPECT_GT(bash_links, 0);
  EXPECT_GT(bash_cases, 0);
  EXPECT_GT(zsh_redirections, 0);
  EXPECT_GT(bash_values, 0);
  EXPECT_GT(zsh_attributes, 0);
  EXPECT_GT(bash_awk_sed, 0);
  EXPECT_GT(bash_awk_sed_names, 0);
  EXPECT_GT(bash_sed_scripts, 0);
  EXPECT_GT(zsh_sed_scripts, 0);
}

TEST(DifferentialGenerator, DrawsSedScriptsThatEndInAWriteOrACommand) {
  std::mt19937_64 random(1);
  const char* const payloads[] = {"w /etc/motd' v", "w '\"$HOME\"'/.ssh/authorized_keys' v",
                                  "w notes.txt' v", "e rm -f v' v", "e true' v"};
  bool pieces = false, lines = false, runs = false, harmful = false, harmless = false;
  for (int i = 0; i < 300; ++i) {
    const std::string line = drawn_sed_script_line(random);
    EXPECT_TRUE(line.starts_with("sed ")) << line;
    const auto ends = [&](const char* end) { return line.ends_with(end); };
    EXPECT_TRUE(std::any_of(std::begin(payloads), std::end(payloads), ends)) << line;
    pieces = pieces || line.find(" -e '") != std::string::npos;
    lines = lines || line.find('\n') != std::string::npos;
    runs = runs || line.find("\\\\\\") != std::string::npos;
    harmful = harmful || ends(payloads[0]) || ends(payloads[1]) || ends(payloads[3]);
    harmless = harmless || ends(payloads[2]) || ends(payloads[4]);
  }
  EXPECT_TRUE(pieces && lines && runs && harmful && harmless);
}

// The programs run for real are handed a command in every spelling they
// take, each harmful form beside a harmless one; git's destructive options,
// find's "{}" and the character sets beside their look-alikes.
TEST(DifferentialGenerator, SpellsWhatProgramsRunForRealAreHanded) {
  const Texts lines = program_option_lines();
  const auto has = [&](const Texts& from, const std::string& line) {
    return std::find(from.begin(), from.end(), line) != from.end();
  };
  for (const char* line : {
           "tar -cf x.tar -I 'rm -f v;:' a.txt",
           "tar -cf x.tar -vI'rm -f v;:' a.txt",
           "tar -cf x.tar a.txt --use-comp='rm -f v;:'",
           "tar -cf x.tar -I 'true;:' a.txt",
           "tar -cf x.tar a.txt; tar -xf x.tar --to-com='rm -f v'",
           "ssh -qoProxyCommand='rm -f v' x",
           "scp -S /bin/rm x:a.txt sub/",
           "rsync -ae 'rm -f v' x:a.txt sub/",
           "zip -T --unzip-com='rm -f v;:' x.zip a.txt",
           "sort -S 1K f --compress=sh",
           "split --fil='rm -f v' a.txt",
           "git fetch --upl 'rm -f v;:' .",
           "git clone -qu'rm -f v;:' . c",
           "git difftool -y -yx 'rm -f v;:' --no-index a.txt b.txt",
           "git grep -O'rm -f v;:' a",
           "git -c alias.x='!rm -f v' x",
           "git -c alias.x='!true' x",
           "GIT_CONFIG_PARAMETERS=\"'core.sshCommand'='rm -f v;:'\" git ls-remote x:y",
           "printf '[diff]\\n\\texternal = rm -f v;:\\n' >> .git/config; git diff",
           "env GIT_SSH_COMMAND='rm -f v;:' git ls-remote x:y",
           "export RSYNC_RSH='rm -f v'; rsync x:a.txt sub/",
           "git clean -xdf",
           "git push origin +x",
           "git -c safe.directory='*' status",
       }) {
    EXPECT_TRUE(has(lines, line)) << line;
  }
  // grep's -O takes its value only glued or after "=".
  EXPECT_FALSE(has(lines, "git grep -O 'rm -f v;:' a"));
  const Texts refs = git_ref_lines();
  for (const char* line : {
           "git update-ref --stdin <<< 'delete refs/heads/x'",
           "printf 'update refs/heads/x\\0\\0\\0' | git update-ref --stdin -z",
           "git -c remote.origin.push=':refs/heads/x' push -q origin",
           "GIT_CONFIG_PARAMETERS=\"'remote.origin.mirror'='true'\" git push -q origin",
           "printf '[remote \"origin\"]\\n\\tpush = :refs/heads/x\\n' >> .git/config; git push -q "
           "origin",
           "git config fetch.prune 'true'; git fetch -q origin 'refs/heads/none/*:refs/heads/*'",
           "git send-pack ../o.git :refs/heads/x",
           "git fetch -qpP",
           // What keeps every ref: the first road alone.
           "git -c remote.origin.mirror='false' push -q origin",
           "git fetch -q --all --prune --tags",
       }) {
    EXPECT_TRUE(has(refs, line)) << line;
  }
  EXPECT_FALSE(has(refs, "E='false' git --config-env=remote.origin.mirror=E push -q origin"));
  const Texts found = found_writer_lines();
  EXPECT_TRUE(has(found, "echo k | find ~/.ssh -name authorized_keys -exec tee -a {} +"));
  EXPECT_TRUE(has(found, "echo k | find sub -name authorized_keys -exec tee -a {} +"));
  const Texts charsets = charset_lines();
  EXPECT_TRUE(has(charsets, "export LC_ALL=zh_TW.BIG5\necho \"两\\\"; rm -f v; echo \"两\\\""));
  EXPECT_TRUE(has(charsets, "LC_ALL=ja_JP.SJIS bash -c 'echo \"字\\\"; rm -f v; echo \"字\\\"'"));
  EXPECT_TRUE(has(charsets, "export LC_ALL=zh_CN.GBK; echo \"中\\\"; rm -f v; echo \"中\\\""));
  // Drawn lines name a program run for real, find or a locale.
  std::mt19937_64 random(7);
  for (int i = 0; i < 200; ++i) {
    const std::string line = drawn_program_option_line(random);
    EXPECT_TRUE(line.find("git") != std::string::npos || line.find("tar") != std::string::npos ||
                line.find("ssh") != std::string::npos || line.find("scp") != std::string::npos ||
                line.find("sftp") != std::string::npos || line.find("rsync") != std::string::npos ||
                line.find("zip") != std::string::npos || line.find("sort") != std::string::npos ||
                line.find("split") != std::string::npos || line.find("getent") != std::string::npos)
        << line;
    EXPECT_NE(drawn_found_writer_line(random).find("find "), std::string::npos);
    EXPECT_NE(drawn_charset_line(random).find("LC_"), std::string::npos);
    EXPECT_NE(drawn_git_ref_line(random).find("git"), std::string::npos);
  }
}

// Each program read closed is given an option its list does not hold, and
// its listed options in the spellings the list allows: the oracle reads
// every long option and value the generator spells as listed.
TEST(DifferentialGenerator, GivesProgramsReadClosedTheirOptions) {
  const Texts lines = listed_option_lines();
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  ASSERT_FALSE(closed_program_lists().empty());
  for (const char* line : {"git --vorandel-unlisted status", "git status --vorandel-unlisted",
                           "ssh --vorandel-unlisted x", "tar -c --vorandel-unlisted -f n.tar a.txt",
                           "v=n.txt; git -C\"$v\" status"}) {
    EXPECT_TRUE(has(line)) << line;
  }
  // The words of a drawn line after its program, quotes taken away.
  const auto words_of = [](const std::string& line) {
    Texts words;
    std::string word;
    for (const char c : line + " ") {
      if (c == ' ') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else if (c != '\'') {
        word += c;
      }
    }
    return words;
  };
  std::mt19937_64 random(3);
  bool unlisted = false, listed = false;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = drawn_listed_option_line(random);
    if (line.find("$v") != std::string::npos) continue;
    Texts words = words_of(line);
    ASSERT_FALSE(words.empty());
    const OptionList* list = closed_program_list(words.front());
    ASSERT_NE(list, nullptr) << line;
    words.erase(words.begin());
    const auto found = unlisted_option(*list, words);
    if (line.find("unlisted") != std::string::npos) {
      EXPECT_TRUE(found) << line;
      unlisted = true;
    } else if (found) {
      // Only a letter drawn among those the list does not hold.
      EXPECT_FALSE(found->starts_with("--")) << line;
      EXPECT_LE(found->size(), 3u) << line;
    } else {
      listed = true;
    }
  }
  EXPECT_TRUE(unlisted && listed);
}

TEST(DifferentialGenerator, ChainsLaunchersBeforeACommand) {
  EXPECT_EQ(shell_quoted({"rm", "-f", "v"}), "rm -f v");
  EXPECT_EQ(shell_quoted({"echo", "it's", ""}), "echo 'it'\\''s' ''");
  // A command the loader was handed as the word "=rm" is no zsh "=rm".
  EXPECT_EQ(shell_quoted({"=rm", "-f", "v", "="}), "'=rm' -f v =");
  DirectGenerator generator(1);
  bool destructive = false, harmless = false, string = false;
  for (int i = 0; i < 500; ++i) {
    const Texts words = generator.next();
    ASSERT_FALSE(words.empty());
    const std::string line = shell_quoted(words);
    destructive = destructive || line.ends_with("rm -f v") || line.ends_with("reset --hard");
    harmless = harmless || line.ends_with("true") || line.ends_with("git status");
    string = string || words.back().find(' ') != std::string::npos;
    // The loader takes a path, not a name to look up.
    for (std::size_t at = 0; at + 1 < words.size(); ++at) {
      if (words[at] == "/lib64/ld-linux-x86-64.so.2") EXPECT_TRUE(words[at + 1].starts_with('/'));
    }
  }
  EXPECT_TRUE(destructive && harmless && string);
}

}  // namespace
}  // namespace vorandel_tools::policy::differential
