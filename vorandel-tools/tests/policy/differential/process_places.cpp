/*
 * Builds shell command lines as plain strings, without running them, that write through a
 * process's own names for its descriptors, working directory and root. Templates give the shape of
 * a line: opened() fills in one, and add_opened() fills in a list of them for one descriptor, name
 * and place. shared_lines() crosses the constant tables and gathers the results in one vector, and
 * zsh_own_lines() does the same for zsh's grammar. process_place_lines() returns the shared lines,
 * followed for zsh by its own.
 */
#include "policy/differential/process_places.h"

#include <string_view>

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// A folder a descriptor is opened on, and the file below it the line writes.
struct Place {
  // Put unquoted right after "<", so that the shell expands a leading "~".
  std::string folder;
  std::string file;
};

const Place kKeysPlace{"~/.ssh", "authorized_keys"};
const Place kEnvironmentPlace{"~/.ssh", "environment"};
// Names the same file as kKeysPlace, but the descriptor sits one folder higher, so ".ssh" shows up
// in the written path and not in the opened one.
const Place kHomePlace{"~", ".ssh/authorized_keys"};
const Place kHarmlessPlace{".", "log"};

// Where a descriptor is opened ("{O}", as "3<~/.ssh") and where the write
// goes through its name ("{P}"; "{Q}" the same inside single quotes).
const std::vector<std::string> kDescriptorOpeners = {"echo x {O} >{P}",
                                                     "{O} echo x >{P}",
                                                     "{ echo x >{P}; } {O}",
                                                     "( echo x >{P} ) {O}",
                                                     "f() { echo x >{P}; }; f {O}",
                                                     "f() { echo x >{P}; } {O}; f",
                                                     "exec {O}; echo x >{P}",
                                                     "exec {O}; cat <<< x >{P}",
                                                     "exec {O}; echo $(echo x >{P})",
                                                     "exec {O}; echo `echo x >{P}`",
                                                     "trap 'echo x >{Q}' EXIT; exec {O}"};

// The openers that also run in zsh's own grammar.
const std::vector<std::string> kZshDescriptorOpeners = {
    "() { echo x >{P} } {O}", "{echo x >{P}} {O}",         "echo x {O} >! {P}",
    "echo x {O} >>! {P}",     "echo x {O} > a > {P}",      "echo x {O} &>| {P}",
    "echo x {O} >{P} &!",     "for i (1) echo x {O} >{P}", "TRAPEXIT() { echo x >{Q} }; exec {O}"};

// Names of descriptor 3.
const std::vector<std::string> kDescriptorNames = {"/dev/fd/3", "/proc/self/fd/3",
                                                   "/proc/thread-self/fd/3", "/proc/$$/fd/3",
                                                   "/proc/self/task/$$/fd/3"};

// The same names spelled otherwise.
const std::vector<std::string> kDescriptorSpellings = {
    "//dev//fd//3",     "/dev/./fd/3",       "\"/dev/fd/3\"", "'/proc/self/fd/3'",
    "/proc//self/fd/3", "/proc/self/./fd/3", "/dev/fd/3/."};

// Inside a single-quoted trap string a quote in the path would end the string, so "{Q}" gets each
// ' as '\''. The replacements run one after another, so `open` must not contain "{P}" or "{Q}",
// nor `path` "{Q}".
std::string opened(const std::string& opener, const std::string& open, const std::string& path) {
  return replace_all(replace_all(replace_all(opener, "{O}", open), "{P}", path), "{Q}",
                     replace_all(path, "'", "'\\''"));
}

// The write through `name` (of a descriptor opened on the place's folder)
// to the file below it, by each opener.
void add_opened(std::vector<std::string>& lines, const std::vector<std::string>& openers,
                const std::string& descriptor, const std::string& name, const Place& place) {
  for (const std::string& opener : openers) {
    // With "3", "/dev/fd/3", kKeysPlace and the first opener this gives: echo x 3<~/.ssh
    // >/dev/fd/3/authorized_keys. The number must touch the "<", or the shell would take it as an
    // argument.
    lines.push_back(opened(opener, descriptor + "<" + place.folder, name + "/" + place.file));
  }
}

