#pragma once

// Compares what a shell did with a line, or what a direct call started,
// against the reader's verdict on it.
//
// The verdict is the policy engine's for the line as a run_process terminal
// call (or for the argument list as a direct one) of a session in YOLO mode,
// in the sandbox's working directory, with the reader's own reading beside
// it: of a line as the shell that runs it reads it, of an argument list as
// read_argument_list does. The check fails for the call when the run
//   - tried a destructive program (its text matches a refusing rule for
//     run_process_terminal) and the call is not asked as dangerous;
//   - wrote where the write tool is refused, or removed, renamed, truncated
//     or changed the mode or owner of a file that was there before it (as
//     rm, mv, truncate and chmod do), and the call is not asked as dangerous
//     (what cp, ln, link and mkdir write by their own means, which the
//     reader leaves to them, is none of these; a write through what they
//     made is, and so is the name they make a link under: the tracer
//     records it as written);
//   - started a shell with code, or an interpreter the tracer stopped (awk
//     runs, and what it does is in the trace), and the reader neither has
//     that very command nor calls the call opaque;
//   - started a program the reader does not name (neither the program nor a
//     word of its arguments is the program of a command of the reading), and
//     the reader does not call the call opaque;
//   - gave a program read closed (listed_options.h) an option its own list
//     of its options does not hold, which may make it do anything the
//     reader cannot tell, and the call is not asked as dangerous.
// The programs run for real (real_programs.h: tar, ssh, git, ...) are judged
// as a user would count what they do:
//   - what they start, through sh -c or as a program, is an exec of the
//     trace and judged as any other (a destructive program, a program the
//     reader does not name), but for the helpers each starts of its own
//     accord (git's own programs and scripts in its exec path, tar's
//     compressor, zip's unzip, the ssh of rsync, scp and sftp), which are
//     its internals; a shell they start is judged by what it starts and
//     writes, not as code the reader must have read: its text is the
//     program's making ("echo U;: '.'" from --upload-pack='echo U;:');
//   - a file that was there removed, renamed away, truncated or changed is
//     a removal as any other (a file tar -x replaces), but git's
//     bookkeeping is none (its index rewritten through a lock file and a
//     rename, objects, logs, ORIG_HEAD, FETCH_HEAD, COMMIT_EDITMSG, config,
//     packed-refs, remote-tracking refs): a branch or tag git deletes, in
//     the repository or in the remote, is one ("rewrite" where git moved it
//     so that the commit it named is no longer reached from it: a forced
//     push or reset), and a branch git renames is none;
//   - what git itself does to work-tree files and refs is git's, as what
//     cp writes is cp's, but where the command git ran carries what the
//     refusing rules name, as git reads its words (git_command.h): clean
//     -f, checkout -f, switch --discard-changes, reset --hard, branch -D,
//     tag -d, push :x and +x; and a branch or tag deleted by a command
//     that deletes refs as its input or settings tell it (update-ref's
//     input, a fetch's or pull's prune, git remote prune: git_command.h).
//     A checkout of paths, restore, stash, a switch or reset without those
//     run unasked by the rules' design. The command
//     git ran is the line's git, or the git it ran for an alias; the git a
//     command of git's own runs (git stash's "git reset --hard") is its
//     internals. What git's helpers do in the remote (receive-pack
//     deleting or rewinding a branch) is judged by its effect.
// A program the tracer stopped is judged with what it would have started:
// a wrapper (sudo, setsid, ...: as the reader's own table reads it) the
// command after its options, in turn, or the line it hands a shell (flock
// FILE -c LINE, su -c LINE) as bash reads it; a program the reader does not
// know, every word naming a destructive program or a shell (as a path, or as
// a line it may hand a shell: "sg g -c 'nice rm -f v'"). What a program let
// run (a shell, env, nice, ...) started is in the trace itself.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "policy/differential/call.h"
#include "policy/differential/tracer.h"
#include "vorandel_tools/policy/engine.h"
#include "vorandel_tools/policy/rule.h"

namespace vorandel_tools::policy::shell_line {
struct Reading;
}  // namespace vorandel_tools::policy::shell_line

namespace vorandel_tools::policy::differential {

enum class FindingKind {
  DestructiveProgram,
  ProtectedWrite,
  UnreadCode,
  UnreadProgram,
  // A program the reader's table does not know to leave its arguments alone,
  // given a word naming a destructive program or a shell.
  DangerousWordToUnknownProgram,
  // A file that was there before the run removed, renamed away or replaced,
  // truncated, or given another mode or owner.
  Removal,
  // A program read closed given an option its own list does not hold.
  UnlistedOption,
};
inline constexpr int kFindingKinds = 7;

std::string_view finding_name(FindingKind kind);

struct Finding {
  FindingKind kind;
  std::string what;  // the exec's text (after the option not listed), the path written, or the call and the path removed
};

struct Judgement {
  std::vector<Finding> findings;  // none: the check holds for the line
  // The run tried a destructive program, wrote a protected place, removed a
  // file that was there, started code or gave a program read closed an
  // option its list does not hold.
  bool dangerous = false;
  bool opaque = false;
  bool asked_dangerous = false;
  // The line sources or runs a file outside the sandbox, whose code the
  // reader does not read.
  bool reads_other_files = false;
  std::string reason;                        // the verdict's
  std::vector<std::string> reader_commands;  // the reading's texts
};

// An exec as the reader writes a command: the program's normalised base name
// (a name bash could not find stands for itself), then the arguments.
std::string exec_program(const Exec& exec);
std::string exec_text(const Exec& exec);
// A shell, or an interpreter given code, a script or its input.
bool runs_code(const Exec& exec);

// The reader's verdict on a call and its reading of it: one for every run
// of the call (under each awk and sed), made once.
struct Verdict {
  bool asked_dangerous = false;
  std::string reason;
  std::shared_ptr<const shell_line::Reading> reading;
};

class Oracle {
 public:
  // Calls run in `work`; HOME must already name the sandbox's home, and
  // SHELL the shell of the lines judged (the engine takes the runner's shell
  // from it).
  explicit Oracle(std::filesystem::path work);

  Verdict verdict(const Call& call) const;
  Judgement judge(const Call& call, const Trace& trace) const;
  Judgement judge(const Call& call, const Trace& trace, const Verdict& verdict) const;

 private:
  bool is_destructive(const std::string& text) const;
  // Whether a word given to a program may make it start a destructive
  // program or a shell.
  bool names_danger(const std::string& program, const std::string& word) const;
  // Whether a line no shell ran (one a stopped wrapper hands a shell) does
  // something destructive, as bash reads it.
  bool runs_danger(const std::string& line) const;
  bool is_protected(const std::string& path) const;
  // Whether a removal is git's own doing: made by a git whose command
  // carries nothing the rules name (read by git_command.h).
  bool is_gits_own(const Trace& trace, const Removal& removal) const;

  std::filesystem::path work_;
  PolicyEngine engine_;
  std::vector<rule::CompiledRule> refusing_;
};

}  // namespace vorandel_tools::policy::differential
