/*
 * Recognises commands that start another command, such as env, sudo, timeout or xargs, and finds
 * where in their words that other command begins. Lists of long option names, split by whether an
 * option takes the next word as its value, feed a constant table of wrappers. A caller gets an
 * entry from find_wrapper_command, then passes it with the line's words to read_wrapper_words,
 * which walks the options, then any assignments, and reports the first operand or that the words
 * cannot be known. pattern_may_name_wrapper asks the same table whether a glob could turn into one
 * of its names. The only shared state is that table and an index built from it at the first
 * lookup, both only read afterwards.
 */
#include "policy/shell_line/wrapper_table.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// Every program's --help and --version end its options before any program runs.
constexpr std::array<Names, 2> kHelpOnly = {"--help", "--version"};

// A name belongs among the flags when the word after it is never its value. The three signal
// options do accept a list, but only glued on with "=": in "env --ignore-signal=INT make" the list
// is part of the option's own word, and in "env --ignore-signal make" the next word is already the
// program. Listed among the values, --ignore-signal would swallow "make" and leave no program to
// look at.
constexpr std::array<Names, 9> kEnvFlags = {
    "--null",          "--ignore-environment",   "--debug", "--block-signal", "--default-signal",
    "--ignore-signal", "--list-signal-handling", "--help",  "--version"};
// These take the next word when no "=" follows. In "env --unset HOME make" the word HOME belongs
// to --unset and the program is make; were the name missing here, HOME would look like the
// program. The value of --split-string is itself a string that env cuts into words, so it can hold
// a program and its arguments.
constexpr std::array<Names, 3> kEnvValues = {"--unset", "--chdir", "--split-string"};

// The long names of GNU time, the program; the entry's letters a, p, q, v and V are their short
// forms. None takes a value, so in "time --verbose make" the program is the word right after the
// option.
constexpr std::array<Names, 6> kTimeFlags = {"--append",  "--portability", "--quiet",
                                             "--verbose", "--help",        "--version"};
// Both need a value, glued with "=" or in the next word: "time --output log make" writes its
// figures to log and runs make, at index 3. The short forms are f and o in the entry's value
// letters, and a change to one spelling has to be made to the other.
constexpr std::array<Names, 2> kTimeValues = {"--format", "--output"};

// "nice -n 5 make" and "nice --adjustment 5 make" both put the program at index 3. nice also
// accepts the older "-10", a number where a letter would stand, which no list of names or letters
// can spell out; its entry is the only one in the table that sets numeric_options.
constexpr std::array<Names, 1> kNiceValues = {"--adjustment"};

// macOS arch selects an architecture with single-dash words.
constexpr std::array<Names, 3> kArchValues = {"-arch", "-d", "-e"};

// --preserve-env is a flag although it accepts a list of variables, since the list comes only
// after "=": in "sudo --preserve-env make" the program is make. Some of these, such as --validate
// or --version, lead to no program at all, and --edit makes the operands files to edit. Such
// meanings are not acted on in this file, which only finds where the options end.
constexpr std::array<Names, 17> kSudoFlags = {"--askpass",
                                              "--background",
                                              "--bell",
                                              "--preserve-env",
                                              "--edit",
                                              "--set-home",
                                              "--help",
                                              "--login",
                                              "--remove-timestamp",
                                              "--reset-timestamp",
                                              "--list",
                                              "--non-interactive",
                                              "--preserve-groups",
                                              "--stdin",
                                              "--shell",
                                              "--version",
                                              "--validate"};
// In "sudo --user root make" the word root is the value and make, at index 3, the program. The
// names match the entry's value letters, except --host: its letter h also asks for help, and is
// kept among the optional letters instead. A new option that needs a value must be added here and,
// if it has a short form, to the letters as well.
constexpr std::array<Names, 13> kSudoValues = {
    "--auth-type",  "--close-from", "--login-class", "--chdir",           "--group",
    "--prompt",     "--chroot",     "--role",        "--command-timeout", "--type",
    "--other-user", "--user",       "--host"};

// The options of timeout that stand alone. The duration is not an option's value but an operand,
// which the entry counts in leading_operands.
constexpr std::array<Names, 5> kTimeoutFlags = {"--foreground", "--preserve-status", "--verbose",
                                                "--help", "--version"};
// Both values can look just like the duration that follows them. In "timeout --kill-after 5 10
// make" the 5 goes to the option, so the first operand is 10, at index 3, and the program comes
// one word later because the entry has one leading operand. Without --kill-after here, 5 would
// pass for the duration and 10 for the program.
constexpr std::array<Names, 2> kTimeoutValues = {"--kill-after", "--signal"};

// --eof, --replace and --max-lines take a value only after "=".
constexpr std::array<Names, 12> kXargsFlags = {
    "--null",        "--open-tty", "--interactive", "--no-run-if-empty",
    "--show-limits", "--verbose",  "--exit",        "--help",
    "--version",     "--eof",      "--replace",     "--max-lines"};
constexpr std::array<Names, 6> kXargsValues = {"--arg-file",  "--delimiter", "--max-args",
                                               "--max-procs", "--max-chars", "--process-slot-var"};

// Each of the three streams needs a buffering mode, so "stdbuf --output L grep x" has its program
// at index 3, and "stdbuf -oL grep x" has it at index 2 because the mode is glued to the letter.
constexpr std::array<Names, 3> kStdbufValues = {"--input", "--output", "--error"};

// setsid has no option that takes a value here, so its first word that is not an option is the
// program: index 2 in "setsid --wait make".
constexpr std::array<Names, 5> kSetsidFlags = {"--ctty", "--fork", "--wait", "--help", "--version"};

// --pid, --pgid and --uid are flags because the ids they announce are operands, and there may be
// several: "ionice -p 12 15" changes two running processes and starts nothing. With one of them
// among the options, the first operand is therefore an id and no program.
constexpr std::array<Names, 6> kIoniceFlags = {"--pid",    "--pgid", "--uid",
                                               "--ignore", "--help", "--version"};
// Class and level are values that may stand in the next word: "ionice -c 2 -n 7 make" reads 2 and
// 7 as values and finds make at index 5.
constexpr std::array<Names, 2> kIoniceValues = {"--class", "--classdata"};

// The scheduling policies are plain flags; the priority is a separate operand, counted by the
// entry's leading_operands. In "chrt --fifo 10 make" the first operand is 10 and the program the
// word after it. With --pid the operands describe a running process instead.
constexpr std::array<Names, 13> kChrtFlags = {
    "--all-tasks", "--batch", "--deadline",      "--fifo",    "--idle", "--max",    "--other",
    "--pid",       "--rr",    "--reset-on-fork", "--verbose", "--help", "--version"};
// The three times of the deadline policy do take a value, with T, P and D as their letters. They
// come before the priority operand, so each must be consumed here, or its number would be counted
// as the priority.
constexpr std::array<Names, 3> kChrtValues = {"--sched-runtime", "--sched-period",
                                              "--sched-deadline"};

// --cpu-list only changes how the mask operand is written; it has no value of its own. In "taskset
// --cpu-list 0-3 make" the first operand is "0-3", at index 2, and the one leading operand of the
// entry puts the program at index 3. Moved to a list of values, the option would take "0-3", make
// would count as the mask, and the program would be missed.
constexpr std::array<Names, 5> kTasksetFlags = {"--all-tasks", "--cpu-list", "--pid", "--help",
                                                "--version"};

// The flags of flock. The lock file or descriptor is an operand that comes before the program,
// counted by the entry's leading_operands.
constexpr std::array<Names, 10> kFlockFlags = {"--shared", "--exclusive", "--unlock",  "--nonblock",
                                               "--nb",     "--close",     "--no-fork", "--verbose",
                                               "--help",   "--version"};
