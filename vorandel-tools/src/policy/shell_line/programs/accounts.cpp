// Programs whose operands are names of users and groups (or the files whose
// owner they change), never commands: "chgrp -R git ./", "usermod -aG git
// alice" and "getent passwd git" hand git over as a name. Their roads to a
// command are few and read here: install's stripping program, vipw's
// editor, newgrp's shell, the login definitions a root or prefix of the
// line's choosing brings (userdel's USERDEL_CMD and run-parts folders),
// adduser's file of settings (whose skeleton folder it hands a shell). The
// login shell that usermod, useradd and chsh record is a user's setting,
// not run.
//
// Read as the versions Debian 12 ships take their words: coreutils 9.1
// (chown, chgrp, install, groups, users, who, pinky, logname), shadow 4.13
// (useradd, userdel, usermod, groupadd, groupdel, groupmod, gpasswd,
// groupmems, passwd, chpasswd, chgpasswd, chage, chfn, chsh, newusers,
// pwck, grpck, lastlog, faillog, expiry, vipw, vigr, newgrp), adduser
// 3.134, glibc 2.36's getent, util-linux 2.38 (last, lastb, lslogins),
// procps 4.0.2 (w), BSD finger 0.17 and members 0.4; with the options macOS
// 14's own chown, chgrp, install, passwd, chfn, chsh, w, last and finger
// add. macOS's directory tools (dscl, dseditgroup, dscacheutil,
// dsmemberutil, sysadminctl) run no command whatever their words, which are
// each read as a flag or as text.

