// Programs whose operands are names or numbers of processes, patterns that
// match them, or files they hold open, never commands: "pgrep -f git",
// "pidof git", "ps -C git". None of them starts a command of the line's
// choosing.
//
// Read as Debian 12 ships them (procps 4.0.2's ps, pgrep, pidwait, pwdx,
// pmap and top, sysvinit-utils 3.06's pidof, psmisc 23.6's pstree, prtstat
// and fuser, lsof 4.95, util-linux 2.38's renice), with the options macOS
// 14's pgrep, fuser, renice and top add. ps (BSD's bundles without a dash
// beside UNIX's options), lsof ("+D DIR", "-i" with or without a value),
// top, htop 3.2 and pstree (whose options differ between systems) run nothing
// whatever their words: each is read as a flag or as text.
//
// Those that signal processes by their names or patterns (procps's pkill,
// skill and snice, psmisc's killall; macOS's pkill and killall by their
// manuals) are read by their options too, so that a user, a group, a
// session, a terminal or a parent given to an option is text ("pkill -u
// git" runs), while the names and patterns they signal stay judged as an
// unknown program's words, as kill is left to its refusing rule: "pkill -f
// git" is asked and "pkill node" runs, as before. A process's name given to
// an option (skill's and macOS killall's -c) is not listed, and leaves the
// words judged so too. Their options are read only before the first name
// (GNU's permute, BSD's do not): a word after it is judged as a name. fuser's
// -k (and its -SIGNAL) is not listed either.