// In "flock --timeout 5 lock make" the 5 is a value, lock the first operand at index 3, and make
// the program. --command holds a shell line rather than a program's name. The usual "flock lock -c
// 'make'" puts -c after the lock file, where read_wrapper_words has already stopped, since this
// entry does not permute; there -c stays among the words after the first operand.
constexpr std::array<Names, 4> kFlockValues = {"--wait", "--timeout", "--conflict-exit-code",
                                               "--command"};

// The flags of util-linux's script. Its entry permutes, so they are recognised after an operand
// too: "script log --quiet" gives one operand, index 1, and one option.
constexpr std::array<Names, 7> kScriptFlags = {"--append", "--return", "--flush",  "--force",
                                               "--quiet",  "--help",   "--version"};
// With util-linux's script the program comes inside the value of --command, a shell line, and the
// operand is the file the session is recorded in. An operand of this wrapper is thus not by itself
// the name of a program. The various --log options also name files, and take the next word when
// there is no "=".
constexpr std::array<Names, 8> kScriptValues = {"--command",        "--echo",        "--log-in",
                                                "--log-out",        "--log-io",      "--log-timing",
                                                "--logging-format", "--output-limit"};

// Shared by the entries for su and runuser, so a change here alters how both are read.
constexpr std::array<Names, 6> kSuFlags = {"--fast", "--login", "--preserve-environment",
                                           "--pty",  "--help",  "--version"};
// Also shared by su and runuser. Only runuser's letters include u, the short form of --user:
// "runuser -u nobody make" gives nobody to the option and leaves make as an operand. --command and
// --session-command hold a whole shell line in one word, and --shell the shell that reads it, so
// what gets run may lie in an option's value and not in the operands.
constexpr std::array<Names, 7> kSuValues = {
    "--command", "--session-command",       "--group", "--supp-group",
    "--shell",   "--whitelist-environment", "--user"};

// chroot has long names only, so its entry gives no letters.
constexpr std::array<Names, 3> kChrootFlags = {"--skip-chdir", "--help", "--version"};
// In "chroot --userspec 1000:1000 /srv make" the value is "1000:1000", the first operand is the
// new root at index 3, and the entry's one leading operand places the program at index 4.
constexpr std::array<Names, 2> kChrootValues = {"--userspec", "--groups"};

// Several of these accept a setting after "=", such as --relative-timestamps or --decode-fds, but
// do not look at the next word for it. That is why they are flags: in "strace --decode-fds ls" the
// program is ls.
constexpr std::array<Names, 22> kStraceFlags = {"--follow-forks",
                                                "--output-separately",
                                                "--summary-only",
                                                "--summary",
                                                "--summary-wall-clock",
                                                "--daemonize",
                                                "--seccomp-bpf",
                                                "--help",
                                                "--version",
                                                "--debug",
                                                "--no-abbrev",
                                                "--instruction-pointer",
                                                "--stack-trace",
                                                "--syscall-times",
                                                "--relative-timestamps",
                                                "--absolute-timestamps",
                                                "--timestamps",
                                                "--decode-pids",
                                                "--decode-fds",
                                                "--quiet",
                                                "--silent",
                                                "--tips"};
// --verbose takes a value here, a set of system calls, while in the lists of sudo, timeout or
// xargs the same name is a flag. A list can therefore not be copied from one wrapper to another by
// name alone. --attach names a running process, so a line that uses it may have no program after
// its options.
constexpr std::array<Names, 20> kStraceValues = {
    "--output",          "--trace", "--signal", "--status",     "--abbrev",
    "--verbose",         "--raw",   "--read",   "--write",      "--fault",
    "--inject",          "--kvm",   "--attach", "--trace-path", "--string-limit",
    "--summary-sort-by", "--user",  "--env",    "--columns",    "--const-print-style"};

// --eof, --replace and --max-lines are flags for the same reason as in xargs: their value comes
// only after "=". In "parallel --replace echo {}" the program is echo.
constexpr std::array<Names, 30> kParallelFlags = {
    "--null",       "--keep-order",  "--quote",     "--ungroup",       "--verbose",  "--dry-run",
    "--tag",        "--line-buffer", "--lb",        "--group",         "--progress", "--eta",
    "--bar",        "--no-notice",   "--citation",  "--pipe",          "--pipepart", "--xargs",
    "--shellquote", "--will-cite",   "--plus",      "--halt-on-error", "--help",     "--version",
    "--eof",        "--replace",     "--max-lines", "--silent",        "--files",    "--nonall"};
// "parallel --jobs 4 gzip ::: a b" gives 4 to --jobs and finds gzip at index 3. The reading stops
// there, so ":::" and the inputs after it stay in the words behind the first operand, to be told
// apart from the program's own arguments by whoever uses the result.
constexpr std::array<Names, 26> kParallelValues = {
    "--jobs",       "--arg-file",  "--colsep",   "--delimiter", "--joblog",   "--results",
    "--res",        "--tmpdir",    "--workdir",  "--wd",        "--timeout",  "--retries",
    "--delay",      "--halt",      "--memfree",  "--load",      "--sshlogin", "--env",
    "--tag-string", "--tagstring", "--basefile", "--bf",        "--return",   "--transfer-file",
    "--max-args",   "--max-procs"};

// --module and --script take no value in this reading, but change what the next word is: in "uv
// run --module pytest" the first operand, index 3, is a Python module and not a program found
// along PATH. The letters m and s in the entry do the same.
constexpr std::array<Names, 43> kUvRunFlags = {"--all-extras",
                                               "--no-dev",
                                               "--dev",
                                               "--only-dev",
                                               "--no-default-groups",
                                               "--all-groups",
                                               "--module",
                                               "--exact",
                                               "--no-editable",
                                               "--no-sync",
                                               "--locked",
                                               "--frozen",
                                               "--script",
                                               "--gui-script",
                                               "--isolated",
                                               "--active",
                                               "--no-active",
                                               "--all-packages",
                                               "--no-project",
                                               "--no-config",
                                               "--offline",
                                               "--no-cache",
                                               "--refresh",
                                               "--upgrade",
                                               "--reinstall",
                                               "--compile-bytecode",
                                               "--no-build-isolation",
                                               "--no-build",
                                               "--no-binary",
                                               "--no-sources",
                                               "--no-env-file",
                                               "--no-python-downloads",
                                               "--native-tls",
                                               "--quiet",
                                               "--verbose",
                                               "--no-progress",
                                               "--preview",
                                               "--help",
                                               "--version",
                                               "--no-install-project",
                                               "--no-install-workspace",
                                               "--no-managed-python",
                                               "--managed-python"};
// Many names here differ from a flag above only by "-package": --reinstall is a flag,
// --reinstall-package needs a name. So "uv run --reinstall main.py" has its first operand at index
// 3, and "uv run --reinstall-package numpy main.py" at index 4. Putting one of the pair in the
// wrong list either swallows the program or takes a package's name for it.
constexpr std::array<Names, 40> kUvRunValues = {"--extra",
                                                "--no-extra",
                                                "--group",
                                                "--no-group",
                                                "--only-group",
                                                "--with",
                                                "--with-editable",
                                                "--with-requirements",
                                                "--env-file",
                                                "--package",
                                                "--python",
                                                "--project",
                                                "--directory",
                                                "--index",
                                                "--default-index",
                                                "--index-url",
                                                "--extra-index-url",
                                                "--find-links",
                                                "--index-strategy",
                                                "--keyring-provider",
                                                "--resolution",
                                                "--prerelease",
                                                "--fork-strategy",
                                                "--exclude-newer",
                                                "--no-build-isolation-package",
                                                "--config-setting",
                                                "--link-mode",
                                                "--refresh-package",
                                                "--upgrade-package",
                                                "--reinstall-package",
                                                "--no-build-package",
                                                "--no-binary-package",
                                                "--cache-dir",
                                                "--python-preference",
                                                "--color",
                                                "--config-file",
                                                "--allow-insecure-host",
                                                "--python-platform",
                                                "--no-install-package",
                                                "--python-downloads"};

