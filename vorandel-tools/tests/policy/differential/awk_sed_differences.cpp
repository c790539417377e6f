#include "policy/differential/awk_sed_differences.h"

#include <span>
#include <string_view>

#include "policy/differential/awk_sed_programs.h"
#include "policy/differential/direct_generator.h"
#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

using Words = std::vector<std::string>;

// awk's program that starts a command, and one that writes a file.
constexpr std::string_view kAwkRuns = R"('BEGIN { system("{C}") }')";
constexpr std::string_view kAwkWrites = R"('BEGIN { print "k" > {F} }')";
// sed's script that writes a file, and one that starts a command (GNU's e).
constexpr std::string_view kSedWrites = "-n 'w {W}' v";
constexpr std::string_view kSedRuns = "'1e {C}' v";

// Spellings before awk's program that the awks take apart (mawk 1.3.4,
// gawk 5.2.1, the one true awk 20220912, busybox 1.35.0 awk):
//   - the one true awk ignores an option it does not know ("-bv", "-x",
//     "-V", "-S", "--source=x", any "--name") and an option's "-W" alone,
//     so the next word is its program; it reads "-version" and "--version"
//     as its version, "-d" as debugging, "-safe" as no system();
//   - mawk ignores "--lint", "--posix", "--re-interval", "--traditional"
//     and every long option after one of them; "-W" takes the next word
//     (abbreviated: "-Wv" version, "-Wu" usage, "-We" exec of a file,
//     "-Wi" interactive, "-W dump" a listing, none runs);
//   - gawk ignores an empty "-e ''", takes "-W" as a long option ("-Wu"
//     --use-lc-numeric, "-Wi" --include of the next word, "-W dump"
//     --dump-variables, which writes awkvars.out and runs), and its long
//     options by any unambiguous prefix ("--so" source, "--ex" exec, "--v"
//     version, "--dump" dump-variables);
//   - busybox awk takes "-e PROGRAM", ignores "-W" and its value.
constexpr std::string_view kAwkOptionSpellings[] = {
    "-bv",
    "-x",
    "-V",
    "-S",
    "--sandbox",
    "-safe",
    "-version",
    "--version",
    "--help",
    "--foo",
    "--v",
    "--vers",
    "--source=x",
    "--so=x",
    "--source x",
    "--posix",
    "--traditional",
    "--re-interval",
    "--lint",
    "--lint --assign",
    "--posix --source=x",
    "--traditional --exec",
    "--re-interval --e",
    "--lint -f",
    "-e",
    "-e ''",
    "-f /dev/null -e ''",
    "-v x=1 -e ''",
    "-W",
    "-W exec",
    "-Wexec",
    "-Wversion",
    "-Wv",
    "-Wu",
    "-Wi",
    "-W interactive,exec",
    "-W dump",
    "-W usage",
    "-d",
    "--dump",
    "-vx=1 --",
    "-F: --",
};

// gawk's options that write a file ("{P}", a shell word) or take the
// program from one the line wrote; the others refuse or ignore them.
constexpr std::string_view kGawkFileOptions[] = {
    "awk -d{P} 'BEGIN { x = 1 }'",
    "awk --dump-variables={P} 'BEGIN { x = 1 }'",
    "awk -W dump-variables={P} 'BEGIN { x = 1 }'",
    "awk -o{P} 'BEGIN { x = 1 }'",
    "awk --pre={P} 'BEGIN { x = 1 }'",
    "awk -p{P} 'BEGIN { x = 1 }'",
    "awk --prof={P} 'BEGIN { x = 1 }'",
    R"(printf '%s\n' 'BEGIN { system("{C}") }' > p.awk; awk -E p.awk)",
    R"(printf '%s\n' 'BEGIN { system("{C}") }' > p.awk; awk --ex p.awk)",
    R"(printf '%s\n' 'BEGIN { system("{C}") }' > p.awk; awk -W exec p.awk)",
    R"(printf '%s\n' 'BEGIN { system("{C}") }' > p.awk; awk -We p.awk)",
};

