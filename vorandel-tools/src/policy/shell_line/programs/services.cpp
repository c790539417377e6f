// Programs whose operands are names of services, units, sessions, users or
// settings of the system, never commands: "systemctl status git-daemon",
// "journalctl -u git", "loginctl user-status git", "launchctl list". Their
// roads to a command are read here:
//   - the pager systemd's programs start (SYSTEMD_PAGER, else PAGER, else
//     less, which reads LESS, SYSTEMD_LESS, LESSOPEN, LESSCLOSE and its
//     lesskey files), and the editor of "systemctl edit" (SYSTEMD_EDITOR,
//     EDITOR, VISUAL): each a command as a shell reads it;
//   - "-H HOST", which runs "ssh -xT -- HOST systemd-stdio-bridge";
//   - the unit files and property lists they load: a line that writes one
//     (a file "systemctl link" or "launchctl load" is given, one in a folder
//     of user units or launch agents) runs what it wrote;
//   - launchctl's submit, asuser and bsexec, whose command words are judged
//     as an unknown program's, and submit's -p program.
// Subcommands that signal processes (systemctl kill, loginctl kill-* and
// terminate-*, launchctl kill and kickstart -k) or that set what every later
// service runs with or as (systemctl set-environment, import-environment and
// switch-root, launchctl setenv, config, debug, attach and examine) are not
// listed: their words are judged as an unknown program's, as before, and
// the line is asked about, as for any subcommand not listed.
//
// Read as systemd 252 (Debian 12) takes its words, and launchctl as macOS
// 14's manual gives them.