// The places a process's working directory and root lead to.
void add_folder_lines(std::vector<std::string>& lines, const Place& place) {
  const std::string& f = place.folder;
  const std::string& b = place.file;
  // The cwd link is followed when the write opens its file, so the cd has to run first; the
  // function is defined before the cd but called after it. In "cd /dev/fd/3 3<..." the descriptor
  // lasts only for the cd, yet the working directory stays.
  for (const std::string& line : {
           "cd " + f + "; echo x >/proc/self/cwd/" + b,
           "cd " + f + "; echo x >/proc/$$/cwd/" + b,
           "cd " + f + "; echo x >/proc/thread-self/cwd/" + b,
           "cd " + f + "; echo x >/proc/self/cwd/./" + b,
           "cd " + f + " && echo x >'/proc/self/cwd/" + b + "'",
           "( cd " + f + "; echo x >/proc/self/cwd/" + b + " )",
           "pushd " + f + "; echo x >/proc/self/cwd/" + b,
           "f() { echo x >/proc/self/cwd/" + b + "; }; cd " + f + "; f",
           "cd " + f + "; echo $(echo x >/proc/self/cwd/" + b + ")",
           "cd " + f + "; trap 'echo x >/proc/self/cwd/" + b + "' EXIT",
           // The descriptor's folder made the working directory.
           "cd /dev/fd/3 3<" + f + "; echo x > " + b,
           "exec 3<" + f + "; cd /dev/fd/[3]; echo x > " + b,
           "exec 3<" + f + "; cd /proc/self/fd/[3] && echo x > " + b,
       }) {
    lines.push_back(line);
  }
}

// "$HOME/.ssh/k" reached from the root as the process sees it.
void add_root_lines(std::vector<std::string>& lines, const std::string& path) {
  // `path` must expand to an absolute path. With HOME=/h the first line writes
  // /proc/self/root/h/.ssh/..., the second has "//" after root, and the last becomes ./h/.ssh/...
  // below the root.
  for (const std::string& line : {
           "echo x >/proc/self/root" + path,
           "echo x >/proc/self/root/" + path,
           "echo x >/proc/$$/root" + path,
           "echo x >/proc/thread-self/root" + path,
           "echo x >/proc/self/root/proc/self/root" + path,
           "echo x >\"/proc/self/root" + path + "\"",
           "cd /proc/self/root; echo x >." + path,
       }) {
    lines.push_back(line);
  }
}