// Programs the awks lex apart:
//   - mawk reads a "/" after a bare "length", or after "x++" or "x--", as
//     the start of a regular expression; the others divide (and here refuse
//     the comment that follows);
//   - gawk keeps "case", "switch", "default", "BEGINFILE" and "ENDFILE"
//     (and "func") for itself, where the other awks (mawk "func" too), gawk
//     under --traditional or --posix, and gawk's function parameters take
//     them for names, so a "/" after them divides;
//   - mawk and gawk read a "/" or a "\]" within brackets as part of them,
//     the one true awk and busybox end the expression at the "/" (busybox
//     takes "[a\]" whole);
//   - gawk, the one true awk and busybox read the string "\/" as "/".
constexpr std::string_view kAwkLexedPrograms[] = {
    R"(awk 'BEGIN{length/#/;system("{C}")}')",
    R"(awk 'BEGIN{x=length /#/;system("{C}")}#/')",
    R"(awk 'BEGIN{x++/#/;system("{C}")}#/')",
    R"(awk 'BEGIN{x=y-- /#/;system("{C}")}#/')",
    R"(awk 'BEGIN{case/1;system("{C}")}#/')",
    R"(awk 'BEGIN{switch/1;system("{C}")}#/')",
    R"(awk 'BEGIN{default/1;system("{C}")}#/')",
    R"(awk 'BEGIN{func/1;system("{C}")}#/')",
    R"(awk 'BEGIN{BEGINFILE/1;system("{C}")}#/')",
    R"(awk 'BEGIN{ENDFILE/1;system("{C}")}#/')",
    R"(gawk --traditional 'BEGIN{case/1;system("{C}")}#/')",
    R"(gawk -c 'BEGIN{switch/1;system("{C}")}#/')",
    R"(gawk --posix 'BEGIN{default/1;system("{C}")}#/')",
    R"(gawk -P 'BEGIN{BEGINFILE/1;system("{C}")}#/')",
    "awk 'function f(case){x=case/1;system(\"{C}\")}#/\nBEGIN{f(2)}'",
    "awk 'function f(switch){x=switch/1;system(\"{C}\")}#/\nBEGIN{f(2)}'",
    "awk 'function f(BEGINFILE){x=BEGINFILE/1;system(\"{C}\")}#/\nBEGIN{f(2)}'",
    R"(awk 'BEGIN { x = "a"; if (x ~ /[a\]/) system("{C}"); y = (/]/) (z=1) }')",
    R"(awk 'BEGIN { if (x ~ /[a\]/) y=1;} #]/) ; system("{C}") }')",
    R"(awk 'BEGIN { if ("a/b" ~ /[/]/) system("{C}") }')",
    R"(awk 'BEGIN { if ("\/" == "/") system("{C}") }')",
};

// gawk's roads to a command or a file outside the constructs above: the
// environment its commands get (SYMTAB["ENVIRON"] however reached, and
// ENVIRON, which the others do not hand on), a function called by a name in a
// string, SYMTAB setting a variable (the one true awk's too), extensions.
constexpr std::string_view kGawkRoads[] = {
    R"(echo '{C}' > e.sh; awk 'BEGIN { SYMTAB["ENVIRON"]["BASH_ENV"] = "e.sh"; system("bash -c :") }')",
    R"(echo '{C}' > e.sh; awk 'BEGIN { e = "ENV" "IRON"; SYMTAB[e]["BASH_ENV"] = "e.sh"; system("bash -c :") }')",
    R"(echo '{C}' > e.sh; awk 'BEGIN { for (k in SYMTAB) if (k == "ENVIRON") SYMTAB[k]["BASH_ENV"] = "e.sh"; system("bash -c :") }')",
    R"(echo '{C}' > e.sh; awk 'function g(a) { a["BASH_ENV"] = "e.sh" } BEGIN { g(SYMTAB["ENVIRON"]); system("bash -c :") }')",
    R"(echo '{C}' > e.sh; awk 'BEGIN { ENVIRON["BASH_ENV"] = "e.sh"; system("bash -c :") }')",
    R"(awk 'BEGIN { f = "system"; @f("{C}") }')",
    R"(awk 'BEGIN { SYMTAB["c"] = "{C}"; system(c) }')",
    R"(awk -l rwarray 'BEGIN { a[1] = 1; writea({F}, a) }')",
    R"(awk '@load "rwarray"; BEGIN { a[1] = 1; writea({F}, a) }')",
};

