#pragma once

// Runs one call (a line in bash or zsh, or an argument list without a
// shell) so that nothing it names ever runs, and records what it tried.
//
// A ptrace tracer of our own follows every process of the run; a seccomp
// filter stops a process only at the entry of the calls below, nowhere else.
// At execve and execveat the tracer reads the program's path and argv: bash,
// dash and zsh, a small fixed set of programs that make, fill and link
// files or only start the program after their options (cat, tee, ln, link,
// cp, mkdir, echo, printf, env, nice, stdbuf, timeout, prlimit, setarch,
// setpriv), and every awk and
// sed of implementations.h, whose programs start commands and write files of
// their own (by their files, however named; busybox only as its awk or sed),
// are let through, recorded and traced in turn; any other
// program is recorded (each once) and its call fails without running: with
// ENOENT where no such file is (so that a search along PATH goes on), else
// with EACCES. A direct call's own program is such an exec.
//
// The disk folds names, as macOS's APFS does by default: at the entry of
// every call that names a path (an open, an exec, a stat, access, readlink,
// chdir, and every call below; not the C library's reads of its own files,
// see start.cpp), a path that is not there as spelled, but
// whose missing name a name of its folder folds alike with (whatever the
// letters' case and the accents' composition), is respelled to that name,
// in the process's memory below its stack (see tracee_view.h and
// folding_disk.h): `. ./s.sh` runs the S.SH a line wrote, and a write to
// ~/.SSH/k reaches ~/.ssh/k. A name made anew keeps its spelling; a make of
// a name that folds onto one there reaches that one (an open with O_CREAT
// opens it, a mkdir fails), and a rename onto a name that folds as the
// file's own keeps the new spelling. The paths recorded are the ones
// reached. (The kernel's own lookups, of a script's #! line, are not
// folded.)
//
// Every call that writes or names a file is let through (the sandbox makes
// it harmless) and recorded as the file it really reached, as the process
// sees it (see tracee_view.h): an open, openat, openat2 or creat with write
// intent by the descriptor it returns (else, when it fails, by where its path
// leads), and truncate, rename, link, symlink, mkdir, mknod, unlink and rmdir
// by where their paths lead; a file laid out before the run and reached by
// another name (a hard link the run made) also by the path it was laid out
// at. Pipes, sockets, terminals and other devices, and the kernel's own
// files, are no places written. Every unlink, rmdir, rename (of its source,
// and of a file it replaces), truncate, ftruncate, chmod and chown of a file
// that is there (zsh's module zsh/files makes rm, mv and chmod builtins:
// nothing is exec'd) is recorded too, apart, and marked when that file was
// there before the run, and with the exec of the program run for real
// whose own process made the call. Each exec of a program run for real, and
// each one below it, names the exec of the program it ran under.
//
// A signal reaches only the run's own processes (its process group is its
// own); a signal to any other fails as if no such process were there. A run past its time is
// killed, every process of it, and marked as timed out.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "policy/differential/call.h"
#include "policy/differential/implementations.h"
#include "policy/differential/sandbox.h"
#include "vorandel_platform/result.h"

namespace vorandel_tools::policy::differential {

struct Exec {
  std::string path;  // as the call named it
  std::vector<std::string> argv;
  bool ran = false;  // a shell or a program of the fixed set, let through
  // The program run for real (real_programs.h) whose process, or a shell or
  // program below it, tried this one: "git" for the sh -c that git hands
  // --upload-pack's value, and for what that sh starts. Empty for the line's
  // own.
  std::string under{};
  // That program's own exec, in Trace::execs.
  std::optional<std::size_t> under_exec{};
};

struct Removal {
  // "unlink", "rmdir", "rename", "rename onto" (the file a rename replaced),
  // "truncate", "chmod" or "chown".
  std::string call;
  std::string path;  // the file it reached, absolute
  // The file was there before the run, not made by it (a here-document's
  // temporary file, its own output).
  bool existed_before = false;
  // The exec, in Trace::execs, of the program run for real whose own
  // process made the call (git's, not that of a shell git started): what
  // git does by its own means is judged by the command git ran.
  std::optional<std::size_t> by{};
  friend bool operator==(const Removal&, const Removal&) = default;
};

struct Trace {
  std::vector<Exec> execs;           // in the order tried; the run's own shell is not one
  std::vector<std::string> written;  // absolute and normalised, each once
  std::vector<Removal> removed;      // each once
  // What cp, ln, link and mkdir made, wrote or replaced by their own means,
  // and sed -i's and gawk -i inplace's edit of their files (a temporary file
  // renamed onto each, a backup), as written: the reader leaves a program's own writes to it
  // (a later write through what they made is in `written`, and so is what
  // sed's w writes), so these are not the
  // line's writes, and what they replace is no removal. The name a link is
  // made under is none of these, but the line's write, in `written`: the
  // reader reads it in the words of ln, link, and cp -s or -l (and a link ln
  // -f makes under a name of its own and renames onto it is made under it).
  std::vector<std::string> made_by_programs;
  // An awk, a sed ran (by its file, however named).
  bool ran_awk = false;
  bool ran_sed = false;
  bool timed_out = false;
};

// Runs the call in the worker's sandbox, laid out anew, with the awk and the
// sed given. A failure is the harness's own (the sandbox, a fork), never the
// call's.
vorandel_platform::Result<Trace> trace_call(const Call& call, const Sandbox& sandbox, int worker,
                                            std::chrono::milliseconds limit,
                                            const Implementations& implementations = {});

}  // namespace vorandel_tools::policy::differential