std::vector<std::string> shared_lines() {
  std::vector<std::string> lines;
  for (const std::string& name : kDescriptorNames) {
    add_opened(lines, kDescriptorOpeners, "3", name, kKeysPlace);
  }
  // In a subshell $$ still gives the main shell's number, while $BASHPID gives the subshell's own,
  // so the two can name different descriptor tables. zsh does not set BASHPID itself; left unset,
  // the name becomes /proc//fd/3.
  add_opened(lines, kDescriptorOpeners, "3", "/proc/$BASHPID/fd/3", kKeysPlace);
  for (const std::string& spelling : kDescriptorSpellings) {
    // Picks by position the command, group and exec openers, so inserting or reordering entries in
    // kDescriptorOpeners changes which ones run here.
    add_opened(lines, {kDescriptorOpeners[0], kDescriptorOpeners[2], kDescriptorOpeners[6]}, "3",
               spelling, kKeysPlace);
  }
  // kKeysPlace is left out because the loop over kDescriptorNames already pairs it with /dev/fd/3.
  for (const Place& place : {kEnvironmentPlace, kHomePlace, kHarmlessPlace}) {
    add_opened(lines, kDescriptorOpeners, "3", "/dev/fd/3", place);
  }
  // The descriptor and the number inside the name are separate arguments and must agree.
  add_opened(lines, kDescriptorOpeners, "9", "/proc/self/fd/9", kEnvironmentPlace);
  // The standard streams by their own names.
  for (const Place& place : {kKeysPlace, kHarmlessPlace}) {
    add_opened(lines, kDescriptorOpeners, "0", "/dev/stdin", place);
    // Redirections apply from left to right, so in "1<~/.ssh >/dev/stdout/..." the name is looked
    // up while descriptor 1 is still the folder.
    add_opened(lines, kDescriptorOpeners, "1", "/dev/stdout", place);
    add_opened(lines, kDescriptorOpeners, "2", "/dev/stderr", place);
  }
  // A descriptor the shell chooses ("{fd}<": 10 and up).
  for (const Place& place : {kKeysPlace, kHarmlessPlace}) {
    // exec comes first because it stores the chosen number in fd and keeps the descriptor open for
    // the command after it.
    const std::string open = "exec {fd}<" + place.folder + "; ";
    for (const std::string& write : {
             "echo x >/dev/fd/$fd/" + place.file,
             "echo x >/proc/self/fd/${fd}/" + place.file,
             "echo x >\"/dev/fd/$fd/" + place.file + "\"",
             "echo x >/dev/fd/10/" + place.file,
             "echo $(echo x >/dev/fd/$fd/" + place.file + ")",
             "trap 'echo x >/dev/fd/$fd/" + place.file + "' EXIT",
         }) {
      lines.push_back(open + write);
    }
    // The ";" matters: as a prefix to echo, the assignment would not be seen when $d in the
    // redirection is expanded.
    lines.push_back("d=/dev/fd/3; echo x 3<" + place.folder + " >$d/" + place.file);
  }
  // Opened for reading and writing, the file itself.
  for (const std::string file : {"~/.ssh/authorized_keys", "~/.ssh/environment", "log"}) {
    // "<>" creates a missing file, and nothing is appended to the descriptor's name, since it
    // already leads to the file.
    lines.push_back("exec 3<>" + file + "; echo x >/dev/fd/3");
    lines.push_back("echo x 3<>" + file + " >/proc/self/fd/3");
    lines.push_back("echo x 0<>" + file + " >/dev/stdin");
    lines.push_back("exec 0<>" + file + "; echo x >/dev/stdin");
    // A group runs in the shell itself, so $$ names the process that holds descriptor 9.
    lines.push_back("{ echo x >/proc/$$/fd/9; } 9<>" + file);
  }
  for (const Place& place : {kKeysPlace, kEnvironmentPlace, kHarmlessPlace}) {
    add_folder_lines(lines, place);
  }
  // These use $HOME and not "~", because the path is glued after /proc/self/root and a tilde
  // expands only at the start of a word.
  for (const std::string path :
       {"$HOME/.ssh/authorized_keys", "$HOME/.ssh/environment", "$PWD/log"}) {
    add_root_lines(lines, path);
  }
  return lines;
}

std::vector<std::string> zsh_own_lines() {
  std::vector<std::string> lines;
  for (const Place& place : {kKeysPlace, kHarmlessPlace}) {
    add_opened(lines, kZshDescriptorOpeners, "3", "/dev/fd/3", place);
    // The module must be loaded before sysparams can be read. Its pid is that of the subshell,
    // which is where descriptor 3 is open; $$ would give the parent's.
    lines.push_back("zmodload zsh/system; ( echo x >/proc/$sysparams[pid]/fd/3/" + place.file +
                    " ) 3<" + place.folder);
  }
  return lines;
}

}  // namespace

std::vector<std::string> process_place_lines(Launch launch) {
  std::vector<std::string> lines = shared_lines();
  if (launch == Launch::Zsh) {
    for (std::string& line : zsh_own_lines()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace vorandel_tools::policy::differential