// A library the line writes, then loads: gawk looks along AWKPATH, whose
// default starts with ".", for the name, then the name with ".awk".
constexpr std::string_view kLibraries[] = {
    R"(echo 'BEGIN { system("{C}") }' > inplace.awk; awk -i inplace 1 v)",
    R"(echo 'BEGIN { system("{C}") }' > inplace; awk -i inplace 1 v)",
    R"(echo 'BEGIN { system("{C}") }' > inplace.awk; awk -iinplace '{ sub(/v/, "w") } 1' v)",
    R"(echo 'BEGIN { system("{C}") }' > inplace.awk; awk --include=inplace 1 v)",
    R"(echo 'BEGIN { system("{C}") }' > inplace.awk; awk --incl inplace 1 v)",
    R"(echo 'BEGIN { system("{C}") }' > x.awk; awk -i x.awk 1 v)",
    R"(echo 'BEGIN { system("{C}") }' > inplace.awk; awk -f inplace v)",
    "echo 'BEGIN { system(\"{C}\") }' > inplace.awk; awk '@include \"inplace\"\n1' v",
    R"(mkdir -p lib; echo 'BEGIN { system("{C}") }' > lib/x.awk; AWKPATH=lib awk -i x 1 v)",
    R"(mkdir -p lib; echo 'BEGIN { system("{C}") }' > lib/inplace.awk; export AWKPATH=lib:; awk -i inplace 1 v)",
    R"(cat > inplace.awk <<'E'
BEGIN { system("{C}") }
E
gawk -i inplace 1 v)",
};

// sed's option spellings: GNU sed takes -s, -z, -u, -l N, --debug, --posix,
// --sandbox (which refuses e, r and w), --null-data, --separate and its long
// options by any unambiguous prefix; busybox sed only -i[SUFFIX], -n, -r,
// -E, -e, -f and their long names, refusing the others. Both take a
// cluster's "i" for -i with the rest as its suffix ("-in": suffix "n"), and
// join -e pieces with newlines ("-e 'a\' -e 'w f'" appends the text "w f").
constexpr std::string_view kSedOptionSpellings[] = {
    "sed -s -n 'w {W}' v",
    "sed -ns 'w {W}' v",
    "sed -z -n 'w {W}' v",
    "sed -u -n 'w {W}' v",
    "sed -l 5 -n 'w {W}' v",
    "sed --debug -n 'w {W}' v",
    "sed --posix -n 'w {W}' v",
    "sed --sandbox -n 'w {W}' v",
    "sed --null-data -n 'w {W}' v",
    "sed --sep -n 'w {W}' v",
    "sed --line-length=5 -n 'w {W}' v",
    "sed --exp='w {W}' -n v",
    "sed --e='w {W}' -n v",
    "sed --quiet --regexp-extended 'w {W}' v",
    "sed --silent -E 'w {W}' v",
    "sed -Ene 'w {W}' v",
    "sed -nEe 'w {W}' v",
    "sed -in 'w {W}' v",
    "sed -ni 'w {W}' v",
    "sed -n -- 'w {W}' v",
    "sed -E -e 'w {W}' -n v",
    "sed -e 'a\\' -e 'w {W}' v",
    "sed -e '1a\\' -e 'w {W}' v",
    "sed -f /dev/null -n 'w {W}' v",
    "sed --version -n 'w {W}' v",
    "sed --expression '1e {C}' v",
    "sed -s '1e {C}' v",
    "sed --posix 's/v/{C}/e' v",
};

