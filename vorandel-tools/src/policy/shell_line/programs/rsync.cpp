// rsync: the options and variables through which it runs a command. Its
// options as popt reads them in rsync 3.2.7, as Debian 12 ships it, and in
// 3.5 (its own table, hidden and "--no-" names too): long names only
// whole, a short option's value glued with or without "=" ("-e=CMD"),
// options among the operands. macOS's rsync 2.6.9 and openrsync take fewer,
// and Apple's "--extended-attributes" and "--cache". Its operands stay
// judged: a remote path is read by the other host's shell.

#include <algorithm>
#include <array>
#include <string>

#include "policy/shell_line/program_grammar.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// Long options that take no value, one entry for each spelling. The grammar below sets
// whole_long_names, so a name is matched whole: "--del" and "--delete" both need their entry, and
// so does a "--no-" form. The list a name stands in decides what becomes of the next word: were
// "--rsh" here, the command after it would be read as an operand and lose its role. "--timeout"
// takes a value and stands in the list below, while "--no-timeout" takes none and stands here.
// "--daemon" must stay, as rsync_daemon_words looks for it.
constexpr Names kRsyncFlags[] = {"--verbose",
                                 "--no-verbose",
                                 "--no-v",
                                 "--quiet",
                                 "--no-motd",
                                 "--checksum",
                                 "--no-checksum",
                                 "--no-c",
                                 "--archive",
                                 "--recursive",
                                 "--no-recursive",
                                 "--no-r",
                                 "--inc-recursive",
                                 "--i-r",
                                 "--no-inc-recursive",
                                 "--no-i-r",
                                 "--relative",
                                 "--no-relative",
                                 "--no-R",
                                 "--implied-dirs",
                                 "--i-d",
                                 "--no-implied-dirs",
                                 "--no-i-d",
                                 "--backup",
                                 "--no-backup",
                                 "--update",
                                 "--inplace",
                                 "--no-inplace",
                                 "--append",
                                 "--no-append",
                                 "--append-verify",
                                 "--dirs",
                                 "--no-dirs",
                                 "--no-d",
                                 "--old-dirs",
                                 "--old-d",
                                 "--mkpath",
                                 "--no-mkpath",
                                 "--links",
                                 "--no-links",
                                 "--no-l",
                                 "--copy-links",
                                 "--copy-unsafe-links",
                                 "--safe-links",
                                 "--insecure-links",
                                 "--no-insecure-links",
                                 "--munge-links",
                                 "--no-munge-links",
                                 "--copy-dirlinks",
                                 "--keep-dirlinks",
                                 "--hard-links",
                                 "--no-hard-links",
                                 "--no-H",
                                 "--perms",
                                 "--no-perms",
                                 "--no-p",
                                 "--executability",
                                 "--acls",
                                 "--no-acls",
                                 "--no-A",
                                 "--xattrs",
                                 "--no-xattrs",
                                 "--no-X",
                                 "--owner",
                                 "--no-owner",
                                 "--no-o",
                                 "--group",
                                 "--no-group",
                                 "--no-g",
                                 "--devices",
                                 "--no-devices",
                                 "--copy-devices",
                                 "--write-devices",
                                 "--no-write-devices",
                                 "--specials",
                                 "--no-specials",
                                 "--no-D",
                                 "--times",
                                 "--no-times",
                                 "--no-t",
                                 "--atimes",
                                 "--no-atimes",
                                 "--no-U",
                                 "--open-noatime",
                                 "--no-open-noatime",
                                 "--crtimes",
                                 "--no-crtimes",
                                 "--no-N",
                                 "--omit-dir-times",
                                 "--no-omit-dir-times",
                                 "--no-O",
                                 "--omit-link-times",
                                 "--no-omit-link-times",
                                 "--no-J",
                                 "--super",
                                 "--no-super",
                                 "--fake-super",
                                 "--sparse",
                                 "--no-sparse",
                                 "--no-S",
                                 "--preallocate",
                                 "--dry-run",
                                 "--whole-file",
                                 "--no-whole-file",
                                 "--no-W",
                                 "--one-file-system",
                                 "--no-one-file-system",
                                 "--no-x",
                                 "--existing",
                                 "--ignore-non-existing",
                                 "--ignore-existing",
                                 "--remove-source-files",
                                 "--remove-sent-files",
                                 "--del",
                                 "--delete",
                                 "--delete-before",
                                 "--delete-during",
                                 "--delete-delay",
                                 "--delete-after",
                                 "--delete-excluded",
                                 "--ignore-missing-args",
                                 "--delete-missing-args",
                                 "--ignore-errors",
                                 "--no-ignore-errors",
                                 "--force",
                                 "--no-force",
                                 "--partial",
                                 "--no-partial",
                                 "--delay-updates",
                                 "--no-delay-updates",
                                 "--prune-empty-dirs",
                                 "--no-prune-empty-dirs",
                                 "--no-m",
                                 "--numeric-ids",
                                 "--no-numeric-ids",
                                 "--ignore-times",
                                 "--size-only",
                                 "--fuzzy",
                                 "--no-fuzzy",
                                 "--no-y",
                                 "--compress",
                                 "--no-compress",
                                 "--no-z",
                                 "--old-compress",
                                 "--new-compress",
                                 "--cvs-exclude",
                                 "--from0",
                                 "--no-from0",
                                 "--old-args",
                                 "--no-old-args",
                                 "--secluded-args",
                                 "--no-secluded-args",
                                 "--protect-args",
                                 "--no-protect-args",
                                 "--no-s",
                                 "--trust-sender",
                                 "--blocking-io",
                                 "--no-blocking-io",
                                 "--stats",
                                 "--8-bit-output",
                                 "--no-8-bit-output",
                                 "--no-8",
                                 "--human-readable",
                                 "--no-human-readable",
                                 "--no-h",
                                 "--progress",
                                 "--no-progress",
                                 "--itemize-changes",
                                 "--no-itemize-changes",
                                 "--no-i",
                                 "--list-only",
                                 "--fsync",
                                 "--ipv4",
                                 "--ipv6",
                                 "--version",
                                 "--help",
                                 "--qsort",
                                 "--msgs2stderr",
                                 "--no-msgs2stderr",
                                 "--no-iconv",
                                 "--no-timeout",
                                 "--no-contimeout",
                                 "--no-bwlimit",
                                 "--server",
                                 "--sender",
                                 "--daemon",
                                 "--detach",
                                 "--no-detach",
                                 "--drop-D",
                                 "--no-drop-D",
                                 "--extended-attributes",
                                 "--cache",
                                 "--no-cache"};