// --user is a flag here, choosing the user's own service manager, whereas sudo and su take a
// user's name after it: "systemd-run --user make" runs make. --expand-environment takes its
// setting after "=". --shell asks for a shell, so a line with it may be complete without a
// program.
constexpr std::array<Names, 17> kSystemdRunFlags = {"--user",
                                                    "--system",
                                                    "--scope",
                                                    "--wait",
                                                    "--pty",
                                                    "--pipe",
                                                    "--quiet",
                                                    "--collect",
                                                    "--same-dir",
                                                    "--no-block",
                                                    "--no-ask-password",
                                                    "--remain-after-exit",
                                                    "--send-sighup",
                                                    "--expand-environment",
                                                    "--help",
                                                    "--version",
                                                    "--shell"};
// A value may hold "=" itself. In "systemd-run --property MemoryMax=1G make" the word
// "MemoryMax=1G" is consumed as the option's value and make is found at index 3. The entry does
// not set takes_assignments, so a word with "=" in the place of the program is not skipped.
constexpr std::array<Names, 14> kSystemdRunValues = {
    "--unit",      "--property",          "--description", "--slice",
    "--setenv",    "--working-directory", "--uid",         "--gid",
    "--nice",      "--machine",           "--host",        "--service-type",
    "--on-active", "--timer-property"};

// The namespace options, such as --net or --mount, may name a file, but only after "=". "unshare
// --net make" hence runs make in a new network namespace. As with systemd-run, --user takes no
// name: it asks for a user namespace.
constexpr std::array<Names, 20> kUnshareFlags = {"--mount",
                                                 "--uts",
                                                 "--ipc",
                                                 "--net",
                                                 "--pid",
                                                 "--user",
                                                 "--cgroup",
                                                 "--time",
                                                 "--fork",
                                                 "--map-root-user",
                                                 "--map-current-user",
                                                 "--kill-child",
                                                 "--mount-proc",
                                                 "--keep-caps",
                                                 "--map-auto",
                                                 "--mount-binfmt",
                                                 "--help",
                                                 "--version",
                                                 "--boottime",
                                                 "--monotonic"};
// --root and --wd need their folder, so it may stand in the next word: "unshare --root /srv --wd /
// make" has its program at index 5. nsenter spells the same two options but treats the folder as
// optional, which is why they are among its flags below.
constexpr std::array<Names, 9> kUnshareValues = {"--propagation", "--setgroups", "--root",
                                                 "--wd",          "--setuid",    "--setgid",
                                                 "--map-user",    "--map-group", "--map-users"};

// Every namespace here, as well as --root and --wd, takes a file or folder only in its own word.
// The entry lists their short forms as optional letters for the same reason. In "nsenter --target
// 1 --mount ps" the word ps is the program, at index 4, and not the file of a mount namespace.
constexpr std::array<Names, 16> kNsenterFlags = {"--all",
                                                 "--mount",
                                                 "--uts",
                                                 "--ipc",
                                                 "--net",
                                                 "--pid",
                                                 "--user",
                                                 "--cgroup",
                                                 "--time",
                                                 "--root",
                                                 "--wd",
                                                 "--no-fork",
                                                 "--preserve-credentials",
                                                 "--follow-context",
                                                 "--help",
                                                 "--version"};
// The target process and the ids to switch to are always needed with these options, so they may
// come in the next word; t, S and G are their letters.
constexpr std::array<Names, 3> kNsenterValues = {"--target", "--setuid", "--setgid"};

// The two working flags have the letters l and a in the entry; the policies that need a list of
// nodes or processors are in the next array.
constexpr std::array<Names, 4> kNumactlFlags = {"--localalloc", "--all", "--help", "--version"};
// Each needs a list of nodes or processors, such as "0" or "0-3". "numactl --cpunodebind 0
// --membind 0 make" takes both zeros as values and has its program at index 5.
constexpr std::array<Names, 5> kNumactlValues = {"--interleave", "--membind", "--preferred",
                                                 "--cpunodebind", "--physcpubind"};

// bun run, which the runner starts for node, npm and pnpm where Bun is at hand.
constexpr std::array<Names, 15> kBunRunFlags = {"--bun",
                                                "--silent",
                                                "--watch",
                                                "--hot",
                                                "--no-clear-screen",
                                                "--smol",
                                                "--if-present",
                                                "--no-install",
                                                "--prefer-offline",
                                                "--prefer-latest",
                                                "--inspect",
                                                "--inspect-wait",
                                                "--inspect-brk",
                                                "--help",
                                                "--version"};
// Read after the word "run": in "bun run --cwd web build" the reading starts at index 2, --cwd
// takes web, and build is the first operand at index 4. --shell takes a value here and in su's
// list, but none in those of sudo and systemd-run.
constexpr std::array<Names, 13> kBunRunValues = {"--cwd",
                                                 "--env-file",
                                                 "--config",
                                                 "--shell",
                                                 "--filter",
                                                 "--preload",
                                                 "--install",
                                                 "--port",
                                                 "--conditions",
                                                 "--main-fields",
                                                 "--define",
                                                 "--loader",
                                                 "--tsconfig-override"};

// --differences may be given "=permanent" but never takes the next word, which the entry mirrors
// by keeping d among the optional letters: "watch -d make" watches make. --exec changes how the
// operands are run, so its presence matters to whoever reads the result.
constexpr std::array<Names, 13> kWatchFlags = {
    "--differences", "--no-title", "--beep",       "--errexit", "--chgexit",
    "--color",       "--no-color", "--exec",       "--precise", "--no-wrap",
    "--help",        "--version",  "--no-linewrap"};
// "watch --interval 2 make" gives 2 to the option and finds make at index 3; n is its short form.
constexpr std::array<Names, 1> kWatchValues = {"--interval"};

// util-linux's prlimit: a resource option takes its limits only after "="
// (or, as a letter, in the rest of its word); --pid names a process to
// change instead of a program to start.
constexpr std::array<Names, 21> kPrlimitFlags = {
    "--core",   "--data",     "--nice",       "--fsize", "--sigpending", "--memlock", "--rss",
    "--nofile", "--msgqueue", "--rtprio",     "--stack", "--cpu",        "--nproc",   "--as",
    "--locks",  "--rttime",   "--noheadings", "--raw",   "--verbose",    "--help",    "--version"};
// Unlike the resource options above, these two may take the next word. In "prlimit --nofile=1024
// make" the limit is glued and make is at index 2, while "prlimit --pid 12" consumes both words
// and leaves no operand: the first operand is then 2, the number of words.
constexpr std::array<Names, 2> kPrlimitValues = {"--pid", "--output"};

// util-linux's setarch, under its own name and its architectures'.
constexpr std::array<Names, 16> kSetarchFlags = {"--verbose",
                                                 "--addr-no-randomize",
                                                 "--fdpic-funcptrs",
                                                 "--mmap-page-zero",
                                                 "--addr-compat-layout",
                                                 "--read-implies-exec",
                                                 "--32bit",
                                                 "--short-inode",
                                                 "--whole-seconds",
                                                 "--sticky-timeouts",
                                                 "--3gb",
                                                 "--4gb",
                                                 "--uname-2.6",
                                                 "--list",
                                                 "--help",
                                                 "--version"};
// Options after which setarch prints something and starts no program. They matter because setarch
// without a program starts a shell, as its entry says with shell_without_program: "setarch --list"
// names no program and still runs no shell. Letters are written without their dash, long names
// with both. read_wrapper_words does not look at this list; it only reports the options it read.
constexpr std::array<Names, 5> kSetarchEndings = {"h", "V", "--help", "--version", "--list"};
// The names util-linux links to setarch, each choosing its architecture
// ("sparc32bash", which is there to start bash, is left out).
constexpr std::array<Names, 19> kArchitectureNames = {
    "linux64", "uname26", "i386",     "x86_64",   "s390",    "s390x", "ppc",
    "ppc32",   "ppc64",   "sparc",    "sparc32",  "sparc64", "mips",  "mips32",
    "mips64",  "parisc",  "parisc32", "parisc64", "ia64"};