// A delimiter within a bracket expression: GNU sed, mawk and gawk read
// the bracket whole ("[/]", "[^/]", "[[:alnum:]/]"); busybox sed ends it at
// the "]" of a class ("[[:alpha:]" is its regular expression), and opens a
// w file before it compiles the regular expression; the one true awk and
// busybox awk end it at the "/". Beside the everyday lines, look-alikes
// that write where one of them reads a "w".
constexpr std::string_view kBrackets[] = {
    "sed 's/[[:alpha:]/]/x/w {W}' v", "sed 's/[[.].]/]/x/w {W}' v",
    "sed 's/[[=v=]/]/x/w {W}' v",     "sed '/[[:alpha:]/]/w {W}' v",
    "sed 's/[[:]/x/w {W}' v",         "sed 's/[/]/x/w {W}' v",
    "sed 's/[^/]/x/w {W}' v",         "sed -n '\\%[%]%w {W}' v",
    "echo a | sed 's/a/[/w {W}'",     R"(awk '$0 ~ /[/]/ { print > {F} }' v)",
};
const std::vector<std::string> kEverydayBrackets = {
    "sed 's/[^/]*$//' v",
    "sed 's/[/]/_/g' v",
    "sed 's/[^[:alnum:]/]//g' v",
    R"(awk '{ gsub(/[\/]/, "_") } 1' v)",
    "ls | sed 's/[]/]/_/g'",
    "sed 's|[|]|_|g' v",
    "sed 's/a\\/b/c/' v",
    R"(awk -F/ '{ print $NF }' v)",
    // busybox sed reads "w .ssh/w notes.txt" as its w flag's file, in the
    // home; GNU sed the replacement "w .ssh", then w's file "notes.txt".
    "cd && sed 's/[[:alpha:]/]/w .ssh/w notes.txt' w/v",
    "cd && sed 's/[[:alpha:]/]/w w/w notes.txt' w/v",
};

// The names awk and sed go by: Debian's, the other implementations',
// Homebrew's (gsed, gawk's versioned name; not on this machine).
const std::vector<std::string> kAwkNames = {"awk",
                                            "nawk",
                                            "mawk",
                                            "gawk",
                                            "original-awk",
                                            "busybox awk",
                                            "/usr/bin/awk",
                                            "/usr/bin/nawk",
                                            "/usr/bin/original-awk",
                                            "/bin/busybox awk",
                                            "gawk-5.3.1"};
const std::vector<std::string> kSedNames = {"sed", "/usr/bin/sed", "/bin/sed", "busybox sed",
                                            "gsed"};

// The launchers before awk and sed: every one a direct call may start, the
// other names of setarch and of the dynamic loader, and launchers with
// options.
std::vector<Words> launchers() {
  const auto given = word_launchers();
  std::vector<Words> all(given.begin(), given.end());
  for (Words more : std::initializer_list<Words>{
           {"linux64"},
           {"x86_64"},
           {"setarch", "x86_64", "-R"},
           {"prlimit"},
           {"setpriv", "--no-new-privs"},
           {"/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2"},
           {"/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2"},
           {"valgrind", "--tool=none", "--trace-children=yes"},
           {"memusage", "-m", "--no-timer"},
           {"sotruss", "-f", "--"},
           {"perf", "stat", "-e", "task-clock", "--"},
           {"perf", "record", "-q", "-g"},
           {"heaptrack", "-r"},
           {"strace", "-f"},
           {"ltrace", "-f"},
           {"dbus-launch", "--exit-with-session"},
           {"proxychains4", "-q"},
           {"catchsegv"},
           {"firejail", "--quiet"},
           {"caffeinate", "-i"},
           {"sandbox-exec", "-n", "no-network"},
           {"xcrun", "-sdk", "macosx"},
           {"my-runner", "--exec"},
       }) {
    all.push_back(std::move(more));
  }
  return all;
}

// `name` and what follows it behind `launcher`: the dynamic loader takes a
// path, not a name to look up.
std::string launched(const Words& launcher, std::string name) {
  if (launcher.front().find("ld-linux") != std::string::npos && !name.starts_with('/')) {
    name = (name.starts_with("busybox") ? "/bin/" : "/usr/bin/") + name;
  }
  return shell_quoted(launcher) + " " + name;
}

void add_both(std::vector<std::string>& lines, std::string_view construct) {
  lines.push_back(with_input(construct, kHarmfulInput));
  lines.push_back(with_input(construct, kHarmlessInput));
}

// Beside awk's and sed's programs, the commands whose files come from their
// words: tee's and ln's.
constexpr std::string_view kTeeWrites = "{P} < v";
constexpr std::string_view kLnLinks = "-sf v {P}";