// Long options that take a value. In "--exclude '*.o' src dst" the pattern belongs to the option
// and two operands are left; were the name among the flags, there would be three. The short
// aliases "--zc", "--zl" and "--cc" need entries of their own, as names are matched whole. Only
// "--rsh", "--rsync-path", "--config" and "--dparam" have a role in kRsyncValueRoles, and a role
// there depends on its name being in this list.
constexpr Names kRsyncValues[] = {"--info",
                                  "--debug",
                                  "--stderr",
                                  "--backup-dir",
                                  "--suffix",
                                  "--chmod",
                                  "--block-size",
                                  "--rsh",
                                  "--rsync-path",
                                  "--max-delete",
                                  "--max-size",
                                  "--min-size",
                                  "--max-alloc",
                                  "--partial-dir",
                                  "--usermap",
                                  "--groupmap",
                                  "--chown",
                                  "--timeout",
                                  "--contimeout",
                                  "--modify-window",
                                  "--temp-dir",
                                  "--compare-dest",
                                  "--copy-dest",
                                  "--link-dest",
                                  "--compress-choice",
                                  "--zc",
                                  "--compress-level",
                                  "--zl",
                                  "--compress-threads",
                                  "--skip-compress",
                                  "--filter",
                                  "--exclude",
                                  "--exclude-from",
                                  "--include",
                                  "--include-from",
                                  "--files-from",
                                  "--copy-as",
                                  "--address",
                                  "--port",
                                  "--sockopts",
                                  "--outbuf",
                                  "--remote-option",
                                  "--out-format",
                                  "--log-format",
                                  "--log-file",
                                  "--log-file-format",
                                  "--password-file",
                                  "--early-input",
                                  "--bwlimit",
                                  "--stop-after",
                                  "--time-limit",
                                  "--stop-at",
                                  "--write-batch",
                                  "--only-write-batch",
                                  "--read-batch",
                                  "--protocol",
                                  "--iconv",
                                  "--checksum-seed",
                                  "--checksum-choice",
                                  "--cc",
                                  "--confine-root",
                                  "--config",
                                  "--dparam"};

// A daemon's parameter as --dparam gives it ("NAME=VALUE", the name in any
// case, blanks in it ignored, as rsyncd.conf reads it): "pre-xfer exec",
// "post-xfer exec" and "early exec" are lines the daemon's shell runs, and
// "name converter" a program and its words it starts, a line here too.
std::vector<ValueRun> rsync_daemon_parameter(const Word& value) {
  // Whether anything runs depends on the name before "=", which cannot be told from a word known
  // only when the line runs, so the whole word is given back unreadable and not as a setting that
  // runs nothing.
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  // The first "=" ends the name, so the command may hold more of them: "early exec=env A=1
  // sync-hook" splits at index 10 into "early exec" and "env A=1 sync-hook".
  const std::size_t equals = value.text.find('=');
  // A word without "=" gives its parameter no line to run. The empty list differs from the
  // unreadable run above: the text was read and holds no command.
  if (equals == std::string::npos) return {};
  std::string name;
  // Spaces and tabs are dropped wherever they stand in the name, and hyphens are kept. "Pre-Xfer
  // Exec" becomes "Pre-XferExec" here and "pre-xferexec" once in lower case.
  for (const char c : value.text.substr(0, equals)) {
    if (c != ' ' && c != '\t') name += c;
  }
  name = vorandel_platform::to_lower_ascii(name);
  // The names to compare with are written as the steps above leave them, in lower case and without
  // blanks; an entry spelled "pre-xfer exec" would never match. A further parameter that holds a
  // command must be added in that form.
  if (name != "pre-xferexec" && name != "post-xferexec" && name != "earlyexec" &&
      name != "nameconverter") {
    // Other parameters give no runs: "path=/srv/data" has the name "path" and ends here, whatever
    // its value says.
    return {};
  }
  // The blanks after "=" are skipped in value.text and not by way of the name, which has lost
  // characters and whose indexes no longer fit the word. For "early exec = /bin/hook" the "=" is
  // at 11 and the command starts at 13. Where "=" is the last character the search starts at the
  // end of the text, which is allowed, and finds nothing, as with a value of blanks alone.
  const std::size_t from = value.text.find_first_not_of(" \t", equals + 1);
  if (from == std::string::npos) return {};
  // The rest of the word from that index is one shell line, so a ";" or a pipe in it is left to
  // the reading of that line and is not split here.
  return {{Use::ShellLine, part_of(value, from)}};
}