#include <array>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {
// Its own names, apart from the other tables' where files are compiled
// together.
namespace accounts {
namespace {

using Names = std::string_view;

// The options of every GNU program that takes no others.
constexpr Names kHelpVersion[] = {"--help", "--version"};

// A root (-R, chroot) or prefix (-P) holds the login definitions the
// program reads, whose USERDEL_CMD userdel runs, and userdel's and
// useradd's run-parts folders: a line that writes there runs what it wrote.
std::vector<ValueRun> root_settings(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  return {{Use::Settings, literal_word(value.text + "/etc/login.defs")},
          {Use::Settings, literal_word(value.text + "/etc/shadow-maint/")}};
}
constexpr ValueUse kRootRoles[] = {{"R", Use::Settings, root_settings},
                                   {"--root", Use::Settings, root_settings},
                                   {"P", Use::Settings, root_settings},
                                   {"--prefix", Use::Settings, root_settings}};
// gpasswd names its root -Q.
constexpr ValueUse kGpasswdRoles[] = {{"Q", Use::Settings, root_settings},
                                      {"--root", Use::Settings, root_settings}};

constexpr Names kChownFlags[] = {
    "--changes",        "--silent",           "--quiet",         "--verbose",   "--dereference",
    "--no-dereference", "--no-preserve-root", "--preserve-root", "--recursive", "--help",
    "--version"};
constexpr Names kChownValues[] = {"--from", "--reference"};
constexpr Names kChgrpValues[] = {"--reference"};

// install's options beside the owner and group it gives what it copies.
constexpr Names kInstallFlags[] = {"--backup",    "--compare",
                                   "--directory", "--preserve-timestamps",
                                   "--strip",     "--no-target-directory",
                                   "--verbose",   "--preserve-context",
                                   "--context",   "--help",
                                   "--version"};
constexpr Names kInstallValues[] = {"--group",         "--mode",   "--owner",
                                    "--strip-program", "--suffix", "--target-directory"};
// With -s it hands each file to the stripping program ("PROGRAM FILE"):
// GNU's --strip-program, BSD's STRIPBIN.
constexpr ValueUse kInstallRoles[] = {{"--strip-program", Use::Program}};
constexpr ValueUse kInstallEnvironment[] = {{"STRIPBIN", Use::Program}};

constexpr Names kUseraddFlags[] = {
    "--badname",       "--btrfs-subvolume-home", "--defaults",    "--add-subids-for-system",
    "--help",          "--no-log-init",          "--create-home", "--no-create-home",
    "--no-user-group", "--non-unique",           "--system",      "--user-group"};
constexpr Names kUseraddValues[] = {"--base-dir", "--comment",  "--home-dir",    "--expiredate",
                                    "--inactive", "--gid",      "--groups",      "--skel",
                                    "--key",      "--password", "--root",        "--prefix",
                                    "--shell",    "--uid",      "--selinux-user"};

constexpr Names kUserdelFlags[] = {"--force", "--help", "--remove", "--selinux-user"};
constexpr Names kRootPrefix[] = {"--root", "--prefix"};

constexpr Names kUsermodFlags[] = {"--append",    "--badname",    "--help",   "--lock",
                                   "--move-home", "--non-unique", "--remove", "--unlock"};
constexpr Names kUsermodValues[] = {
    "--comment",     "--home",        "--expiredate",  "--inactive",    "--gid",         "--groups",
    "--login",       "--password",    "--prefix",      "--root",        "--shell",       "--uid",
    "--add-subuids", "--del-subuids", "--add-subgids", "--del-subgids", "--selinux-user"};

constexpr Names kGroupaddFlags[] = {"--force", "--help", "--non-unique", "--system"};
constexpr Names kGroupaddValues[] = {"--gid",  "--key",    "--password",
                                     "--root", "--prefix", "--users"};
constexpr Names kGroupdelFlags[] = {"--help", "--force"};
constexpr Names kGroupmodFlags[] = {"--append", "--help", "--non-unique"};
constexpr Names kGroupmodValues[] = {"--gid",  "--new-name", "--password",
                                     "--root", "--prefix",   "--users"};

constexpr Names kGpasswdFlags[] = {"--help", "--remove-password", "--restrict"};
constexpr Names kGpasswdValues[] = {"--add", "--delete", "--root", "--members", "--administrators"};
constexpr Names kGroupmemsFlags[] = {"--help", "--purge", "--list"};
constexpr Names kGroupmemsValues[] = {"--group", "--root", "--add", "--delete"};

constexpr Names kPasswdFlags[] = {"--all",  "--delete", "--expire", "--help",  "--keep-tokens",
                                  "--lock", "--quiet",  "--status", "--unlock"};
constexpr Names kPasswdValues[] = {"--inactive", "--mindays",  "--repository",
                                   "--root",     "--warndays", "--maxdays"};
constexpr Names kChpasswdFlags[] = {"--encrypted", "--help", "--md5"};
constexpr Names kChpasswdValues[] = {"--crypt-method", "--root", "--sha-rounds"};
constexpr Names kChageFlags[] = {"--help", "--iso8601", "--list"};
constexpr Names kChageValues[] = {"--lastday", "--expiredate", "--inactive", "--mindays",
                                  "--maxdays", "--root",       "--warndays"};
constexpr Names kChfnValues[] = {"--full-name", "--home-phone", "--other",
                                 "--room",      "--root",       "--work-phone"};
constexpr Names kHelpOnly[] = {"--help"};
constexpr Names kChshValues[] = {"--root", "--shell"};
constexpr Names kNewusersFlags[] = {"--badname", "--help", "--system"};
constexpr Names kRootOnly[] = {"--root"};
constexpr Names kPwckFlags[] = {"--badname", "--help", "--quiet", "--read-only", "--sort"};
constexpr Names kGrpckFlags[] = {"--help", "--read-only", "--sort", "--silence-warnings"};
constexpr Names kLastlogFlags[] = {"--clear", "--help", "--set"};
constexpr Names kLastlogValues[] = {"--before", "--root", "--time", "--user"};
constexpr Names kFaillogFlags[] = {"--all", "--help", "--reset"};
constexpr Names kFaillogValues[] = {"--lock-secs", "--maximum", "--root", "--time", "--user"};
constexpr Names kExpiryFlags[] = {"--check", "--force", "--help"};
constexpr Names kVipwFlags[] = {"--group", "--help", "--passwd", "--quiet", "--shadow"};

// vipw and vigr hand "EDITOR FILE" to system(): the editor is a shell line.
constexpr ValueUse kEditorEnvironment[] = {{"VISUAL", Use::ShellLine}, {"EDITOR", Use::ShellLine}};

// adduser and deluser read their options with Perl's Getopt::Long: long
// names shortened to any unique prefix, options among the operands.
constexpr Names kAdduserFlags[] = {"--add-extra-groups",
                                   "--add_extra_groups",
                                   "--allow-all-names",
                                   "--allow-badname",
                                   "--allow-bad-names",
                                   "--debug",
                                   "--disabled-login",
                                   "--disabled-password",
                                   "--force-badname",
                                   "--group",
                                   "--help",
                                   "--no-create-home",
                                   "--quiet",
                                   "--system",
                                   "--verbose",
                                   "--version"};
constexpr Names kAdduserValues[] = {"--comment", "--conf",    "--firstgid", "--firstuid",
                                    "--gecos",   "--gid",     "--home",     "--ingroup",
                                    "--lastgid", "--lastuid", "--shell",    "--uid"};
// Its file of settings names the skeleton folder, which it hands a shell
// ("cd $SKEL; find . -print |").
constexpr ValueUse kAdduserRoles[] = {{"c", Use::Settings}, {"--conf", Use::Settings}};
constexpr Names kDeluserFlags[] = {
    "--quiet",  "--debug",           "--verbose",       "--version",     "--help",
    "--group",  "--system",          "--only-if-empty", "--remove-home", "--remove-all-files",
    "--backup", "--no-preserve-root"};
constexpr Names kDeluserValues[] = {"--conf", "--backup-to", "--backup-suffix"};

constexpr Names kGetentFlags[] = {"--no-addrconfig", "--no-idn", "--help", "--usage", "--version"};
constexpr Names kGetentValues[] = {"--service"};

constexpr Names kWhoFlags[] = {"--all",      "--boot",   "--dead",    "--heading", "--ips",
                               "--login",    "--lookup", "--process", "--count",   "--runlevel",
                               "--short",    "--time",   "--mesg",    "--users",   "--message",
                               "--writable", "--help",   "--version"};
constexpr Names kWFlags[] = {"--no-header", "--no-current", "--short", "--from",
                             "--old-style", "--ip-addr",    "--help",  "--version"};
constexpr Names kLastFlags[] = {"--hostlast", "--dns",        "--fulltimes",
                                "--ip",       "--nohostname", "--fullnames",
                                "--system",   "--help",       "--version"};
constexpr Names kLastValues[] = {"--file",  "--limit",   "--since",
                                 "--until", "--present", "--time-format"};
constexpr Names kLsloginsFlags[] = {"--acc-expiration",
                                    "--colon-separate",
                                    "--export",
                                    "--failed",
                                    "--supp-groups",
                                    "--last",
                                    "--newline",
                                    "--noheadings",
                                    "--notruncate",
                                    "--output",
                                    "--output-all",
                                    "--pwd",
                                    "--raw",
                                    "--system-accs",
                                    "--user-accs",
                                    "--shell",
                                    "--context",
                                    "--print0",
                                    "--help",
                                    "--version"};
constexpr Names kLsloginsValues[] = {"--groups",    "--logins",    "--time-format",
                                     "--wtmp-file", "--btmp-file", "--lastlog"};
constexpr Names kMembersFlags[] = {"--primary", "--secondary", "--all", "--help"};

constexpr OptionGrammar gnu(std::string_view flag_letters, std::string_view value_letters,
                            std::span<const Names> flag_names,
                            std::span<const Names> value_names = {}) {
  return {.flag_letters = flag_letters,
          .value_letters = value_letters,
          .flag_names = flag_names,
          .value_names = value_names,
          .permutes = true};
}

// Programs that run nothing whatever their words: every option a flag,
// every other word text.
constexpr OptionGrammar kAnyWords = {.permutes = true, .lenient = true};

constexpr Names kAddgroup[] = {"addgroup"};
constexpr Names kDelgroup[] = {"delgroup"};
constexpr Names kVigr[] = {"vigr"};
constexpr Names kLastb[] = {"lastb"};
constexpr Names kChgpasswd[] = {"chgpasswd"};

const std::array kAccounts = {
    // GNU's -cfvhRHLP; BSD's -n (numeric ids) and -x (one file system).
    ProgramGrammar{.name = "chown", .options = gnu("cfvhRHLPnx", "", kChownFlags, kChownValues)},
    ProgramGrammar{.name = "chgrp", .options = gnu("cfvhRHLPnx", "", kChownFlags, kChgrpValues)},
    // GNU's; BSD's (macOS's) -B, -f, -h, -l, -N with values beside, and
    // -M, -U flags. Where the two differ (-D, -S, -T), either reading
    // leaves text.
    ProgramGrammar{.name = "install",
                   .options = gnu("bcCdDpsTvZMU", "gmoStBfhlN", kInstallFlags, kInstallValues),
                   .values = kInstallRoles,
                   .environment = kInstallEnvironment},
    ProgramGrammar{.name = "useradd",
                   .options = gnu("DFhlmMNorU", "bcdefgGkKpRPsuZ", kUseraddFlags, kUseraddValues),
                   .values = kRootRoles},
    ProgramGrammar{.name = "userdel",
                   .options = gnu("fhrZ", "RP", kUserdelFlags, kRootPrefix),
                   .values = kRootRoles},
    ProgramGrammar{.name = "usermod",
                   .options = gnu("abhLmorU", "cdefgGlpPRsuvVwWZ", kUsermodFlags, kUsermodValues),
                   .values = kRootRoles},
    ProgramGrammar{.name = "groupadd",
                   .options = gnu("fhor", "gKpRPU", kGroupaddFlags, kGroupaddValues),
                   .values = kRootRoles},
    ProgramGrammar{.name = "groupdel",
                   .options = gnu("hf", "RP", kGroupdelFlags, kRootPrefix),
                   .values = kRootRoles},
    ProgramGrammar{.name = "groupmod",
                   .options = gnu("aho", "gnpRPU", kGroupmodFlags, kGroupmodValues),
                   .values = kRootRoles},
    ProgramGrammar{.name = "gpasswd",
                   .options = gnu("hrR", "adQMA", kGpasswdFlags, kGpasswdValues),
                   .values = kGpasswdRoles},
    ProgramGrammar{.name = "groupmems",
                   .options = gnu("hpl", "gRad", kGroupmemsFlags, kGroupmemsValues),
                   .values = kRootRoles},
    // macOS's passwd takes -i, -l and -u with values; each is text there.
    ProgramGrammar{.name = "passwd",
                   .options = gnu("adehklqSu", "inrRwx", kPasswdFlags, kPasswdValues),
                   .values = kRootRoles},
    ProgramGrammar{.name = "chpasswd",
                   .other_names = kChgpasswd,
                   .options = gnu("ehm", "cRs", kChpasswdFlags, kChpasswdValues),
                   .values = kRootRoles},
    ProgramGrammar{.name = "chage",
                   .options = gnu("hil", "dEImMRW", kChageFlags, kChageValues),
                   .values = kRootRoles},
    // macOS's chfn and chsh (chpass) take -l, -u and -s with values.
    ProgramGrammar{.name = "chfn",
                   .options = gnu("u", "fhorRwls", kHelpOnly, kChfnValues),
                   .values = kRootRoles},
    ProgramGrammar{
        .name = "chsh", .options = gnu("h", "Rslu", kHelpOnly, kChshValues), .values = kRootRoles},
    ProgramGrammar{.name = "newusers",
                   .options = gnu("bhr", "R", kNewusersFlags, kRootOnly),
                   .values = kRootRoles},
    ProgramGrammar{
        .name = "pwck", .options = gnu("bhqrs", "R", kPwckFlags, kRootOnly), .values = kRootRoles},
    ProgramGrammar{
        .name = "grpck", .options = gnu("hrsS", "R", kGrpckFlags, kRootOnly), .values = kRootRoles},
    ProgramGrammar{.name = "lastlog",
                   .options = gnu("hCS", "btRu", kLastlogFlags, kLastlogValues),
                   .values = kRootRoles},
    ProgramGrammar{.name = "faillog",
                   .options = gnu("ahr", "lmRtu", kFaillogFlags, kFaillogValues),
                   .values = kRootRoles},
    // expiry -f starts passwd, a program of its own choosing.
    ProgramGrammar{.name = "expiry", .options = gnu("cfh", "", kExpiryFlags)},
    ProgramGrammar{.name = "vipw",
                   .other_names = kVigr,
                   .options = gnu("ghpqs", "R", kVipwFlags, kRootOnly),
                   .values = kRootRoles,
                   .environment = kEditorEnvironment},
    // newgrp [-] [GROUP] (macOS's -l) starts the user's shell, which reads
    // its input.
    ProgramGrammar{
        .name = "newgrp", .options = {.flag_letters = "l"}, .starts_shell_on_input = true},
    ProgramGrammar{.name = "adduser",
                   .other_names = kAddgroup,
                   .options = gnu("hqv", "c", kAdduserFlags, kAdduserValues),
                   .values = kAdduserRoles},
    ProgramGrammar{.name = "deluser",
                   .other_names = kDelgroup,
                   .options = gnu("hqv", "c", kDeluserFlags, kDeluserValues)},
    ProgramGrammar{.name = "getent", .options = gnu("AiV?", "s", kGetentFlags, kGetentValues)},
    ProgramGrammar{.name = "groups", .options = gnu("", "", kHelpVersion)},
    ProgramGrammar{.name = "users", .options = gnu("", "", kHelpVersion)},
    ProgramGrammar{.name = "logname", .options = gnu("", "", kHelpVersion)},
    ProgramGrammar{.name = "who", .options = gnu("abdHlmpqrstTwu", "", kWhoFlags)},
    // procps's -husfoiV; macOS's -d, -n and -M, -N with values.
    ProgramGrammar{.name = "w", .options = gnu("husfoiVdn", "MN", kWFlags)},
    ProgramGrammar{.name = "pinky", .options = gnu("lbhpsfwiq", "", kHelpVersion)},
    // util-linux's; macOS's -h HOST is text as a flag and an operand.
    ProgramGrammar{.name = "last",
                   .other_names = kLastb,
                   .options = {.flag_letters = "adFiRwxhV",
                               .value_letters = "fnstp",
                               .flag_names = kLastFlags,
                               .value_names = kLastValues,
                               .permutes = true,
                               .numeric_options = true}},
    ProgramGrammar{.name = "lslogins",
                   .options = {.flag_letters = "acefGLnprsuyZzhV",
                               .value_letters = "gl",
                               .optional_letters = "o",
                               .flag_names = kLsloginsFlags,
                               .value_names = kLsloginsValues,
                               .permutes = true}},
    // Debian's and macOS's finger: -l, -m, -s, -p; macOS's -4, -6, -g,
    // -h, -k, -o, -T.
    ProgramGrammar{.name = "finger", .options = gnu("lmsp46ghkoT", "", {})},
    ProgramGrammar{.name = "members", .options = gnu("psah", "", kMembersFlags)},
    ProgramGrammar{.name = "dscl", .options = kAnyWords},
    ProgramGrammar{.name = "dseditgroup", .options = kAnyWords},
    ProgramGrammar{.name = "dscacheutil", .options = kAnyWords},
    ProgramGrammar{.name = "dsmemberutil", .options = kAnyWords},
    ProgramGrammar{.name = "sysadminctl", .options = kAnyWords},
};

}  // namespace
}  // namespace accounts

std::span<const ProgramGrammar> account_grammars() { return accounts::kAccounts; }

}  // namespace vorandel_tools::policy::shell_line