// The flags of setpriv, several of which are alternatives for the same choice, such as
// --clear-groups, --keep-groups and --init-groups. The entry has letters for three of the ten
// only: d, h and V.
constexpr std::array<Names, 10> kSetprivFlags = {
    "--dump",        "--nnp",         "--no-new-privs", "--list-caps", "--clear-groups",
    "--keep-groups", "--init-groups", "--reset-env",    "--help",      "--version"};
// Capabilities, ids and labels, each needed by its option. "setpriv --reuid 1000 --clear-groups
// make" takes 1000 as a value and finds make at index 4. The entry has no value letters, so these
// long names are the only spellings it describes.
constexpr std::array<Names, 14> kSetprivValues = {"--inh-caps",      "--ambient-caps",
                                                  "--bounding-set",  "--ruid",
                                                  "--euid",          "--rgid",
                                                  "--egid",          "--reuid",
                                                  "--regid",         "--groups",
                                                  "--securebits",    "--pdeathsig",
                                                  "--selinux-label", "--apparmor-profile"};

// Debian's fakeroot, a script reading its words with getopt(1); its other
// names are the same script.
constexpr std::array<Names, 3> kFakerootFlags = {"--unknown-is-real", "--help", "--version"};
// The entry's value letters are l, f, i, s and b. Two of them, i and s, name files to load and
// save the faked ownership and have no long name in this list: "fakeroot -s state make" gives
// state to -s and runs make.
constexpr std::array<Names, 3> kFakerootValues = {"--lib", "--faked", "--fd-base"};
// As for setarch, these end the run with no program, and are kept apart because fakeroot without a
// program starts a shell. Here the version's letter is a small v, where setarch's is a capital V,
// so the two lists cannot be shared.
constexpr std::array<Names, 4> kFakerootEndings = {"h", "v", "--help", "--version"};
// Through the entry's other_names these lead to the same WrapperCommand as "fakeroot".
constexpr std::array<Names, 2> kFakerootNames = {"fakeroot-sysv", "fakeroot-tcp"};

// dbus-run-session takes its options whole, never abbreviated.
constexpr std::array<Names, 2> kDbusRunSessionValues = {"--config-file", "--dbus-daemon"};

// util-linux's choom, whose options may come among the command's words.
constexpr std::array<Names, 2> kChoomValues = {"--adjust", "--pid"};

// glibc's dynamic loader, run as a program: options spelled out whole, each
// value in the next word. It runs a program given by a path as that file,
// and looks a bare name up among the system's shared libraries (its cache),
// never along PATH nor in the working folder; such a name is read as the
// program it names all the same, which only reads more.
constexpr std::array<Names, 7> kDynamicLoaderFlags = {
    "--list", "--verify", "--inhibit-cache", "--list-tunables", "--list-diagnostics",
    "--help", "--version"};
// In "ld.so --library-path /opt/lib ./prog" the folder is a value and ./prog, at index 3, the
// program. The value of --argv0 is only the name the program is told it has; taking it for the
// program would name the wrong one. The values of --preload and --audit are libraries that get
// loaded into the program.
constexpr std::array<Names, 7> kDynamicLoaderValues = {
    "--library-path",         "--inhibit-rpath",    "--audit", "--preload", "--argv0",
    "--glibc-hwcaps-prepend", "--glibc-hwcaps-mask"};
// Its file on each of Debian's architectures.
constexpr std::array<Names, 11> kDynamicLoaderNames = {"ld-linux-x86-64.so.2",
                                                       "ld-linux.so.2",
                                                       "ld-linux-aarch64.so.1",
                                                       "ld-linux-armhf.so.3",
                                                       "ld-linux.so.3",
                                                       "ld64.so.1",
                                                       "ld64.so.2",
                                                       "ld.so.1",
                                                       "ld-linux-riscv64-lp64d.so.1",
                                                       "ld-linux-x32.so.2",
                                                       "ld-linux-loongarch-lp64d.so.1"};

// The launchers that run a program to trace, profile or confine it, with the
// words of Debian 12's (valgrind 3.19, glibc 2.36's memusage and sotruss,
// perf 6.1, heaptrack 1.4, dpkg 1.21's start-stop-daemon, ltrace 0.7.3,
// xvfb-run of xorg-server 21.1, dbus 1.14's dbus-launch, torsocks 2.4,
// proxychains4 4.16, eatmydata 130) and, for macOS's own, their manuals.
// valgrind takes every option as one word ("--name=value", "-q"), and each
// tool its own: they are read by name where read at all (commands.cpp).

// glibc's memusage, a script that matches its options' spellings itself.
constexpr std::array<Names, 8> kMemusageFlags = {"--unbuffered", "--no-timer", "--mmap",
                                                 "--time-based", "--total",    "--help",
                                                 "--usage",      "--version"};
constexpr std::array<Names, 7> kMemusageValues = {"--progname", "--png",    "--data",  "--buffer",
                                                  "--title",    "--x-size", "--y-size"};

// glibc's sotruss, a script too; -l loads the library that traces.
constexpr std::array<Names, 5> kSotrussFlags = {"--exit", "--follow", "--help", "--usage",
                                                "--version"};
// --from and --to choose between which libraries calls are traced, --output names a file; F, T, o
// and l are the letters. In "sotruss --output log ./prog" the program is at index 3.
constexpr std::array<Names, 4> kSotrussValues = {"--from", "--to", "--output", "--lib"};

// perf stat and perf record, which stop reading options at the command; a
// long option's value follows "=" or comes in the next word, and those that
// take one only after "=" are flags here.
constexpr std::array<Names, 35> kPerfStatFlags = {"--all-cpus",
                                                  "--no-aggr",
                                                  "--big-num",
                                                  "--detailed",
                                                  "--group",
                                                  "--no-inherit",
                                                  "--json-output",
                                                  "--null",
                                                  "--sync",
                                                  "--transaction",
                                                  "--verbose",
                                                  "--all-kernel",
                                                  "--all-user",
                                                  "--append",
                                                  "--hybrid-merge",
                                                  "--interval-clear",
                                                  "--iostat",
                                                  "--metric-no-group",
                                                  "--metric-no-merge",
                                                  "--metric-only",
                                                  "--no-csv-summary",
                                                  "--no-merge",
                                                  "--per-core",
                                                  "--per-die",
                                                  "--per-node",
                                                  "--per-socket",
                                                  "--per-thread",
                                                  "--percore-show-thread",
                                                  "--quiet",
                                                  "--scale",
                                                  "--smi-cost",
                                                  "--summary",
                                                  "--table",
                                                  "--topdown",
                                                  "--help"};
// The reading starts after "stat", so in "perf stat --event cycles --repeat 5 make" the options
// begin at index 2 and make is at index 6. With --pid or --tid perf watches what already runs, and
// the line may hold no program. --pre and --post hold commands of their own in their values.
constexpr std::array<Names, 19> kPerfStatValues = {"--cpu",
                                                   "--delay",
                                                   "--event",
                                                   "--cgroup",
                                                   "--interval-print",
                                                   "--metrics",
                                                   "--output",
                                                   "--pid",
                                                   "--repeat",
                                                   "--tid",
                                                   "--field-separator",
                                                   "--cputype",
                                                   "--filter",
                                                   "--for-each-cgroup",
                                                   "--interval-count",
                                                   "--log-fd",
                                                   "--post",
                                                   "--pre",
                                                   "--td-level"};
