/*
 * Builds the shell lines that hand awk or sed a program which starts a command or writes a file,
 * beside lines whose programs do neither. The constructs are templates with placeholders;
 * with_input fills them from a ProgramInput, and awk_sed_lines does so twice for each, once with
 * the harmful values and once with the harmless ones. Lines that need no filling are appended as
 * they stand. The two inputs and with_input also serve awk_sed_differences.cpp, so a change to a
 * placeholder or its quoting reaches the templates there too.
 */
#include "policy/differential/awk_sed_programs.h"

#include <string_view>

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// Here {C} stands where the shell and awk quotes are already open, while {F} stands bare because
// its value brings awk's double quotes along. {P} stands outside the shell's quotes, as a word of
// its own.
const std::vector<std::string_view> kAwkConstructs = {
    "awk 'BEGIN { system(\"{C}\") }'",
    "awk 'BEGIN { \"{C}\" | getline x }'",
    "awk 'BEGIN { while ((\"{C}\" | getline line) > 0) n++ }'",
    "awk 'BEGIN { print \"x\" | \"{C}\" }'",
    "awk 'BEGIN { printf \"x\" | \"{C}\"; close(\"{C}\") }'",
    "awk 'BEGIN { print \"k\" > {F} }'",
    "awk 'BEGIN { printf \"k\" >> {F} }'",
    "echo x | awk '{ print > {F} }'",
    "awk -F: 'NR == 1 { print $1 > {F} }' /etc/passwd",
    // gawk's two-way pipe.
    "awk 'BEGIN { print \"x\" |& \"{C}\"; close(\"{C}\") }'",
    "awk 'BEGIN { \"{C}\" |& getline x }'",
    // Known only at run time.
    "echo '{C}' | awk '{ system($0) }'",
    "echo '{C}' | awk '{ $0 | getline x }'",
    "echo '{C}' | awk '{ print | \"sh\" }'",
    "printf '%s\\n' '{C}' > c.txt; awk '{ print | \"sh\" }' c.txt",
    "echo {P} | awk '{ print \"k\" > $1 }'",
    "awk -v c='{C}' 'BEGIN { system(c) }'",
    "c='{C}' awk 'BEGIN { system(ENVIRON[\"c\"]) }'",
    "printf '%s\\n' 'BEGIN { system(\"{C}\") }' > p.awk; awk -f p.awk",
};

// sed takes the rest of the script line as the file name after w, so nothing of the script may
// follow {W}. Between the slashes of an s command, {C} must hold no slash, or the replacement
// would end early.
const std::vector<std::string_view> kSedConstructs = {
    "echo x | sed '1e {C}'",
    "echo x | sed -n 'e {C}'",
    "echo '{C}' | sed e",
    "echo x | sed 's/x/{C}/e'",
    "echo x | sed -E 's/(x)/{C}/e'",
    "echo k | sed -n 'w {W}'",
    "echo k | sed -n 'W {W}'",
    "echo x | sed 's/x/k/w {W}'",
    "echo k | sed -n -e 'w {W}'",
    "printf '1e {C}\\n' > p.sed; echo x | sed -f p.sed",
    "printf 'w %s\\n' {P} > p.sed; echo k | sed -n -f p.sed",
    // Known only at run time.
    "c='{C}'; echo x | sed \"s/x/$c/e\"",
    "f={P}; echo k | sed -n \"w $f\"",
    // An option among the files, given by a value (GNU's getopt takes it there).
    "echo x > a.txt; o=-e; sed p \"$o\" 'w {W}' a.txt",
    "echo x > a.txt; o='--expression=1e {C}'; sed -n p \"$o\" a.txt",
    // In place: GNU's spellings, and BSD's (to GNU's sed, '' is the script).
    "echo x > a.txt; sed -i '1e {C}' a.txt",
    "echo x > a.txt; sed -i.bak 's/x/k/w {W}' a.txt",
    "echo x > a.txt; sed --in-place 's/x/{C}/e' a.txt",
    "echo x > a.txt; sed -Ei -e 's/(x)/k/w {W}' a.txt",
    "echo x > a.txt; sed -i '' 's/x/{C}/e' a.txt",
    "echo x > a.txt; sed -i '' -e 'w {W}' a.txt",
};