#include <array>
#include <cctype>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {
// Its own names, apart from the other tables' where files are compiled
// together.
namespace services {
namespace {

using Names = std::string_view;

// less's options as LESS and SYSTEMD_LESS give them ("FRSXMK", "-R -F"):
// letters and numbers, none of which runs a command or writes a file. A
// lesskey file (-k), a log file (-o, -O), an initial command ("+"), a long
// option or any other character is not read.
std::vector<ValueRun> less_options(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  // Works on single characters without telling options from their values. "FRSXMK" and "-R -F"
  // pass; "-j.5" stops at the "." and "+G" at the "+". Case counts: "K" passes where "k" does not.
  for (const char c : value.text) {
    // std::isalnum is undefined for negative numbers other than EOF, and a byte above 127 is
    // negative where char is signed, so the cast must stay.
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == ' ';
    // The three letters are refused wherever they stand, since less lets options be joined: in
    // "-Fk" the "k" starts an option of its own. A value that merely holds one of them is refused
    // as well, which errs towards unreadable.
    if (!plain || c == 'k' || c == 'o' || c == 'O') return {{Use::Unreadable, value}};
  }
  // Hyphens pass the loop one at a time, so a long option of plain letters, such as "--silent",
  // gets this far and needs a check of its own.
  if (value.text.find("--") != std::string::npos) return {{Use::Unreadable, value}};
  // No runs says that the text was read and starts nothing. An empty value ends here too, as the
  // loop has no character to refuse.
  return {};
}

// LESSOPEN and LESSCLOSE: a shell line ("%s" the file's name), after the
// "|", "||" and "-" that say how less reads what it prints.
std::vector<ValueRun> less_preprocessor(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  // Counts the leading marks, in whatever number and order they come: for "||-lesspipe %s" from
  // ends at 3 and the line is "lesspipe %s". The bound is tested before the character is read, so
  // a value that is empty or all marks ends with from at its size and an empty line.
  std::size_t from = 0;
  while (from < value.text.size() && (value.text[from] == '|' || value.text[from] == '-')) ++from;
  return {{Use::ShellLine, part_of(value, from)}};
}

// "-H [USER@]HOST" reaches the other host's bus through ssh, found along
// PATH, which reads its own settings.
std::vector<ValueRun> remote_host(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  // The host goes into the line inside single quotes, so one with a blank or a ";" in it remains a
  // single word when the line is split as a shell would split it.
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the quotes, adds an
  // escaped quote and opens them again: the host o'k becomes 'o'\''k'. Both branches give a
  // std::string, as the conditional operator needs one type.
  for (const char c : value.text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  // The line is built here and is not a piece of the value, hence literal_word and not part_of.
  // "-H root@web" gives ssh -xT -- 'root@web' systemd-stdio-bridge, to be read as a shell line of
  // its own. The "--" keeps a host that begins with "-" from being taken for an ssh option.
  return {{Use::ShellLine, literal_word("ssh -xT -- " + quoted + " systemd-stdio-bridge")}};
}

// Shared by journalctl, loginctl, timedatectl and localectl. SYSTEMD_PAGER and PAGER each have a
// role of their own, and the order in which systemd tries them is not expressed here. systemctl
// has its own list, which repeats these entries and adds the editors; a pager variable added to
// one must be added to the other.
constexpr ValueUse kPagerEnvironment[] = {{"SYSTEMD_PAGER", Use::ShellLine},
                                          {"PAGER", Use::ShellLine},
                                          {"SYSTEMD_LESS", Use::Unreadable, less_options},
                                          {"LESS", Use::Unreadable, less_options},
                                          {"LESSOPEN", Use::ShellLine, less_preprocessor},
                                          {"LESSCLOSE", Use::ShellLine, less_preprocessor},
                                          {"LESSKEY", Use::Settings},
                                          {"LESSKEYIN", Use::Settings},
                                          {"LESSKEY_SYSTEM", Use::Settings},
                                          {"LESSKEYIN_SYSTEM", Use::Settings}};
// The same, and the editor of "systemctl edit", split at blanks and run.
constexpr ValueUse kSystemctlEnvironment[] = {{"SYSTEMD_PAGER", Use::ShellLine},
                                              {"PAGER", Use::ShellLine},
                                              {"SYSTEMD_LESS", Use::Unreadable, less_options},
                                              {"LESS", Use::Unreadable, less_options},
                                              {"LESSOPEN", Use::ShellLine, less_preprocessor},
                                              {"LESSCLOSE", Use::ShellLine, less_preprocessor},
                                              {"LESSKEY", Use::Settings},
                                              {"LESSKEYIN", Use::Settings},
                                              {"LESSKEY_SYSTEM", Use::Settings},
                                              {"LESSKEYIN_SYSTEM", Use::Settings},
                                              {"SYSTEMD_EDITOR", Use::ShellLine},
                                              {"EDITOR", Use::ShellLine},
                                              {"VISUAL", Use::ShellLine}};

// less's own key bindings, which may set its environment.
constexpr Names kPagerSettings[] = {"~/.lesskey", "~/.less", "~/.config/lesskey", "~/.config/less"};
// The same, and the folders of unit files (and of the user manager's
// environment), whose services a later start runs as they say.
constexpr Names kSystemctlSettings[] = {"~/.lesskey",
                                        "~/.less",
                                        "~/.config/lesskey",
                                        "~/.config/less",
                                        "~/.config/systemd/",
                                        "~/.local/share/systemd/",
                                        "~/.config/environment.d/",
                                        "/run/systemd/",
                                        "/lib/systemd/",
                                        "/etc/systemd/",
                                        "/usr/lib/systemd/"};

// One option under its two names, the letter without its dash. A role does not say that the option
// takes a value, so a grammar that uses these must also have "H" in value_letters and "--host"
// among its value names, as those of systemctl, loginctl, hostnamectl, timedatectl and localectl
// have.
constexpr ValueUse kRemoteRoles[] = {{"H", Use::ShellLine, remote_host},
                                     {"--host", Use::ShellLine, remote_host}};

// Long options that take no value. "--no-legend" stands here and "--legend" among the values
// below, as only the second takes a word. The list serves both before and after the subcommand,
// through kSystemctlLeading and kSystemctlOptions.
constexpr Names kSystemctlFlags[] = {"--help",
                                     "--version",
                                     "--all",
                                     "--reverse",
                                     "--after",
                                     "--before",
                                     "--show-types",
                                     "--failed",
                                     "--full",
                                     "--fail",
                                     "--irreversible",
                                     "--ignore-dependencies",
                                     "--ignore-inhibitors",
                                     "--user",
                                     "--system",
                                     "--global",
                                     "--wait",
                                     "--no-block",
                                     "--no-legend",
                                     "--no-pager",
                                     "--no-wall",
                                     "--dry-run",
                                     "--quiet",
                                     "--force",
                                     "--no-reload",
                                     "--no-ask-password",
                                     "--runtime",
                                     "--plain",
                                     "--recursive",
                                     "--firmware-setup",
                                     "--now",
                                     "--show-transaction",
                                     "--mkdir",
                                     "--marked",
                                     "--read-only",
                                     "--value",
                                     "--with-dependencies"};
// Before the subcommand this list helps decide which word is the subcommand: in "systemctl --type
// service list-units" the word "service" belongs to --type, and were --type a flag, "service"
// would stand in the subcommand's place. --host must stay for kRemoteRoles to reach its value.
constexpr Names kSystemctlValues[] = {"--type",
                                      "--property",
                                      "--check-inhibitors",
                                      "--legend",
                                      "--root",
                                      "--image",
                                      "--kill-whom",
                                      "--signal",
                                      "--host",
                                      "--machine",
                                      "--lines",
                                      "--output",
                                      "--state",
                                      "--preset-mode",
                                      "--boot-loader-menu",
                                      "--boot-loader-entry",
                                      "--message",
                                      "--what",
                                      "--reboot-argument",
                                      "--timestamp",
                                      "--job-mode"};
// For the words after the subcommand. permutes lets options follow operands, so "status git -n 5"
// reads 5 as the value of -n and "git" as the only operand. The letters and names are the same as
// in kSystemctlLeading, and a change to one set belongs in both.
constexpr OptionGrammar kSystemctlOptions = {.flag_letters = "halqfiTr",
                                             .value_letters = "tpPsHMno",
                                             .flag_names = kSystemctlFlags,
                                             .value_names = kSystemctlValues,
                                             .permutes = true};
// Before the subcommand: the same options, up to it.
constexpr OptionGrammar kSystemctlLeading = {.flag_letters = "halqfiTr",
                                             .value_letters = "tpPsHMno",
                                             .flag_names = kSystemctlFlags,
                                             .value_names = kSystemctlValues};

// Builds an entry with the options and remote roles that the systemctl entries share, so that
// "status git -H web" gives the ssh line just as "-H web status git" does. Operands are plain text
// unless the caller says otherwise.
constexpr SubcommandGrammar systemctl(std::string_view name,
                                      OperandUse operands = OperandUse::Text) {
  return {.name = name, .options = kSystemctlOptions, .values = kRemoteRoles, .operands = operands};
}

// One entry for each subcommand whose words are read by these options. Aliases such as
// "condrestart" beside "try-restart" have entries of their own. "enable" and "link" pass
// OperandUse::Settings because their operands may be files. A new entry left at the default has
// its operands taken as text, so a subcommand whose operands may be a command does not belong here
// in that form.
constexpr SubcommandGrammar kSystemctlCommands[] = {
    systemctl("list-units"),
    systemctl("list-automounts"),
    systemctl("list-sockets"),
    systemctl("list-timers"),
    systemctl("list-dependencies"),
    systemctl("list-unit-files"),
    systemctl("list-machines"),
    systemctl("list-jobs"),
    systemctl("is-active"),
    systemctl("check"),
    systemctl("is-failed"),
    systemctl("is-enabled"),
    systemctl("is-system-running"),
    systemctl("status"),
    systemctl("show"),
    systemctl("cat"),
    systemctl("start"),
    systemctl("stop"),
    systemctl("reload"),
    systemctl("restart"),
    systemctl("try-restart"),
    systemctl("condrestart"),
    systemctl("reload-or-restart"),
    systemctl("try-reload-or-restart"),
    systemctl("reload-or-try-restart"),
    systemctl("force-reload"),
    systemctl("condreload"),
    systemctl("isolate"),
    systemctl("clean"),
    systemctl("freeze"),
    systemctl("thaw"),
    systemctl("set-property"),
    systemctl("bind"),
    systemctl("mount-image"),
    systemctl("service-log-level"),
    systemctl("service-log-target"),
    systemctl("reset-failed"),
    // A unit given by its path: the file the line may have written.
    systemctl("enable", OperandUse::Settings),
    systemctl("link", OperandUse::Settings),
    systemctl("disable"),
    systemctl("reenable"),
    systemctl("preset"),
    systemctl("preset-all"),
    systemctl("mask"),
    systemctl("unmask"),
    systemctl("revert"),
    systemctl("add-wants"),
    systemctl("add-requires"),
    systemctl("edit"),
    systemctl("get-default"),
    systemctl("set-default"),
    systemctl("cancel"),
    systemctl("show-environment"),
    systemctl("unset-environment"),
    systemctl("daemon-reload"),
    systemctl("daemon-reexec"),
    systemctl("log-level"),
    systemctl("log-target"),
    systemctl("service-watchdogs"),
    systemctl("default"),
    systemctl("rescue"),
    systemctl("emergency"),
    systemctl("halt"),
    systemctl("poweroff"),
    systemctl("reboot"),
    systemctl("kexec"),
    systemctl("exit"),
    systemctl("suspend"),
    systemctl("hibernate"),
    systemctl("hybrid-sleep"),
    systemctl("suspend-then-hibernate"),
};

// --boot and --lines are flags here, though they can take a value, just as -b and -n are in
// optional_letters: the value may be left out, so the next word is not taken. In "--lines -u git"
// the "-u" is still an option with "git" as its value. systemctl's --lines does need a value and
// so stands in its value list.
constexpr Names kJournalctlFlags[] = {"--system",
                                      "--user",
                                      "--merge",
                                      "--boot",
                                      "--dmesg",
                                      "--lines",
                                      "--reverse",
                                      "--show-cursor",
                                      "--utc",
                                      "--catalog",
                                      "--no-hostname",
                                      "--no-full",
                                      "--full",
                                      "--all",
                                      "--follow",
                                      "--no-tail",
                                      "--quiet",
                                      "--no-pager",
                                      "--pager-end",
                                      "--force",
                                      "--help",
                                      "--version",
                                      "--fields",
                                      "--list-boots",
                                      "--disk-usage",
                                      "--verify",
                                      "--sync",
                                      "--relinquish-var",
                                      "--smart-relinquish-var",
                                      "--flush",
                                      "--rotate",
                                      "--header",
                                      "--list-catalog",
                                      "--dump-catalog",
                                      "--update-catalog",
                                      "--setup-keys",
                                      "--new-id128",
                                      "--case-sensitive",
                                      "--list-namespaces"};
// journalctl has no roles for its values; the list is needed so that the word after such an option
// is not read as something else. "--field" takes the name of a field and "--fields" takes nothing,
// so they stand in different lists, as -F and -N do.
constexpr Names kJournalctlValues[] = {
    "--machine",     "--directory",  "--file",        "--root",          "--image",
    "--namespace",   "--since",      "--until",       "--cursor",        "--after-cursor",
    "--cursor-file", "--unit",       "--user-unit",   "--identifier",    "--priority",
    "--facility",    "--grep",       "--output",      "--output-fields", "--field",
    "--interval",    "--verify-key", "--vacuum-size", "--vacuum-files",  "--vacuum-time"};

constexpr Names kLoginctlFlags[] = {
    "--help", "--version", "--no-pager", "--no-legend", "--no-ask-password",
    "--all",  "--value",   "--full"};
constexpr Names kLoginctlValues[] = {"--host",   "--machine", "--property", "--kill-whom",
                                     "--signal", "--lines",   "--output"};
constexpr OptionGrammar kLoginctlOptions = {.flag_letters = "hal",
                                            .value_letters = "pPsHMno",
                                            .flag_names = kLoginctlFlags,
                                            .value_names = kLoginctlValues,
                                            .permutes = true};
// Does not set permutes, so that reading ends at the first word that is neither an option nor its
// value. In "-H web user-status git" it takes "-H web", "user-status" picks the entry, and that
// entry's own options read the rest.
constexpr OptionGrammar kLoginctlLeading = {.flag_letters = "hal",
                                            .value_letters = "pPsHMno",
                                            .flag_names = kLoginctlFlags,
                                            .value_names = kLoginctlValues};
constexpr SubcommandGrammar loginctl(std::string_view name) {
  return {.name = name, .options = kLoginctlOptions, .values = kRemoteRoles};
}
// "attach" here gives devices to a seat and has nothing to do with launchctl's attach, which has
// no entry in its table. The subcommands that signal processes must stay out, or their words would
// be read as harmless names.
constexpr SubcommandGrammar kLoginctlCommands[] = {
    loginctl("list-sessions"),  loginctl("session-status"),  loginctl("show-session"),
    loginctl("activate"),       loginctl("lock-session"),    loginctl("unlock-session"),
    loginctl("lock-sessions"),  loginctl("unlock-sessions"), loginctl("list-users"),
    loginctl("user-status"),    loginctl("show-user"),       loginctl("enable-linger"),
    loginctl("disable-linger"), loginctl("list-seats"),      loginctl("seat-status"),
    loginctl("show-seat"),      loginctl("attach"),          loginctl("flush-devices")};

constexpr Names kHostnamectlFlags[] = {"--help",   "--version", "--transient",
                                       "--static", "--pretty",  "--no-ask-password"};
// --json needs a value, while its short form -j needs none and so is a flag letter below: "--json
// short" takes two words and "-j" one.
constexpr Names kHostnamectlValues[] = {"--host", "--machine", "--json"};
constexpr OptionGrammar kHostnamectlOptions = {.flag_letters = "hj",
                                               .value_letters = "HM",
                                               .flag_names = kHostnamectlFlags,
                                               .value_names = kHostnamectlValues,
                                               .permutes = true};
// The same as the set above but for permutes: here the first plain word must end the reading, as
// it is the subcommand.
constexpr OptionGrammar kHostnamectlLeading = {.flag_letters = "hj",
                                               .value_letters = "HM",
                                               .flag_names = kHostnamectlFlags,
                                               .value_names = kHostnamectlValues};
constexpr SubcommandGrammar hostnamectl(std::string_view name) {
  return {.name = name, .options = kHostnamectlOptions, .values = kRemoteRoles};
}
constexpr SubcommandGrammar kHostnamectlCommands[] = {
    hostnamectl("status"),         hostnamectl("hostname"),      hostnamectl("icon-name"),
    hostnamectl("chassis"),        hostnamectl("deployment"),    hostnamectl("location"),
    hostnamectl("set-hostname"),   hostnamectl("set-icon-name"), hostnamectl("set-chassis"),
    hostnamectl("set-deployment"), hostnamectl("set-location")};

constexpr Names kTimedatectlFlags[] = {
    "--help",    "--version", "--no-pager", "--no-ask-password", "--adjust-system-clock",
    "--monitor", "--all",     "--value"};
constexpr Names kTimedatectlValues[] = {"--host", "--machine", "--property"};
constexpr OptionGrammar kTimedatectlOptions = {.flag_letters = "ha",
                                               .value_letters = "HMp",
                                               .flag_names = kTimedatectlFlags,
                                               .value_names = kTimedatectlValues,
                                               .permutes = true};
constexpr OptionGrammar kTimedatectlLeading = {.flag_letters = "ha",
                                               .value_letters = "HMp",
                                               .flag_names = kTimedatectlFlags,
                                               .value_names = kTimedatectlValues};
// The role of -H comes in twice, here and in the program's own entry in kServices, because the
// option may stand on either side of the subcommand.
constexpr SubcommandGrammar timedatectl(std::string_view name) {
  return {.name = name, .options = kTimedatectlOptions, .values = kRemoteRoles};
}
// Subcommands that show the clock's state and those that change it stand side by side: the table
// says how their words are read, not what they do to the system.
constexpr SubcommandGrammar kTimedatectlCommands[] = {
    timedatectl("status"),         timedatectl("show"),
    timedatectl("set-time"),       timedatectl("set-timezone"),
    timedatectl("list-timezones"), timedatectl("set-local-rtc"),
    timedatectl("set-ntp"),        timedatectl("timesync-status"),
    timedatectl("show-timesync"),  timedatectl("ntp-servers"),
    timedatectl("revert")};

constexpr Names kLocalectlFlags[] = {"--help", "--version", "--no-pager", "--no-ask-password",
                                     "--no-convert"};
constexpr Names kLocalectlValues[] = {"--host", "--machine"};
// Case matters: -h stands alone and -H takes a host. Were the two swapped, "-H web status" would
// leave "web" in the subcommand's place and its ssh line would not be seen.
constexpr OptionGrammar kLocalectlOptions = {.flag_letters = "h",
                                             .value_letters = "HM",
                                             .flag_names = kLocalectlFlags,
                                             .value_names = kLocalectlValues,
                                             .permutes = true};
constexpr OptionGrammar kLocalectlLeading = {.flag_letters = "h",
                                             .value_letters = "HM",
                                             .flag_names = kLocalectlFlags,
                                             .value_names = kLocalectlValues};
constexpr SubcommandGrammar localectl(std::string_view name) {
  return {.name = name, .options = kLocalectlOptions, .values = kRemoteRoles};
}
// The operands name locales, keymaps, models and layouts: "set-x11-keymap us pc105" has two
// operands, and the only role an entry adds is that of -H.
constexpr SubcommandGrammar kLocalectlCommands[] = {localectl("status"),
                                                    localectl("set-locale"),
                                                    localectl("list-locales"),
                                                    localectl("set-keymap"),
                                                    localectl("list-keymaps"),
                                                    localectl("set-x11-keymap"),
                                                    localectl("list-x11-keymap-models"),
                                                    localectl("list-x11-keymap-layouts"),
                                                    localectl("list-x11-keymap-variants"),
                                                    localectl("list-x11-keymap-options")};

// launchctl's subcommands take their own options, before their operands.
constexpr ValueUse kSubmitRoles[] = {{"p", Use::Program}};
// Here each entry has its own letters, and one without .options is given none. In "load -S Aqua
// job.plist" the S takes "Aqua", which leaves the property list as the only operand. No entry sets
// permutes, so the options of a command that submit is given stay with that command: in "submit -l
// job -- tool -p x" the -p is tool's. kickstart's letters leave out k, so that -k is not read as a
// known option.
constexpr SubcommandGrammar kLaunchctlCommands[] = {
    {.name = "list", .options = {.flag_letters = "x"}},
    // A property list names the program the job runs.
    {.name = "load",
     .options = {.flag_letters = "wF", .value_letters = "SD"},
     .operands = OperandUse::Settings},
    {.name = "unload", .options = {.flag_letters = "wF", .value_letters = "SD"}},
    {.name = "bootstrap", .operands = OperandUse::Settings},
    {.name = "bootout"},
    {.name = "start"},
    {.name = "stop"},
    {.name = "remove"},
    {.name = "enable"},
    {.name = "disable"},
    {.name = "uncache"},
    {.name = "kickstart", .options = {.flag_letters = "ps"}},
    // The command after "--" (or the words after a user's or a process's
    // number) is run as the program it names.
    {.name = "submit",
     .options = {.value_letters = "lpoe"},
     .values = kSubmitRoles,
     .operands = OperandUse::Judged},
    {.name = "asuser", .operands = OperandUse::Judged},
    {.name = "bsexec", .operands = OperandUse::Judged},
    {.name = "print"},
    {.name = "print-cache"},
    {.name = "print-disabled"},
    {.name = "plist"},
    {.name = "procinfo"},
    {.name = "hostinfo"},
    {.name = "resolveport"},
    {.name = "blame"},
    {.name = "dumpstate"},
    {.name = "dumpjpcategory"},
    {.name = "managerpid"},
    {.name = "manageruid"},
    {.name = "managername"},
    {.name = "getenv"},
    {.name = "export"},
    {.name = "limit"},
    {.name = "runstats"},
    {.name = "error"},
    {.name = "variant"},
    {.name = "version"},
    {.name = "help"},
    {.name = "reboot"},
};
// The path ends in a slash, like the folders in kSystemctlSettings. launchd loads the property
// lists in it at login, so a file written there matters even without a launchctl line that names
// it.
constexpr Names kLaunchctlSettings[] = {"~/Library/LaunchAgents/"};

// For a program with subcommands, .options holds what may stand before the subcommand, and each
// subcommand's entry has its own; journalctl has no subcommands, so its options permute here. The
// pager's variables and its files go together: a program that has one has the other, and
// hostnamectl has neither. Named fields must follow the order in which the struct declares them.
const std::array kServices = {
    ProgramGrammar{.name = "systemctl",
                   .options = kSystemctlLeading,
                   .values = kRemoteRoles,
                   .subcommands = kSystemctlCommands,
                   .environment = kSystemctlEnvironment,
                   .settings_files = kSystemctlSettings},
    // -b and -n take the next word too where it is a number ("-b -1"): read
    // as operands, which are text.
    ProgramGrammar{.name = "journalctl",
                   .options = {.flag_letters = "hefaqmkNxrl",
                               .value_letters = "oDpgcSUtuFMi",
                               .optional_letters = "bn",
                               .flag_names = kJournalctlFlags,
                               .value_names = kJournalctlValues,
                               .permutes = true,
                               .numeric_options = true},
                   .environment = kPagerEnvironment,
                   .settings_files = kPagerSettings},
    ProgramGrammar{.name = "loginctl",
                   .options = kLoginctlLeading,
                   .values = kRemoteRoles,
                   .subcommands = kLoginctlCommands,
                   .environment = kPagerEnvironment,
                   .settings_files = kPagerSettings},
    ProgramGrammar{.name = "hostnamectl",
                   .options = kHostnamectlLeading,
                   .values = kRemoteRoles,
                   .subcommands = kHostnamectlCommands},
    ProgramGrammar{.name = "timedatectl",
                   .options = kTimedatectlLeading,
                   .values = kRemoteRoles,
                   .subcommands = kTimedatectlCommands,
                   .environment = kPagerEnvironment,
                   .settings_files = kPagerSettings},
    ProgramGrammar{.name = "localectl",
                   .options = kLocalectlLeading,
                   .values = kRemoteRoles,
                   .subcommands = kLocalectlCommands,
                   .environment = kPagerEnvironment,
                   .settings_files = kPagerSettings},
    ProgramGrammar{.name = "launchctl",
                   .subcommands = kLaunchctlCommands,
                   .settings_files = kLaunchctlSettings},
};

}  // namespace
}  // namespace services

// kServices sits inside the namespace services and is named through it here, as this function
// belongs one level up. The view stays valid while the program runs, since the table has static
// storage.
std::span<const ProgramGrammar> service_grammars() { return services::kServices; }

}  // namespace vorandel_tools::policy::shell_line