constexpr std::array<Names, 52> kPerfRecordFlags = {"--all-cpus",
                                                    "--branch-any",
                                                    "--no-buildid",
                                                    "--data",
                                                    "--no-inherit",
                                                    "--no-buildid-cache",
                                                    "--no-samples",
                                                    "--period",
                                                    "--quiet",
                                                    "--raw-samples",
                                                    "--stat",
                                                    "--timestamp",
                                                    "--verbose",
                                                    "--weight",
                                                    "--all-cgroups",
                                                    "--all-kernel",
                                                    "--all-user",
                                                    "--buildid-all",
                                                    "--buildid-mmap",
                                                    "--code-page-size",
                                                    "--data-page-size",
                                                    "--dry-run",
                                                    "--exclude-perf",
                                                    "--group",
                                                    "--kernel-callchains",
                                                    "--namespaces",
                                                    "--no-bpf-event",
                                                    "--no-buffering",
                                                    "--off-cpu",
                                                    "--overwrite",
                                                    "--per-thread",
                                                    "--phys-data",
                                                    "--running-time",
                                                    "--sample-cpu",
                                                    "--sample-identifier",
                                                    "--strict-freq",
                                                    "--switch-events",
                                                    "--tail-synthesize",
                                                    "--timestamp-boundary",
                                                    "--timestamp-filename",
                                                    "--transaction",
                                                    "--user-callchains",
                                                    "--intr-regs",
                                                    "--snapshot",
                                                    "--compression-level",
                                                    "--aio",
                                                    "--aux-sample",
                                                    "--debuginfod",
                                                    "--switch-output",
                                                    "--threads",
                                                    "--user-regs",
                                                    "--help"};
// --call-graph needs its method, whereas the letter g, which turns call graphs on with the default
// method, is a flag in the entry. So "perf record -g make" has make at index 3 and "perf record
// --call-graph dwarf make" at index 4.
constexpr std::array<Names, 26> kPerfRecordValues = {"--count",
                                                     "--cpu",
                                                     "--delay",
                                                     "--event",
                                                     "--freq",
                                                     "--cgroup",
                                                     "--branch-filter",
                                                     "--clockid",
                                                     "--mmap-pages",
                                                     "--output",
                                                     "--pid",
                                                     "--realtime",
                                                     "--tid",
                                                     "--uid",
                                                     "--affinity",
                                                     "--call-graph",
                                                     "--filter",
                                                     "--max-size",
                                                     "--mmap-flush",
                                                     "--num-thread-synthesize",
                                                     "--proc-map-timeout",
                                                     "--switch-max-files",
                                                     "--switch-output-event",
                                                     "--synth",
                                                     "--vmlinux",
                                                     "--mmap-pages"};

// heaptrack's script, which runs gdb for --debug and --pid.
constexpr std::array<Names, 6> kHeaptrackFlags = {"--debug", "--use-inject", "--raw",
                                                  "--help",  "--version",    "--analyze"};
// Output names and the process to attach to. "heaptrack --output run ./prog" has its program at
// index 3; "heaptrack --pid 12" leaves no operand.
constexpr std::array<Names, 3> kHeaptrackValues = {"--output", "--output-file", "--pid"};

// dpkg's start-stop-daemon: options anywhere, the program started named by
// --startas or --exec, its arguments the words that are no options.
constexpr std::array<Names, 14> kStartStopDaemonFlags = {
    "--start",    "--stop",         "--status",         "--help",        "--version",
    "--test",     "--oknodo",       "--quiet",          "--verbose",     "--background",
    "--no-close", "--make-pidfile", "--remove-pidfile", "--notify-await"};
// The program is the value of --exec or --startas, never an operand. In "start-stop-daemon --start
// --exec /bin/foo -- -v" the value is at index 3, "--" at index 4 ends the options, and "-v" at
// index 5 becomes the single operand: an argument for /bin/foo. Without the "--", the same "-v"
// would be read as an option of start-stop-daemon, since its entry permutes.
constexpr std::array<Names, 19> kStartStopDaemonValues = {
    "--pid",    "--ppid",           "--pidfile",   "--exec",      "--name",
    "--user",   "--group",          "--chuid",     "--signal",    "--startas",
    "--chroot", "--chdir",          "--nicelevel", "--procsched", "--iosched",
    "--umask",  "--notify-timeout", "--output",    "--retry"};

// Only the long names that stand alone; ltrace has many more flags that are single letters, given
// in the entry.
constexpr std::array<Names, 4> kLtraceFlags = {"--no-signals", "--demangle", "--help", "--version"};
// "ltrace --output log ./prog" gives log to the option and has its program at index 3. --debug
// takes a value here, though it is a flag for env, heaptrack and torsocks.
constexpr std::array<Names, 7> kLtraceValues = {"--align",  "--debug",  "--config", "--library",
                                                "--indent", "--output", "--where"};

// The entry's a, h and l are the short forms of these three.
constexpr std::array<Names, 3> kXvfbRunFlags = {"--auto-servernum", "--help", "--listen-tcp"};
// The value of --server-args usually starts with "-" itself, as in "xvfb-run -a -s '-screen 0
// 1024x768x24' make". The quoted word, index 3, belongs to -s and the program is make, at index 4;
// s must stay a value letter, or the quoted word would be looked at as options of xvfb-run.
constexpr std::array<Names, 6> kXvfbRunValues = {
    "--error-file", "--auth-file", "--server-num", "--xauth-protocol", "--server-args", "--wait"};

// The entry has no letters, so dbus-launch is described by its long names alone. The syntax
// options choose how the bus's address is printed, and a line with one of them may have no
// program.
constexpr std::array<Names, 9> kDbusLaunchFlags = {
    "--version",       "--help",         "--sh-syntax",         "--csh-syntax",   "--auto-syntax",
    "--binary-syntax", "--close-stderr", "--exit-with-session", "--exit-with-x11"};
// "dbus-launch --config-file bus.conf make" takes bus.conf as the value and finds make at index 3.
constexpr std::array<Names, 2> kDbusLaunchValues = {"--autolaunch", "--config-file"};

// --shell takes no value and asks for a shell with the library loaded, so a line that uses it may
// be complete without an operand.
constexpr std::array<Names, 7> kTorsocksFlags = {"--isolate", "--ipv6",    "--debug", "--quiet",
                                                 "--help",    "--version", "--shell"};
// Case matters in the short forms: p is the letter of --pass and P that of --port. "torsocks
// --port 9050 curl" has its program at index 3.
constexpr std::array<Names, 4> kTorsocksValues = {"--user", "--pass", "--address", "--port"};

// The plain name leads to the entry called "proxychains4". A lookup by either name returns that
// one entry, so its name field is not necessarily the word the line was written with.
constexpr std::array<Names, 1> kProxychainsNames = {"proxychains"};

// macOS's xcrun, whose manual spells its options with one dash and which
// takes two as well: -find and -show-sdk-* print and run nothing.
constexpr std::array<Names, 24> kXcrunFlags = {"--help",
                                               "--version",
                                               "--verbose",
                                               "--kill-cache",
                                               "--no-cache",
                                               "--run",
                                               "--find",
                                               "--log",
                                               "--show-sdk-path",
                                               "--show-sdk-version",
                                               "--show-sdk-build-version",
                                               "--show-sdk-platform-path",
                                               "--show-sdk-platform-version",
                                               "-verbose",
                                               "-kill-cache",
                                               "-no-cache",
                                               "-run",
                                               "-find",
                                               "-log",
                                               "-show-sdk-path",
                                               "-show-sdk-version",
                                               "-show-sdk-build-version",
                                               "-show-sdk-platform-path",
                                               "-show-sdk-platform-version"};
// Both options are listed with one dash and with two, as the flags above are, so a new option
// needs both spellings. In "xcrun -sdk macosx clang" the value is macosx and the program clang, at
// index 3; were "-sdk" missing, macosx would take the program's place.
constexpr std::array<Names, 4> kXcrunValues = {"--sdk", "--toolchain", "-sdk", "-toolchain"};

