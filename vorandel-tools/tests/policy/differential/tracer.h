#pragma once

// Runs one shell line in real bash so that nothing it names ever runs, and
// records what bash tried.
//
// A ptrace tracer of our own follows every process of the run; a seccomp
// filter stops a process only at the entry of the calls below, nowhere else.
// At execve and execveat the tracer reads the program's path and argv: bash
// and dash (by their files, however named) are let through and traced in
// turn; any other program is recorded (each once) and its call fails without
// running: with ENOENT where no such file is (so that a search along PATH
// goes on), else with EACCES. Every open, openat, openat2 or creat with
// write intent, and every truncate, rename, link, symlink, mkdir, mknod and
// unlink, is recorded with its path made absolute and let through (the
// sandbox makes it harmless). A signal reaches only the run's own processes
// (its process group is its own). A run past its time is killed, every
// process of it, and marked as timed out.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "policy/differential/sandbox.h"
#include "vorandel_platform/result.h"

namespace vorandel_tools::policy::differential {

struct Exec {
  std::string path;  // as the call named it
  std::vector<std::string> argv;
  bool ran = false;  // a shell, let through
};

struct Trace {
  std::vector<Exec> execs;           // in the order tried; the run's own bash is not one
  std::vector<std::string> written;  // absolute and normalised, each once
  bool timed_out = false;
};

// Runs `bash -c line` in the worker's sandbox, laid out anew. A failure is
// the harness's own (the sandbox, a fork), never the line's.
vorandel_platform::Result<Trace> trace_line(std::string_view line, const Sandbox& sandbox,
                                            int worker, std::chrono::milliseconds limit);

}  // namespace vorandel_tools::policy::differential