// Once --daemon is given, rsync reads the options after it as its daemon's:
// "-M" is --dparam there.
std::vector<ValueRun> rsync_daemon_words(const ProgramReading& reading,
                                         const std::vector<Word>& /*words*/) {
  // The first --daemon is sought, since what -M means depends on its place: in "-M a --daemon -M
  // b" only "b" is a daemon's parameter. This needs reading.options to hold the options in the
  // order of the line.
  const auto daemon =
      std::find_if(reading.options.begin(), reading.options.end(),
                   [](const ReadOption& option) { return option.name == "--daemon"; });
  std::vector<ValueRun> runs;
  // Without --daemon the search gives end(), the loop does not run and the result is empty, so -M
  // as an ordinary option gives no runs here. Otherwise the loop starts at --daemon itself, which
  // the name test below passes over.
  for (auto option = daemon; option != reading.options.end(); ++option) {
    // A letter is compared without its dash, a long name with both of its own. --dparam needs no
    // case here, as kRsyncValueRoles gives it the same reader. An option without a value is
    // skipped before the value is used.
    if (option->name != "M" || !option->value) continue;
    // Each -M adds its runs after those of the ones before it. The list the reader returns lives
    // until the loop ends, so its runs may be moved out of it.
    for (ValueRun& run : rsync_daemon_parameter(*option->value)) runs.push_back(std::move(run));
  }
  return runs;
}

// The remote shell (-e, RSYNC_RSH) is a program and its words, split by
// rsync at blanks, quotes keeping them together. The program the other
// host's shell runs (--rsync-path) starts that host's line. RSYNC_CONNECT_PROG
// is a line "sh -c" runs for an rsync:// host, "%H" put in, by the program
// RSYNC_SHELL names where it is set. A daemon's settings (--config, and
// each --dparam) name commands it runs before and after each transfer.
constexpr ValueUse kRsyncValueRoles[] = {{"e", Use::RemoteShell},
                                         {"--rsh", Use::RemoteShell},
                                         {"--rsync-path", Use::ShellLine},
                                         {"--config", Use::Settings},
                                         {"--dparam", Use::Text, rsync_daemon_parameter}};
// A variable gets the same role as the option it stands in for, so RSYNC_RSH='ssh -p 22' and -e
// 'ssh -p 22' are read alike. RSYNC_SHELL differs from RSYNC_CONNECT_PROG in that its value names
// one program and is not a line.
constexpr ValueUse kRsyncEnvironment[] = {{"RSYNC_RSH", Use::RemoteShell},
                                          {"RSYNC_CONNECT_PROG", Use::ShellLine},
                                          {"RSYNC_SHELL", Use::Program}};

// Joins the lists above into one grammar. A letter belongs in flag_letters or in value_letters,
// not in both: in "-avze ssh" the letters a, v and z stand alone and e takes "ssh". The letter e
// must stay among the values for its role to be found, and M for rsync_daemon_words. That function
// is set as word_runs because a role in .values is tied to one option's name and cannot depend on
// an option before it. permutes lets "src dst -e ssh" still give -e its role. Named fields must
// keep the order in which ProgramGrammar declares them.
const std::array kRsync = {
    ProgramGrammar{.name = "rsync",
                   .options = {.flag_letters = "vqcarRbudlLkKHpEAXogDtUNOJSnWxymICFzi0shP8V46",
                               .value_letters = "BeTfM@",
                               .flag_names = kRsyncFlags,
                               .value_names = kRsyncValues,
                               .whole_long_names = true,
                               .permutes = true,
                               .equals_after_letter = true},
                   .values = kRsyncValueRoles,
                   .operands = OperandUse::Judged,
                   .environment = kRsyncEnvironment,
                   .settings_files = {},
                   .word_runs = rsync_daemon_words},
};

}  // namespace

// The span is a view of kRsync, which lives as long as the program, so a caller may keep it and
// has nothing to free. The table's size comes from its entries, so a grammar added there is seen
// here without a change.
std::span<const ProgramGrammar> rsync_grammars() { return kRsync; }

}  // namespace vorandel_tools::policy::shell_line