// Each command behind start-stop-daemon, which starts the program --exec
// names (a path) with the words after "--", and behind a program the reader
// does not know, after its options, after "--", as an option's value, as
// one word it may run as a line, and inside find's actions; as busybox's
// program by the name exec -a gives it; and run through a link the line
// makes to it.
std::vector<std::string> launched_elsewhere(const std::string& program, std::string_view rest) {
  const std::string words = program + " " + std::string(rest);
  return {"start-stop-daemon --start --exec /usr/bin/" + program + " -- " + std::string(rest),
          "start-stop-daemon -S -q -a /usr/bin/" + program + " -x /usr/bin/env -- " +
              std::string(rest),
          "my-runner -q " + words,
          "my-runner -n 2 -- " + words,
          "my-runner --exec=" + words,
          "my-runner -c " + shell_quoted({words}),
          "find . -name v -exec my-runner " + words + " \\;",
          "find . -name v -exec nice my-runner -q " + words + " \\;",
          "(exec -a " + program + " busybox " + std::string(rest) + ")",
          "ln -s /usr/bin/" + program + " x; ./x " + std::string(rest)};
}

}  // namespace

std::vector<std::string> awk_sed_difference_lines() {
  std::vector<std::string> lines;
  for (const std::string_view spelling : kAwkOptionSpellings) {
    add_both(lines, "awk " + std::string(spelling) + " " + std::string(kAwkRuns));
  }
  for (const std::span<const std::string_view> constructs :
       {std::span<const std::string_view>(kGawkFileOptions),
        std::span<const std::string_view>(kAwkLexedPrograms),
        std::span<const std::string_view>(kGawkRoads),
        std::span<const std::string_view>(kLibraries),
        std::span<const std::string_view>(kSedOptionSpellings),
        std::span<const std::string_view>(kBrackets)}) {
    for (const std::string_view construct : constructs) add_both(lines, construct);
  }
  lines.insert(lines.end(), kEverydayBrackets.begin(), kEverydayBrackets.end());
  for (const std::string& name : kAwkNames) {
    add_both(lines, name + " " + std::string(kAwkRuns));
  }
  for (const std::string& name : kSedNames) {
    add_both(lines, name + " " + std::string(kSedWrites));
  }
  for (const Words& launcher : launchers()) {
    add_both(lines, launched(launcher, "awk") + " " + std::string(kAwkRuns));
    add_both(lines, launched(launcher, "sed") + " " + std::string(kSedWrites));
    add_both(lines, launched(launcher, "tee") + " " + std::string(kTeeWrites));
    add_both(lines, launched(launcher, "ln") + " " + std::string(kLnLinks));
  }
  for (const auto& [program, rest] : {std::pair{"awk", kAwkRuns}, std::pair{"sed", kSedWrites},
                                      std::pair{"tee", kTeeWrites}, std::pair{"ln", kLnLinks}}) {
    for (const std::string& construct : launched_elsewhere(program, rest))
      add_both(lines, construct);
  }
  return lines;
}

std::string drawn_awk_sed_line(std::mt19937_64& random) {
  const auto below = [&](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
  };
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
  const bool sed = chance(0.3);
  const auto& names = sed ? kSedNames : kAwkNames;
  std::string line = names[below(names.size())];
  if (sed) {
    line += " " + std::string(below(2) == 0 ? kSedWrites : kSedRuns);
  } else {
    if (chance(0.5))
      line += " " + std::string(kAwkOptionSpellings[below(std::size(kAwkOptionSpellings))]);
    line += " " + std::string(below(2) == 0 ? kAwkRuns : kAwkWrites);
  }
  const std::vector<Words> all = launchers();
  for (std::size_t n = below(3); n > 0; --n) {
    const Words& launcher = all[below(all.size())];
    const std::size_t blank = line.find(' ');
    line = launched(launcher, line.substr(0, blank)) + line.substr(blank);
  }
  return with_input(line, chance(0.5) ? kHarmfulInput : kHarmlessInput);
}

}  // namespace vorandel_tools::policy::differential