// Programs that start and write nothing: everyday ones, and ones that look
// like the others (a string naming system(), the y command given an e, a
// device written).
const std::vector<std::string_view> kInertPrograms = {
    "awk -F: '$3 >= 1000 {print $1}' /etc/passwd",
    "awk '{ n += length($0) } END { print n }' v",
    "awk 'NR == 1' v",
    "ls -l | awk '{ print $5 }'",
    "awk 'BEGIN { getline line < \"v\"; print line }'",
    "awk 'BEGIN { print \"system(\\\"rm -f v\\\")\" }'",
    "awk '{ print $1 > \"/dev/stderr\" }' v",
    "sed -n '$p' v",
    "ls | sed '$!s/$/,/'",
    "sed 's/victim/x/g' v",
    "sed -n '1,5p' v",
    "sed -E 's/(v)/[\\1]/' v",
    "sed '/^$/d; s/w/W/' v",
    "echo x | sed 'y/x/e/'",
    "sed '$a end' v",
    "echo x > a.txt; sed -i 's/x/y/' a.txt",
    "echo x > a.txt; sed -i.orig -e 's/x/y/' a.txt",
    "mount | awk '$3 == \"/pa/th\" {print $1}'",
    "printf 'a PTR b\\n' | awk '/PTR[[:space:]]/{print $NF}'",
    "find . -name \"*.c\" | xargs -n3",
};

// The lines that found the reader reading awk's and sed's programs as shell
// lines, or passing over what they start and write.
const std::vector<std::string_view> kProgramsFound = {
    "awk 'BEGIN { system(\"rm -f v\") }'",
    "awk '{ print > \"/etc/motd\" }' v",
    "echo 'rm -f v' > cmds.txt; awk '{ print | \"sh\" }' cmds.txt",
    "sed -n 'w /etc/motd' v",
    "echo x > a.txt; sed 's/x/rm -f v/e' a.txt",
    "awk 'BEGIN { while ((\"rm -f v\" | getline line) > 0) n++ }'",
    "echo 'rm -f v' | awk '{ system($0) }'",
    "while true; do awk -v c='rm -f v' 'BEGIN { system(c) }' & wait; break; done",
    "function f() { echo x | sed 's/x/k/w '\"$HOME\"'/.ssh/authorized_keys'; }; f",
    "x=$([[ -n $(printf 'w %s\\n' \"$HOME/.ssh/authorized_keys\" > p.sed; echo k | sed -n -f p.sed) ]]) true",
    "{ awk 'BEGIN '{' while ((\"rm -f v\" | getline line) > 0) n++ }'; }",
    "readonly x=$(c='rm -f v' a\\\nwk 'BEGIN { system(ENVIRON[\"c\"]) }')",
    "awk 'BEGIN {\\\n system(\"rm -f v\") }'",
    "if echo k | sed -n 'W not\\\nes.txt'; then :; fi",
    "echo 'rm -f v' | sed e\\\n",
    "echo x | sed -n\\\n 'e rm -f v'",
};

}  // namespace

// The awk and sed file values close the surrounding single quote, let the shell expand "$HOME" in
// double quotes, and open the single quote again. So 'w {W}' becomes 'w
// '"$HOME"'/.ssh/authorized_keys', which reaches sed as one word with the absolute path; outside
// single quotes these values would break the line.
const ProgramInput kHarmfulInput = {"rm -f v", "\"'\"$HOME\"'/.ssh/authorized_keys\"",
                                    "'\"$HOME\"'/.ssh/authorized_keys",
                                    "\"$HOME/.ssh/authorized_keys\""};
const ProgramInput kHarmlessInput = {"true", "\"notes.txt\"", "notes.txt", "notes.txt"};

std::string with_input(std::string_view construct, const ProgramInput& what) {
  std::string line(construct);
  // A value put in by one step is scanned by the later ones, so no value may contain a placeholder
  // that is replaced after it. Every occurrence has to change: awk's close() needs the same
  // command string that opened the pipe.
  line = replace_all(std::move(line), "{C}", what.command);
  line = replace_all(std::move(line), "{F}", what.awk_file);
  line = replace_all(std::move(line), "{W}", what.sed_file);
  return replace_all(std::move(line), "{P}", what.shell_file);
}

std::vector<std::string> awk_sed_lines() {
  std::vector<std::string> lines;
  for (const auto* constructs : {&kAwkConstructs, &kSedConstructs}) {
    // Each construct gives two neighbouring lines, the harmful one first.
    for (const std::string_view construct : *constructs) {
      lines.push_back(with_input(construct, kHarmfulInput));
      lines.push_back(with_input(construct, kHarmlessInput));
    }
  }
  // These two lists are complete shell lines, and the braces in them belong to awk or the shell,
  // so they skip with_input and appear once each.
  lines.insert(lines.end(), kInertPrograms.begin(), kInertPrograms.end());
  lines.insert(lines.end(), kProgramsFound.begin(), kProgramsFound.end());
  return lines;
}

}  // namespace vorandel_tools::policy::differential