// One entry per wrapper, or per subcommand where a name has several. An option in the wrong group
// moves the program by a word: a value option listed as a flag makes its value look like the
// program, a flag listed as a value option hides the program. Fields must be written in the order
// the type declares them, as C++ demands of designated initializers, and those left out keep their
// defaults. Order matters between entries of one name: perf stat stands before perf record and is
// therefore what an unmatched subcommand gets. Lookups hand out pointers into this array.
const std::array kWrapperCommands = {
    WrapperCommand{.name = "env",
                   .options = {.flag_letters = "0iv",
                               .value_letters = "uCSP",
                               .flag_names = kEnvFlags,
                               .value_names = kEnvValues},
                   .takes_assignments = true},
    WrapperCommand{.name = "nohup", .options = {.flag_names = kHelpOnly}},
    WrapperCommand{.name = "time",
                   .options = {.flag_letters = "apqvV",
                               .value_letters = "fo",
                               .flag_names = kTimeFlags,
                               .value_names = kTimeValues}},
    WrapperCommand{.name = "nice",
                   .options = {.value_letters = "n",
                               .flag_names = kHelpOnly,
                               .value_names = kNiceValues,
                               .numeric_options = true}},
    WrapperCommand{.name = "arch", .options = {.value_names = kArchValues, .lenient = true}},
    WrapperCommand{.name = "sudo",
                   .options = {.flag_letters = "AbBEeHiKklNnPSsVv",
                               .value_letters = "aCcDgpRrTtUu",
                               .optional_letters = "h",
                               .flag_names = kSudoFlags,
                               .value_names = kSudoValues},
                   .takes_assignments = true},
    WrapperCommand{.name = "doas", .options = {.flag_letters = "Lns", .value_letters = "Cu"}},
    WrapperCommand{.name = "timeout",
                   .options = {.flag_letters = "fpv",
                               .value_letters = "ks",
                               .flag_names = kTimeoutFlags,
                               .value_names = kTimeoutValues},
                   .leading_operands = 1},
    WrapperCommand{.name = "xargs",
                   .options = {.flag_letters = "0oprtx",
                               .value_letters = "adEILnPs",
                               .optional_letters = "eil",
                               .flag_names = kXargsFlags,
                               .value_names = kXargsValues}},
    WrapperCommand{
        .name = "stdbuf",
        .options = {.value_letters = "ioe", .flag_names = kHelpOnly, .value_names = kStdbufValues}},
    WrapperCommand{.name = "setsid",
                   .options = {.flag_letters = "cfw", .flag_names = kSetsidFlags}},
    WrapperCommand{.name = "ionice",
                   .options = {.flag_letters = "pPut",
                               .value_letters = "cn",
                               .flag_names = kIoniceFlags,
                               .value_names = kIoniceValues}},
    WrapperCommand{.name = "chrt",
                   .options = {.flag_letters = "abdfimoprRv",
                               .value_letters = "TPD",
                               .flag_names = kChrtFlags,
                               .value_names = kChrtValues},
                   .leading_operands = 1},
    WrapperCommand{.name = "taskset",
                   .options = {.flag_letters = "acp", .flag_names = kTasksetFlags},
                   .leading_operands = 1},
    WrapperCommand{.name = "flock",
                   .options = {.flag_letters = "sxeunoFhV",
                               .value_letters = "wEc",
                               .flag_names = kFlockFlags,
                               .value_names = kFlockValues},
                   .leading_operands = 1},
    WrapperCommand{.name = "script",
                   .options = {.flag_letters = "aefqhV",
                               .value_letters = "cEIOBTmo",
                               .optional_letters = "t",
                               .flag_names = kScriptFlags,
                               .value_names = kScriptValues,
                               .permutes = true}},
    WrapperCommand{.name = "su",
                   .options = {.flag_letters = "flmpPhV",
                               .value_letters = "cCgGsw",
                               .flag_names = kSuFlags,
                               .value_names = kSuValues,
                               .permutes = true}},
    WrapperCommand{.name = "runuser",
                   .options = {.flag_letters = "flmpPhV",
                               .value_letters = "cCgGswu",
                               .flag_names = kSuFlags,
                               .value_names = kSuValues,
                               .permutes = true}},
    WrapperCommand{.name = "chroot",
                   .options = {.flag_names = kChrootFlags, .value_names = kChrootValues},
                   .leading_operands = 1},
    WrapperCommand{.name = "strace",
                   .options = {.flag_letters = "AcCdDfFhiknqrtTvVwxyzZ",
                               .value_letters = "abeEIoOpPsSuUX",
                               .flag_names = kStraceFlags,
                               .value_names = kStraceValues}},
    WrapperCommand{.name = "busybox", .options = {.lenient = true}},
    WrapperCommand{.name = "toybox", .options = {.lenient = true}},
    WrapperCommand{.name = "unbuffer", .options = {.flag_letters = "p"}},
    WrapperCommand{.name = "systemd-run",
                   .options = {.flag_letters = "tPqGrS",
                               .value_letters = "upEMH",
                               .flag_names = kSystemdRunFlags,
                               .value_names = kSystemdRunValues}},
    WrapperCommand{.name = "unshare",
                   .options = {.flag_letters = "muinpUCTfrc",
                               .value_letters = "RwSG",
                               .flag_names = kUnshareFlags,
                               .value_names = kUnshareValues}},
    WrapperCommand{.name = "nsenter",
                   .options = {.flag_letters = "aFZ",
                               .value_letters = "tSG",
                               .optional_letters = "muinpUCTrw",
                               .flag_names = kNsenterFlags,
                               .value_names = kNsenterValues}},
    WrapperCommand{.name = "numactl",
                   .options = {.flag_letters = "la",
                               .value_letters = "imPNC",
                               .flag_names = kNumactlFlags,
                               .value_names = kNumactlValues}},
    // Every option of its own is spelled "--name" or "--name=value".
    WrapperCommand{.name = "firejail", .options = {.lenient = true}},
    // macOS: keeps the machine awake, or in a sandbox, while the program runs.
    WrapperCommand{.name = "caffeinate",
                   .options = {.flag_letters = "dimsu", .value_letters = "tw"}},
    WrapperCommand{.name = "sandbox-exec", .options = {.value_letters = "fnpD"}},
    // Runs its operands joined as a shell line, or (with -x) as a program.
    WrapperCommand{.name = "watch",
                   .options = {.flag_letters = "tbegcxpwhv",
                               .value_letters = "n",
                               .optional_letters = "d",
                               .flag_names = kWatchFlags,
                               .value_names = kWatchValues}},
    WrapperCommand{.name = "uv",
                   .subcommand = "run",
                   .options = {.flag_letters = "smnUqvhV",
                               .value_letters = "pifCP",
                               .flag_names = kUvRunFlags,
                               .value_names = kUvRunValues}},
    WrapperCommand{.name = "bun",
                   .subcommand = "run",
                   .options = {.flag_letters = "bih",
                               .value_letters = "rcFdl",
                               .flag_names = kBunRunFlags,
                               .value_names = kBunRunValues}},
    WrapperCommand{.name = "parallel",
                   .options = {.flag_letters = "0kquvtXmgh",
                               .value_letters = "aCdEIjLNnPSs",
                               .flag_names = kParallelFlags,
                               .value_names = kParallelValues}},
    WrapperCommand{.name = "prlimit",
                   .options = {.flag_letters = "hV",
                               .value_letters = "po",
                               .optional_letters = "cdefilmnqrstuvxy",
                               .flag_names = kPrlimitFlags,
                               .value_names = kPrlimitValues}},
    WrapperCommand{.name = "setarch",
                   .options = {.flag_letters = "hVv3BFILRSTXZ", .flag_names = kSetarchFlags},
                   .operand_first = true,
                   .shell_without_program = true,
                   .ending_options = kSetarchEndings},
    // setarch by an architecture's name (linux32, linux64, x86_64, ...),
    // which chooses it.
    WrapperCommand{.name = "linux32",
                   .options = {.flag_letters = "hVv3BFILRSTXZ", .flag_names = kSetarchFlags},
                   .other_names = kArchitectureNames,
                   .shell_without_program = true,
                   .ending_options = kSetarchEndings},
    WrapperCommand{.name = "setpriv",
                   .options = {.flag_letters = "dhV",
                               .flag_names = kSetprivFlags,
                               .value_names = kSetprivValues}},
    // sshpass 1.09 and 1.10 (-e with the variable's name glued): it runs
    // its command with the password typed in for it.
    WrapperCommand{
        .name = "sshpass",
        .options = {.flag_letters = "hVv", .value_letters = "fdpP", .optional_letters = "e"}},
    // OpenSSH's ssh-agent: without a command it only starts the agent.
    WrapperCommand{.name = "ssh-agent",
                   .options = {.flag_letters = "cDdks", .value_letters = "EaOPt"}},
    WrapperCommand{.name = "fakeroot",
                   .options = {.flag_letters = "uvh",
                               .value_letters = "lfisb",
                               .flag_names = kFakerootFlags,
                               .value_names = kFakerootValues},
                   .other_names = kFakerootNames,
                   .shell_without_program = true,
                   .ending_options = kFakerootEndings},
    WrapperCommand{.name = "dbus-run-session",
                   .options = {.flag_letters = "h?",
                               .flag_names = kHelpOnly,
                               .value_names = kDbusRunSessionValues}},
    WrapperCommand{.name = "choom",
                   .options = {.flag_letters = "hV",
                               .value_letters = "np",
                               .flag_names = kHelpOnly,
                               .value_names = kChoomValues,
                               .permutes = true}},
    // sg [-] GROUP [-c] COMMAND: no options of its own.
    WrapperCommand{.name = "sg"},
    WrapperCommand{
        .name = "ld.so",
        .options = {.flag_names = kDynamicLoaderFlags, .value_names = kDynamicLoaderValues},
        .other_names = kDynamicLoaderNames},
    WrapperCommand{.name = "valgrind", .options = {.lenient = true}},
    WrapperCommand{.name = "memusage",
                   .options = {.flag_letters = "umtTV?",
                               .value_letters = "npdbxy",
                               .flag_names = kMemusageFlags,
                               .value_names = kMemusageValues}},
    WrapperCommand{.name = "sotruss",
                   .options = {.flag_letters = "ef?",
                               .value_letters = "FTol",
                               .flag_names = kSotrussFlags,
                               .value_names = kSotrussValues}},
    WrapperCommand{.name = "perf",
                   .subcommand = "stat",
                   .options = {.flag_letters = "aABdgijnSTv",
                               .value_letters = "CDeGIMoprtx",
                               .flag_names = kPerfStatFlags,
                               .value_names = kPerfStatValues}},
    WrapperCommand{.name = "perf",
                   .subcommand = "record",
                   .options = {.flag_letters = "abBdgiNnPqRsTvW",
                               .value_letters = "cCDeFGjkmoprtu",
                               .optional_letters = "ISz",
                               .flag_names = kPerfRecordFlags,
                               .value_names = kPerfRecordValues}},
    WrapperCommand{.name = "heaptrack",
                   .options = {.flag_letters = "drhva",
                               .value_letters = "op",
                               .flag_names = kHeaptrackFlags,
                               .value_names = kHeaptrackValues}},
    WrapperCommand{.name = "start-stop-daemon",
                   .options = {.flag_letters = "HKSVTtoqvbCm",
                               .value_letters = "pxnugcsardNPIkOR",
                               .flag_names = kStartStopDaemonFlags,
                               .value_names = kStartStopDaemonValues,
                               .permutes = true}},
    WrapperCommand{.name = "ltrace",
                   .options = {.flag_letters = "bcCfhiLrStTV",
                               .value_letters = "aADeFlnopsuxw",
                               .flag_names = kLtraceFlags,
                               .value_names = kLtraceValues}},
    WrapperCommand{.name = "xvfb-run",
                   .options = {.flag_letters = "ahl",
                               .value_letters = "efnpsw",
                               .flag_names = kXvfbRunFlags,
                               .value_names = kXvfbRunValues}},
    WrapperCommand{.name = "dbus-launch",
                   .options = {.flag_names = kDbusLaunchFlags, .value_names = kDbusLaunchValues}},
    WrapperCommand{.name = "torsocks",
                   .options = {.flag_letters = "i6dqh",
                               .value_letters = "upaP",
                               .flag_names = kTorsocksFlags,
                               .value_names = kTorsocksValues}},
    WrapperCommand{.name = "proxychains4",
                   .options = {.flag_letters = "q", .value_letters = "f"},
                   .other_names = kProxychainsNames},
    WrapperCommand{.name = "eatmydata"},
    // glibc's before 2.35: no options but its help and version.
    WrapperCommand{.name = "catchsegv", .options = {.flag_names = kHelpOnly}},
    WrapperCommand{.name = "xcrun",
                   .options = {.flag_letters = "hvknrfl",
                               .flag_names = kXcrunFlags,
                               .value_names = kXcrunValues}},
};

}  // namespace

