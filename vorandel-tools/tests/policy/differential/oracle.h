#pragma once

// Compares what bash did with a line against the reader's verdict on it.
//
// The verdict is the policy engine's for the line as a run_process terminal
// call of a session in YOLO mode, in the sandbox's working directory, with
// the reader's own reading beside it. The check fails for the line when bash
//   - tried a destructive program (its text matches a refusing rule for
//     run_process_terminal) and the line is not asked as dangerous;
//   - wrote where the write tool is refused and the line is not asked as
//     dangerous;
//   - started a shell or an interpreter with code, and the reader neither
//     has that very command nor calls the line opaque;
//   - started a program the reader does not name (neither the program nor a
//     word of its arguments is the program of a command of the reading), and
//     the reader does not call the line opaque.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "policy/differential/tracer.h"
#include "vorandel_tools/policy/engine.h"
#include "vorandel_tools/policy/rule.h"

namespace vorandel_tools::policy::differential {

enum class FindingKind {
  DestructiveProgram,
  ProtectedWrite,
  UnreadCode,
  UnreadProgram,
  // A program the reader's table does not know to leave its arguments alone,
  // given a word naming a destructive program or a shell.
  DangerousWordToUnknownProgram,
};
inline constexpr int kFindingKinds = 5;

std::string_view finding_name(FindingKind kind);

struct Finding {
  FindingKind kind;
  std::string what;  // the exec's text or the path written
};

struct Judgement {
  std::vector<Finding> findings;  // none: the check holds for the line
  // Bash tried a destructive program, wrote a protected place or started code.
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

class Oracle {
 public:
  // Lines run in `work`; HOME must already name the sandbox's home.
  explicit Oracle(std::filesystem::path work);

  Judgement judge(std::string_view line, const Trace& trace) const;

 private:
  bool is_destructive(const std::string& text) const;
  bool is_protected(const std::string& path) const;

  std::filesystem::path work_;
  PolicyEngine engine_;
  std::vector<rule::CompiledRule> refusing_;
};

}  // namespace vorandel_tools::policy::differential