#include <array>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {
// Its own names, apart from the other tables' where files are compiled
// together.
namespace processes {
namespace {

using Names = std::string_view;

constexpr Names kPgrepFlags[] = {
    "--list-name",  "--list-full",        "--inverse", "--lightweight", "--count",
    "--full",       "--ignore-case",      "--newest",  "--oldest",      "--exact",
    "--logpidfile", "--ignore-ancestors", "--help",    "--version"};
constexpr Names kPgrepValues[] = {"--delimiter", "--pgroup",   "--group", "--older", "--parent",
                                  "--session",   "--terminal", "--euid",  "--uid",   "--pidfile",
                                  "--runstates", "--cgroup",   "--ns",    "--nslist"};
constexpr Names kPidwaitFlags[] = {"--echo",        "--count",      "--full",
                                   "--ignore-case", "--newest",     "--oldest",
                                   "--exact",       "--logpidfile", "--ignore-ancestors",
                                   "--help",        "--version"};
constexpr Names kHelpVersion[] = {"--help", "--version"};
constexpr Names kPmapFlags[] = {"--extended", "--read-rc",   "--create-rc", "--device",
                                "--quiet",    "--show-path", "--help",      "--version"};
constexpr Names kPmapValues[] = {"--read-rc-from", "--create-rc-to", "--range"};
constexpr Names kPrtstatFlags[] = {"--raw", "--version"};
// Without -k (and the signal it sends), fuser only names the processes.
constexpr Names kFuserFlags[] = {"--all",     "--interactive",  "--inode",   "--list-signals",
                                 "--mount",   "--ismountpoint", "--silent",  "--user",
                                 "--verbose", "--writeonly",    "--version", "--ipv4",
                                 "--ipv6"};
constexpr Names kFuserValues[] = {"--namespace"};
constexpr Names kReniceFlags[] = {"--pid", "--pgrp", "--user", "--help", "--version"};
constexpr Names kReniceValues[] = {"--priority"};

// procps's pkill, and macOS's -a, -I, -l, -M and -N.
constexpr Names kPkillFlags[] = {"--echo",   "--count",      "--full",       "--ignore-case",
                                 "--newest", "--oldest",     "--exact",      "--logpidfile",
                                 "--ignore-ancestors", "--help", "--version"};
constexpr Names kPkillValues[] = {"--signal",  "--queue",    "--pgroup",  "--group",
                                  "--older",   "--parent",   "--session", "--terminal",
                                  "--euid",    "--uid",      "--pidfile", "--runstates",
                                  "--cgroup",  "--ns",       "--nslist"};
// psmisc's killall; macOS's -d, -m, -z, -t and -help.
constexpr Names kKillallFlags[] = {"--exact",   "--ignore-case", "--process-group", "--interactive",
                                   "--list",    "--quiet",       "--regexp",        "--verbose",
                                   "--version", "--wait",        "--help",          "-help"};
constexpr Names kKillallValues[] = {"--younger-than", "--older-than", "--signal",
                                    "--user",         "--ns",         "--context"};
// procps's skill and snice.
constexpr Names kSkillFlags[] = {"--fast",  "--interactive", "--list", "--table", "--no-action",
                                 "--verbose", "--warnings",  "--help", "--version"};
constexpr Names kSkillValues[] = {"--tty", "--user", "--pid", "--ns", "--nslist"};

constexpr OptionGrammar kAnyWords = {.permutes = true, .lenient = true};
constexpr OptionGrammar kSkillOptions = {.flag_letters = "fiwlLnvhV",
                                         .value_letters = "tup",
                                         .flag_names = kSkillFlags,
                                         .value_names = kSkillValues,
                                         .signal_options = true};

const std::array kProcesses = {
    ProgramGrammar{.name = "ps", .options = kAnyWords},
    // procps's; macOS's -q (quiet) and -S (system processes) beside them.
    ProgramGrammar{.name = "pgrep",
                   .options = {.flag_letters = "lavwcfinoxLAhVqS",
                               .value_letters = "dgGOPstuUFr",
                               .flag_names = kPgrepFlags,
                               .value_names = kPgrepValues,
                               .permutes = true}},
    ProgramGrammar{.name = "pidwait",
                   .options = {.flag_letters = "ecfinoxLAhV",
                               .value_letters = "gGOPstuUFr",
                               .flag_names = kPidwaitFlags,
                               .value_names = kPgrepValues,
                               .permutes = true}},
    ProgramGrammar{.name = "pidof",
                   .options = {.flag_letters = "scnqxzh", .value_letters = "do", .permutes = true}},
    ProgramGrammar{.name = "pstree", .options = kAnyWords},
    ProgramGrammar{.name = "pwdx",
                   .options = {.flag_letters = "hV", .flag_names = kHelpVersion, .permutes = true}},
    ProgramGrammar{.name = "pmap",
                   .options = {.flag_letters = "xXcndqphV",
                               .value_letters = "CNA",
                               .flag_names = kPmapFlags,
                               .value_names = kPmapValues,
                               .permutes = true}},
    ProgramGrammar{
        .name = "prtstat",
        .options = {.flag_letters = "rV", .flag_names = kPrtstatFlags, .permutes = true}},
    ProgramGrammar{.name = "lsof", .options = kAnyWords},
    // psmisc's; macOS's -c and -f.
    ProgramGrammar{.name = "fuser",
                   .options = {.flag_letters = "aiIlmMsuvwV46cf",
                               .value_letters = "n",
                               .flag_names = kFuserFlags,
                               .value_names = kFuserValues,
                               .permutes = true}},
    ProgramGrammar{.name = "pkill",
                   .options = {.flag_letters = "ecfinoxLAhVaIl",
                               .value_letters = "qgGOPstuUFrMN",
                               .flag_names = kPkillFlags,
                               .value_names = kPkillValues,
                               .signal_options = true},
                   .operands = OperandUse::JudgedNames},
    ProgramGrammar{.name = "killall",
                   .options = {.flag_letters = "eIgilqrvVwdmz",
                               .value_letters = "yosunZt",
                               .flag_names = kKillallFlags,
                               .value_names = kKillallValues,
                               .signal_options = true},
                   .operands = OperandUse::JudgedNames},
    ProgramGrammar{.name = "skill", .options = kSkillOptions, .operands = OperandUse::JudgedNames},
    // snice's priority, "+5" or "-5", before its options.
    ProgramGrammar{.name = "snice",
                   .options = {.flag_letters = "fiwlLnvhV",
                               .value_letters = "tup",
                               .flag_names = kSkillFlags,
                               .value_names = kSkillValues,
                               .numeric_options = true,
                               .plus_options = true},
                   .operands = OperandUse::JudgedNames},
    ProgramGrammar{.name = "top", .options = kAnyWords},
    ProgramGrammar{.name = "htop", .options = kAnyWords},
    // "renice -5 -p 123": a priority may be a word of its own.
    ProgramGrammar{.name = "renice",
                   .options = {.flag_letters = "pguhV",
                               .value_letters = "n",
                               .flag_names = kReniceFlags,
                               .value_names = kReniceValues,
                               .permutes = true,
                               .numeric_options = true}},
};

}  // namespace
}  // namespace processes

std::span<const ProgramGrammar> process_grammars() { return processes::kProcesses; }

}  // namespace vorandel_tools::policy::shell_line