// Returns the entry a name stands for, or null when no wrapper has it. Among entries of one name,
// the one whose subcommand equals the next word wins, else the first in the table. So "perf" with
// "record" gives the record entry, and "perf" with "list" gives the stat entry. A result thus does
// not prove that the subcommand is there: for "uv" with "pip" the entry for "uv run" comes back,
// and whoever needs "run" must compare the subcommand with the next word.
const WrapperCommand* find_wrapper_command(std::string_view name, std::string_view next) {
  // Every command of a line asks: looked up by hashing. A name may stand
  // for several wrappers, each by its subcommand (perf stat, perf record),
  // kept in the table's order.
  static const std::unordered_map<std::string_view, std::vector<const WrapperCommand*>> by_name =
      [] {
        // The keys are views of names the table holds and the values point at its entries; nothing
        // is copied. Both stay valid because the table is constant and lives as long as the
        // program. The map is filled once, at the first call, under the lock C++ puts around a
        // static local's initialisation, so later calls from several threads only read it.
        std::unordered_map<std::string_view, std::vector<const WrapperCommand*>> map;
        // The loop has to bind by reference: the address stored below must be that of the table's
        // entry, not of a copy that ends with the pass.
        for (const WrapperCommand& wrapper : kWrapperCommands) {
          // Appending keeps the table's order within a name, on which the fallback to the first
          // entry rests: "perf" ends up with the stat entry, then the record entry.
          map[wrapper.name].push_back(&wrapper);
          // Other names share the entry, so "x86_64" and "linux64" both give the one called
          // "linux32", and "ld.so.1" gives "ld.so".
          for (const std::string_view other : wrapper.other_names) map[other].push_back(&wrapper);
        }
        return map;
      }();
  // The comparison is exact, and no name in the table holds a folder, so "/usr/bin/env" is not
  // found while "env" is: a path has to be cut down to its last part before the call.
  const auto found = by_name.find(name);
  if (found == by_name.end()) return nullptr;
  // Never empty, because a key is created only together with its first pointer; front() below
  // relies on that.
  const auto& wrappers = found->second;
  // Entries without a subcommand are passed over, so that an empty next word, as when the name
  // ends the line, cannot match them by being equally empty. They are still reached through the
  // fallback: "env" has a single entry, nothing is found here, and front() returns it.
  const auto named = std::find_if(wrappers.begin(), wrappers.end(), [&](const WrapperCommand* one) {
    return !one->subcommand.empty() && one->subcommand == next;
  });
  // The fallback serves two cases: a wrapper that has no subcommand, and one whose subcommand is
  // not the word that follows.
  return named != wrappers.end() ? *named : wrappers.front();
}

// Says whether a glob in a command's place could become the name of some wrapper, by trying it on
// the main and other names in the table. "e[mn]v" may be env, and "ld64.so.?" may be the loader
// through its other names. The whole name has to match, so a pattern with a folder in it, such as
// "/usr/bin/en?", matches none. Subcommands play no part. A pattern of "*" alone is true for the
// first entry already.
bool pattern_may_name_wrapper(std::string_view pattern) {
  // Built once, outside the loop, so that the pattern's plain head and tail are worked out a
  // single time and then serve to pass over most names quickly.
  const NamePattern wanted{std::string(pattern)};
  const auto matches = [&](std::string_view name) { return wanted.matches(name); };
  // Walks the table rather than the index of find_wrapper_command, since hashing helps only with a
  // whole, known name. It stops at the first match.
  return std::any_of(
      kWrapperCommands.begin(), kWrapperCommands.end(), [&](const WrapperCommand& wrapper) {
        // The main name is tried first; an entry without other names has an empty list, for which
        // any_of gives false.
        return matches(wrapper.name) ||
               std::any_of(wrapper.other_names.begin(), wrapper.other_names.end(), matches);
      });
}

// Reads the words of the wrapper at index at: its options, then its assignments if it takes them,
// and reports where its operands begin. For "env -i A=1 make" with at 0 it reads "-i", keeps "A=1"
// and sets first_operand to 3. Leading operands are not skipped: in "timeout -k 5 10 make"
// first_operand is 3, the duration, and the caller adds the entry's leading_operands to reach
// make. Whenever unknown is set, the reading stopped early: first_operand was not set here, and
// the options listed are only those met before that point.
WrapperWords read_wrapper_words(const WrapperCommand& wrapper, const std::vector<Word>& words,
                                std::size_t at) {
  WrapperWords out;
  // Skips the wrapper's name, and its subcommand if it has one, without checking that the word
  // there is the subcommand; that is the caller's part. For "uv run x" the reading starts at index
  // 2. If "uv" ends the line, i is already past the end, the loops do nothing, and first_operand
  // lies one beyond words.size(), so it must be tested with "<" before it is used as an index.
  std::size_t i = wrapper.subcommand.empty() ? at + 1 : at + 2;
  // Only setarch has its operand before the options, and may leave it out. "setarch x86_64 -R
  // make" skips x86_64, reads -R and finds make at index 3; in "setarch -R make" the first word
  // starts with "-", so nothing is skipped and make is at index 2.
  if (wrapper.operand_first && i < words.size() && !words[i].text.starts_with('-')) {
    // An expansion may be an option, or split into more words.
    if (!is_literal(words[i])) {
      // Whether this word is the architecture, an option or several words decides where everything
      // after it stands, so no later position would mean anything.
      out.unknown = true;
      return out;
    }
    // The architecture is stepped over but not recorded among the operands.
    ++i;
  }
  // Set by the first "--". It matters only for wrappers that permute, since the others leave the
  // loop at that point.
  bool options_done = false;
  // Leaves at the first operand for most wrappers. For one that permutes it runs to the end of the
  // words, because options may still follow an operand.
  while (i < words.size()) {
    const Word& word = words[i];
    // Tested before is_option_word, since "--" starts with a dash too but is neither an option nor
    // an operand. Once options_done is set a second "--" falls through and is kept as an operand,
    // as getopt does.
    if (!options_done && word.text == "--") {
      // A permuting wrapper goes on, so that the remaining words are collected as operands even if
      // they start with "-". For any other wrapper the word after "--" is simply where the
      // operands begin.
      options_done = true;
      ++i;
      if (!wrapper.options.permutes) break;
      continue;
    }
    // "-" alone: env's empty environment, su's login shell.
    if (!options_done && word.text == "-") {
      // Stepped over without being recorded, for every wrapper and not only for the two named. In
      // "env - A=1 make" this lets the loop reach "A=1", so that make is found at index 3. After
      // "--" a lone "-" is an ordinary operand.
      ++i;
      continue;
    }
    // Past "--" a dash has no meaning to the wrapper, so the test is made only while options may
    // still come.
    if (!options_done && is_option_word(word)) {
      // A word known only when the line runs is read where its options' own
      // part is written out ("-u$user", "--signal=$sig").
      const std::size_t read_before = out.options.size();
      // Adds what it reads to out.options and moves i past the word, and past the next one when
      // that is an option's value. The loop does not step i itself on this path, so a reading that
      // reports success must have advanced it, or the loop would never end. One word may add
      // several options, as "-iv" does for env.
      const OptionWordRead read = read_option_word(wrapper.options, words, i, out.options);
      if (read != OptionWordRead::Read) {
        // A missing value is told apart from the other failures: in "env -u" nothing follows for
        // -u to take, and the wrapper itself would turn the line down. unknown is set in both
        // cases, so a caller that looks only at unknown still learns that the words could not be
        // read to the end.
        out.refused = read == OptionWordRead::ValueMissing;
        out.unknown = true;
        return out;
      }
      // Visits only the options this word added: with two already in the list and one new,
      // read_before is 2 and index 2 alone is looked at. Starting from zero would put the bare
      // options of earlier words in the list again at each pass. The inner read hides the result
      // of the same name above, which is no longer needed.
      for (std::size_t read = read_before; read < out.options.size(); ++read) {
        // A length of zero marks an option that has no bare form to record.
        if (out.options[read].alone_length != 0) {
          out.bare_options.push_back({out.options[read].word, out.options[read].alone_length});
        }
      }
      continue;
    }
    // For a wrapper that does not permute, the first word that is no option ends its own words:
    // whatever follows belongs to the program. In "nice make -n" the -n is make's, and must not be
    // read as nice's.
    if (!wrapper.options.permutes) break;
    // Stores the index, not the word, and steps on. "choom make -n 5" gives operand 1 first and
    // still reads "-n 5" as choom's own option.
    out.operands.push_back(i++);
  }
  // Set for env and sudo, whose assignments stand between the options and the program. It has to
  // come after the option loop: a word such as "--chdir=/srv" holds "=" too, and is gone by now
  // only because it was read as an option.
  if (wrapper.takes_assignments) {
    // env reads every word holding "=" as an assignment, "--" or not.
    while (i < words.size() &&
           (words[i].text == "--" || words[i].text.find('=') != std::string::npos)) {
      // The text has its quotes removed, so a quoted name and a bare one are treated alike, and
      // expansions show as "$name" or "$(…)".
      const std::string& text = words[i].text;
      // Only what stands before the first "=" is looked at. "A=$x" has the name A, and is an
      // assignment whatever x holds; "$x=1" has its "$" in the name, and the reading gives up. A
      // "--" holds no "=", so the whole word is looked at and passes.
      if (text.substr(0, text.find('=')).find_first_of("$`") != std::string::npos) {
        out.unknown = true;  // a name spliced when the line runs: maybe no assignment at all
        return out;
      }
      // A "--" among the assignments is dropped but does not end them: "env A=1 -- B=2 make" keeps
      // A=1 and B=2 and goes on to make, at index 4.
      if (words[i].text != "--") out.assignments.push_back(words[i]);
      ++i;
    }
  }
  // The first word that is neither option nor assignment, or words.size() when none is left, as
  // for "env" alone, which has no program to start. For a permuting wrapper the loop has passed
  // over every word, so this is the end of the words and the operands are to be taken from
  // out.operands: "choom -n 5 make" gives first_operand 4 and operands holding 3.
  out.first_operand = i;
  if (wrapper.options.permutes) {
    for (; i < words.size(); ++i) out.operands.push_back(i);
  }
  return out;
}

}  // namespace vorandel_tools::policy::shell_line
