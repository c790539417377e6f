// The package managers of systems: apt-get, apt, apt-cache and apt-mark
// (apt 2.6), dnf and yum (dnf 4), zypper, apk, MacPorts' port and Homebrew's
// brew. A package's own scripts run when it is installed: that is the
// install's job, and stays outside. What is read is what the line chooses
// besides: apt's settings that run commands around dpkg (-o
// DPkg::Pre-Invoke::=CMD, a file of settings by -c or APT_CONFIG), dnf's
// and zypper's files of settings and plugins, another root whose hooks
// apk runs, brew's compiler, the shell brew install --interactive opens,
// the command brew bundle exec runs, and its HOMEBREW_ variables that name
// programs. Each table holds every option of the program and of each of
// its commands, as the version named in its list takes them
// (tests/policy/option_lists/): an option or a command it does not list
// is not read. A command that opens an editor, a pager or a shell (apt
// edit-sources, brew edit, brew sh, dnf shell, zypper shell) is not listed.

#include <array>
#include <optional>
#include <span>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/programs/command_values.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// An option apt hands dpkg (DPkg::Options::=...): dpkg's --force-...
// choices run nothing; its --pre-invoke and --post-invoke run a line
// through "sh -c"; another option is not read.
std::vector<ValueRun> dpkg_option(const Word& value) {
  // The readers below share three answers. An empty list means the value runs nothing, a list with
  // a use and a word names what is run or read, and unreadable_value says the word can't be
  // judged. A word that still holds an expansion has to take the last answer here, because the
  // prefixes tested next would look at text that is not yet what dpkg receives.
  if (!is_literal(value)) return unreadable_value(value);
  // This is a view into the word, not a copy, so it holds only while value lives. The word itself
  // is kept beside it because part_of below needs the word, not just its text.
  const std::string_view text = value.text;
  // Both prefixes include the equals sign, so their size is also the place where the command
  // starts. A bare --pre-invoke without a value matches neither this list nor the next one and
  // ends as unreadable at the last line.
  for (const std::string_view runs : {"--pre-invoke=", "--post-invoke="}) {
    // For --pre-invoke=date the prefix is 13 characters long, so the part from 13 on, date, is
    // handed back as a shell line. The size comes from the matched prefix because the two differ:
    // --post-invoke= is 14 long. A fixed number would cut one of the two commands in the wrong
    // place.
    if (text.starts_with(runs)) return {{Use::ShellLine, part_of(value, runs.size())}};
  }
  // These are prefixes and not whole names: --force- covers --force-confnew and --force-confdef
  // alike, and the entries that end in an equals sign cover each value given to them. A short
  // entry added here therefore accepts every longer option that begins with the same letters, so
  // new ones should be spelled as far as they can be.
  for (const std::string_view plain :
       {"--force-", "--no-force-", "--refuse-", "--log=", "--no-debsig", "--no-triggers",
        "--triggers", "--abort-after=", "--status-fd=", "--status-logger",
        "--path-exclude=", "--path-include=", "--verify-format="}) {
    // The answer is empty at the first match, without looking at the rest of the text. The check
    // for a literal word at the top is what makes that enough: the part after the prefix is
    // already fixed text.
    if (text.starts_with(plain)) return {};
  }
  // An option that neither list knows is reported as unreadable, not as harmless. A new dpkg
  // option therefore costs at most a line that is not read until someone adds it above.
  return unreadable_value(value);
}

// apt's settings ("-o Key=Value", "Key::=Value" adding to a list; keys of
// any case): the commands it runs through "sh -c" around dpkg and after an
// update are read as such; the programs, folders and files of settings it
// takes (Dir::*, dpkg's own options and tools, a proxy detector, a key
// verifier) are not read.
std::vector<ValueRun> apt_setting(const Word& value) {
  // The first equals sign divides key from value, so a command that has one of its own stays
  // whole. In DPkg::Pre-Invoke::=A=1 make the split is at 18, and the value begins at 19 with A=1
  // make. Without an equals sign the find gives npos, and the whole text becomes the key on the
  // next line.
  const std::size_t equals = value.text.find('=');
  // The key is lowercased once so that each comparison below can be written in lower case; an
  // entry added with a capital letter would never match. Only the key is changed. The value is
  // later cut from the untouched word, since a command keeps its case.
  std::string key = vorandel_platform::to_lower_ascii(value.text.substr(0, equals));
  // Only the key is searched for expansion marks, not the value. A key such as $K could turn into
  // a hook's name, so it can't be sorted at all. A value such as $CMD after a known hook still
  // goes on as a shell line, where whoever reads that line has to deal with it.
  if (key.find_first_of("$`*?[") != std::string::npos) return unreadable_value(value);
  while (key.ends_with(':')) key.pop_back();
  // Binary::apt-get::KEY is KEY for that program.
  if (key.starts_with("binary::")) {
    // The search begins at 8, the length of binary::, so that it finds the separator after the
    // program's name and not the one before it. For binary::apt-get::dpkg::pre-invoke it finds 15.
    const std::size_t next = key.find("::", 8);
    // With only a program's name, as in binary::apt-get, no setting is left to judge. Trailing
    // colons were already dropped above, so binary::apt-get:: ends here too.
    if (next == std::string::npos) return {};
    // Two more characters go with the prefix, the separator itself. With next at 15 the first 17
    // characters are erased, and dpkg::pre-invoke remains for the same comparisons as a plain key.
    // Without this step a hook given for one program would match none of the names below and would
    // pass as an ordinary setting.
    key.erase(0, next + 2);
  }
  // A key without an equals sign gets an empty literal word, so the code below has a word to work
  // with in either case. Adding 1 skips the equals sign itself. The part is cut from the original
  // word, not from the lowercased key, because the command must keep its spelling.
  const Word setting = equals == std::string::npos ? literal_word("") : part_of(value, equals + 1);
  // Whole keys are compared here, after the trailing colons were removed, so DPkg::Pre-Invoke=CMD
  // and DPkg::Pre-Invoke::=CMD are one case. A named list entry such as DPkg::Pre-Invoke::x=CMD is
  // not equal to any of these; it falls to the broad test further down and is unreadable. This
  // loop has to stay before that test, which catches every key containing invoke.
  for (const std::string_view runs :
       {"dpkg::pre-invoke", "dpkg::post-invoke", "dpkg::pre-install-pkgs",
        "apt::update::pre-invoke", "apt::update::post-invoke", "apt::update::post-invoke-success",
        "apt::update::post-invoke-stats"}) {
    // The command is returned as a line of shell and not as a program with arguments, because apt
    // gives it to a shell: separators, redirections and several commands in one value all count.
    if (key == runs) return {{Use::ShellLine, setting}};
  }
  // These few dpkg keys are let through by prefix, so dpkg::progress also covers
  // dpkg::progress-fancy::progress-fg. They must be tested before the general rule below, which
  // treats every key beginning with dpkg as unreadable.
  for (const std::string_view plain :
       {"dpkg::use-pty", "dpkg::progress", "dpkg::progress-fancy", "dpkg::lock::timeout"}) {
    if (key.starts_with(plain)) return {};
  }
  // Only the exact list key is opened up: DPkg::Options::=--force-confnew arrives here as
  // dpkg::options with --force-confnew as its value, and dpkg_option decides on that. A key with a
  // name below dpkg::options is left to the general rule and is not read.
  if (key == "dpkg::options") return dpkg_option(setting);
  // The lists of sources an update reads name no program.
  const bool dir = key == "dir" || (key.starts_with("dir::") && !key.starts_with("dir::cache") &&
                                    !key.starts_with("dir::log") && key != "dir::etc::sourcelist" &&
                                    key != "dir::etc::sourceparts");
  // The tests here are deliberately wide. Most of them look for a word anywhere in the key, so a
  // proxy detector is caught under each protocol: acquire::http::proxy-auto-detect contains
  // auto-detect, and acquire::http::proxyautodetect contains autodetect. The price is that a
  // harmless key with such a word in it is refused as well. Keys handled by name have all returned
  // earlier.
  if (dir || key.starts_with("dpkg") || key.starts_with("apt::key") ||
      key.find("invoke") != std::string::npos || key.find("autodetect") != std::string::npos ||
      key.find("auto-detect") != std::string::npos || key.find("solver") != std::string::npos ||
      key.find("planner") != std::string::npos || key.find("command") != std::string::npos ||
      key.find("hook") != std::string::npos || key.find("script") != std::string::npos ||
      key.starts_with("rpm")) {
    // The whole word is reported, key and value together, not the value alone: what makes it
    // unreadable is the key, and the value would say little without it.
    return unreadable_value(value);
  }
  // What reaches this point is a key that matched none of the names or words above, such as
  // apt::install-recommends. It counts as running nothing, so a newly found key that starts a
  // program must be added above, or it will slip through here.
  return {};
}

// debconf's frontends: the editor one opens the answers in EDITOR.
std::vector<ValueRun> debconf_frontend(const Word& value) {
  // The two conditions share an answer for different reasons. A word with an expansion might turn
  // out to be editor, so it can't be cleared, and editor itself in any case leads to a program
  // named elsewhere. Other literal names, such as noninteractive, run nothing and give the empty
  // list.
  if (!is_literal(value) || vorandel_platform::to_lower_ascii(value.text) == "editor") {
    return unreadable_value(value);
  }
  return {};
}

// Letters are listed bare and long options with their dashes, and both spellings of an option need
// a row of their own. A setting is plain text that apt_setting has to take apart, while a file of
// settings is named by its use alone, with no function. All four apt programs and each of their
// commands point to this one table, so a change here reaches them all.
constexpr ValueUse kAptRoles[] = {{"o", Use::Text, apt_setting},
                                  {"--option", Use::Text, apt_setting},
                                  {"c", Use::Settings},
                                  {"--config-file", Use::Settings}};
// Each program's options (apt's own parser: letters grouped, long options
// only whole), read before its command and after it: those of every
// command, and each command's own. Its own, before its command, are those
// of all its commands. See option_lists/apt-get.txt, apt.txt, apt-cache.txt
// and apt-mark.txt.
constexpr Names kAptGetFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-insecure-repositories",
    "--allow-releaseinfo-change", "--allow-releaseinfo-change-codename",
    "--allow-releaseinfo-change-defaultpin", "--allow-releaseinfo-change-label",
    "--allow-releaseinfo-change-origin", "--allow-releaseinfo-change-suite",
    "--allow-releaseinfo-change-version", "--allow-remove-essential",
    "--allow-unauthenticated", "--allow-weak-repositories", "--arch-only", "--assume-no",
    "--assume-yes", "--auto-remove", "--autoremove", "--build", "--color", "--compile",
    "--debian-only", "--diff-only", "--download-only", "--dry-run", "--dsc-only",
    "--fix-broken", "--fix-missing", "--fix-policy", "--force-yes", "--help", "--ignore-hold",
    "--ignore-missing", "--indep-only", "--install-recommends", "--install-suggests",
    "--just-print", "--list-cleanup", "--mark-auto", "--new-pkgs", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades",
    "--no-allow-insecure-repositories", "--no-allow-releaseinfo-change",
    "--no-allow-releaseinfo-change-codename", "--no-allow-releaseinfo-change-defaultpin",
    "--no-allow-releaseinfo-change-label", "--no-allow-releaseinfo-change-origin",
    "--no-allow-releaseinfo-change-suite", "--no-allow-releaseinfo-change-version",
    "--no-allow-remove-essential", "--no-allow-unauthenticated",
    "--no-allow-weak-repositories", "--no-arch-only", "--no-assume-no", "--no-assume-yes",
    "--no-auto-remove", "--no-autoremove", "--no-build", "--no-color", "--no-compile",
    "--no-debian-only", "--no-diff-only", "--no-download", "--no-download-only",
    "--no-dry-run", "--no-dsc-only", "--no-fix-broken", "--no-fix-missing", "--no-fix-policy",
    "--no-force-yes", "--no-ignore-hold", "--no-ignore-missing", "--no-indep-only",
    "--no-install-recommends", "--no-install-suggests", "--no-just-print",
    "--no-list-cleanup", "--no-mark-auto", "--no-new-pkgs", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-purge", "--no-quiet", "--no-recon",
    "--no-reinstall", "--no-release-info", "--no-remove", "--no-show-progress",
    "--no-show-upgraded", "--no-silent", "--no-simulate", "--no-tar-only",
    "--no-trivial-only", "--no-upgrade", "--no-verbose-versions", "--no-with-new-pkgs",
    "--no-yes", "--only-source", "--only-upgrade", "--print-uris", "--purge", "--quiet",
    "--recon", "--reinstall", "--release-info", "--show-progress", "--show-upgraded",
    "--silent", "--simulate", "--tar-only", "--trivial-only", "--verbose-versions",
    "--version", "--with-new-pkgs", "--yes"};
// An option has to stand in the table of values if it takes one, since otherwise the word after it
// would be taken for the command. In apt-get --option KEY=VALUE install, the setting must be
// consumed with its option so that install is seen as the command.
constexpr Names kAptGetValues[] = {
    "--build-profiles", "--config-file", "--default-release", "--error-on", "--format",
    "--host-architecture", "--option", "--planner", "--solver", "--target-release",
    "--with-source"};
// These are the options each apt-get command accepts, joined to each command's own list below. The
// negative forms are not formed from the positive ones: --no-quiet is here, but --no-help and
// --no-version are not, so apt-get --no-version is an unlisted option. Each spelling that should
// be read has to be written out.
constexpr Names kAptGetCommonFlags[] = {
    "--help", "--no-quiet", "--no-silent", "--quiet", "--silent", "--version"};
// Both of these have a row in kAptRoles. Since every apt-get command joins them into its values, a
// hook or a file of settings is found after any of the commands as well as before it.
constexpr Names kAptGetCommonValues[] = {"--config-file", "--option"};
// Update alone among the commands takes the options on changed release information, on insecure
// and weak repositories and on cleaning the lists. It has no --dry-run or --simulate, in contrast
// to upgrade and install.
constexpr Names kAptGetUpdateOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-insecure-repositories",
    "--allow-releaseinfo-change", "--allow-releaseinfo-change-codename",
    "--allow-releaseinfo-change-defaultpin", "--allow-releaseinfo-change-label",
    "--allow-releaseinfo-change-origin", "--allow-releaseinfo-change-suite",
    "--allow-releaseinfo-change-version", "--allow-remove-essential",
    "--allow-unauthenticated", "--allow-weak-repositories", "--assume-no", "--assume-yes",
    "--download-only", "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold",
    "--ignore-missing", "--install-recommends", "--install-suggests", "--list-cleanup",
    "--mark-auto", "--no-allow-change-held-packages", "--no-allow-downgrades",
    "--no-allow-insecure-repositories", "--no-allow-releaseinfo-change",
    "--no-allow-releaseinfo-change-codename", "--no-allow-releaseinfo-change-defaultpin",
    "--no-allow-releaseinfo-change-label", "--no-allow-releaseinfo-change-origin",
    "--no-allow-releaseinfo-change-suite", "--no-allow-releaseinfo-change-version",
    "--no-allow-remove-essential", "--no-allow-unauthenticated",
    "--no-allow-weak-repositories", "--no-assume-no", "--no-assume-yes", "--no-download",
    "--no-download-only", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-list-cleanup", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-remove", "--no-show-upgraded",
    "--no-trivial-only", "--no-upgrade", "--no-yes", "--only-source", "--only-upgrade",
    "--print-uris", "--show-upgraded", "--trivial-only", "--yes"};
// The --error-on option belongs to update only, and so does the letter e in its grammar; the other
// commands' letters for values leave it out. The overall lists of apt-get have both, since an
// option may also come before the command.
constexpr Names kAptGetUpdateOwnValues[] = {
    "--default-release", "--error-on", "--target-release", "--with-source"};
// The pattern repeats for each command below: the common list and the command's own are joined
// into one constant, and the grammar takes that constant. An option meant for one command goes
// into its own list; one put into the common list is accepted by every command.
constexpr auto kAptGetUpdateFlags = joined(kAptGetCommonFlags, kAptGetUpdateOwnFlags);
constexpr auto kAptGetUpdateValues = joined(kAptGetCommonValues, kAptGetUpdateOwnValues);
// Letters matter twice: a flag stands alone, while a letter for a value takes the rest of its
// group or the next word. In -qo KEY=VALUE, q must be a flag and o must take a value, or the
// setting would pass as an operand. Options are read after operands too, and an abbreviated long
// option is not accepted. The letter s is absent, as is --simulate.
constexpr OptionGrammar kAptGetUpdateOptions = {.flag_letters = "dhmquvy", .value_letters = "ceot", .flag_names = kAptGetUpdateFlags, .value_names = kAptGetUpdateValues, .whole_long_names = true, .permutes = true};
// This list equals install's except for the four spellings about new packages. So apt-get upgrade
// --with-new-pkgs is read, while the same option after install or dist-upgrade is not listed and
// leaves the line unread.
constexpr Names kAptGetUpgradeOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--auto-remove", "--autoremove",
    "--download-only", "--dry-run", "--fix-broken", "--fix-missing", "--fix-policy",
    "--force-yes", "--ignore-hold", "--ignore-missing", "--install-recommends",
    "--install-suggests", "--just-print", "--mark-auto", "--new-pkgs", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-auto-remove",
    "--no-autoremove", "--no-download", "--no-download-only", "--no-dry-run",
    "--no-fix-broken", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-new-pkgs",
    "--no-only-source", "--no-only-upgrade", "--no-print-uris", "--no-purge", "--no-recon",
    "--no-reinstall", "--no-remove", "--no-show-progress", "--no-show-upgraded",
    "--no-simulate", "--no-trivial-only", "--no-upgrade", "--no-verbose-versions",
    "--no-with-new-pkgs", "--no-yes", "--only-source", "--only-upgrade", "--print-uris",
    "--purge", "--recon", "--reinstall", "--show-progress", "--show-upgraded", "--simulate",
    "--trivial-only", "--verbose-versions", "--with-new-pkgs", "--yes"};
// The --planner and --solver options are accepted as taking a value but have no row in kAptRoles.
// The same choices made by a setting, through a key that contains solver or planner, are
// unreadable in apt_setting.
constexpr Names kAptGetUpgradeOwnValues[] = {
    "--default-release", "--planner", "--solver", "--target-release", "--with-source"};
constexpr auto kAptGetUpgradeFlags = joined(kAptGetCommonFlags, kAptGetUpgradeOwnFlags);
constexpr auto kAptGetUpgradeValues = joined(kAptGetCommonValues, kAptGetUpgradeOwnValues);
constexpr OptionGrammar kAptGetUpgradeOptions = {.flag_letters = "Vdfhmqsuvy", .value_letters = "cot", .flag_names = kAptGetUpgradeFlags, .value_names = kAptGetUpgradeValues, .whole_long_names = true, .permutes = true};
// Nine commands share this list, from install and remove to dselect-upgrade, so an option added
// here is accepted after each of them. One that only some of them take needs a list and a grammar
// of its own, as upgrade has.
constexpr Names kAptGetInstallOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--auto-remove", "--autoremove",
    "--download-only", "--dry-run", "--fix-broken", "--fix-missing", "--fix-policy",
    "--force-yes", "--ignore-hold", "--ignore-missing", "--install-recommends",
    "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-auto-remove",
    "--no-autoremove", "--no-download", "--no-download-only", "--no-dry-run",
    "--no-fix-broken", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-purge", "--no-recon", "--no-reinstall",
    "--no-remove", "--no-show-progress", "--no-show-upgraded", "--no-simulate",
    "--no-trivial-only", "--no-upgrade", "--no-verbose-versions", "--no-yes", "--only-source",
    "--only-upgrade", "--print-uris", "--purge", "--recon", "--reinstall", "--show-progress",
    "--show-upgraded", "--simulate", "--trivial-only", "--verbose-versions", "--yes"};
constexpr Names kAptGetInstallOwnValues[] = {
    "--default-release", "--planner", "--solver", "--target-release", "--with-source"};
constexpr auto kAptGetInstallFlags = joined(kAptGetCommonFlags, kAptGetInstallOwnFlags);
constexpr auto kAptGetInstallValues = joined(kAptGetCommonValues, kAptGetInstallOwnValues);
// The letters V, f and s appear here and not in update's grammar, next to --verbose-versions,
// --fix-broken and --simulate, which update lacks as well. Letters and long names are separate
// fields: adding a long option does not add its letter.
constexpr OptionGrammar kAptGetInstallOptions = {.flag_letters = "Vdfhmqsuvy", .value_letters = "cot", .flag_names = kAptGetInstallFlags, .value_names = kAptGetInstallValues, .whole_long_names = true, .permutes = true};
// The command auto-remove, with its hyphen, is not a second name for autoremove here. It shares
// this shorter list with clean, autoclean, auto-clean and check, while autoremove uses install's.
// So apt-get autoremove --purge is read, and apt-get auto-remove --purge is not, because --purge
// is missing from this list.
constexpr Names kAptGetAutoRemoveOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only", "--dry-run",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-download",
    "--no-download-only", "--no-dry-run", "--no-fix-missing", "--no-fix-policy",
    "--no-force-yes", "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-recon", "--no-remove", "--no-show-upgraded",
    "--no-simulate", "--no-trivial-only", "--no-upgrade", "--no-yes", "--only-source",
    "--only-upgrade", "--print-uris", "--recon", "--show-upgraded", "--simulate",
    "--trivial-only", "--yes"};
constexpr Names kAptGetAutoRemoveOwnValues[] = {
    "--default-release", "--target-release", "--with-source"};
constexpr auto kAptGetAutoRemoveFlags = joined(kAptGetCommonFlags, kAptGetAutoRemoveOwnFlags);
constexpr auto kAptGetAutoRemoveValues = joined(kAptGetCommonValues, kAptGetAutoRemoveOwnValues);
// Compared with install's grammar the letters V and f are gone, in step with the missing
// --verbose-versions and --fix-broken, while s stays because the options for a simulation are
// listed.
constexpr OptionGrammar kAptGetAutoRemoveOptions = {.flag_letters = "dhmqsuvy", .value_letters = "cot", .flag_names = kAptGetAutoRemoveFlags, .value_names = kAptGetAutoRemoveValues, .whole_long_names = true, .permutes = true};
// Shared by markauto, unmarkauto, download and changelog. None of the spellings for a simulation
// is in it, neither --dry-run nor --simulate nor --just-print, and the letter s is missing below
// for the same reason. A line such as apt-get download -s PKG therefore holds an unlisted option.
constexpr Names kAptGetMarkautoOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--mark-auto",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-download",
    "--no-download-only", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-mark-auto", "--no-only-source", "--no-only-upgrade",
    "--no-print-uris", "--no-remove", "--no-show-upgraded", "--no-trivial-only",
    "--no-upgrade", "--no-yes", "--only-source", "--only-upgrade", "--print-uris",
    "--show-upgraded", "--trivial-only", "--yes"};
constexpr Names kAptGetMarkautoOwnValues[] = {
    "--default-release", "--target-release", "--with-source"};
constexpr auto kAptGetMarkautoFlags = joined(kAptGetCommonFlags, kAptGetMarkautoOwnFlags);
constexpr auto kAptGetMarkautoValues = joined(kAptGetCommonValues, kAptGetMarkautoOwnValues);
constexpr OptionGrammar kAptGetMarkautoOptions = {.flag_letters = "dhmquvy", .value_letters = "cot", .flag_names = kAptGetMarkautoFlags, .value_names = kAptGetMarkautoValues, .whole_long_names = true, .permutes = true};
// The options --arch-only and --indep-only, with their negative forms, are what set this list
// apart from satisfy's below. Among the apt-get commands only build-dep takes them.
constexpr Names kAptGetBuildDepOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--arch-only", "--assume-no", "--assume-yes",
    "--download-only", "--dry-run", "--fix-broken", "--fix-missing", "--fix-policy",
    "--force-yes", "--ignore-hold", "--ignore-missing", "--indep-only",
    "--install-recommends", "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-arch-only", "--no-assume-no", "--no-assume-yes",
    "--no-download", "--no-download-only", "--no-dry-run", "--no-fix-broken",
    "--no-fix-missing", "--no-fix-policy", "--no-force-yes", "--no-ignore-hold",
    "--no-ignore-missing", "--no-indep-only", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-purge", "--no-recon", "--no-remove",
    "--no-show-upgraded", "--no-simulate", "--no-trivial-only", "--no-upgrade", "--no-yes",
    "--only-source", "--only-upgrade", "--print-uris", "--purge", "--recon",
    "--show-upgraded", "--simulate", "--trivial-only", "--yes"};
// There is --solver here but no --planner, in contrast to install. The architecture and the build
// profiles take a value, so a package name that follows one of them directly is that value and not
// an operand.
constexpr Names kAptGetBuildDepOwnValues[] = {
    "--build-profiles", "--default-release", "--host-architecture", "--solver",
    "--target-release", "--with-source"};
constexpr auto kAptGetBuildDepFlags = joined(kAptGetCommonFlags, kAptGetBuildDepOwnFlags);
constexpr auto kAptGetBuildDepValues = joined(kAptGetCommonValues, kAptGetBuildDepOwnValues);
// The letter a takes a value here and in satisfy. In apt's list and show it is a flag that stands
// alone. The same letter can therefore need opposite readings depending on the command, which is
// why each command carries a whole grammar and not just additions to one shared set.
constexpr OptionGrammar kAptGetBuildDepOptions = {.flag_letters = "dfhmqsuvy", .value_letters = "Pacot", .flag_names = kAptGetBuildDepFlags, .value_names = kAptGetBuildDepValues, .whole_long_names = true, .permutes = true};
// Build-dep's list without the four spellings for --arch-only and --indep-only. The values and the
// letters of the two are the same, so a change to one of them usually concerns the other.
constexpr Names kAptGetSatisfyOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only", "--dry-run",
    "--fix-broken", "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold",
    "--ignore-missing", "--install-recommends", "--install-suggests", "--just-print",
    "--mark-auto", "--no-act", "--no-allow-change-held-packages", "--no-allow-downgrades",
    "--no-allow-remove-essential", "--no-allow-unauthenticated", "--no-assume-no",
    "--no-assume-yes", "--no-download", "--no-download-only", "--no-dry-run",
    "--no-fix-broken", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-purge", "--no-recon", "--no-remove",
    "--no-show-upgraded", "--no-simulate", "--no-trivial-only", "--no-upgrade", "--no-yes",
    "--only-source", "--only-upgrade", "--print-uris", "--purge", "--recon",
    "--show-upgraded", "--simulate", "--trivial-only", "--yes"};
constexpr Names kAptGetSatisfyOwnValues[] = {
    "--build-profiles", "--default-release", "--host-architecture", "--solver",
    "--target-release", "--with-source"};
constexpr auto kAptGetSatisfyFlags = joined(kAptGetCommonFlags, kAptGetSatisfyOwnFlags);
constexpr auto kAptGetSatisfyValues = joined(kAptGetCommonValues, kAptGetSatisfyOwnValues);
constexpr OptionGrammar kAptGetSatisfyOptions = {.flag_letters = "dfhmqsuvy", .value_letters = "Pacot", .flag_names = kAptGetSatisfyFlags, .value_names = kAptGetSatisfyValues, .whole_long_names = true, .permutes = true};
// The options that choose parts of a source package, --diff-only, --dsc-only, --tar-only and
// --debian-only, and those that build it, --build and --compile, are taken by source alone among
// apt-get's commands. Each of them has a negative form that is listed too.
constexpr Names kAptGetSourceOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--build", "--compile",
    "--debian-only", "--diff-only", "--download-only", "--dry-run", "--dsc-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-build",
    "--no-compile", "--no-debian-only", "--no-diff-only", "--no-download",
    "--no-download-only", "--no-dry-run", "--no-dsc-only", "--no-fix-missing",
    "--no-fix-policy", "--no-force-yes", "--no-ignore-hold", "--no-ignore-missing",
    "--no-install-recommends", "--no-install-suggests", "--no-just-print", "--no-mark-auto",
    "--no-only-source", "--no-only-upgrade", "--no-print-uris", "--no-recon", "--no-remove",
    "--no-show-upgraded", "--no-simulate", "--no-tar-only", "--no-trivial-only",
    "--no-upgrade", "--no-yes", "--only-source", "--only-upgrade", "--print-uris", "--recon",
    "--show-upgraded", "--simulate", "--tar-only", "--trivial-only", "--yes"};
// Source takes build profiles as build-dep does, but not --host-architecture; accordingly its
// letters have P and not a.
constexpr Names kAptGetSourceOwnValues[] = {
    "--build-profiles", "--default-release", "--target-release", "--with-source"};
constexpr auto kAptGetSourceFlags = joined(kAptGetCommonFlags, kAptGetSourceOwnFlags);
constexpr auto kAptGetSourceValues = joined(kAptGetCommonValues, kAptGetSourceOwnValues);
// The letter b is a flag in this grammar only, among apt-get's commands, beside --build. There is
// no f, since --fix-broken is not in the list.
constexpr OptionGrammar kAptGetSourceOptions = {.flag_letters = "bdhmqsuvy", .value_letters = "Pcot", .flag_names = kAptGetSourceFlags, .value_names = kAptGetSourceValues, .whole_long_names = true, .permutes = true};
// The same options as markauto's with --release-info and its negative form added, and with
// --format among the values.
constexpr Names kAptGetIndextargetsOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--mark-auto",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-download",
    "--no-download-only", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-mark-auto", "--no-only-source", "--no-only-upgrade",
    "--no-print-uris", "--no-release-info", "--no-remove", "--no-show-upgraded",
    "--no-trivial-only", "--no-upgrade", "--no-yes", "--only-source", "--only-upgrade",
    "--print-uris", "--release-info", "--show-upgraded", "--trivial-only", "--yes"};
constexpr Names kAptGetIndextargetsOwnValues[] = {
    "--default-release", "--format", "--target-release", "--with-source"};
constexpr auto kAptGetIndextargetsFlags = joined(kAptGetCommonFlags, kAptGetIndextargetsOwnFlags);
constexpr auto kAptGetIndextargetsValues = joined(kAptGetCommonValues, kAptGetIndextargetsOwnValues);
constexpr OptionGrammar kAptGetIndextargetsOptions = {.flag_letters = "dhmquvy", .value_letters = "cot", .flag_names = kAptGetIndextargetsFlags, .value_names = kAptGetIndextargetsValues, .whole_long_names = true, .permutes = true};
// Markauto's options with --color and --no-color added. Even a command that changes nothing needs
// its complete list, because one unlisted option is enough for the line not to be read.
constexpr Names kAptGetMooOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--color", "--download-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--mark-auto",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-color",
    "--no-download", "--no-download-only", "--no-fix-missing", "--no-fix-policy",
    "--no-force-yes", "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-mark-auto", "--no-only-source", "--no-only-upgrade",
    "--no-print-uris", "--no-remove", "--no-show-upgraded", "--no-trivial-only",
    "--no-upgrade", "--no-yes", "--only-source", "--only-upgrade", "--print-uris",
    "--show-upgraded", "--trivial-only", "--yes"};
constexpr Names kAptGetMooOwnValues[] = {
    "--default-release", "--target-release", "--with-source"};
constexpr auto kAptGetMooFlags = joined(kAptGetCommonFlags, kAptGetMooOwnFlags);
constexpr auto kAptGetMooValues = joined(kAptGetCommonValues, kAptGetMooOwnValues);
constexpr OptionGrammar kAptGetMooOptions = {.flag_letters = "dhmquvy", .value_letters = "cot", .flag_names = kAptGetMooFlags, .value_names = kAptGetMooValues, .whole_long_names = true, .permutes = true};
// The grammar for the words before the command does not set permutes. Reading must stop at the
// first operand, which is the command, so that the rest is read by that command's own grammar. In
// apt-get -y install -t stable PKG, this grammar takes -y, and install's takes -t with its value.
constexpr OptionGrammar kAptGetOwnOptions = {.flag_letters = "Vbdfhmqsuvy", .value_letters = "Paceot", .flag_names = kAptGetFlags, .value_names = kAptGetValues, .whole_long_names = true};
constexpr OptionGrammar kAptGetOptions = {.flag_letters = "Vbdfhmqsuvy", .value_letters = "Paceot", .flag_names = kAptGetFlags, .value_names = kAptGetValues, .whole_long_names = true, .permutes = true};
// Only the shared options are left for help. It still takes -o and -c, so a file of settings given
// there is seen like anywhere else.
constexpr OptionGrammar kAptGetCommonOptions = {.flag_letters = "hqv", .value_letters = "co", .flag_names = kAptGetCommonFlags, .value_names = kAptGetCommonValues, .whole_long_names = true, .permutes = true};
// Each row repeats kAptRoles because a setting may follow the command: in apt-get install -o
// DPkg::Pre-Invoke::=CMD PKG the option belongs to install's words. A row without the roles would
// accept the option and say nothing about what its value runs. A command missing from this table
// is not read, so a new one needs a row even if it takes no special option.
constexpr SubcommandGrammar kAptGetSubcommands[] = {
    {.name = "update", .options = kAptGetUpdateOptions, .values = kAptRoles},
    {.name = "upgrade", .options = kAptGetUpgradeOptions, .values = kAptRoles},
    {.name = "install", .options = kAptGetInstallOptions, .values = kAptRoles},
    {.name = "reinstall", .options = kAptGetInstallOptions, .values = kAptRoles},
    {.name = "remove", .options = kAptGetInstallOptions, .values = kAptRoles},
    {.name = "purge", .options = kAptGetInstallOptions, .values = kAptRoles},
    {.name = "autoremove", .options = kAptGetInstallOptions, .values = kAptRoles},
    {.name = "autopurge", .options = kAptGetInstallOptions, .values = kAptRoles},
    {.name = "dist-upgrade", .options = kAptGetInstallOptions, .values = kAptRoles},
    {.name = "full-upgrade", .options = kAptGetInstallOptions, .values = kAptRoles},
    {.name = "dselect-upgrade", .options = kAptGetInstallOptions, .values = kAptRoles},
    {.name = "auto-remove", .options = kAptGetAutoRemoveOptions, .values = kAptRoles},
    {.name = "clean", .options = kAptGetAutoRemoveOptions, .values = kAptRoles},
    {.name = "autoclean", .options = kAptGetAutoRemoveOptions, .values = kAptRoles},
    {.name = "auto-clean", .options = kAptGetAutoRemoveOptions, .values = kAptRoles},
    {.name = "check", .options = kAptGetAutoRemoveOptions, .values = kAptRoles},
    {.name = "markauto", .options = kAptGetMarkautoOptions, .values = kAptRoles},
    {.name = "unmarkauto", .options = kAptGetMarkautoOptions, .values = kAptRoles},
    {.name = "download", .options = kAptGetMarkautoOptions, .values = kAptRoles},
    {.name = "changelog", .options = kAptGetMarkautoOptions, .values = kAptRoles},
    {.name = "build-dep", .options = kAptGetBuildDepOptions, .values = kAptRoles},
    {.name = "satisfy", .options = kAptGetSatisfyOptions, .values = kAptRoles},
    {.name = "source", .options = kAptGetSourceOptions, .values = kAptRoles},
    {.name = "indextargets", .options = kAptGetIndextargetsOptions, .values = kAptRoles},
    {.name = "moo", .options = kAptGetMooOptions, .values = kAptRoles},
    {.name = "help", .options = kAptGetCommonOptions, .values = kAptRoles}};
constexpr Names kAptFlags[] = {
    "--all-versions", "--allow-change-held-packages", "--allow-downgrades",
    "--allow-insecure-repositories", "--allow-releaseinfo-change",
    "--allow-releaseinfo-change-codename", "--allow-releaseinfo-change-defaultpin",
    "--allow-releaseinfo-change-label", "--allow-releaseinfo-change-origin",
    "--allow-releaseinfo-change-suite", "--allow-releaseinfo-change-version",
    "--allow-remove-essential", "--allow-unauthenticated", "--allow-weak-repositories",
    "--arch-only", "--assume-no", "--assume-yes", "--auto-remove", "--autoremove", "--build",
    "--color", "--compile", "--debian-only", "--diff-only", "--download-only", "--dry-run",
    "--dsc-only", "--fix-broken", "--fix-missing", "--fix-policy", "--force-yes", "--full",
    "--generate", "--help", "--ignore-hold", "--ignore-missing", "--implicit", "--important",
    "--indep-only", "--install-recommends", "--install-suggests", "--installed",
    "--just-print", "--list-cleanup", "--manual-installed", "--mark-auto", "--names-only",
    "--new-pkgs", "--no-act", "--no-all-versions", "--no-allow-change-held-packages",
    "--no-allow-downgrades", "--no-allow-insecure-repositories",
    "--no-allow-releaseinfo-change", "--no-allow-releaseinfo-change-codename",
    "--no-allow-releaseinfo-change-defaultpin", "--no-allow-releaseinfo-change-label",
    "--no-allow-releaseinfo-change-origin", "--no-allow-releaseinfo-change-suite",
    "--no-allow-releaseinfo-change-version", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-allow-weak-repositories", "--no-arch-only",
    "--no-assume-no", "--no-assume-yes", "--no-auto-remove", "--no-autoremove", "--no-breaks",
    "--no-build", "--no-color", "--no-compile", "--no-conflicts", "--no-debian-only",
    "--no-depends", "--no-diff-only", "--no-download", "--no-download-only", "--no-dry-run",
    "--no-dsc-only", "--no-enhances", "--no-fix-broken", "--no-fix-missing",
    "--no-fix-policy", "--no-force-yes", "--no-full", "--no-generate", "--no-help",
    "--no-ignore-hold", "--no-ignore-missing", "--no-implicit", "--no-important",
    "--no-indep-only", "--no-install-recommends", "--no-install-suggests", "--no-installed",
    "--no-just-print", "--no-list-cleanup", "--no-manual-installed", "--no-mark-auto",
    "--no-names-only", "--no-new-pkgs", "--no-only-source", "--no-only-upgrade",
    "--no-pre-depends", "--no-print-uris", "--no-purge", "--no-quiet", "--no-recommends",
    "--no-recon", "--no-recurse", "--no-reinstall", "--no-remove", "--no-replaces",
    "--no-show-progress", "--no-show-upgraded", "--no-silent", "--no-simulate",
    "--no-suggests", "--no-tar-only", "--no-trivial-only", "--no-upgradable", "--no-upgrade",
    "--no-upgradeable", "--no-verbose", "--no-verbose-versions", "--no-version",
    "--no-with-new-pkgs", "--no-yes", "--only-source", "--only-upgrade", "--print-uris",
    "--purge", "--quiet", "--recon", "--recurse", "--reinstall", "--show-progress",
    "--show-upgraded", "--silent", "--simulate", "--tar-only", "--trivial-only",
    "--upgradable", "--upgradeable", "--verbose", "--verbose-versions", "--version",
    "--with-new-pkgs", "--yes"};
// The union of the values of apt's commands. It has the two cache files and no --format, the
// reverse of apt-get's, because apt also answers the questions of apt-cache while it has no
// indextargets here.
constexpr Names kAptValues[] = {
    "--build-profiles", "--config-file", "--default-release", "--error-on",
    "--host-architecture", "--option", "--pkg-cache", "--planner", "--solver", "--src-cache",
    "--target-release", "--with-source"};
// So little is common because of autopurge, whose own list has neither --quiet nor --version.
// Those two stand in the own list of each other command instead. Moving them up here to save space
// would make autopurge accept options it is not listed with.
constexpr Names kAptCommonFlags[] = {"--help"};
constexpr Names kAptCommonValues[] = {"--config-file", "--option"};
// The option --upgradable is listed in both of its spellings, and so is the negative form of each.
// Since long names have to match whole, one spelling does not stand for the other.
constexpr Names kAptListOwnFlags[] = {
    "--all-versions", "--installed", "--manual-installed", "--no-all-versions", "--no-help",
    "--no-installed", "--no-manual-installed", "--no-quiet", "--no-silent", "--no-upgradable",
    "--no-upgradeable", "--no-verbose", "--no-version", "--quiet", "--silent", "--upgradable",
    "--upgradeable", "--verbose", "--version"};
constexpr Names kAptListOwnValues[] = {"--with-source"};
constexpr auto kAptListFlags = joined(kAptCommonFlags, kAptListOwnFlags);
constexpr auto kAptListValues = joined(kAptCommonValues, kAptListOwnValues);
// The letters a, i, u and v are flags here, and only c and o take a value. There is no t: apt list
// does not have --target-release among its values, so apt list -t stable is not read.
constexpr OptionGrammar kAptListOptions = {.flag_letters = "ahiquv", .value_letters = "co", .flag_names = kAptListFlags, .value_names = kAptListValues, .whole_long_names = true, .permutes = true};
// The list carries many options for installing, such as --assume-yes and --fix-missing, that have
// no use in a search. They are still listed, since the table is meant to accept what the program
// accepts and not what makes sense.
constexpr Names kAptSearchOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--full", "--generate", "--ignore-hold",
    "--ignore-missing", "--install-recommends", "--install-suggests", "--mark-auto",
    "--names-only", "--no-allow-change-held-packages", "--no-allow-downgrades",
    "--no-allow-remove-essential", "--no-allow-unauthenticated", "--no-assume-no",
    "--no-assume-yes", "--no-download", "--no-download-only", "--no-fix-missing",
    "--no-fix-policy", "--no-force-yes", "--no-full", "--no-generate", "--no-help",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-mark-auto", "--no-names-only", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-quiet", "--no-remove", "--no-show-upgraded",
    "--no-silent", "--no-trivial-only", "--no-upgrade", "--no-version", "--no-yes",
    "--only-source", "--only-upgrade", "--print-uris", "--quiet", "--show-upgraded",
    "--silent", "--trivial-only", "--version", "--yes"};
// The cache files --pkg-cache and --src-cache take a value in the three lists for search, for
// showsrc and policy, and for depends and rdepends. The letters p and s take one in the same three
// grammars.
constexpr Names kAptSearchOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptSearchFlags = joined(kAptCommonFlags, kAptSearchOwnFlags);
constexpr auto kAptSearchValues = joined(kAptCommonValues, kAptSearchOwnValues);
// Here s takes a value, while in install's grammar it is a flag. In apt search -s FILE word, FILE
// belongs to the option; in apt install -s PKG, PKG is an operand. The letter n is missing
// although --names-only is listed, in contrast to apt-cache search, which has both.
constexpr OptionGrammar kAptSearchOptions = {.flag_letters = "dfghmquvy", .value_letters = "copst", .flag_names = kAptSearchFlags, .value_names = kAptSearchValues, .whole_long_names = true, .permutes = true};
// Shared by show and info. It is the shortest list next to help's, and has none of the options for
// installing that search carries.
constexpr Names kAptShowOwnFlags[] = {
    "--all-versions", "--full", "--no-all-versions", "--no-full", "--no-help", "--no-quiet",
    "--no-silent", "--no-version", "--quiet", "--silent", "--version"};
constexpr Names kAptShowOwnValues[] = {"--with-source"};
constexpr auto kAptShowFlags = joined(kAptCommonFlags, kAptShowOwnFlags);
constexpr auto kAptShowValues = joined(kAptCommonValues, kAptShowOwnValues);
constexpr OptionGrammar kAptShowOptions = {.flag_letters = "afhqv", .value_letters = "co", .flag_names = kAptShowFlags, .value_names = kAptShowValues, .whole_long_names = true, .permutes = true};
// Seven commands use this list, install, reinstall, remove, purge, autoremove, full-upgrade and
// dist-upgrade. As with apt-get, autoremove is in this group while the hyphenated auto-remove has
// a list of its own, and autopurge, which apt-get puts with install, is separate here.
constexpr Names kAptInstallOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--auto-remove", "--autoremove",
    "--download-only", "--dry-run", "--fix-broken", "--fix-missing", "--fix-policy",
    "--force-yes", "--ignore-hold", "--ignore-missing", "--install-recommends",
    "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-auto-remove",
    "--no-autoremove", "--no-download", "--no-download-only", "--no-dry-run",
    "--no-fix-broken", "--no-fix-missing", "--no-fix-policy", "--no-force-yes", "--no-help",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-purge", "--no-quiet", "--no-recon",
    "--no-reinstall", "--no-remove", "--no-show-progress", "--no-show-upgraded",
    "--no-silent", "--no-simulate", "--no-trivial-only", "--no-upgrade",
    "--no-verbose-versions", "--no-version", "--no-yes", "--only-source", "--only-upgrade",
    "--print-uris", "--purge", "--quiet", "--recon", "--reinstall", "--show-progress",
    "--show-upgraded", "--silent", "--simulate", "--trivial-only", "--verbose-versions",
    "--version", "--yes"};
constexpr Names kAptInstallOwnValues[] = {
    "--default-release", "--planner", "--solver", "--target-release", "--with-source"};
constexpr auto kAptInstallFlags = joined(kAptCommonFlags, kAptInstallOwnFlags);
constexpr auto kAptInstallValues = joined(kAptCommonValues, kAptInstallOwnValues);
constexpr OptionGrammar kAptInstallOptions = {.flag_letters = "Vdfhmqsuvy", .value_letters = "cot", .flag_names = kAptInstallFlags, .value_names = kAptInstallValues, .whole_long_names = true, .permutes = true};
// Lacks --purge, --fix-broken and --reinstall, which the unhyphenated autoremove has through
// install's list. It also has --version without --no-version, and no --no-help; clean's list
// further down is the same but for those two negative forms, which is why they are not shared.
constexpr Names kAptAutoRemoveOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only", "--dry-run",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-download",
    "--no-download-only", "--no-dry-run", "--no-fix-missing", "--no-fix-policy",
    "--no-force-yes", "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-quiet", "--no-recon", "--no-remove",
    "--no-show-upgraded", "--no-silent", "--no-simulate", "--no-trivial-only", "--no-upgrade",
    "--no-yes", "--only-source", "--only-upgrade", "--print-uris", "--quiet", "--recon",
    "--show-upgraded", "--silent", "--simulate", "--trivial-only", "--version", "--yes"};
constexpr Names kAptAutoRemoveOwnValues[] = {
    "--default-release", "--target-release", "--with-source"};
constexpr auto kAptAutoRemoveFlags = joined(kAptCommonFlags, kAptAutoRemoveOwnFlags);
constexpr auto kAptAutoRemoveValues = joined(kAptCommonValues, kAptAutoRemoveOwnValues);
constexpr OptionGrammar kAptAutoRemoveOptions = {.flag_letters = "dhmqsuvy", .value_letters = "cot", .flag_names = kAptAutoRemoveFlags, .value_names = kAptAutoRemoveValues, .whole_long_names = true, .permutes = true};
// Unlike each other list of apt's commands, it has neither --quiet nor --version, and it has
// --assume-yes without --yes. These gaps are part of what the table says: filling them by analogy
// with the neighbours would make it accept spellings it does not list now.
constexpr Names kAptAutopurgeOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--auto-remove", "--autoremove",
    "--download-only", "--dry-run", "--fix-broken", "--fix-missing", "--fix-policy",
    "--force-yes", "--ignore-hold", "--ignore-missing", "--install-recommends",
    "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-auto-remove",
    "--no-autoremove", "--no-download", "--no-download-only", "--no-dry-run",
    "--no-fix-broken", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-purge", "--no-remove", "--no-show-upgraded", "--no-upgrade",
    "--only-source", "--only-upgrade"};
// Only --default-release is added to the shared values; its usual companion --target-release is
// not listed for this command.
constexpr Names kAptAutopurgeOwnValues[] = {"--default-release"};
constexpr auto kAptAutopurgeFlags = joined(kAptCommonFlags, kAptAutopurgeOwnFlags);
constexpr auto kAptAutopurgeValues = joined(kAptCommonValues, kAptAutopurgeOwnValues);
// No letters are given at all, neither flags nor values. A line like apt autopurge -y therefore
// meets an unlisted option and is not read, while apt autopurge --assume-yes is. The shared -o and
// -c are affected as well: only --option and --config-file work after this command.
constexpr OptionGrammar kAptAutopurgeOptions = {.flag_names = kAptAutopurgeFlags, .value_names = kAptAutopurgeValues, .whole_long_names = true, .permutes = true};
// The counterpart of apt-get's list for update, with the options for quiet output, help and
// version written out here since apt's shared list holds only --help.
constexpr Names kAptUpdateOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-insecure-repositories",
    "--allow-releaseinfo-change", "--allow-releaseinfo-change-codename",
    "--allow-releaseinfo-change-defaultpin", "--allow-releaseinfo-change-label",
    "--allow-releaseinfo-change-origin", "--allow-releaseinfo-change-suite",
    "--allow-releaseinfo-change-version", "--allow-remove-essential",
    "--allow-unauthenticated", "--allow-weak-repositories", "--assume-no", "--assume-yes",
    "--download-only", "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold",
    "--ignore-missing", "--install-recommends", "--install-suggests", "--list-cleanup",
    "--mark-auto", "--no-allow-change-held-packages", "--no-allow-downgrades",
    "--no-allow-insecure-repositories", "--no-allow-releaseinfo-change",
    "--no-allow-releaseinfo-change-codename", "--no-allow-releaseinfo-change-defaultpin",
    "--no-allow-releaseinfo-change-label", "--no-allow-releaseinfo-change-origin",
    "--no-allow-releaseinfo-change-suite", "--no-allow-releaseinfo-change-version",
    "--no-allow-remove-essential", "--no-allow-unauthenticated",
    "--no-allow-weak-repositories", "--no-assume-no", "--no-assume-yes", "--no-download",
    "--no-download-only", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-help", "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-list-cleanup", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-quiet", "--no-remove", "--no-show-upgraded",
    "--no-silent", "--no-trivial-only", "--no-upgrade", "--no-version", "--no-yes",
    "--only-source", "--only-upgrade", "--print-uris", "--quiet", "--show-upgraded",
    "--silent", "--trivial-only", "--version", "--yes"};
constexpr Names kAptUpdateOwnValues[] = {
    "--default-release", "--error-on", "--target-release", "--with-source"};
constexpr auto kAptUpdateFlags = joined(kAptCommonFlags, kAptUpdateOwnFlags);
constexpr auto kAptUpdateValues = joined(kAptCommonValues, kAptUpdateOwnValues);
constexpr OptionGrammar kAptUpdateOptions = {.flag_letters = "dhmquvy", .value_letters = "ceot", .flag_names = kAptUpdateFlags, .value_names = kAptUpdateValues, .whole_long_names = true, .permutes = true};
// Like install's list with --new-pkgs and --with-new-pkgs and their negative forms added. The
// commands full-upgrade and dist-upgrade use install's list, so they do not take these four.
constexpr Names kAptUpgradeOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--auto-remove", "--autoremove",
    "--download-only", "--dry-run", "--fix-broken", "--fix-missing", "--fix-policy",
    "--force-yes", "--ignore-hold", "--ignore-missing", "--install-recommends",
    "--install-suggests", "--just-print", "--mark-auto", "--new-pkgs", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-auto-remove",
    "--no-autoremove", "--no-download", "--no-download-only", "--no-dry-run",
    "--no-fix-broken", "--no-fix-missing", "--no-fix-policy", "--no-force-yes", "--no-help",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-new-pkgs",
    "--no-only-source", "--no-only-upgrade", "--no-print-uris", "--no-purge", "--no-quiet",
    "--no-recon", "--no-reinstall", "--no-remove", "--no-show-progress", "--no-show-upgraded",
    "--no-silent", "--no-simulate", "--no-trivial-only", "--no-upgrade",
    "--no-verbose-versions", "--no-version", "--no-with-new-pkgs", "--no-yes",
    "--only-source", "--only-upgrade", "--print-uris", "--purge", "--quiet", "--recon",
    "--reinstall", "--show-progress", "--show-upgraded", "--silent", "--simulate",
    "--trivial-only", "--verbose-versions", "--version", "--with-new-pkgs", "--yes"};
constexpr Names kAptUpgradeOwnValues[] = {
    "--default-release", "--planner", "--solver", "--target-release", "--with-source"};
constexpr auto kAptUpgradeFlags = joined(kAptCommonFlags, kAptUpgradeOwnFlags);
constexpr auto kAptUpgradeValues = joined(kAptCommonValues, kAptUpgradeOwnValues);
constexpr OptionGrammar kAptUpgradeOptions = {.flag_letters = "Vdfhmqsuvy", .value_letters = "cot", .flag_names = kAptUpgradeFlags, .value_names = kAptUpgradeValues, .whole_long_names = true, .permutes = true};
// Build-dep's list below without --arch-only and --indep-only, the same relation the two commands
// have in apt-get. The values and letters of the pair are equal too.
constexpr Names kAptSatisfyOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only", "--dry-run",
    "--fix-broken", "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold",
    "--ignore-missing", "--install-recommends", "--install-suggests", "--just-print",
    "--mark-auto", "--no-act", "--no-allow-change-held-packages", "--no-allow-downgrades",
    "--no-allow-remove-essential", "--no-allow-unauthenticated", "--no-assume-no",
    "--no-assume-yes", "--no-download", "--no-download-only", "--no-dry-run",
    "--no-fix-broken", "--no-fix-missing", "--no-fix-policy", "--no-force-yes", "--no-help",
    "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-purge", "--no-quiet", "--no-recon",
    "--no-remove", "--no-show-upgraded", "--no-silent", "--no-simulate", "--no-trivial-only",
    "--no-upgrade", "--no-version", "--no-yes", "--only-source", "--only-upgrade",
    "--print-uris", "--purge", "--quiet", "--recon", "--show-upgraded", "--silent",
    "--simulate", "--trivial-only", "--version", "--yes"};
constexpr Names kAptSatisfyOwnValues[] = {
    "--build-profiles", "--default-release", "--host-architecture", "--solver",
    "--target-release", "--with-source"};
constexpr auto kAptSatisfyFlags = joined(kAptCommonFlags, kAptSatisfyOwnFlags);
constexpr auto kAptSatisfyValues = joined(kAptCommonValues, kAptSatisfyOwnValues);
constexpr OptionGrammar kAptSatisfyOptions = {.flag_letters = "dfhmqsuvy", .value_letters = "Pacot", .flag_names = kAptSatisfyFlags, .value_names = kAptSatisfyValues, .whole_long_names = true, .permutes = true};
// Used by showsrc and by policy. It has --generate, which governs the cache files, but not --full
// or --names-only; those belong to search.
constexpr Names kAptShowsrcOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--generate", "--ignore-hold",
    "--ignore-missing", "--install-recommends", "--install-suggests", "--mark-auto",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-download",
    "--no-download-only", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-generate", "--no-help", "--no-ignore-hold", "--no-ignore-missing",
    "--no-install-recommends", "--no-install-suggests", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-quiet", "--no-remove", "--no-show-upgraded",
    "--no-silent", "--no-trivial-only", "--no-upgrade", "--no-version", "--no-yes",
    "--only-source", "--only-upgrade", "--print-uris", "--quiet", "--show-upgraded",
    "--silent", "--trivial-only", "--version", "--yes"};
constexpr Names kAptShowsrcOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptShowsrcFlags = joined(kAptCommonFlags, kAptShowsrcOwnFlags);
constexpr auto kAptShowsrcValues = joined(kAptCommonValues, kAptShowsrcOwnValues);
constexpr OptionGrammar kAptShowsrcOptions = {.flag_letters = "dghmquvy", .value_letters = "copst", .flag_names = kAptShowsrcFlags, .value_names = kAptShowsrcValues, .whole_long_names = true, .permutes = true};
// Several negative forms stand here without a positive one: --no-breaks, --no-conflicts,
// --no-enhances and --no-suggests have no --breaks or --suggests beside them. Others, such as
// --recurse and --important, come in both forms. A rule that built one form from the other would
// thus accept options that are not listed.
constexpr Names kAptDependsOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--generate", "--ignore-hold",
    "--ignore-missing", "--implicit", "--important", "--install-recommends",
    "--install-suggests", "--installed", "--mark-auto", "--no-allow-change-held-packages",
    "--no-allow-downgrades", "--no-allow-remove-essential", "--no-allow-unauthenticated",
    "--no-assume-no", "--no-assume-yes", "--no-breaks", "--no-conflicts", "--no-depends",
    "--no-download", "--no-download-only", "--no-enhances", "--no-fix-missing",
    "--no-fix-policy", "--no-force-yes", "--no-generate", "--no-help", "--no-ignore-hold",
    "--no-ignore-missing", "--no-implicit", "--no-important", "--no-install-recommends",
    "--no-install-suggests", "--no-installed", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-pre-depends", "--no-print-uris", "--no-quiet",
    "--no-recommends", "--no-recurse", "--no-remove", "--no-replaces", "--no-show-upgraded",
    "--no-silent", "--no-suggests", "--no-trivial-only", "--no-upgrade", "--no-version",
    "--no-yes", "--only-source", "--only-upgrade", "--print-uris", "--quiet", "--recurse",
    "--show-upgraded", "--silent", "--trivial-only", "--version", "--yes"};
constexpr Names kAptDependsOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptDependsFlags = joined(kAptCommonFlags, kAptDependsOwnFlags);
constexpr auto kAptDependsValues = joined(kAptCommonValues, kAptDependsOwnValues);
// The letter i is a flag here, as in list, where --installed is an option too. The letters p and s
// take a file as in search.
constexpr OptionGrammar kAptDependsOptions = {.flag_letters = "dghimquvy", .value_letters = "copst", .flag_names = kAptDependsFlags, .value_names = kAptDependsValues, .whole_long_names = true, .permutes = true};
// The long list is install's without the options on removing, reinstalling and showing progress,
// but with --arch-only and --indep-only. As in apt-get, --planner is not among its values while
// --solver is.
constexpr Names kAptBuildDepOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--arch-only", "--assume-no", "--assume-yes",
    "--download-only", "--dry-run", "--fix-broken", "--fix-missing", "--fix-policy",
    "--force-yes", "--ignore-hold", "--ignore-missing", "--indep-only",
    "--install-recommends", "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-arch-only", "--no-assume-no", "--no-assume-yes",
    "--no-download", "--no-download-only", "--no-dry-run", "--no-fix-broken",
    "--no-fix-missing", "--no-fix-policy", "--no-force-yes", "--no-help", "--no-ignore-hold",
    "--no-ignore-missing", "--no-indep-only", "--no-install-recommends",
    "--no-install-suggests", "--no-just-print", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-purge", "--no-quiet", "--no-recon",
    "--no-remove", "--no-show-upgraded", "--no-silent", "--no-simulate", "--no-trivial-only",
    "--no-upgrade", "--no-version", "--no-yes", "--only-source", "--only-upgrade",
    "--print-uris", "--purge", "--quiet", "--recon", "--show-upgraded", "--silent",
    "--simulate", "--trivial-only", "--version", "--yes"};
constexpr Names kAptBuildDepOwnValues[] = {
    "--build-profiles", "--default-release", "--host-architecture", "--solver",
    "--target-release", "--with-source"};
constexpr auto kAptBuildDepFlags = joined(kAptCommonFlags, kAptBuildDepOwnFlags);
constexpr auto kAptBuildDepValues = joined(kAptCommonValues, kAptBuildDepOwnValues);
// The letter a takes the architecture here, but in kAptOwnOptions, which reads the words before
// the command, a is a flag. The reading of -a thus changes at the command word, and the grammars
// must not be merged.
constexpr OptionGrammar kAptBuildDepOptions = {.flag_letters = "dfhmqsuvy", .value_letters = "Pacot", .flag_names = kAptBuildDepFlags, .value_names = kAptBuildDepValues, .whole_long_names = true, .permutes = true};
// Shared by clean, autoclean and auto-clean. It accepts a simulation, by -s or by one of the long
// spellings, although nothing is installed.
constexpr Names kAptCleanOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only", "--dry-run",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-download",
    "--no-download-only", "--no-dry-run", "--no-fix-missing", "--no-fix-policy",
    "--no-force-yes", "--no-help", "--no-ignore-hold", "--no-ignore-missing",
    "--no-install-recommends", "--no-install-suggests", "--no-just-print", "--no-mark-auto",
    "--no-only-source", "--no-only-upgrade", "--no-print-uris", "--no-quiet", "--no-recon",
    "--no-remove", "--no-show-upgraded", "--no-silent", "--no-simulate", "--no-trivial-only",
    "--no-upgrade", "--no-version", "--no-yes", "--only-source", "--only-upgrade",
    "--print-uris", "--quiet", "--recon", "--show-upgraded", "--silent", "--simulate",
    "--trivial-only", "--version", "--yes"};
constexpr Names kAptCleanOwnValues[] = {
    "--default-release", "--target-release", "--with-source"};
constexpr auto kAptCleanFlags = joined(kAptCommonFlags, kAptCleanOwnFlags);
constexpr auto kAptCleanValues = joined(kAptCommonValues, kAptCleanOwnValues);
constexpr OptionGrammar kAptCleanOptions = {.flag_letters = "dhmqsuvy", .value_letters = "cot", .flag_names = kAptCleanFlags, .value_names = kAptCleanValues, .whole_long_names = true, .permutes = true};
// The counterpart of apt-get's list for source: the same options for parts of a source package and
// for building it, with the ones for quiet output and version added.
constexpr Names kAptSourceOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--build", "--compile",
    "--debian-only", "--diff-only", "--download-only", "--dry-run", "--dsc-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--just-print", "--mark-auto", "--no-act",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-build",
    "--no-compile", "--no-debian-only", "--no-diff-only", "--no-download",
    "--no-download-only", "--no-dry-run", "--no-dsc-only", "--no-fix-missing",
    "--no-fix-policy", "--no-force-yes", "--no-help", "--no-ignore-hold",
    "--no-ignore-missing", "--no-install-recommends", "--no-install-suggests",
    "--no-just-print", "--no-mark-auto", "--no-only-source", "--no-only-upgrade",
    "--no-print-uris", "--no-quiet", "--no-recon", "--no-remove", "--no-show-upgraded",
    "--no-silent", "--no-simulate", "--no-tar-only", "--no-trivial-only", "--no-upgrade",
    "--no-version", "--no-yes", "--only-source", "--only-upgrade", "--print-uris", "--quiet",
    "--recon", "--show-upgraded", "--silent", "--simulate", "--tar-only", "--trivial-only",
    "--version", "--yes"};
constexpr Names kAptSourceOwnValues[] = {
    "--build-profiles", "--default-release", "--target-release", "--with-source"};
constexpr auto kAptSourceFlags = joined(kAptCommonFlags, kAptSourceOwnFlags);
constexpr auto kAptSourceValues = joined(kAptCommonValues, kAptSourceOwnValues);
constexpr OptionGrammar kAptSourceOptions = {.flag_letters = "bdhmqsuvy", .value_letters = "Pcot", .flag_names = kAptSourceFlags, .value_names = kAptSourceValues, .whole_long_names = true, .permutes = true};
// Shared by download and changelog. No spelling of a simulation is listed and the letter s is
// absent from the grammar, as for the same two commands in apt-get.
constexpr Names kAptDownloadOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--download-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--mark-auto",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-download",
    "--no-download-only", "--no-fix-missing", "--no-fix-policy", "--no-force-yes",
    "--no-help", "--no-ignore-hold", "--no-ignore-missing", "--no-install-recommends",
    "--no-install-suggests", "--no-mark-auto", "--no-only-source", "--no-only-upgrade",
    "--no-print-uris", "--no-quiet", "--no-remove", "--no-show-upgraded", "--no-silent",
    "--no-trivial-only", "--no-upgrade", "--no-version", "--no-yes", "--only-source",
    "--only-upgrade", "--print-uris", "--quiet", "--show-upgraded", "--silent",
    "--trivial-only", "--version", "--yes"};
constexpr Names kAptDownloadOwnValues[] = {
    "--default-release", "--target-release", "--with-source"};
constexpr auto kAptDownloadFlags = joined(kAptCommonFlags, kAptDownloadOwnFlags);
constexpr auto kAptDownloadValues = joined(kAptCommonValues, kAptDownloadOwnValues);
constexpr OptionGrammar kAptDownloadOptions = {.flag_letters = "dhmquvy", .value_letters = "cot", .flag_names = kAptDownloadFlags, .value_names = kAptDownloadValues, .whole_long_names = true, .permutes = true};
// Differs from download's list by --color and --no-color only. A separate list keeps download and
// changelog from accepting those two.
constexpr Names kAptMooOwnFlags[] = {
    "--allow-change-held-packages", "--allow-downgrades", "--allow-remove-essential",
    "--allow-unauthenticated", "--assume-no", "--assume-yes", "--color", "--download-only",
    "--fix-missing", "--fix-policy", "--force-yes", "--ignore-hold", "--ignore-missing",
    "--install-recommends", "--install-suggests", "--mark-auto",
    "--no-allow-change-held-packages", "--no-allow-downgrades", "--no-allow-remove-essential",
    "--no-allow-unauthenticated", "--no-assume-no", "--no-assume-yes", "--no-color",
    "--no-download", "--no-download-only", "--no-fix-missing", "--no-fix-policy",
    "--no-force-yes", "--no-help", "--no-ignore-hold", "--no-ignore-missing",
    "--no-install-recommends", "--no-install-suggests", "--no-mark-auto", "--no-only-source",
    "--no-only-upgrade", "--no-print-uris", "--no-quiet", "--no-remove", "--no-show-upgraded",
    "--no-silent", "--no-trivial-only", "--no-upgrade", "--no-version", "--no-yes",
    "--only-source", "--only-upgrade", "--print-uris", "--quiet", "--show-upgraded",
    "--silent", "--trivial-only", "--version", "--yes"};
constexpr Names kAptMooOwnValues[] = {
    "--default-release", "--target-release", "--with-source"};
constexpr auto kAptMooFlags = joined(kAptCommonFlags, kAptMooOwnFlags);
constexpr auto kAptMooValues = joined(kAptCommonValues, kAptMooOwnValues);
constexpr OptionGrammar kAptMooOptions = {.flag_letters = "dhmquvy", .value_letters = "cot", .flag_names = kAptMooFlags, .value_names = kAptMooValues, .whole_long_names = true, .permutes = true};
constexpr Names kAptHelpOwnFlags[] = {
    "--no-help", "--no-quiet", "--no-silent", "--no-version", "--quiet", "--silent",
    "--version"};
constexpr auto kAptHelpFlags = joined(kAptCommonFlags, kAptHelpOwnFlags);
// The shared values are used directly, without a joined constant, since help adds none. Its
// letters have to be written out all the same, c and o included: the long names in the tables do
// not bring their letters along.
constexpr OptionGrammar kAptHelpOptions = {.flag_letters = "hqv", .value_letters = "co", .flag_names = kAptHelpFlags, .value_names = kAptCommonValues, .whole_long_names = true, .permutes = true};
// Before the command one letter can have one reading only. Here a and s are flags, though
// build-dep reads a with a value and search reads s with one. Among the letters, the value set
// keeps P, c, e, o, p and t. Like apt-get's counterpart it leaves permutes unset, so that reading
// stops at the command.
constexpr OptionGrammar kAptOwnOptions = {.flag_letters = "Vabdfghimqsuvy", .value_letters = "Pceopt", .flag_names = kAptFlags, .value_names = kAptValues, .whole_long_names = true};
constexpr OptionGrammar kAptOptions = {.flag_letters = "Vabdfghimqsuvy", .value_letters = "Pceopt", .flag_names = kAptFlags, .value_names = kAptValues, .whole_long_names = true, .permutes = true};
constexpr OptionGrammar kAptCommonOptions = {.flag_letters = "", .flag_names = kAptCommonFlags, .value_names = kAptCommonValues, .whole_long_names = true, .permutes = true};
// The rows show which commands share a grammar, and the groups differ from apt-get's: autopurge is
// alone here, and clean no longer goes with auto-remove. When one is changed the other program's
// table should be compared, not copied. The command for editing the list of sources is left out on
// purpose, so a line with it is not read.
constexpr SubcommandGrammar kAptSubcommands[] = {
    {.name = "list", .options = kAptListOptions, .values = kAptRoles},
    {.name = "search", .options = kAptSearchOptions, .values = kAptRoles},
    {.name = "show", .options = kAptShowOptions, .values = kAptRoles},
    {.name = "info", .options = kAptShowOptions, .values = kAptRoles},
    {.name = "install", .options = kAptInstallOptions, .values = kAptRoles},
    {.name = "reinstall", .options = kAptInstallOptions, .values = kAptRoles},
    {.name = "remove", .options = kAptInstallOptions, .values = kAptRoles},
    {.name = "purge", .options = kAptInstallOptions, .values = kAptRoles},
    {.name = "autoremove", .options = kAptInstallOptions, .values = kAptRoles},
    {.name = "full-upgrade", .options = kAptInstallOptions, .values = kAptRoles},
    {.name = "dist-upgrade", .options = kAptInstallOptions, .values = kAptRoles},
    {.name = "auto-remove", .options = kAptAutoRemoveOptions, .values = kAptRoles},
    {.name = "autopurge", .options = kAptAutopurgeOptions, .values = kAptRoles},
    {.name = "update", .options = kAptUpdateOptions, .values = kAptRoles},
    {.name = "upgrade", .options = kAptUpgradeOptions, .values = kAptRoles},
    {.name = "satisfy", .options = kAptSatisfyOptions, .values = kAptRoles},
    {.name = "showsrc", .options = kAptShowsrcOptions, .values = kAptRoles},
    {.name = "policy", .options = kAptShowsrcOptions, .values = kAptRoles},
    {.name = "depends", .options = kAptDependsOptions, .values = kAptRoles},
    {.name = "rdepends", .options = kAptDependsOptions, .values = kAptRoles},
    {.name = "build-dep", .options = kAptBuildDepOptions, .values = kAptRoles},
    {.name = "clean", .options = kAptCleanOptions, .values = kAptRoles},
    {.name = "autoclean", .options = kAptCleanOptions, .values = kAptRoles},
    {.name = "auto-clean", .options = kAptCleanOptions, .values = kAptRoles},
    {.name = "source", .options = kAptSourceOptions, .values = kAptRoles},
    {.name = "download", .options = kAptDownloadOptions, .values = kAptRoles},
    {.name = "changelog", .options = kAptDownloadOptions, .values = kAptRoles},
    {.name = "moo", .options = kAptMooOptions, .values = kAptRoles},
    {.name = "help", .options = kAptHelpOptions, .values = kAptRoles}};
// The union of the lists below, for options given before the command. It is much shorter than
// apt's because apt-cache has no options for installing; even --assume-yes is unlisted.
constexpr Names kAptCacheFlags[] = {
    "--all-names", "--all-versions", "--full", "--generate", "--help", "--implicit",
    "--important", "--installed", "--names-only", "--no-all-names", "--no-all-versions",
    "--no-breaks", "--no-conflicts", "--no-depends", "--no-enhances", "--no-full",
    "--no-generate", "--no-help", "--no-implicit", "--no-important", "--no-installed",
    "--no-names-only", "--no-only-source", "--no-pre-depends", "--no-quiet",
    "--no-recommends", "--no-recurse", "--no-replaces", "--no-silent", "--no-suggests",
    "--no-version", "--only-source", "--quiet", "--recurse", "--silent", "--version"};
constexpr Names kAptCacheValues[] = {
    "--config-file", "--default-release", "--option", "--pkg-cache", "--src-cache",
    "--target-release", "--with-source"};
// All eight are accepted after each apt-cache command, and here the negative forms of help and
// version are included, which apt-get's shared list leaves out.
constexpr Names kAptCacheCommonFlags[] = {
    "--help", "--no-help", "--no-quiet", "--no-silent", "--no-version", "--quiet", "--silent",
    "--version"};
constexpr Names kAptCacheCommonValues[] = {"--config-file", "--option"};
// Eight commands that report on the cache use this list; --generate and its negative form are all
// they add to the shared flags.
constexpr Names kAptCacheGencachesOwnFlags[] = {"--generate", "--no-generate"};
// The same five values are repeated for each command of apt-cache that opens the cache. They are
// not in the shared list because dotty, xvcg and help take the shared options alone and would then
// accept them too.
constexpr Names kAptCacheGencachesOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptCacheGencachesFlags = joined(kAptCacheCommonFlags, kAptCacheGencachesOwnFlags);
constexpr auto kAptCacheGencachesValues = joined(kAptCacheCommonValues, kAptCacheGencachesOwnValues);
// The letters p and s take a value in each apt-cache grammar that lists them, so apt-cache has
// none of the double readings of s that apt has. The letter t goes with --target-release and its
// other name --default-release.
constexpr OptionGrammar kAptCacheGencachesOptions = {.flag_letters = "ghqv", .value_letters = "copst", .flag_names = kAptCacheGencachesFlags, .value_names = kAptCacheGencachesValues, .whole_long_names = true, .permutes = true};
// Adds --only-source to what the group above takes. The letters stay the same, as the option has
// only its long form here.
constexpr Names kAptCacheShowsrcOwnFlags[] = {
    "--generate", "--no-generate", "--no-only-source", "--only-source"};
constexpr Names kAptCacheShowsrcOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptCacheShowsrcFlags = joined(kAptCacheCommonFlags, kAptCacheShowsrcOwnFlags);
constexpr auto kAptCacheShowsrcValues = joined(kAptCacheCommonValues, kAptCacheShowsrcOwnValues);
constexpr OptionGrammar kAptCacheShowsrcOptions = {.flag_letters = "ghqv", .value_letters = "copst", .flag_names = kAptCacheShowsrcFlags, .value_names = kAptCacheShowsrcValues, .whole_long_names = true, .permutes = true};
// Adds --important together with the letter i, which is the one difference from the grammar of
// gencaches.
constexpr Names kAptCacheUnmetOwnFlags[] = {
    "--generate", "--important", "--no-generate", "--no-important"};
constexpr Names kAptCacheUnmetOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptCacheUnmetFlags = joined(kAptCacheCommonFlags, kAptCacheUnmetOwnFlags);
constexpr auto kAptCacheUnmetValues = joined(kAptCacheCommonValues, kAptCacheUnmetOwnValues);
constexpr OptionGrammar kAptCacheUnmetOptions = {.flag_letters = "ghiqv", .value_letters = "copst", .flag_names = kAptCacheUnmetFlags, .value_names = kAptCacheUnmetValues, .whole_long_names = true, .permutes = true};
// Both --names-only and --full have a letter here, n and f. In apt's search only f is given, so
// apt-cache search -n WORD is read and apt search -n WORD is not.
constexpr Names kAptCacheSearchOwnFlags[] = {
    "--full", "--generate", "--names-only", "--no-full", "--no-generate", "--no-names-only"};
constexpr Names kAptCacheSearchOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptCacheSearchFlags = joined(kAptCacheCommonFlags, kAptCacheSearchOwnFlags);
constexpr auto kAptCacheSearchValues = joined(kAptCacheCommonValues, kAptCacheSearchOwnValues);
constexpr OptionGrammar kAptCacheSearchOptions = {.flag_letters = "fghnqv", .value_letters = "copst", .flag_names = kAptCacheSearchFlags, .value_names = kAptCacheSearchValues, .whole_long_names = true, .permutes = true};
// The same choice of relations as in apt's depends, again with negative forms that have no
// positive partner, but without the installing options that apt's list carries along.
constexpr Names kAptCacheDependsOwnFlags[] = {
    "--generate", "--implicit", "--important", "--installed", "--no-breaks", "--no-conflicts",
    "--no-depends", "--no-enhances", "--no-generate", "--no-implicit", "--no-important",
    "--no-installed", "--no-pre-depends", "--no-recommends", "--no-recurse", "--no-replaces",
    "--no-suggests", "--recurse"};
constexpr Names kAptCacheDependsOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptCacheDependsFlags = joined(kAptCacheCommonFlags, kAptCacheDependsOwnFlags);
constexpr auto kAptCacheDependsValues = joined(kAptCacheCommonValues, kAptCacheDependsOwnValues);
constexpr OptionGrammar kAptCacheDependsOptions = {.flag_letters = "ghiqv", .value_letters = "copst", .flag_names = kAptCacheDependsFlags, .value_names = kAptCacheDependsValues, .whole_long_names = true, .permutes = true};
// Takes --all-versions with the letter a, but not --full, which apt's own show has. The two
// commands share a name and not their options.
constexpr Names kAptCacheShowOwnFlags[] = {
    "--all-versions", "--generate", "--no-all-versions", "--no-generate"};
constexpr Names kAptCacheShowOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptCacheShowFlags = joined(kAptCacheCommonFlags, kAptCacheShowOwnFlags);
constexpr auto kAptCacheShowValues = joined(kAptCacheCommonValues, kAptCacheShowOwnValues);
constexpr OptionGrammar kAptCacheShowOptions = {.flag_letters = "aghqv", .value_letters = "copst", .flag_names = kAptCacheShowFlags, .value_names = kAptCacheShowValues, .whole_long_names = true, .permutes = true};
// Here --all-names is given in its long form only. The letter a is not in the grammar, so
// apt-cache pkgnames -a is not read even though a is a known letter before the command.
constexpr Names kAptCachePkgnamesOwnFlags[] = {
    "--all-names", "--generate", "--no-all-names", "--no-generate"};
constexpr Names kAptCachePkgnamesOwnValues[] = {
    "--default-release", "--pkg-cache", "--src-cache", "--target-release", "--with-source"};
constexpr auto kAptCachePkgnamesFlags = joined(kAptCacheCommonFlags, kAptCachePkgnamesOwnFlags);
constexpr auto kAptCachePkgnamesValues = joined(kAptCacheCommonValues, kAptCachePkgnamesOwnValues);
constexpr OptionGrammar kAptCachePkgnamesOptions = {.flag_letters = "ghqv", .value_letters = "copst", .flag_names = kAptCachePkgnamesFlags, .value_names = kAptCachePkgnamesValues, .whole_long_names = true, .permutes = true};
// This set joins the letters of all the commands: a from show, f and n from search, i from depends
// and unmet. It is wider than each single command's, so an option may be accepted before the
// command and unlisted after it.
constexpr OptionGrammar kAptCacheOwnOptions = {.flag_letters = "afghinqv", .value_letters = "copst", .flag_names = kAptCacheFlags, .value_names = kAptCacheValues, .whole_long_names = true};
constexpr OptionGrammar kAptCacheOptions = {.flag_letters = "afghinqv", .value_letters = "copst", .flag_names = kAptCacheFlags, .value_names = kAptCacheValues, .whole_long_names = true, .permutes = true};
// For dotty, xvcg and help. The values are limited to a setting and a file of settings, so even
// --pkg-cache after one of these is unlisted.
constexpr OptionGrammar kAptCacheCommonOptions = {.flag_letters = "hqv", .value_letters = "co", .flag_names = kAptCacheCommonFlags, .value_names = kAptCacheCommonValues, .whole_long_names = true, .permutes = true};
// The command search here and the one in apt's table have different grammars, as do show, showsrc,
// policy and depends. Which table applies is settled by the program's name alone, before a command
// is looked up.
constexpr SubcommandGrammar kAptCacheSubcommands[] = {
    {.name = "gencaches", .options = kAptCacheGencachesOptions, .values = kAptRoles},
    {.name = "showpkg", .options = kAptCacheGencachesOptions, .values = kAptRoles},
    {.name = "stats", .options = kAptCacheGencachesOptions, .values = kAptRoles},
    {.name = "dump", .options = kAptCacheGencachesOptions, .values = kAptRoles},
    {.name = "dumpavail", .options = kAptCacheGencachesOptions, .values = kAptRoles},
    {.name = "policy", .options = kAptCacheGencachesOptions, .values = kAptRoles},
    {.name = "madison", .options = kAptCacheGencachesOptions, .values = kAptRoles},
    {.name = "showauto", .options = kAptCacheGencachesOptions, .values = kAptRoles},
    {.name = "showsrc", .options = kAptCacheShowsrcOptions, .values = kAptRoles},
    {.name = "unmet", .options = kAptCacheUnmetOptions, .values = kAptRoles},
    {.name = "search", .options = kAptCacheSearchOptions, .values = kAptRoles},
    {.name = "depends", .options = kAptCacheDependsOptions, .values = kAptRoles},
    {.name = "rdepends", .options = kAptCacheDependsOptions, .values = kAptRoles},
    {.name = "dotty", .options = kAptCacheCommonOptions, .values = kAptRoles},
    {.name = "xvcg", .options = kAptCacheCommonOptions, .values = kAptRoles},
    {.name = "help", .options = kAptCacheCommonOptions, .values = kAptRoles},
    {.name = "show", .options = kAptCacheShowOptions, .values = kAptRoles},
    {.name = "pkgnames", .options = kAptCachePkgnamesOptions, .values = kAptRoles}};
// Everything apt-mark's commands accept. Some negative forms, such as --no-act, are names in their
// own right: --act is not listed, and nor is a further negation of it.
constexpr Names kAptMarkFlags[] = {
    "--assume-yes", "--dry-run", "--help", "--just-print", "--no-act", "--no-assume-yes",
    "--no-dry-run", "--no-help", "--no-just-print", "--no-quiet", "--no-recon", "--no-silent",
    "--no-simulate", "--no-version", "--no-yes", "--quiet", "--recon", "--silent",
    "--simulate", "--version", "--yes"};
// Of the four values only --option and --config-file have a role. The --file value is known here
// so that its word is not taken for a command or a package.
constexpr Names kAptMarkValues[] = {"--config-file", "--file", "--option", "--with-source"};
constexpr Names kAptMarkCommonFlags[] = {
    "--help", "--no-help", "--no-quiet", "--no-silent", "--no-version", "--quiet", "--silent",
    "--version"};
constexpr Names kAptMarkCommonValues[] = {"--config-file", "--option"};
// For auto, manual, hold, unhold and the two older names markauto and unmarkauto. A simulation can
// be asked for in several spellings, but --assume-yes is not listed, since only minimize-manual
// takes it.
constexpr Names kAptMarkAutoOwnFlags[] = {
    "--dry-run", "--just-print", "--no-act", "--no-dry-run", "--no-just-print", "--no-recon",
    "--no-simulate", "--recon", "--simulate"};
constexpr Names kAptMarkAutoOwnValues[] = {"--file", "--with-source"};
constexpr auto kAptMarkAutoFlags = joined(kAptMarkCommonFlags, kAptMarkAutoOwnFlags);
constexpr auto kAptMarkAutoValues = joined(kAptMarkCommonValues, kAptMarkAutoOwnValues);
// The letter f takes a value in apt-mark, while in apt-get's install it is a flag. Reading
// apt-mark -f FILE auto with the tables of apt-get would make FILE the command.
constexpr OptionGrammar kAptMarkAutoOptions = {.flag_letters = "hqsv", .value_letters = "cfo", .flag_names = kAptMarkAutoFlags, .value_names = kAptMarkAutoValues, .whole_long_names = true, .permutes = true};
// The list for auto with --assume-yes, --yes and their negative forms added, and with the letter y
// in its grammar.
constexpr Names kAptMarkMinimizeManualOwnFlags[] = {
    "--assume-yes", "--dry-run", "--just-print", "--no-act", "--no-assume-yes",
    "--no-dry-run", "--no-just-print", "--no-recon", "--no-simulate", "--no-yes", "--recon",
    "--simulate", "--yes"};
constexpr Names kAptMarkMinimizeManualOwnValues[] = {"--file", "--with-source"};
constexpr auto kAptMarkMinimizeManualFlags = joined(kAptMarkCommonFlags, kAptMarkMinimizeManualOwnFlags);
constexpr auto kAptMarkMinimizeManualValues = joined(kAptMarkCommonValues, kAptMarkMinimizeManualOwnValues);
constexpr OptionGrammar kAptMarkMinimizeManualOptions = {.flag_letters = "hqsvy", .value_letters = "cfo", .flag_names = kAptMarkMinimizeManualFlags, .value_names = kAptMarkMinimizeManualValues, .whole_long_names = true, .permutes = true};
// The commands that print marks add no flags, so this group has only values of its own. The file
// is among them although they change nothing.
constexpr Names kAptMarkShowautoOwnValues[] = {"--file", "--with-source"};
constexpr auto kAptMarkShowautoValues = joined(kAptMarkCommonValues, kAptMarkShowautoOwnValues);
// Takes the shared flags as they are. There is no s, so apt-mark showhold -s is not read, in
// contrast to apt-mark hold -s.
constexpr OptionGrammar kAptMarkShowautoOptions = {.flag_letters = "hqv", .value_letters = "cfo", .flag_names = kAptMarkCommonFlags, .value_names = kAptMarkShowautoValues, .whole_long_names = true, .permutes = true};
// Shared by install, deinstall, remove and purge, which in apt-mark set a state and do not take
// the options that apt-get's commands of the same name have. Here --assume-yes is missing from
// them.
constexpr Names kAptMarkInstallOwnFlags[] = {
    "--dry-run", "--just-print", "--no-act", "--no-dry-run", "--no-just-print", "--no-recon",
    "--no-simulate", "--recon", "--simulate"};
// No --file for this group, and no f in its letters: apt-mark hold -f FILE is read and apt-mark
// purge -f FILE is not.
constexpr Names kAptMarkInstallOwnValues[] = {"--with-source"};
constexpr auto kAptMarkInstallFlags = joined(kAptMarkCommonFlags, kAptMarkInstallOwnFlags);
constexpr auto kAptMarkInstallValues = joined(kAptMarkCommonValues, kAptMarkInstallOwnValues);
constexpr OptionGrammar kAptMarkInstallOptions = {.flag_letters = "hqsv", .value_letters = "co", .flag_names = kAptMarkInstallFlags, .value_names = kAptMarkInstallValues, .whole_long_names = true, .permutes = true};
constexpr Names kAptMarkShowinstallOwnValues[] = {"--with-source"};
constexpr auto kAptMarkShowinstallValues = joined(kAptMarkCommonValues, kAptMarkShowinstallOwnValues);
// The smallest of the grammars that still have a value of their own. Both what sets auto apart,
// the simulation, and what sets showauto apart, the file, are missing.
constexpr OptionGrammar kAptMarkShowinstallOptions = {.flag_letters = "hqv", .value_letters = "co", .flag_names = kAptMarkCommonFlags, .value_names = kAptMarkShowinstallValues, .whole_long_names = true, .permutes = true};
constexpr OptionGrammar kAptMarkOwnOptions = {.flag_letters = "hqsvy", .value_letters = "cfo", .flag_names = kAptMarkFlags, .value_names = kAptMarkValues, .whole_long_names = true};
constexpr OptionGrammar kAptMarkOptions = {.flag_letters = "hqsvy", .value_letters = "cfo", .flag_names = kAptMarkFlags, .value_names = kAptMarkValues, .whole_long_names = true, .permutes = true};
constexpr OptionGrammar kAptMarkCommonOptions = {.flag_letters = "hqv", .value_letters = "co", .flag_names = kAptMarkCommonFlags, .value_names = kAptMarkCommonValues, .whole_long_names = true, .permutes = true};
// Several commands appear in two or three spellings, such as showhold, showholds and showheld.
// Each is a row, because a command is known by its whole name; a spelling that is not a row leaves
// the line unread.
constexpr SubcommandGrammar kAptMarkSubcommands[] = {
    {.name = "auto", .options = kAptMarkAutoOptions, .values = kAptRoles},
    {.name = "manual", .options = kAptMarkAutoOptions, .values = kAptRoles},
    {.name = "hold", .options = kAptMarkAutoOptions, .values = kAptRoles},
    {.name = "unhold", .options = kAptMarkAutoOptions, .values = kAptRoles},
    {.name = "markauto", .options = kAptMarkAutoOptions, .values = kAptRoles},
    {.name = "unmarkauto", .options = kAptMarkAutoOptions, .values = kAptRoles},
    {.name = "minimize-manual", .options = kAptMarkMinimizeManualOptions, .values = kAptRoles},
    {.name = "showauto", .options = kAptMarkShowautoOptions, .values = kAptRoles},
    {.name = "showmanual", .options = kAptMarkShowautoOptions, .values = kAptRoles},
    {.name = "showhold", .options = kAptMarkShowautoOptions, .values = kAptRoles},
    {.name = "showholds", .options = kAptMarkShowautoOptions, .values = kAptRoles},
    {.name = "showheld", .options = kAptMarkShowautoOptions, .values = kAptRoles},
    {.name = "install", .options = kAptMarkInstallOptions, .values = kAptRoles},
    {.name = "deinstall", .options = kAptMarkInstallOptions, .values = kAptRoles},
    {.name = "remove", .options = kAptMarkInstallOptions, .values = kAptRoles},
    {.name = "purge", .options = kAptMarkInstallOptions, .values = kAptRoles},
    {.name = "showinstall", .options = kAptMarkShowinstallOptions, .values = kAptRoles},
    {.name = "showinstalls", .options = kAptMarkShowinstallOptions, .values = kAptRoles},
    {.name = "showdeinstall", .options = kAptMarkShowinstallOptions, .values = kAptRoles},
    {.name = "showdeinstalls", .options = kAptMarkShowinstallOptions, .values = kAptRoles},
    {.name = "showremove", .options = kAptMarkShowinstallOptions, .values = kAptRoles},
    {.name = "showremoves", .options = kAptMarkShowinstallOptions, .values = kAptRoles},
    {.name = "showpurge", .options = kAptMarkShowinstallOptions, .values = kAptRoles},
    {.name = "showpurges", .options = kAptMarkShowinstallOptions, .values = kAptRoles},
    {.name = "help", .options = kAptMarkCommonOptions, .values = kAptRoles}};
// The two frontend variables go through debconf_frontend, because only one of their values
// matters, while APT_CONFIG names a file that is settings as a whole. The table belongs to all
// four apt programs, also to apt-cache and apt-mark, as each reads the same file of settings.
constexpr ValueUse kAptEnvironment[] = {{"APT_CONFIG", Use::Settings},
                                        {"DEBIAN_FRONTEND", Use::Text, debconf_frontend},
                                        {"DEBCONF_FRONTEND", Use::Text, debconf_frontend}};

// dnf's and yum's --setopt: the folders of plugins and of more settings.
std::vector<ValueRun> dnf_setting(const Word& value) {
  // The key ends at the first equals sign, and without one the whole text is the key, since substr
  // up to npos takes everything. Lowercasing lets the words below be written once, so
  // --setopt=PluginPath=DIR is caught like pluginpath.
  const std::string key =
      vorandel_platform::to_lower_ascii(value.text.substr(0, value.text.find('=')));
  // The words are looked for anywhere in the key, because a setting may carry the name of a
  // section or a repository in front: main.pluginpath contains plugin as much as pluginpath does.
  // Even plugins=0, which turns them off, is refused by this. In contrast to apt_setting the whole
  // word must be literal, value included, so --setopt=best=$B is unreadable too.
  if (!is_literal(value) || key.find("plugin") != std::string::npos ||
      key.find("reposdir") != std::string::npos || key.find("varsdir") != std::string::npos ||
      key.find("installroot") != std::string::npos) {
    // The complete setting is reported and not just its value, as apt_setting does it, because the
    // key is what stands in the way.
    return unreadable_value(value);
  }
  return {};
}
// Both spellings of the file of settings have the same use, and another root is judged by
// program_folder, which is shared with zypper and apk. The rows are used before the command and,
// through kDnfSubcommands, after it, since dnf takes its global options in both places.
constexpr ValueUse kDnfRoles[] = {{"--setopt", Use::Text, dnf_setting},
                                  {"c", Use::Settings},
                                  {"--config", Use::Settings},
                                  {"--installroot", Use::Text, program_folder}};
// dnf's options (argparse: a unique prefix of a long one): its global
// ones, before its command and after it, and every command's own, which
// share their letters and names. See option_lists/dnf.txt.
constexpr Names kDnfFlags[] = {
    "--allowerasing", "--assumeno", "--assumeyes", "--best", "--bugfix", "--cacheonly",
    "--debugsolver", "--downloadonly", "--enhancement", "--help", "--help-cmd",
    "--newpackage", "--noautoremove", "--nobest", "--nodocs", "--nogpgcheck", "--noplugins",
    "--obsoletes", "--quiet", "--refresh", "--security", "--showduplicates", "--skip-broken",
    "--skip-unavailable", "--verbose", "--version"};
// Options with several spellings, such as --advisory and --advisories or --exclude and
// --excludepkgs, are all written out. Since a prefix is enough for dnf, a spelling left out would
// also change which prefixes look unique.
constexpr Names kDnfValues[] = {
    "--advisories", "--advisory", "--bz", "--bzs", "--color", "--comment", "--config",
    "--cve", "--cves", "--debuglevel", "--destdir", "--disable", "--disableexcludepkgs",
    "--disableexcludes", "--disableplugin", "--disablerepo", "--downloaddir", "--enable",
    "--enableplugin", "--enablerepo", "--errorlevel", "--exclude", "--excludepkgs",
    "--forcearch", "--installroot", "--randomwait", "--releasever", "--repo",
    "--repofrompath", "--repoid", "--rpmverbosity", "--sec-severity", "--secseverity",
    "--setopt", "--setvar"};
// One list for all of dnf's commands together, so an option is accepted after a command that does
// not take it. That is wider than for apt or zypper. It is possible because an option has the same
// reading, with or without a value, in each command that has it.
constexpr Names kDnfCommandFlags[] = {
    "--all", "--alldeps", "--autoremove", "--available", "--changelogs", "--conflicts",
    "--debuginfo", "--debugsource", "--delete", "--dependencies", "--deplist",
    "--disable-modular-filtering", "--disabled", "--distro-sync", "--download-metadata",
    "--downloadcomps", "--dump", "--dump-variables", "--duplicates", "--enabled",
    "--enhances", "--envra", "--exactdeps", "--extras", "--gpgcheck", "--groupmember",
    "--hidden", "--ids", "--info", "--installed", "--installonly", "--list", "--location",
    "--nevra", "--newest", "--newest-only", "--no-downgrade", "--no-packages", "--norepopath",
    "--nvr", "--obsoleted", "--oldinstallonly", "--profile", "--provides", "--querytags",
    "--raw", "--reboothint", "--recent", "--recommends", "--recursive", "--remote-time",
    "--requires", "--requires-pre", "--resolve", "--reverse", "--save", "--services",
    "--set-disabled", "--set-enabled", "--source", "--spec", "--srpm", "--suggests",
    "--summary", "--supplements", "--timer", "--tree", "--unneeded", "--updates",
    "--upgrades", "--url", "--urls", "--userinstalled", "--useronly", "--with-optional"};
// The values are kept apart from the flags above for the same reason as everywhere: --file or
// --queryformat takes the next word, and a package name after it would otherwise be counted
// wrongly.
constexpr Names kDnfCommandValues[] = {
    "--add-repo", "--arch", "--archlist", "--check", "--count", "--define", "--download-path",
    "--file", "--hub", "--latest-limit", "--metadata-path", "--number", "--pkg", "--qf",
    "--queryformat", "--since", "--urlprotocols", "--whatconflicts", "--whatdepends",
    "--whatenhances", "--whatobsoletes", "--whatprovides", "--whatrecommends",
    "--whatrequires", "--whatsuggests", "--whatsupplements"};
// The field whole_long_names is not set, so a shortened option is read if it is unique. Before the
// command --install can only mean --installroot. After it, --installed and --installonly begin the
// same way and the short form is ambiguous. This is why the two places need lists of their own,
// even though the second contains the first.
constexpr OptionGrammar kDnfOwnOptions = {.flag_letters = "46Cbhqvy", .value_letters = "Rcdex", .flag_names = kDnfFlags, .value_names = kDnfValues};
constexpr auto kDnfAllFlags = joined(kDnfFlags, kDnfCommandFlags);
constexpr auto kDnfAllValues = joined(kDnfValues, kDnfCommandValues);
// Besides the global letters this adds a, i, l, m, n, r, s and u as flags and D and f with a
// value. Options may stand between or after the packages, so dnf install PKG -y is read like dnf
// install -y PKG.
constexpr OptionGrammar kDnfOptions = {.flag_letters = "46Cabhilmnqrsuvy", .value_letters = "DRcdefx", .flag_names = kDnfAllFlags, .value_names = kDnfAllValues, .permutes = true};
// Each command with its aliases, from install and in to distribution-synchronization and dsync.
// The command that opens dnf's own shell is not among them, so a line with it is not read. A name
// added here gets the common options and roles by the line below, without further work.
constexpr Names kDnfCommands[] = {
    "install", "in", "localinstall", "reinstall", "rei", "remove", "rm", "erase",
    "autoremove", "upgrade", "up", "update", "upgrade-to", "update-to", "localupdate",
    "upgrade-minimal", "up-min", "update-minimal", "downgrade", "dg", "distro-sync",
    "distrosync", "distribution-synchronization", "dsync", "swap", "info", "if", "list", "ls",
    "search", "se", "provides", "prov", "whatprovides", "wp", "repolist", "repoinfo",
    "makecache", "mc", "clean", "check-update", "check-upgrade", "check", "deplist",
    "repoquery", "rq", "mark", "group", "grp", "groupinstall", "grouplist", "groupinfo",
    "groupremove", "groupupdate", "module", "history", "hist", "updateinfo", "upif", "alias",
    "download", "builddep", "config-manager", "copr", "versionlock", "needs-restarting",
    "repoclosure", "reposync", "debuginfo-install", "changelog", "system-upgrade",
    "offline-upgrade"};
// Every name gets the same grammar and the same roles, so no table of rows has to be written as
// for the other programs. A command that needs a grammar of its own would no longer fit into this
// list.
constexpr auto kDnfSubcommands = subcommands_named(kDnfCommands, kDnfOptions, kDnfRoles);
// A line that starts with one of these names is read with dnf's tables unchanged. An option that
// only one of the programs takes is thus accepted for all of them.
constexpr Names kDnfNames[] = {"yum", "dnf5", "microdnf"};

// zypper: its file of settings, another root, the folder of repositories,
// all given before its command. Its options: its global ones, before its
// command, and each command's own after it. See option_lists/zypper.txt.
constexpr ValueUse kZypperRoles[] = {{"c", Use::Settings},
                                     {"--config", Use::Settings},
                                     {"D", Use::Text, program_folder},
                                     {"--reposd-dir", Use::Text, program_folder},
                                     {"R", Use::Text, program_folder},
                                     {"--root", Use::Text, program_folder},
                                     {"--installroot", Use::Text, program_folder}};
// These are read before the command and are not joined into the lists below, unlike those of apt,
// dnf and apk. So zypper --non-interactive install PKG is read, and zypper install
// --non-interactive PKG is not; after the command --no-confirm is the listed one.
constexpr Names kZypperFlags[] = {
    "--color", "--disable-repositories", "--disable-system-resolvables",
    "--gpg-auto-import-keys", "--help", "--ignore-unknown", "--no-abbrev", "--no-cd",
    "--no-color", "--no-gpg-checks", "--no-refresh", "--no-remote", "--non-interactive",
    "--non-interactive-include-reboot-patches", "--promptids", "--quiet", "--terse",
    "--verbose", "--version", "--xmlout"};
// Three of these name a place that changes what zypper reads and have a role above: the file of
// settings, the folder of repositories and the root, which also goes by --installroot. The cache
// folders take a value but have no role.
constexpr Names kZypperValues[] = {
    "--cache-dir", "--config", "--installroot", "--pkg-cache-dir", "--plus-content",
    "--plus-repo", "--raw-cache-dir", "--releasever", "--reposd-dir", "--root",
    "--solv-cache-dir", "--table-style", "--userdata"};
// Most choices come as a pair of options, and downloading comes in three long forms beside
// --download, which takes a value. The shared tables of the other programs have no counterpart
// here: what install takes is written in full, and what verify or update takes is written again.
constexpr Names kZypperInstallOwnFlags[] = {
    "--allow-arch-change", "--allow-downgrade", "--allow-name-change", "--allow-unsigned-rpm",
    "--allow-vendor-change", "--auto-agree-with-licenses",
    "--auto-agree-with-product-licenses", "--capability", "--clean-deps", "--debug-solver",
    "--details", "--download-as-needed", "--download-in-advance", "--download-in-heaps",
    "--download-only", "--dry-run", "--force", "--force-resolution", "--name",
    "--no-allow-arch-change", "--no-allow-downgrade", "--no-allow-name-change",
    "--no-allow-vendor-change", "--no-clean-deps", "--no-confirm", "--no-force-resolution",
    "--no-recommends", "--oldpackage", "--recommends", "--replacefiles"};
constexpr Names kZypperInstallOwnValues[] = {"--download", "--from", "--repo", "--type"};
// The letters C, D and R are flags here, while before the command each of them takes a value. In
// zypper -D DIR in -D PKG the first D names a folder of repositories, and the second stands alone,
// leaving PKG as an operand.
constexpr OptionGrammar kZypperInstallOptions = {.flag_letters = "CDRdflny", .value_letters = "rt", .flag_names = kZypperInstallOwnFlags, .value_names = kZypperInstallOwnValues, .whole_long_names = true, .permutes = true};
// A removal downloads nothing, so the options for downloading, for licences and for changing a
// vendor or an architecture are not listed, and zypper rm --download-only is not read.
constexpr Names kZypperRemoveOwnFlags[] = {
    "--capability", "--clean-deps", "--debug-solver", "--details", "--dry-run",
    "--force-resolution", "--name", "--no-clean-deps", "--no-confirm", "--no-force-resolution"};
constexpr Names kZypperRemoveOwnValues[] = {"--repo", "--type"};
// The letters u and U occur beside --clean-deps and --no-clean-deps in this list. Install has
// those two options as well but no letter u, so the letters of one command can't be taken over
// from another.
constexpr OptionGrammar kZypperRemoveOptions = {.flag_letters = "CDRUnuy", .value_letters = "rt", .flag_names = kZypperRemoveOwnFlags, .value_names = kZypperRemoveOwnValues, .whole_long_names = true, .permutes = true};
// Takes the options for downloading and for licences, since putting dependencies right may install
// packages, but no --type and no --from.
constexpr Names kZypperVerifyOwnFlags[] = {
    "--auto-agree-with-licenses", "--auto-agree-with-product-licenses", "--debug-solver",
    "--details", "--download-as-needed", "--download-in-advance", "--download-in-heaps",
    "--download-only", "--dry-run", "--force-resolution", "--no-confirm",
    "--no-force-resolution", "--no-recommends", "--recommends"};
constexpr Names kZypperVerifyOwnValues[] = {"--download", "--repo"};
constexpr OptionGrammar kZypperVerifyOptions = {.flag_letters = "Ddly", .value_letters = "r", .flag_names = kZypperVerifyOwnFlags, .value_names = kZypperVerifyOwnValues, .whole_long_names = true, .permutes = true};
// Three flags only. They say whether the packages needed for building are installed, and there is
// no --dry-run, although the letter D is in the grammar as in most of the others.
constexpr Names kZypperSourceInstallOwnFlags[] = {
    "--build-deps-only", "--download-only", "--no-build-deps"};
constexpr Names kZypperSourceInstallOwnValues[] = {"--repo"};
constexpr OptionGrammar kZypperSourceInstallOptions = {.flag_letters = "Dd", .value_letters = "r", .flag_names = kZypperSourceInstallOwnFlags, .value_names = kZypperSourceInstallOwnValues, .whole_long_names = true, .permutes = true};
// Close to verify's list but without the licence options and the choice about recommended
// packages; the letter l is missing from the grammar as well.
constexpr Names kZypperInstallNewRecommendsOwnFlags[] = {
    "--debug-solver", "--details", "--download-as-needed", "--download-in-advance",
    "--download-in-heaps", "--download-only", "--dry-run", "--force-resolution",
    "--no-confirm", "--no-force-resolution"};
constexpr Names kZypperInstallNewRecommendsOwnValues[] = {"--download", "--repo"};
constexpr OptionGrammar kZypperInstallNewRecommendsOptions = {.flag_letters = "Ddy", .value_letters = "r", .flag_names = kZypperInstallNewRecommendsOwnFlags, .value_names = kZypperInstallNewRecommendsOwnValues, .whole_long_names = true, .permutes = true};
// Has --best-effort and the pair for interactive patches in addition to what install knows about
// vendors, names and architectures. It has no --from, no --force and no --oldpackage, which
// install and, for --from, dist-upgrade take.
constexpr Names kZypperUpdateOwnFlags[] = {
    "--allow-arch-change", "--allow-downgrade", "--allow-name-change",
    "--allow-vendor-change", "--auto-agree-with-licenses",
    "--auto-agree-with-product-licenses", "--best-effort", "--clean-deps", "--debug-solver",
    "--details", "--download-as-needed", "--download-in-advance", "--download-in-heaps",
    "--download-only", "--dry-run", "--force-resolution", "--no-allow-arch-change",
    "--no-allow-downgrade", "--no-allow-name-change", "--no-allow-vendor-change",
    "--no-clean-deps", "--no-confirm", "--no-force-resolution", "--no-recommends",
    "--recommends", "--replacefiles", "--skip-interactive", "--with-interactive"};
constexpr Names kZypperUpdateOwnValues[] = {"--download", "--repo", "--type"};
constexpr OptionGrammar kZypperUpdateOptions = {.flag_letters = "DRdly", .value_letters = "rt", .flag_names = kZypperUpdateOwnFlags, .value_names = kZypperUpdateOwnValues, .whole_long_names = true, .permutes = true};
// A list of updates changes nothing, so only the choice of what is shown remains, with --repo and
// --type to narrow it.
constexpr Names kZypperListUpdatesOwnFlags[] = {"--all", "--best-effort"};
constexpr Names kZypperListUpdatesOwnValues[] = {"--repo", "--type"};
constexpr OptionGrammar kZypperListUpdatesOptions = {.flag_letters = "a", .value_letters = "rt", .flag_names = kZypperListUpdatesOwnFlags, .value_names = kZypperListUpdatesOwnValues, .whole_long_names = true, .permutes = true};
// The options --with-update and --updatestack-only occur in no command that only installs. The
// rest follows update's list, without the options for names, vendors and architectures.
constexpr Names kZypperPatchOwnFlags[] = {
    "--allow-downgrade", "--auto-agree-with-licenses", "--auto-agree-with-product-licenses",
    "--debug-solver", "--details", "--download-as-needed", "--download-in-advance",
    "--download-in-heaps", "--download-only", "--dry-run", "--force-resolution",
    "--no-allow-downgrade", "--no-confirm", "--no-force-resolution", "--no-recommends",
    "--no-with-optional", "--recommends", "--replacefiles", "--skip-interactive",
    "--updatestack-only", "--with-interactive", "--with-optional", "--with-update"};
// The selection of patches by issue, category, severity or date takes values. Without them in the
// table, the number after --bugzilla would be read as an operand.
constexpr Names kZypperPatchOwnValues[] = {
    "--bugzilla", "--category", "--cve", "--date", "--download", "--repo", "--severity"};
// The letters b and g take a value here and in list-patches, while g is a flag in addrepo and in
// modifyrepo. The letter r takes a repository here and is a flag in removerepo.
constexpr OptionGrammar kZypperPatchOptions = {.flag_letters = "Ddly", .value_letters = "bgr", .flag_names = kZypperPatchOwnFlags, .value_names = kZypperPatchOwnValues, .whole_long_names = true, .permutes = true};
// The positive and the negative choice on optional patches are --with-optional and
// --without-optional here and in patch-check, while patch spells the second --no-with-optional.
// The spelling is not uniform, so it can't be derived.
constexpr Names kZypperListPatchesOwnFlags[] = {
    "--all", "--with-optional", "--without-optional"};
constexpr Names kZypperListPatchesOwnValues[] = {
    "--bugzilla", "--category", "--cve", "--date", "--issues", "--repo", "--severity"};
constexpr OptionGrammar kZypperListPatchesOptions = {.flag_letters = "a", .value_letters = "bgr", .flag_names = kZypperListPatchesOwnFlags, .value_names = kZypperListPatchesOwnValues, .whole_long_names = true, .permutes = true};
// Adds --remove-orphaned and its negative form to the options for changing versions, names,
// vendors and architectures. Those on cleaning dependencies are missing, in contrast to update.
constexpr Names kZypperDistUpgradeOwnFlags[] = {
    "--allow-arch-change", "--allow-downgrade", "--allow-name-change",
    "--allow-vendor-change", "--auto-agree-with-licenses",
    "--auto-agree-with-product-licenses", "--debug-solver", "--details",
    "--download-as-needed", "--download-in-advance", "--download-in-heaps", "--download-only",
    "--dry-run", "--force-resolution", "--no-allow-arch-change", "--no-allow-downgrade",
    "--no-allow-name-change", "--no-allow-vendor-change", "--no-confirm",
    "--no-force-resolution", "--no-recommends", "--no-remove-orphaned", "--recommends",
    "--remove-orphaned", "--replacefiles"};
// Here --from is listed beside --repo, and only the latter has a letter.
constexpr Names kZypperDistUpgradeOwnValues[] = {"--download", "--from", "--repo"};
constexpr OptionGrammar kZypperDistUpgradeOptions = {.flag_letters = "Ddly", .value_letters = "r", .flag_names = kZypperDistUpgradeOwnFlags, .value_names = kZypperDistUpgradeOwnValues, .whole_long_names = true, .permutes = true};
// No letters for flags: the three choices exist in their long form only, and r with its value is
// the one letter this command takes.
constexpr Names kZypperPatchCheckOwnFlags[] = {
    "--updatestack-only", "--with-optional", "--without-optional"};
constexpr Names kZypperPatchCheckOwnValues[] = {"--repo"};
constexpr OptionGrammar kZypperPatchCheckOptions = {.value_letters = "r", .flag_names = kZypperPatchCheckOwnFlags, .value_names = kZypperPatchCheckOwnValues, .whole_long_names = true, .permutes = true};
// Has a --verbose of its own, with the letter v. It is needed although the global options have the
// same, because a command's grammar does not include the global ones.
constexpr Names kZypperSearchOwnFlags[] = {
    "--case-sensitive", "--conflicts", "--details", "--file-list", "--installed-only",
    "--match-exact", "--match-substrings", "--match-words", "--name", "--not-installed-only",
    "--obsoletes", "--provides", "--recommends", "--requires", "--search-descriptions",
    "--sort-by-name", "--sort-by-repo", "--suggests", "--supplements", "--verbose"};
constexpr Names kZypperSearchOwnValues[] = {"--repo", "--type"};
// The letter n is a flag beside --name here, whereas in addrepo, modifyrepo, addservice and
// modifyservice it takes a value. The letter i, a flag here, takes a value in modifyservice.
constexpr OptionGrammar kZypperSearchOptions = {.flag_letters = "Cdinsuvx", .value_letters = "rt", .flag_names = kZypperSearchOwnFlags, .value_names = kZypperSearchOwnValues, .whole_long_names = true, .permutes = true};
// The options on relations have no letters here, although search gives the same names to its own.
// Only r and t can be used in short form.
constexpr Names kZypperInfoOwnFlags[] = {
    "--conflicts", "--match-substrings", "--obsoletes", "--provides", "--recommends",
    "--requires", "--suggests", "--supplements"};
constexpr Names kZypperInfoOwnValues[] = {"--repo", "--type"};
constexpr OptionGrammar kZypperInfoOptions = {.value_letters = "rt", .flag_names = kZypperInfoOwnFlags, .value_names = kZypperInfoOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kZypperPatchesOwnValues[] = {"--repo"};
// With no flags at all, the fields for them are left at their defaults. A flag after patches is
// then unlisted, which is the intended result.
constexpr OptionGrammar kZypperPatchesOptions = {.value_letters = "r", .value_names = kZypperPatchesOwnValues, .whole_long_names = true, .permutes = true};
// The letters N, R, i and u go with the sorting and the filters. Four more options here, on
// orphaned, recommended, suggested and unneeded packages, have their long form only.
constexpr Names kZypperPackagesOwnFlags[] = {
    "--installed-only", "--not-installed-only", "--orphaned", "--recommended",
    "--sort-by-name", "--sort-by-repo", "--suggested", "--unneeded"};
constexpr Names kZypperPackagesOwnValues[] = {"--repo"};
constexpr OptionGrammar kZypperPackagesOptions = {.flag_letters = "NRiu", .value_letters = "r", .flag_names = kZypperPackagesOwnFlags, .value_names = kZypperPackagesOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kZypperPatternsOwnFlags[] = {"--installed-only", "--not-installed-only"};
constexpr Names kZypperPatternsOwnValues[] = {"--repo"};
constexpr OptionGrammar kZypperPatternsOptions = {.flag_letters = "iu", .value_letters = "r", .flag_names = kZypperPatternsOwnFlags, .value_names = kZypperPatternsOwnValues, .whole_long_names = true, .permutes = true};
// The same flags as for patterns, kept as a separate list since products has one value more,
// --xmlfwd, and the two could part further.
constexpr Names kZypperProductsOwnFlags[] = {"--installed-only", "--not-installed-only"};
constexpr Names kZypperProductsOwnValues[] = {"--repo", "--xmlfwd"};
constexpr OptionGrammar kZypperProductsOptions = {.flag_letters = "iu", .value_letters = "r", .flag_names = kZypperProductsOwnFlags, .value_names = kZypperProductsOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kZypperReposOwnFlags[] = {
    "--alias", "--details", "--name", "--priority", "--refresh", "--service",
    "--show-enabled-only", "--sort-by-alias", "--sort-by-name", "--sort-by-priority",
    "--sort-by-uri", "--uri"};
constexpr Names kZypperReposOwnValues[] = {"--export"};
// The letter e takes the file to export to. The letters p, n and r, which take a value in addrepo,
// are flags here, so the two commands on repositories read the same short options differently.
constexpr OptionGrammar kZypperReposOptions = {.flag_letters = "AENPUadnprsu", .value_letters = "e", .flag_names = kZypperReposOwnFlags, .value_names = kZypperReposOwnValues, .whole_long_names = true, .permutes = true};
// Checking by signature has several degrees, each an option of its own, with letters for some of
// them. These weaken or strengthen what is accepted later but run nothing on this line, so no role
// is attached to them.
constexpr Names kZypperAddrepoOwnFlags[] = {
    "--check", "--default-gpgcheck", "--disable", "--gpgcheck", "--gpgcheck-allow-unsigned",
    "--gpgcheck-allow-unsigned-package", "--gpgcheck-allow-unsigned-repo",
    "--gpgcheck-strict", "--keep-packages", "--no-check", "--no-gpgcheck",
    "--no-keep-packages", "--refresh"};
constexpr Names kZypperAddrepoOwnValues[] = {"--name", "--priority", "--repo", "--type"};
// The letter c is a flag in this command. Before the command it takes the file of settings, so
// zypper ar -c URL NAME has two operands and no such file.
constexpr OptionGrammar kZypperAddrepoOptions = {.flag_letters = "CGKcdfgk", .value_letters = "nprt", .flag_names = kZypperAddrepoOwnFlags, .value_names = kZypperAddrepoOwnValues, .whole_long_names = true, .permutes = true};
// Used for removing repositories and for removing services. The letter r is a flag here beside
// --remote, and the letter t takes the kind of medium, which shares its letter with --type
// elsewhere.
constexpr Names kZypperRemoverepoOwnFlags[] = {"--all", "--local", "--remote"};
constexpr Names kZypperRemoverepoOwnValues[] = {"--medium-type"};
constexpr OptionGrammar kZypperRemoverepoOptions = {.flag_letters = "alr", .value_letters = "t", .flag_names = kZypperRemoverepoOwnFlags, .value_names = kZypperRemoverepoOwnValues, .whole_long_names = true, .permutes = true};
// The letters r and R, k and K are pairs of opposite choices, as are e and d. Case therefore
// carries meaning in the letters, and they must not be folded as the keys of settings are.
constexpr Names kZypperModifyrepoOwnFlags[] = {
    "--all", "--default-gpgcheck", "--disable", "--enable", "--gpgcheck",
    "--gpgcheck-allow-unsigned", "--gpgcheck-strict", "--keep-packages", "--local",
    "--no-gpgcheck", "--no-keep-packages", "--no-refresh", "--refresh", "--remote"};
constexpr Names kZypperModifyrepoOwnValues[] = {"--medium-type", "--name", "--priority"};
constexpr OptionGrammar kZypperModifyrepoOptions = {.flag_letters = "GKRadegklmr", .value_letters = "npt", .flag_names = kZypperModifyrepoOwnFlags, .value_names = kZypperModifyrepoOwnValues, .whole_long_names = true, .permutes = true};
// Besides forcing both steps, building and downloading can be forced or done alone, each with a
// letter in upper or lower case. The repository is the only value.
constexpr Names kZypperRefreshOwnFlags[] = {
    "--build-only", "--download-only", "--force", "--force-build", "--force-download",
    "--include-services", "--services"};
constexpr Names kZypperRefreshOwnValues[] = {"--repo"};
constexpr OptionGrammar kZypperRefreshOptions = {.flag_letters = "BDbdfs", .value_letters = "r", .flag_names = kZypperRefreshOwnFlags, .value_names = kZypperRefreshOwnValues, .whole_long_names = true, .permutes = true};
// The letters m and M again differ by case only, one beside --metadata and one beside
// --raw-metadata.
constexpr Names kZypperCleanOwnFlags[] = {"--all", "--metadata", "--raw-metadata"};
constexpr Names kZypperCleanOwnValues[] = {"--repo"};
constexpr OptionGrammar kZypperCleanOptions = {.flag_letters = "Mam", .value_letters = "r", .flag_names = kZypperCleanOwnFlags, .value_names = kZypperCleanOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kZypperServicesOwnFlags[] = {
    "--details", "--priority", "--show-enabled-only", "--sort-by-name", "--sort-by-priority",
    "--sort-by-uri", "--uri", "--with-repos"};
// No values in any form, so a word after an option of services is an operand.
constexpr OptionGrammar kZypperServicesOptions = {.flag_letters = "ENPUdpru", .flag_names = kZypperServicesOwnFlags, .whole_long_names = true, .permutes = true};
constexpr Names kZypperAddserviceOwnFlags[] = {"--disable"};
constexpr Names kZypperAddserviceOwnValues[] = {"--name", "--type"};
constexpr OptionGrammar kZypperAddserviceOptions = {.flag_letters = "d", .value_letters = "nt", .flag_names = kZypperAddserviceOwnFlags, .value_names = kZypperAddserviceOwnValues, .whole_long_names = true, .permutes = true};
// The command for services takes flags for switching them, while the repositories inside a service
// are named by values, listed next.
constexpr Names kZypperModifyserviceOwnFlags[] = {
    "--all", "--cl-to-disable", "--cl-to-enable", "--disable", "--enable", "--local",
    "--no-refresh", "--refresh"};
constexpr Names kZypperModifyserviceOwnValues[] = {
    "--ar-to-disable", "--ar-to-enable", "--medium-type", "--name", "--rr-to-disable",
    "--rr-to-enable"};
// Six letters take a value, among them i, I, j and J for the four lists of repositories. Elsewhere
// i is a flag, so reading this command with search's letters would leave a repository's name as an
// operand.
constexpr OptionGrammar kZypperModifyserviceOptions = {.flag_letters = "Radelr", .value_letters = "IJijnt", .flag_names = kZypperModifyserviceOwnFlags, .value_names = kZypperModifyserviceOwnValues, .whole_long_names = true, .permutes = true};
// Three flags and no values; the letters r and R both occur and are not the same option.
constexpr Names kZypperRefreshServicesOwnFlags[] = {
    "--force", "--restore-status", "--with-repos"};
constexpr OptionGrammar kZypperRefreshServicesOptions = {.flag_letters = "Rfr", .flag_names = kZypperRefreshServicesOwnFlags, .whole_long_names = true, .permutes = true};
constexpr Names kZypperLocksOwnFlags[] = {"--matches", "--solvables"};
constexpr OptionGrammar kZypperLocksOptions = {.flag_letters = "ms", .flag_names = kZypperLocksOwnFlags, .whole_long_names = true, .permutes = true};
// One list for adding and for removing a lock, which take the same two values and no flag.
constexpr Names kZypperAddlockOwnValues[] = {"--repo", "--type"};
constexpr OptionGrammar kZypperAddlockOptions = {.value_letters = "rt", .value_names = kZypperAddlockOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kZypperCleanlocksOwnFlags[] = {"--only-duplicates", "--only-empty"};
constexpr OptionGrammar kZypperCleanlocksOptions = {.flag_letters = "de", .flag_names = kZypperCleanlocksOwnFlags, .whole_long_names = true, .permutes = true};
constexpr Names kZypperVersioncmpOwnFlags[] = {"--match"};
constexpr OptionGrammar kZypperVersioncmpOptions = {.flag_letters = "m", .flag_names = kZypperVersioncmpOwnFlags, .whole_long_names = true, .permutes = true};
constexpr Names kZypperTargetosOwnFlags[] = {"--label"};
constexpr OptionGrammar kZypperTargetosOptions = {.flag_letters = "l", .flag_names = kZypperTargetosOwnFlags, .whole_long_names = true, .permutes = true};
constexpr Names kZypperDownloadOwnFlags[] = {"--all-matches", "--dry-run"};
// Only two long options and no letter. Even -D, known for a dry run in many other commands, is
// unlisted here, while --dry-run is read.
constexpr OptionGrammar kZypperDownloadOptions = {.flag_names = kZypperDownloadOwnFlags, .whole_long_names = true, .permutes = true};
constexpr Names kZypperSourceDownloadOwnFlags[] = {
    "--delete", "--manual", "--no-delete", "--status"};
// The folder to download to takes a value, with the letter d. In most of the other commands that
// have d, it is a flag.
constexpr Names kZypperSourceDownloadOwnValues[] = {"--directory"};
constexpr OptionGrammar kZypperSourceDownloadOptions = {.value_letters = "d", .flag_names = kZypperSourceDownloadOwnFlags, .value_names = kZypperSourceDownloadOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kZypperPsOwnFlags[] = {"--short"};
// The name --debugFile keeps its capital letter, in contrast to every other option in the zypper
// lists.
constexpr Names kZypperPsOwnValues[] = {"--debugFile", "--print"};
constexpr OptionGrammar kZypperPsOptions = {.flag_letters = "s", .flag_names = kZypperPsOwnFlags, .value_names = kZypperPsOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kZypperPurgeKernelsOwnFlags[] = {"--details", "--dry-run"};
constexpr OptionGrammar kZypperPurgeKernelsOptions = {.flag_letters = "D", .flag_names = kZypperPurgeKernelsOwnFlags, .whole_long_names = true, .permutes = true};
// The six letters for values include s, which is a flag in ps, search and locks, and C, D and R,
// which are flags in install. Without permutes the reading ends at the command, and that border is
// what keeps the two meanings apart.
constexpr OptionGrammar kZypperOwnOptions = {.flag_letters = "AVhinqtvx", .value_letters = "CDRcps", .flag_names = kZypperFlags, .value_names = kZypperValues, .whole_long_names = true};
constexpr OptionGrammar kZypperOptions = {.flag_letters = "AVhinqtvx", .value_letters = "CDRcps", .flag_names = kZypperFlags, .value_names = kZypperValues, .whole_long_names = true, .permutes = true};
// No row has roles, in contrast to the tables of apt, dnf, apk and brew. The roles belong to
// global options, which come before the command, and their letters mean something else after it:
// with kZypperRoles attached, the D of a dry run would be looked up as a folder. Rows with empty
// options accept operands only, so the first option after one of them is unlisted.
constexpr SubcommandGrammar kZypperSubcommands[] = {
    {.name = "install", .options = kZypperInstallOptions},
    {.name = "in", .options = kZypperInstallOptions},
    {.name = "remove", .options = kZypperRemoveOptions},
    {.name = "rm", .options = kZypperRemoveOptions},
    {.name = "verify", .options = kZypperVerifyOptions},
    {.name = "ve", .options = kZypperVerifyOptions},
    {.name = "source-install", .options = kZypperSourceInstallOptions},
    {.name = "si", .options = kZypperSourceInstallOptions},
    {.name = "install-new-recommends", .options = kZypperInstallNewRecommendsOptions},
    {.name = "inr", .options = kZypperInstallNewRecommendsOptions},
    {.name = "update", .options = kZypperUpdateOptions},
    {.name = "up", .options = kZypperUpdateOptions},
    {.name = "list-updates", .options = kZypperListUpdatesOptions},
    {.name = "lu", .options = kZypperListUpdatesOptions},
    {.name = "patch", .options = kZypperPatchOptions},
    {.name = "list-patches", .options = kZypperListPatchesOptions},
    {.name = "lp", .options = kZypperListPatchesOptions},
    {.name = "dist-upgrade", .options = kZypperDistUpgradeOptions},
    {.name = "dup", .options = kZypperDistUpgradeOptions},
    {.name = "patch-check", .options = kZypperPatchCheckOptions},
    {.name = "pchk", .options = kZypperPatchCheckOptions},
    {.name = "search", .options = kZypperSearchOptions},
    {.name = "se", .options = kZypperSearchOptions},
    {.name = "info", .options = kZypperInfoOptions},
    {.name = "if", .options = kZypperInfoOptions},
    {.name = "patch-info", .options = {}},
    {.name = "pattern-info", .options = {}},
    {.name = "product-info", .options = {}},
    {.name = "what-provides", .options = {}},
    {.name = "wp", .options = {}},
    {.name = "renamerepo", .options = {}},
    {.name = "nr", .options = {}},
    {.name = "licenses", .options = {}},
    {.name = "needs-rebooting", .options = {}},
    {.name = "system-architecture", .options = {}},
    {.name = "help", .options = {}},
    {.name = "patches", .options = kZypperPatchesOptions},
    {.name = "pch", .options = kZypperPatchesOptions},
    {.name = "packages", .options = kZypperPackagesOptions},
    {.name = "pa", .options = kZypperPackagesOptions},
    {.name = "patterns", .options = kZypperPatternsOptions},
    {.name = "pt", .options = kZypperPatternsOptions},
    {.name = "products", .options = kZypperProductsOptions},
    {.name = "pd", .options = kZypperProductsOptions},
    {.name = "repos", .options = kZypperReposOptions},
    {.name = "lr", .options = kZypperReposOptions},
    {.name = "addrepo", .options = kZypperAddrepoOptions},
    {.name = "ar", .options = kZypperAddrepoOptions},
    {.name = "removerepo", .options = kZypperRemoverepoOptions},
    {.name = "rr", .options = kZypperRemoverepoOptions},
    {.name = "removeservice", .options = kZypperRemoverepoOptions},
    {.name = "rs", .options = kZypperRemoverepoOptions},
    {.name = "modifyrepo", .options = kZypperModifyrepoOptions},
    {.name = "mr", .options = kZypperModifyrepoOptions},
    {.name = "refresh", .options = kZypperRefreshOptions},
    {.name = "ref", .options = kZypperRefreshOptions},
    {.name = "clean", .options = kZypperCleanOptions},
    {.name = "cc", .options = kZypperCleanOptions},
    {.name = "services", .options = kZypperServicesOptions},
    {.name = "ls", .options = kZypperServicesOptions},
    {.name = "addservice", .options = kZypperAddserviceOptions},
    {.name = "as", .options = kZypperAddserviceOptions},
    {.name = "modifyservice", .options = kZypperModifyserviceOptions},
    {.name = "ms", .options = kZypperModifyserviceOptions},
    {.name = "refresh-services", .options = kZypperRefreshServicesOptions},
    {.name = "refs", .options = kZypperRefreshServicesOptions},
    {.name = "locks", .options = kZypperLocksOptions},
    {.name = "ll", .options = kZypperLocksOptions},
    {.name = "addlock", .options = kZypperAddlockOptions},
    {.name = "al", .options = kZypperAddlockOptions},
    {.name = "removelock", .options = kZypperAddlockOptions},
    {.name = "rl", .options = kZypperAddlockOptions},
    {.name = "cleanlocks", .options = kZypperCleanlocksOptions},
    {.name = "cl", .options = kZypperCleanlocksOptions},
    {.name = "versioncmp", .options = kZypperVersioncmpOptions},
    {.name = "vcmp", .options = kZypperVersioncmpOptions},
    {.name = "targetos", .options = kZypperTargetosOptions},
    {.name = "tos", .options = kZypperTargetosOptions},
    {.name = "download", .options = kZypperDownloadOptions},
    {.name = "source-download", .options = kZypperSourceDownloadOptions},
    {.name = "ps", .options = kZypperPsOptions},
    {.name = "purge-kernels", .options = kZypperPurgeKernelsOptions}};

// apk: another root, whose commit hooks (etc/apk/commit_hooks.d) it runs.
// Its options: its global ones, which every applet takes, and each
// applet's own. See option_lists/apk.txt.
constexpr ValueUse kApkRoles[] = {{"p", Use::Text, program_folder},
                                  {"--root", Use::Text, program_folder}};
// Every applet takes these, so each list below is joined with them and not only used before the
// applet. An option added here is accepted everywhere in apk.
constexpr Names kApkFlags[] = {
    "--allow-untrusted", "--force-binary-stdout", "--force-broken-world",
    "--force-missing-repositories", "--force-non-repository", "--force-old-apk",
    "--force-overwrite", "--force-refresh", "--help", "--interactive", "--no-cache",
    "--no-interactive", "--no-logfile", "--no-network", "--no-progress", "--print-arch",
    "--progress", "--purge", "--quiet", "--update-cache", "--verbose", "--version"};
// Only --root has a role. The folder of keys, the cache and the file of repositories take a value
// and must be known for that, so that the word after them is not read as the applet.
constexpr Names kApkValues[] = {
    "--arch", "--cache-dir", "--cache-max-age", "--keys-dir", "--progress-fd",
    "--repositories-file", "--repository", "--root", "--timeout", "--wait"};
// Among these are --no-scripts and --no-commit-hooks. They are plain flags to the table: the role
// of -p applies whether or not the hooks are switched off on the same line.
constexpr Names kApkAddOwnFlags[] = {
    "--clean-protected", "--initdb", "--initramfs-diskless-boot", "--latest", "--no-chown",
    "--no-commit-hooks", "--no-scripts", "--overlay-from-stdin", "--simulate", "--upgrade"};
constexpr Names kApkAddOwnValues[] = {"--virtual"};
constexpr auto kApkAddFlags = joined(kApkFlags, kApkAddOwnFlags);
constexpr auto kApkAddValues = joined(kApkValues, kApkAddOwnValues);
// Long names need not be whole for apk, as the field is left unset. With add's list --up fits both
// --update-cache and --upgrade, while with del's it fits only the first. A missing entry can
// therefore change the meaning of a short form, not just leave a single option unread.
constexpr OptionGrammar kApkAddOptions = {.flag_letters = "UVhilqsuv", .value_letters = "Xpt", .flag_names = kApkAddFlags, .value_names = kApkAddValues, .permutes = true};
constexpr Names kApkDelOwnFlags[] = {
    "--clean-protected", "--initramfs-diskless-boot", "--no-commit-hooks", "--no-scripts",
    "--overlay-from-stdin", "--rdepends", "--simulate"};
constexpr auto kApkDelFlags = joined(kApkFlags, kApkDelOwnFlags);
// The global values are used directly, since del adds none; only the flags are joined. The same
// holds for the other applets without a list of their own values.
constexpr OptionGrammar kApkDelOptions = {.flag_letters = "UVhiqrsv", .value_letters = "Xp", .flag_names = kApkDelFlags, .value_names = kApkValues, .permutes = true};
// Repairing can concern dependencies, permissions and extended attributes, and may reinstall or
// upgrade, so this list is longer than del's while having no value of its own.
constexpr Names kApkFixOwnFlags[] = {
    "--clean-protected", "--depends", "--directory-permissions", "--initramfs-diskless-boot",
    "--no-commit-hooks", "--no-scripts", "--overlay-from-stdin", "--reinstall", "--simulate",
    "--upgrade", "--xattr"};
constexpr auto kApkFixFlags = joined(kApkFlags, kApkFixOwnFlags);
constexpr OptionGrammar kApkFixOptions = {.flag_letters = "UVdhiqrsuvx", .value_letters = "Xp", .flag_names = kApkFixFlags, .value_names = kApkValues, .permutes = true};
constexpr Names kApkUpgradeOwnFlags[] = {
    "--available", "--clean-protected", "--initramfs-diskless-boot", "--latest",
    "--no-commit-hooks", "--no-scripts", "--no-self-upgrade", "--overlay-from-stdin",
    "--prune", "--self-upgrade-only", "--simulate"};
// The value of --ignore has no letter. The letter i stays the global flag in this applet as in all
// the others.
constexpr Names kApkUpgradeOwnValues[] = {"--ignore"};
constexpr auto kApkUpgradeFlags = joined(kApkFlags, kApkUpgradeOwnFlags);
constexpr auto kApkUpgradeValues = joined(kApkValues, kApkUpgradeOwnValues);
constexpr OptionGrammar kApkUpgradeOptions = {.flag_letters = "UVahilqsv", .value_letters = "Xp", .flag_names = kApkUpgradeFlags, .value_names = kApkUpgradeValues, .permutes = true};
// The words for what the cache should do are operands, not options, so they are not found in this
// list.
constexpr Names kApkCacheOwnFlags[] = {
    "--add-dependencies", "--available", "--ignore-conflict", "--latest", "--upgrade"};
constexpr auto kApkCacheFlags = joined(kApkFlags, kApkCacheOwnFlags);
constexpr OptionGrammar kApkCacheOptions = {.flag_letters = "UVahilquv", .value_letters = "Xp", .flag_names = kApkCacheFlags, .value_names = kApkValues, .permutes = true};
constexpr Names kApkInfoOwnFlags[] = {
    "--all", "--contents", "--depends", "--description", "--install-if", "--installed",
    "--license", "--provides", "--rdepends", "--replaces", "--rinstall-if", "--size",
    "--triggers", "--webpage", "--who-owns"};
constexpr auto kApkInfoFlags = joined(kApkFlags, kApkInfoOwnFlags);
constexpr OptionGrammar kApkInfoOptions = {.flag_letters = "ILPRUVWadehiqrstvw", .value_letters = "Xp", .flag_names = kApkInfoFlags, .value_names = kApkValues, .permutes = true};
// Both --upgradable and --upgradeable are listed, as in apt's list. Since a shortened option is
// allowed here, --upgrad would fit the two of them.
constexpr Names kApkListOwnFlags[] = {
    "--available", "--depends", "--installed", "--origin", "--orphaned", "--providers",
    "--upgradable", "--upgradeable"};
constexpr auto kApkListFlags = joined(kApkFlags, kApkListOwnFlags);
constexpr OptionGrammar kApkListOptions = {.flag_letters = "IOPUVadhioquv", .value_letters = "Xp", .flag_names = kApkListFlags, .value_names = kApkValues, .permutes = true};
constexpr Names kApkDotOwnFlags[] = {"--errors", "--installed"};
constexpr auto kApkDotFlags = joined(kApkFlags, kApkDotOwnFlags);
constexpr OptionGrammar kApkDotOptions = {.flag_letters = "UVhiqv", .value_letters = "Xp", .flag_names = kApkDotFlags, .value_names = kApkValues, .permutes = true};
constexpr Names kApkSearchOwnFlags[] = {
    "--all", "--description", "--exact", "--has-origin", "--origin", "--rdepends"};
constexpr auto kApkSearchFlags = joined(kApkFlags, kApkSearchOwnFlags);
// The letters d, o and x are flags in a search. In index the same three take a value, which is why
// a line of one applet can't be read with the letters of another.
constexpr OptionGrammar kApkSearchOptions = {.flag_letters = "UVadhioqrvx", .value_letters = "Xp", .flag_names = kApkSearchFlags, .value_names = kApkValues, .permutes = true};
constexpr Names kApkVersionOwnFlags[] = {"--all", "--check", "--indexes", "--test"};
constexpr Names kApkVersionOwnValues[] = {"--limit"};
constexpr auto kApkVersionFlags = joined(kApkFlags, kApkVersionOwnFlags);
constexpr auto kApkVersionValues = joined(kApkValues, kApkVersionOwnValues);
// The letter l takes a value here, for --limit, and is a flag in add, upgrade, cache, fetch and
// elsewhere. With t it is the other way round: a flag here and a value in add.
constexpr OptionGrammar kApkVersionOptions = {.flag_letters = "IUVachiqrtv", .value_letters = "Xlp", .flag_names = kApkVersionFlags, .value_names = kApkVersionValues, .permutes = true};
constexpr Names kApkFetchOwnFlags[] = {
    "--link", "--recursive", "--simulate", "--stdout", "--url", "--world"};
constexpr Names kApkFetchOwnValues[] = {"--output"};
constexpr auto kApkFetchFlags = joined(kApkFlags, kApkFetchOwnFlags);
constexpr auto kApkFetchValues = joined(kApkValues, kApkFetchOwnValues);
// The letter o takes the output folder. In list and search it is a flag, so the word after -o is
// an operand there and belongs to the option here.
constexpr OptionGrammar kApkFetchOptions = {.flag_letters = "RUVhilqsvw", .value_letters = "Xop", .flag_names = kApkFetchFlags, .value_names = kApkFetchValues, .permutes = true};
constexpr Names kApkAuditOwnFlags[] = {
    "--backup", "--check-permissions", "--packages", "--recursive", "--system"};
constexpr auto kApkAuditFlags = joined(kApkFlags, kApkAuditOwnFlags);
constexpr OptionGrammar kApkAuditOptions = {.flag_letters = "UVhiqrv", .value_letters = "Xp", .flag_names = kApkAuditFlags, .value_names = kApkValues, .permutes = true};
constexpr Names kApkIndexOwnFlags[] = {"--no-warnings"};
// The option --description takes a text here but is a flag in info and search. The lists of flags
// and values thus disagree between applets for whole names too, not only for letters.
constexpr Names kApkIndexOwnValues[] = {
    "--description", "--index", "--output", "--rewrite-arch"};
constexpr auto kApkIndexFlags = joined(kApkFlags, kApkIndexOwnFlags);
constexpr auto kApkIndexValues = joined(kApkValues, kApkIndexOwnValues);
constexpr OptionGrammar kApkIndexOptions = {.flag_letters = "UVhiqv", .value_letters = "Xdopx", .flag_names = kApkIndexFlags, .value_names = kApkIndexValues, .permutes = true};
// Reads the words before the applet. It is the same set as kApkOptions but for permutes, which
// would carry the reading past the applet's name.
constexpr OptionGrammar kApkOwnOptions = {.flag_letters = "UVhiqv", .value_letters = "Xp", .flag_names = kApkFlags, .value_names = kApkValues};
constexpr OptionGrammar kApkOptions = {.flag_letters = "UVhiqv", .value_letters = "Xp", .flag_names = kApkFlags, .value_names = kApkValues, .permutes = true};
// The roles are repeated in each row because -p may follow the applet: apk add -p DIR PKG names
// another root as apk -p DIR add PKG does. The letter p takes a value in each apk grammar, so the
// shared role can't meet it as a flag. Applets without options of their own use the global grammar
// directly.
constexpr SubcommandGrammar kApkSubcommands[] = {
    {.name = "add", .options = kApkAddOptions, .values = kApkRoles},
    {.name = "del", .options = kApkDelOptions, .values = kApkRoles},
    {.name = "fix", .options = kApkFixOptions, .values = kApkRoles},
    {.name = "update", .options = kApkOptions, .values = kApkRoles},
    {.name = "policy", .options = kApkOptions, .values = kApkRoles},
    {.name = "stats", .options = kApkOptions, .values = kApkRoles},
    {.name = "manifest", .options = kApkOptions, .values = kApkRoles},
    {.name = "verify", .options = kApkOptions, .values = kApkRoles},
    {.name = "upgrade", .options = kApkUpgradeOptions, .values = kApkRoles},
    {.name = "cache", .options = kApkCacheOptions, .values = kApkRoles},
    {.name = "info", .options = kApkInfoOptions, .values = kApkRoles},
    {.name = "list", .options = kApkListOptions, .values = kApkRoles},
    {.name = "dot", .options = kApkDotOptions, .values = kApkRoles},
    {.name = "search", .options = kApkSearchOptions, .values = kApkRoles},
    {.name = "version", .options = kApkVersionOptions, .values = kApkRoles},
    {.name = "fetch", .options = kApkFetchOptions, .values = kApkRoles},
    {.name = "audit", .options = kApkAuditOptions, .values = kApkRoles},
    {.name = "index", .options = kApkIndexOptions, .values = kApkRoles}};

// MacPorts' port: a file of its commands (-F) is read as settings. Its
// options before the action, and each action's own. See
// option_lists/port.txt.
constexpr ValueUse kPortRoles[] = {{"F", Use::Settings}};
// Port's options after an action are long ones only, so the grammars below give no letters; the
// letters belong before the action. Thus port -f uninstall NAME is read, and port uninstall -f
// NAME is not.
constexpr Names kPortInstallOwnFlags[] = {"--no-rev-upgrade", "--unrequested"};
constexpr OptionGrammar kPortInstallOptions = {.flag_names = kPortInstallOwnFlags, .permutes = true};
// The --no-exec option is a plain flag here and in activate, the two lists that have it. It turns
// code of the port off, so it names nothing to be read.
constexpr Names kPortUninstallOwnFlags[] = {
    "--follow-dependencies", "--follow-dependents", "--no-exec"};
constexpr OptionGrammar kPortUninstallOptions = {.flag_names = kPortUninstallOwnFlags, .permutes = true};
constexpr Names kPortUpgradeOwnFlags[] = {
    "--enforce-variants", "--force", "--no-replace", "--no-rev-upgrade"};
constexpr OptionGrammar kPortUpgradeOptions = {.flag_names = kPortUpgradeOwnFlags, .permutes = true};
// The names of the fields keep the underscores they have in a port file, so --depends_lib is right
// and --depends-lib is unlisted. Singular and plural, as in --variant and --variants, are both
// written out.
constexpr Names kPortInfoOwnFlags[] = {
    "--categories", "--category", "--conflicts", "--depends", "--depends_build",
    "--depends_extract", "--depends_fetch", "--depends_lib", "--depends_patch",
    "--depends_run", "--depends_test", "--description", "--epoch", "--fullname", "--heading",
    "--homepage", "--index", "--license", "--line", "--long_description", "--maintainer",
    "--maintainers", "--name", "--patchfiles", "--platform", "--platforms", "--portdir",
    "--pretty", "--replaced_by", "--revision", "--subports", "--variant", "--variants",
    "--version"};
constexpr OptionGrammar kPortInfoOptions = {.flag_names = kPortInfoOwnFlags, .permutes = true};
// Info's fields with four options added for how the pattern is matched: --case-sensitive, --exact,
// --glob and --regex. A new field has to be added to both lists.
constexpr Names kPortSearchOwnFlags[] = {
    "--case-sensitive", "--categories", "--category", "--conflicts", "--depends",
    "--depends_build", "--depends_extract", "--depends_fetch", "--depends_lib",
    "--depends_patch", "--depends_run", "--depends_test", "--description", "--epoch",
    "--exact", "--fullname", "--glob", "--heading", "--homepage", "--index", "--license",
    "--line", "--long_description", "--maintainer", "--maintainers", "--name", "--patchfiles",
    "--platform", "--platforms", "--portdir", "--pretty", "--regex", "--replaced_by",
    "--revision", "--subports", "--variant", "--variants", "--version"};
constexpr OptionGrammar kPortSearchOptions = {.flag_names = kPortSearchOwnFlags, .permutes = true};
constexpr Names kPortDepsOwnFlags[] = {"--index", "--no-build", "--no-test"};
constexpr OptionGrammar kPortDepsOptions = {.flag_names = kPortDepsOwnFlags, .permutes = true};
constexpr Names kPortRdepsOwnFlags[] = {"--full", "--index", "--no-build", "--no-test"};
constexpr OptionGrammar kPortRdepsOptions = {.flag_names = kPortRdepsOwnFlags, .permutes = true};
constexpr Names kPortDependentsOwnFlags[] = {"--full"};
constexpr OptionGrammar kPortDependentsOptions = {.flag_names = kPortDependentsOwnFlags, .permutes = true};
constexpr Names kPortActivateOwnFlags[] = {"--no-exec"};
constexpr OptionGrammar kPortActivateOptions = {.flag_names = kPortActivateOwnFlags, .permutes = true};
constexpr Names kPortSelfupdateOwnFlags[] = {
    "--migrate", "--no-rev-upgrade", "--no-sync", "--nosync", "--rsync"};
constexpr OptionGrammar kPortSelfupdateOptions = {.flag_names = kPortSelfupdateOwnFlags, .permutes = true};
constexpr Names kPortSyncOwnFlags[] = {"--no-reindex"};
constexpr OptionGrammar kPortSyncOptions = {.flag_names = kPortSyncOwnFlags, .permutes = true};
constexpr Names kPortCleanOwnFlags[] = {"--all", "--archive", "--dist", "--logs", "--work"};
constexpr OptionGrammar kPortCleanOptions = {.flag_names = kPortCleanOwnFlags, .permutes = true};
constexpr Names kPortContentsOwnFlags[] = {"--size"};
// The unit is a value here and in space. Each has a list of its own, as the flags beside it
// differ.
constexpr Names kPortContentsOwnValues[] = {"--units"};
constexpr OptionGrammar kPortContentsOptions = {.flag_names = kPortContentsOwnFlags, .value_names = kPortContentsOwnValues, .permutes = true};
constexpr Names kPortVariantsOwnFlags[] = {"--index"};
constexpr OptionGrammar kPortVariantsOptions = {.flag_names = kPortVariantsOwnFlags, .permutes = true};
constexpr Names kPortSelectOwnFlags[] = {"--list", "--set", "--show", "--summary"};
constexpr OptionGrammar kPortSelectOptions = {.flag_names = kPortSelectOwnFlags, .permutes = true};
constexpr Names kPortReclaimOwnFlags[] = {
    "--disable-reminders", "--enable-reminders", "--keep-build-deps"};
constexpr OptionGrammar kPortReclaimOptions = {.flag_names = kPortReclaimOwnFlags, .permutes = true};
// The only grammar of port that has values and no flags: the phase and the level narrow which
// lines of the log are shown.
constexpr Names kPortLogOwnValues[] = {"--level", "--phase"};
constexpr OptionGrammar kPortLogOptions = {.value_names = kPortLogOwnValues, .permutes = true};
constexpr Names kPortDiagnoseOwnFlags[] = {"--quiet"};
constexpr OptionGrammar kPortDiagnoseOptions = {.flag_names = kPortDiagnoseOwnFlags, .permutes = true};
constexpr Names kPortMigrateOwnFlags[] = {"--continue"};
constexpr OptionGrammar kPortMigrateOptions = {.flag_names = kPortMigrateOwnFlags, .permutes = true};
constexpr Names kPortRestoreOwnFlags[] = {"--all", "--last"};
constexpr Names kPortRestoreOwnValues[] = {"--snapshot-id"};
constexpr OptionGrammar kPortRestoreOptions = {.flag_names = kPortRestoreOwnFlags, .value_names = kPortRestoreOwnValues, .permutes = true};
constexpr Names kPortSnapshotOwnFlags[] = {"--all", "--create", "--list"};
// Of the actions on a snapshot, --delete, --diff and --note take a value, while --create and
// --list stand alone, so the two tables have to divide them.
constexpr Names kPortSnapshotOwnValues[] = {"--delete", "--diff", "--note"};
constexpr OptionGrammar kPortSnapshotOptions = {.flag_names = kPortSnapshotOwnFlags, .value_names = kPortSnapshotOwnValues, .permutes = true};
constexpr Names kPortSpaceOwnFlags[] = {"--total"};
constexpr Names kPortSpaceOwnValues[] = {"--units"};
constexpr OptionGrammar kPortSpaceOptions = {.flag_names = kPortSpaceOwnFlags, .value_names = kPortSpaceOwnValues, .permutes = true};
constexpr Names kPortLintOwnFlags[] = {"--nitpick"};
constexpr OptionGrammar kPortLintOptions = {.flag_names = kPortLintOwnFlags, .permutes = true};
constexpr Names kPortMirrorOwnFlags[] = {"--new"};
constexpr OptionGrammar kPortMirrorOptions = {.flag_names = kPortMirrorOwnFlags, .permutes = true};
constexpr Names kPortFetchOwnFlags[] = {"--no-mirrors"};
constexpr OptionGrammar kPortFetchOptions = {.flag_names = kPortFetchOwnFlags, .permutes = true};
constexpr Names kPortBumpOwnFlags[] = {"--patch"};
constexpr OptionGrammar kPortBumpOptions = {.flag_names = kPortBumpOwnFlags, .permutes = true};
// Only letters are given, with no long names, so a long option before the action is unlisted. The
// letter F takes the file that kPortRoles reads as settings, and the word after it must not be
// taken for the action.
constexpr OptionGrammar kPortOwnOptions = {.flag_letters = "ANRbcdfknopqstuvy", .value_letters = "DF"};
constexpr OptionGrammar kPortOptions = {.flag_letters = "ANRbcdfknopqstuvy", .value_letters = "DF", .permutes = true};
// As with zypper, no row has roles, because -F is an option before the action. Many actions take
// no options, and their empty grammar accepts only names of ports; an option after one of them
// leaves the line unread.
constexpr SubcommandGrammar kPortSubcommands[] = {
    {.name = "install", .options = kPortInstallOptions},
    {.name = "uninstall", .options = kPortUninstallOptions},
    {.name = "upgrade", .options = kPortUpgradeOptions},
    {.name = "info", .options = kPortInfoOptions},
    {.name = "search", .options = kPortSearchOptions},
    {.name = "deps", .options = kPortDepsOptions},
    {.name = "rdeps", .options = kPortRdepsOptions},
    {.name = "dependents", .options = kPortDependentsOptions},
    {.name = "rdependents", .options = kPortDependentsOptions},
    {.name = "activate", .options = kPortActivateOptions},
    {.name = "deactivate", .options = kPortActivateOptions},
    {.name = "installed", .options = {}},
    {.name = "outdated", .options = {}},
    {.name = "provides", .options = {}},
    {.name = "list", .options = {}},
    {.name = "echo", .options = {}},
    {.name = "location", .options = {}},
    {.name = "notes", .options = {}},
    {.name = "setrequested", .options = {}},
    {.name = "unsetrequested", .options = {}},
    {.name = "setunrequested", .options = {}},
    {.name = "logfile", .options = {}},
    {.name = "version", .options = {}},
    {.name = "usage", .options = {}},
    {.name = "help", .options = {}},
    {.name = "platform", .options = {}},
    {.name = "cat", .options = {}},
    {.name = "dir", .options = {}},
    {.name = "work", .options = {}},
    {.name = "url", .options = {}},
    {.name = "file", .options = {}},
    {.name = "gohome", .options = {}},
    {.name = "distcheck", .options = {}},
    {.name = "distfiles", .options = {}},
    {.name = "livecheck", .options = {}},
    {.name = "checksum", .options = {}},
    {.name = "extract", .options = {}},
    {.name = "patch", .options = {}},
    {.name = "configure", .options = {}},
    {.name = "build", .options = {}},
    {.name = "destroot", .options = {}},
    {.name = "test", .options = {}},
    {.name = "archive", .options = {}},
    {.name = "unarchive", .options = {}},
    {.name = "archivefetch", .options = {}},
    {.name = "load", .options = {}},
    {.name = "unload", .options = {}},
    {.name = "reload", .options = {}},
    {.name = "selfupdate", .options = kPortSelfupdateOptions},
    {.name = "sync", .options = kPortSyncOptions},
    {.name = "clean", .options = kPortCleanOptions},
    {.name = "contents", .options = kPortContentsOptions},
    {.name = "variants", .options = kPortVariantsOptions},
    {.name = "select", .options = kPortSelectOptions},
    {.name = "reclaim", .options = kPortReclaimOptions},
    {.name = "log", .options = kPortLogOptions},
    {.name = "diagnose", .options = kPortDiagnoseOptions},
    {.name = "migrate", .options = kPortMigrateOptions},
    {.name = "restore", .options = kPortRestoreOptions},
    {.name = "snapshot", .options = kPortSnapshotOptions},
    {.name = "space", .options = kPortSpaceOptions},
    {.name = "lint", .options = kPortLintOptions},
    {.name = "mirror", .options = kPortMirrorOptions},
    {.name = "fetch", .options = kPortFetchOptions},
    {.name = "bump", .options = kPortBumpOptions}};
// The file this variable names is settings to port, so it is judged like the one given by -F: by
// its use, without a function that looks at its text.
constexpr ValueUse kPortEnvironment[] = {{"PORTSRC", Use::Settings}};

// Homebrew's variables: those that name a program it runs (an editor, a
// browser, its curl, git, svn and compiler, a wrapper it runs itself by),
// and the file of ssh settings its git uses, are read; those of its manual
// that only choose, say or store something run nothing; another HOMEBREW_
// variable is not read.
std::vector<ValueRun> homebrew_variable(const Word& setting) {
  // The function receives the whole assignment, NAME=VALUE, and not the value alone as
  // debconf_frontend does, since one row stands for many variables and the name decides. The first
  // equals sign ends the name; a later one is part of the value.
  const std::size_t equals = setting.text.find('=');
  // A word without an equals sign assigns nothing, so there is nothing to judge. It also protects
  // the next line, which would otherwise take the whole word as a name.
  if (equals == std::string::npos) return {};
  const std::string_view name = std::string_view(setting.text).substr(0, equals);
  // Names outside the pattern are none of this function's business and count as running nothing
  // here. Without the test they would reach the last line and be reported as unreadable.
  if (!name.starts_with("HOMEBREW_")) return {};
  // One past the equals sign: in HOMEBREW_CC=clang the sign is at 11 and the value starts at 12.
  // The part stays a word, with its expansions known, because the helpers below take a word and
  // not a plain text.
  const Word value = part_of(setting, equals + 1);
  // Whole names are compared in this and the following lists. That matters because names contain
  // one another: HOMEBREW_CURL_PATH names a program, while HOMEBREW_CURL_RETRIES is a number and
  // HOMEBREW_CURLRC a file of settings.
  for (const std::string_view program : {"HOMEBREW_BROWSER", "HOMEBREW_CC", "HOMEBREW_CXX",
                                         "HOMEBREW_CURL_PATH", "HOMEBREW_GIT_PATH", "HOMEBREW_SVN",
                                         "HOMEBREW_FORCE_BREW_WRAPPER", "HOMEBREW_BREW_WRAPPER"}) {
    if (name == program) return program_named(value);
  }
  // An editor's variable may hold a program with arguments, as in "code --wait", so it is read as
  // a command line. The names above hold a single program and go to program_named.
  if (name == "HOMEBREW_EDITOR" || name == "HOMEBREW_VISUAL") return command_line(value);
  for (const std::string_view settings :
       {"HOMEBREW_SSH_CONFIG_PATH", "HOMEBREW_CURLRC", "HOMEBREW_BAT_CONFIG_PATH"}) {
    // The value is returned with its use and nothing more: what the file contains is not looked at
    // in this function.
    if (name == settings) return {{Use::Settings, value}};
  }
  // The known names that run nothing. A variable must be added here to be accepted, and only if
  // its value can't name a program or a file that does, since a match returns without looking at
  // the value. The order has no meaning, because the list is searched from start to end.
  static constexpr std::string_view kPlain[] = {"HOMEBREW_ALLOWED_TAPS",
                                                "HOMEBREW_API_AUTO_UPDATE_SECS",
                                                "HOMEBREW_API_DOMAIN",
                                                "HOMEBREW_ARCH",
                                                "HOMEBREW_ARTIFACT_DOMAIN",
                                                "HOMEBREW_ARTIFACT_DOMAIN_NO_FALLBACK",
                                                "HOMEBREW_ASK",
                                                "HOMEBREW_AUTO_UPDATE_SECS",
                                                "HOMEBREW_AUTOREMOVE",
                                                "HOMEBREW_BAT",
                                                "HOMEBREW_BAT_THEME",
                                                "HOMEBREW_BOOTSNAP",
                                                "HOMEBREW_BOTTLE_DOMAIN",
                                                "HOMEBREW_BREW_GIT_REMOTE",
                                                "HOMEBREW_BUNDLE_NO_LOCK",
                                                "HOMEBREW_CACHE",
                                                "HOMEBREW_CASK_OPTS",
                                                "HOMEBREW_CLEANUP_MAX_AGE_DAYS",
                                                "HOMEBREW_CLEANUP_PERIODIC_FULL_DAYS",
                                                "HOMEBREW_COLOR",
                                                "HOMEBREW_CORE_GIT_REMOTE",
                                                "HOMEBREW_CURL_RETRIES",
                                                "HOMEBREW_CURL_VERBOSE",
                                                "HOMEBREW_DEBUG",
                                                "HOMEBREW_DEVELOPER",
                                                "HOMEBREW_DISABLE_LOAD_FORMULA",
                                                "HOMEBREW_DISPLAY",
                                                "HOMEBREW_DISPLAY_INSTALL_TIMES",
                                                "HOMEBREW_DOCKER_REGISTRY_BASIC_AUTH_TOKEN",
                                                "HOMEBREW_DOCKER_REGISTRY_TOKEN",
                                                "HOMEBREW_DOWNLOAD_CONCURRENCY",
                                                "HOMEBREW_EVAL_ALL",
                                                "HOMEBREW_FAIL_LOG_LINES",
                                                "HOMEBREW_FORBID_PACKAGES_FROM_PATHS",
                                                "HOMEBREW_FORBIDDEN_CASKS",
                                                "HOMEBREW_FORBIDDEN_CASK_ARTIFACTS",
                                                "HOMEBREW_FORBIDDEN_FORMULAE",
                                                "HOMEBREW_FORBIDDEN_LICENSES",
                                                "HOMEBREW_FORBIDDEN_OWNER",
                                                "HOMEBREW_FORBIDDEN_OWNER_CONTACT",
                                                "HOMEBREW_FORBIDDEN_TAPS",
                                                "HOMEBREW_FORCE_API_AUTO_UPDATE",
                                                "HOMEBREW_FORCE_BREWED_CA_CERTIFICATES",
                                                "HOMEBREW_FORCE_BREWED_CURL",
                                                "HOMEBREW_FORCE_BREWED_GIT",
                                                "HOMEBREW_FORCE_VENDOR_RUBY",
                                                "HOMEBREW_FORMULA_BUILD_NETWORK",
                                                "HOMEBREW_FORMULA_POSTINSTALL_NETWORK",
                                                "HOMEBREW_FORMULA_TEST_NETWORK",
                                                "HOMEBREW_GITHUB_ACTIONS",
                                                "HOMEBREW_GITHUB_API_TOKEN",
                                                "HOMEBREW_GITHUB_PACKAGES_TOKEN",
                                                "HOMEBREW_GITHUB_PACKAGES_USER",
                                                "HOMEBREW_GIT_COMMITTER_EMAIL",
                                                "HOMEBREW_GIT_COMMITTER_NAME",
                                                "HOMEBREW_GIT_EMAIL",
                                                "HOMEBREW_GIT_NAME",
                                                "HOMEBREW_GPG_PASSPHRASE",
                                                "HOMEBREW_INSTALL_BADGE",
                                                "HOMEBREW_LIVECHECK_AUTOBUMP",
                                                "HOMEBREW_LIVECHECK_WATCHLIST",
                                                "HOMEBREW_LOCK_CONTEXT",
                                                "HOMEBREW_LOGS",
                                                "HOMEBREW_MAKE_JOBS",
                                                "HOMEBREW_NO_ANALYTICS",
                                                "HOMEBREW_NO_AUTOREMOVE",
                                                "HOMEBREW_NO_AUTO_UPDATE",
                                                "HOMEBREW_NO_BOOTSNAP",
                                                "HOMEBREW_NO_CLEANUP_FORMULAE",
                                                "HOMEBREW_NO_COLOR",
                                                "HOMEBREW_NO_EMOJI",
                                                "HOMEBREW_NO_ENV_HINTS",
                                                "HOMEBREW_NO_FORCE_BREW_WRAPPER",
                                                "HOMEBREW_NO_GITHUB_API",
                                                "HOMEBREW_NO_INSECURE_REDIRECT",
                                                "HOMEBREW_NO_INSTALL_CLEANUP",
                                                "HOMEBREW_NO_INSTALL_FROM_API",
                                                "HOMEBREW_NO_INSTALL_UPGRADE",
                                                "HOMEBREW_NO_INSTALLED_DEPENDENTS_CHECK",
                                                "HOMEBREW_NO_UPDATE_REPORT_NEW",
                                                "HOMEBREW_NO_VERIFY_ATTESTATIONS",
                                                "HOMEBREW_PIP_INDEX_URL",
                                                "HOMEBREW_SIMULATE_MACOS_ON_LINUX",
                                                "HOMEBREW_SKIP_OR_LATER_BOTTLES",
                                                "HOMEBREW_SORBET_RUNTIME",
                                                "HOMEBREW_SUDO_THROUGH_SUDO_USER",
                                                "HOMEBREW_SYSTEM_ENV_TAKES_PRIORITY",
                                                "HOMEBREW_TEMP",
                                                "HOMEBREW_UPDATE_TO_TAG",
                                                "HOMEBREW_UPGRADE_GREEDY",
                                                "HOMEBREW_UPGRADE_GREEDY_CASKS",
                                                "HOMEBREW_VERBOSE",
                                                "HOMEBREW_VERBOSE_USING_DOTS",
                                                "HOMEBREW_VERIFY_ATTESTATIONS"};
  // Equality is needed here as well: HOMEBREW_BAT is in the list, and as a prefix it would also
  // cover HOMEBREW_BAT_CONFIG_PATH. That name is a file of settings and is caught earlier, but an
  // unknown name beginning the same way must go on to the last line.
  for (const std::string_view plain : kPlain) {
    if (name == plain) return {};
  }
  // A name with the right prefix that no list knows is reported whole. The default is thus the
  // reverse of apt_setting's: there an unknown key passes, and here an unknown variable does not,
  // so a new variable of brew is unread until it is sorted into a list.
  return unreadable_value(setting);
}

// brew's compiler; the file of services launchd loads and the Brewfile
// brew bundle reads (Ruby).
constexpr ValueUse kBrewRoles[] = {{"--cc", Use::Text, program_named}, {"--file", Use::Settings}};
// A shell brew install --interactive opens on the formula's sources, the
// debugger --debug opens on its input where the build fails, and the
// editor brew alias --edit opens: what they run is not read.
template <const OptionGrammar& Options>
std::optional<std::vector<Word>> unless_interactive(std::span<const Word> given) {
  // The words are copied because the reader of options is given a vector, while the caller hands
  // over a span. The copy is local, so what is read from it must not outlive this function; only
  // the answer leaves it.
  const std::vector<Word> words(given.begin(), given.end());
  // The words given are those after the command, so reading starts at 0. The grammar comes in as a
  // template argument, which lets one function serve several commands while each row of the table
  // still holds a plain function without further data.
  const ReadWords read = read_words(Options, words, 0);
  // The two results that are not a command differ: no value means that the line can't be read, and
  // an empty list, at the end, means that nothing further is run. An unlisted option gives the
  // first, since it might be the one that opens a shell.
  if (read.unknown) return std::nullopt;
  for (const ReadOption& option : read.options) {
    // One set of names serves install, reinstall, upgrade and alias, though no single one of them
    // has them all: --edit is alias's, and --interactive belongs to the other three. Letters are
    // written bare, so -i inside a group such as -vi is found as well, if the reader splits the
    // group. Adding a command that opens a shell by another option means adding that option here.
    if (is_option(option, {"i", "--interactive", "d", "--debug", "--edit"})) return std::nullopt;
  }
  // None of the options that hand control to someone at the terminal was given, so the command
  // runs nothing beyond its usual work. The list is empty but present, which keeps it apart from
  // the refusal above.
  return std::vector<Word>{};
}
// brew bundle exec CMD runs CMD; brew bundle sh opens a shell.
std::optional<std::vector<Word>> brew_bundle_command(std::span<const Word> words);
// brew's options (Ruby's OptionParser, long options only whole): its own,
// the commands it spells as options among them, and each command's own.
// See option_lists/brew.txt.
constexpr Names kBrewFlags[] = {
    "--HEAD", "--build-from-source", "--cache", "--cask", "--caskroom", "--casks", "--cellar",
    "--config", "--debug", "--env", "--force-bottle", "--formula", "--formulae", "--help",
    "--installed", "--plain", "--prefix", "--quiet", "--repo", "--repository", "--unbrewed",
    "--verbose", "--version"};
// The values that may come before the command or with one of the commands spelled as options.
// There is no letter for any of them, and kBrewOwnOptions has none that takes a value.
constexpr Names kBrewValues[] = {"--arch", "--bottle-tag", "--os", "--shell"};
// Every brew command takes these four, with the letters d, h, q and v in its grammar. Only
// install, reinstall, upgrade and alias are checked for --debug by unless_interactive; elsewhere
// it is an ordinary flag.
constexpr Names kBrewCommonFlags[] = {"--debug", "--help", "--quiet", "--verbose"};
// The option --interactive has to be listed to be recognised, even though it leads to a refusal:
// unless_interactive looks for it among the options that were read.
constexpr Names kBrewInstallOwnFlags[] = {
    "--HEAD", "--adopt", "--ask", "--binaries", "--build-bottle", "--build-from-source",
    "--cask", "--casks", "--debug-symbols", "--display-times", "--dry-run", "--fetch-HEAD",
    "--force", "--force-bottle", "--formula", "--formulae", "--git", "--ignore-dependencies",
    "--include-test", "--interactive", "--keep-tmp", "--no-binaries", "--no-quarantine",
    "--only-dependencies", "--overwrite", "--quarantine", "--require-sha", "--skip-cask-deps",
    "--skip-link", "--skip-post-install", "--zap"};
// The option --cc takes a compiler and is the one with a role in this list. The others are folders
// for the parts of a cask and a language. Reinstall and upgrade have the folders without --cc, so
// giving them a compiler is an unlisted option.
constexpr Names kBrewInstallOwnValues[] = {
    "--appdir", "--audio-unit-plugindir", "--bottle-arch", "--cc", "--colorpickerdir",
    "--dictionarydir", "--fontdir", "--input-methoddir", "--internet-plugindir",
    "--keyboard-layoutdir", "--language", "--mdimporterdir", "--prefpanedir", "--qlplugindir",
    "--screen-saverdir", "--servicedir", "--vst-plugindir", "--vst3-plugindir"};
constexpr auto kBrewInstallFlags = joined(kBrewCommonFlags, kBrewInstallOwnFlags);
// The letters have g for --git and i for --interactive among them, and none that takes a value.
// With the grammar a constant of its own, it can serve both the table and the template argument of
// unless_interactive.
constexpr OptionGrammar kBrewInstallOptions = {.flag_letters = "dfghinqsv", .flag_names = kBrewInstallFlags, .value_names = kBrewInstallOwnValues, .whole_long_names = true, .permutes = true};
// Compared with install it has no --dry-run, and the letter n is missing from its grammar; the
// options for HEAD, for linking and for a bottle of another architecture are absent too.
constexpr Names kBrewReinstallOwnFlags[] = {
    "--adopt", "--ask", "--binaries", "--build-from-source", "--cask", "--casks",
    "--debug-symbols", "--display-times", "--force", "--force-bottle", "--formula",
    "--formulae", "--git", "--interactive", "--keep-tmp", "--no-binaries", "--no-quarantine",
    "--quarantine", "--require-sha", "--skip-cask-deps", "--zap"};
constexpr Names kBrewReinstallOwnValues[] = {
    "--appdir", "--audio-unit-plugindir", "--colorpickerdir", "--dictionarydir", "--fontdir",
    "--input-methoddir", "--internet-plugindir", "--keyboard-layoutdir", "--language",
    "--mdimporterdir", "--prefpanedir", "--qlplugindir", "--screen-saverdir", "--servicedir",
    "--vst-plugindir", "--vst3-plugindir"};
constexpr auto kBrewReinstallFlags = joined(kBrewCommonFlags, kBrewReinstallOwnFlags);
constexpr OptionGrammar kBrewReinstallOptions = {.flag_letters = "dfghiqsv", .flag_names = kBrewReinstallFlags, .value_names = kBrewReinstallOwnValues, .whole_long_names = true, .permutes = true};
// Here the options on greedy casks are added and --dry-run is back, with its letter n. The letter
// g goes with --greedy in this command and with --git in install, so a letter's meaning has to be
// looked up per command.
constexpr Names kBrewUpgradeOwnFlags[] = {
    "--adopt", "--ask", "--binaries", "--build-from-source", "--cask", "--casks",
    "--debug-symbols", "--display-times", "--dry-run", "--fetch-HEAD", "--force",
    "--force-bottle", "--formula", "--formulae", "--greedy", "--greedy-auto-updates",
    "--greedy-latest", "--interactive", "--keep-tmp", "--no-binaries", "--no-quarantine",
    "--overwrite", "--quarantine", "--require-sha", "--skip-cask-deps", "--zap"};
constexpr Names kBrewUpgradeOwnValues[] = {
    "--appdir", "--audio-unit-plugindir", "--colorpickerdir", "--dictionarydir", "--fontdir",
    "--input-methoddir", "--internet-plugindir", "--keyboard-layoutdir", "--language",
    "--mdimporterdir", "--prefpanedir", "--qlplugindir", "--screen-saverdir", "--servicedir",
    "--vst-plugindir", "--vst3-plugindir"};
constexpr auto kBrewUpgradeFlags = joined(kBrewCommonFlags, kBrewUpgradeOwnFlags);
constexpr OptionGrammar kBrewUpgradeOptions = {.flag_letters = "dfghinqsv", .flag_names = kBrewUpgradeFlags, .value_names = kBrewUpgradeOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kBrewUninstallOwnFlags[] = {
    "--cask", "--casks", "--force", "--formula", "--formulae", "--ignore-dependencies",
    "--zap"};
constexpr auto kBrewUninstallFlags = joined(kBrewCommonFlags, kBrewUninstallOwnFlags);
// Serves uninstall, remove and rm. It has no values, so every word that is not an option is the
// name of a package.
constexpr OptionGrammar kBrewUninstallOptions = {.flag_letters = "dfhqv", .flag_names = kBrewUninstallFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewFetchOwnFlags[] = {
    "--HEAD", "--build-bottle", "--build-from-source", "--cask", "--casks", "--deps",
    "--force", "--force-bottle", "--formula", "--formulae", "--no-quarantine", "--quarantine",
    "--retry"};
// The system, the architecture and the tag of the bottle can be chosen for a download. Install
// lists none of the three; its choice is called --bottle-arch.
constexpr Names kBrewFetchOwnValues[] = {"--arch", "--bottle-tag", "--os"};
constexpr auto kBrewFetchFlags = joined(kBrewCommonFlags, kBrewFetchOwnFlags);
constexpr OptionGrammar kBrewFetchOptions = {.flag_letters = "dfhqsv", .flag_names = kBrewFetchFlags, .value_names = kBrewFetchOwnValues, .whole_long_names = true, .permutes = true};
// This list is also reached by brew --prefix NAME and its relatives, which brew_names_of turns
// into info. What follows the name is then read with these options, so removing one here affects
// those lines too.
constexpr Names kBrewInfoOwnFlags[] = {
    "--analytics", "--cask", "--casks", "--eval-all", "--fetch-manifest", "--formula",
    "--formulae", "--github", "--installed", "--json", "--sizes", "--variations"};
constexpr Names kBrewInfoOwnValues[] = {"--category", "--days"};
constexpr auto kBrewInfoFlags = joined(kBrewCommonFlags, kBrewInfoOwnFlags);
constexpr OptionGrammar kBrewInfoOptions = {.flag_letters = "dhqv", .flag_names = kBrewInfoFlags, .value_names = kBrewInfoOwnValues, .whole_long_names = true, .permutes = true};
// Many of the flags choose another system's package index or a state of pull requests. None takes
// a value, so the word sought remains an operand wherever it stands.
constexpr Names kBrewSearchOwnFlags[] = {
    "--alpine", "--archlinux", "--cask", "--casks", "--closed", "--debian", "--desc",
    "--eval-all", "--fedora", "--fink", "--formula", "--formulae", "--macports", "--open",
    "--opensuse", "--pull-request", "--repology", "--ubuntu"};
constexpr auto kBrewSearchFlags = joined(kBrewCommonFlags, kBrewSearchOwnFlags);
constexpr OptionGrammar kBrewSearchOptions = {.flag_letters = "dhqv", .flag_names = kBrewSearchFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewListOwnFlags[] = {
    "--built-from-source", "--cask", "--casks", "--formula", "--formulae", "--full-name",
    "--installed-as-dependency", "--installed-on-request", "--multiple", "--pinned",
    "--poured-from-bottle", "--versions"};
constexpr auto kBrewListFlags = joined(kBrewCommonFlags, kBrewListOwnFlags);
// The digit 1 is a letter like the others in this grammar. The letters l, r and t have no long
// form in the list above, so they are to be found only here.
constexpr OptionGrammar kBrewListOptions = {.flag_letters = "1dhlqrtv", .flag_names = kBrewListFlags, .whole_long_names = true, .permutes = true};
// Here --prune is a flag that stands alone. In cleanup the same name takes a value, so the word
// after it is a formula in one command and a number of days in the other.
constexpr Names kBrewDepsOwnFlags[] = {
    "--HEAD", "--annotate", "--cask", "--casks", "--direct", "--dot", "--eval-all",
    "--for-each", "--formula", "--formulae", "--full-name", "--graph", "--include-build",
    "--include-implicit", "--include-optional", "--include-requirements", "--include-test",
    "--installed", "--missing", "--prune", "--skip-recommended", "--topological", "--tree",
    "--union"};
constexpr Names kBrewDepsOwnValues[] = {"--arch", "--os"};
constexpr auto kBrewDepsFlags = joined(kBrewCommonFlags, kBrewDepsOwnFlags);
constexpr OptionGrammar kBrewDepsOptions = {.flag_letters = "1dhnqv", .flag_names = kBrewDepsFlags, .value_names = kBrewDepsOwnValues, .whole_long_names = true, .permutes = true};
// Much of this repeats the list of deps, without the options for drawing a graph or a tree and
// without values for another system. The option --recursive is its own.
constexpr Names kBrewUsesOwnFlags[] = {
    "--cask", "--casks", "--eval-all", "--formula", "--formulae", "--include-build",
    "--include-implicit", "--include-optional", "--include-test", "--installed", "--missing",
    "--recursive", "--skip-recommended"};
constexpr auto kBrewUsesFlags = joined(kBrewCommonFlags, kBrewUsesOwnFlags);
constexpr OptionGrammar kBrewUsesOptions = {.flag_letters = "dhqv", .flag_names = kBrewUsesFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewOutdatedOwnFlags[] = {
    "--cask", "--casks", "--fetch-HEAD", "--formula", "--formulae", "--greedy",
    "--greedy-auto-updates", "--greedy-latest", "--json"};
constexpr auto kBrewOutdatedFlags = joined(kBrewCommonFlags, kBrewOutdatedOwnFlags);
constexpr OptionGrammar kBrewOutdatedOptions = {.flag_letters = "dghqv", .flag_names = kBrewOutdatedFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewLeavesOwnFlags[] = {
    "--installed-as-dependency", "--installed-on-request"};
constexpr auto kBrewLeavesFlags = joined(kBrewCommonFlags, kBrewLeavesOwnFlags);
// The letters p and r belong to the two long options on how a formula was installed, while r in
// list is something else, where --installed-on-request has no letter of its own in the names.
constexpr OptionGrammar kBrewLeavesOptions = {.flag_letters = "dhpqrv", .flag_names = kBrewLeavesFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewDescOwnFlags[] = {
    "--cask", "--casks", "--description", "--eval-all", "--formula", "--formulae", "--name",
    "--search"};
constexpr auto kBrewDescFlags = joined(kBrewCommonFlags, kBrewDescOwnFlags);
constexpr OptionGrammar kBrewDescOptions = {.flag_letters = "dhnqsv", .flag_names = kBrewDescFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewDoctorOwnFlags[] = {"--audit-debug", "--list-checks"};
constexpr auto kBrewDoctorFlags = joined(kBrewCommonFlags, kBrewDoctorOwnFlags);
// The letter D is given beside --audit-debug and is not the letter d, which is --debug in all of
// brew's commands.
constexpr OptionGrammar kBrewDoctorOptions = {.flag_letters = "Ddhqv", .flag_names = kBrewDoctorFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewUpdateOwnFlags[] = {"--auto-update", "--force", "--merge"};
constexpr auto kBrewUpdateFlags = joined(kBrewCommonFlags, kBrewUpdateOwnFlags);
constexpr OptionGrammar kBrewUpdateOptions = {.flag_letters = "dfhqv", .flag_names = kBrewUpdateFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewTapOwnFlags[] = {
    "--custom-remote", "--eval-all", "--force", "--repair"};
constexpr auto kBrewTapFlags = joined(kBrewCommonFlags, kBrewTapOwnFlags);
// There is no f although --force is listed, in contrast to untap just below, which has both. So
// brew untap -f NAME is read and brew tap -f NAME is not.
constexpr OptionGrammar kBrewTapOptions = {.flag_letters = "dhqv", .flag_names = kBrewTapFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewUntapOwnFlags[] = {"--force"};
constexpr auto kBrewUntapFlags = joined(kBrewCommonFlags, kBrewUntapOwnFlags);
constexpr OptionGrammar kBrewUntapOptions = {.flag_letters = "dfhqv", .flag_names = kBrewUntapFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewTapInfoOwnFlags[] = {"--installed", "--json"};
constexpr auto kBrewTapInfoFlags = joined(kBrewCommonFlags, kBrewTapInfoOwnFlags);
constexpr OptionGrammar kBrewTapInfoOptions = {.flag_letters = "dhqv", .flag_names = kBrewTapInfoFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewLinkOwnFlags[] = {"--HEAD", "--dry-run", "--force", "--overwrite"};
constexpr auto kBrewLinkFlags = joined(kBrewCommonFlags, kBrewLinkOwnFlags);
constexpr OptionGrammar kBrewLinkOptions = {.flag_letters = "dfhnqv", .flag_names = kBrewLinkFlags, .whole_long_names = true, .permutes = true};
// Serves autoremove as well, which takes the same single option of its own.
constexpr Names kBrewUnlinkOwnFlags[] = {"--dry-run"};
constexpr auto kBrewUnlinkFlags = joined(kBrewCommonFlags, kBrewUnlinkOwnFlags);
constexpr OptionGrammar kBrewUnlinkOptions = {.flag_letters = "dhnqv", .flag_names = kBrewUnlinkFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewCleanupOwnFlags[] = {"--dry-run", "--prune-prefix", "--scrub"};
// The value of --prune must be known as such here, or the number after it would be taken for the
// name of a formula. In deps the name is in the list of flags.
constexpr Names kBrewCleanupOwnValues[] = {"--prune"};
constexpr auto kBrewCleanupFlags = joined(kBrewCommonFlags, kBrewCleanupOwnFlags);
constexpr OptionGrammar kBrewCleanupOptions = {.flag_letters = "dhnqsv", .flag_names = kBrewCleanupFlags, .value_names = kBrewCleanupOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kBrewMissingOwnValues[] = {"--hide"};
constexpr OptionGrammar kBrewMissingOptions = {.flag_letters = "dhqv", .flag_names = kBrewCommonFlags, .value_names = kBrewMissingOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kBrewOptionsOwnFlags[] = {"--compact", "--eval-all", "--installed"};
// The value names one of brew's own commands, whose options are to be shown; it is not run. Hence
// it needs no row among the roles.
constexpr Names kBrewOptionsOwnValues[] = {"--command"};
constexpr auto kBrewOptionsFlags = joined(kBrewCommonFlags, kBrewOptionsOwnFlags);
constexpr OptionGrammar kBrewOptionsOptions = {.flag_letters = "dhqv", .flag_names = kBrewOptionsFlags, .value_names = kBrewOptionsOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kBrewCommandsOwnFlags[] = {"--include-aliases"};
constexpr auto kBrewCommandsFlags = joined(kBrewCommonFlags, kBrewCommandsOwnFlags);
constexpr OptionGrammar kBrewCommandsOptions = {.flag_letters = "dhqv", .flag_names = kBrewCommandsFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewMigrateOwnFlags[] = {
    "--cask", "--casks", "--dry-run", "--force", "--formula", "--formulae"};
constexpr auto kBrewMigrateFlags = joined(kBrewCommonFlags, kBrewMigrateOwnFlags);
constexpr OptionGrammar kBrewMigrateOptions = {.flag_letters = "dfhnqv", .flag_names = kBrewMigrateFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewHomeOwnFlags[] = {"--cask", "--casks", "--formula", "--formulae"};
constexpr auto kBrewHomeFlags = joined(kBrewCommonFlags, kBrewHomeOwnFlags);
constexpr OptionGrammar kBrewHomeOptions = {.flag_letters = "dhqv", .flag_names = kBrewHomeFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewGistLogsOwnFlags[] = {"--new-issue", "--private", "--with-hostname"};
constexpr auto kBrewGistLogsFlags = joined(kBrewCommonFlags, kBrewGistLogsOwnFlags);
constexpr OptionGrammar kBrewGistLogsOptions = {.flag_letters = "dhnpqv", .flag_names = kBrewGistLogsFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewLogOwnFlags[] = {
    "--cask", "--casks", "--formula", "--formulae", "--oneline", "--patch", "--stat"};
constexpr Names kBrewLogOwnValues[] = {"--max-count"};
constexpr auto kBrewLogFlags = joined(kBrewCommonFlags, kBrewLogOwnFlags);
// The letter n takes a number here, next to --max-count, and this is the only grammar of brew with
// a letter for a value. In install, link and cleanup n is a flag, so the word after it would be
// read as a formula there.
constexpr OptionGrammar kBrewLogOptions = {.flag_letters = "1dhpqv", .value_letters = "n", .flag_names = kBrewLogFlags, .value_names = kBrewLogOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kBrewReadallOwnFlags[] = {
    "--aliases", "--eval-all", "--no-simulate", "--syntax"};
constexpr Names kBrewReadallOwnValues[] = {"--arch", "--os"};
constexpr auto kBrewReadallFlags = joined(kBrewCommonFlags, kBrewReadallOwnFlags);
constexpr OptionGrammar kBrewReadallOptions = {.flag_letters = "dhqv", .flag_names = kBrewReadallFlags, .value_names = kBrewReadallOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kBrewTabOwnFlags[] = {
    "--cask", "--casks", "--formula", "--formulae", "--installed-on-request",
    "--no-installed-on-request"};
constexpr auto kBrewTabFlags = joined(kBrewCommonFlags, kBrewTabOwnFlags);
constexpr OptionGrammar kBrewTabOptions = {.flag_letters = "dhqv", .flag_names = kBrewTabFlags, .whole_long_names = true, .permutes = true};
// With --edit the command opens an editor on the alias, which unless_interactive refuses. Without
// it the alias is only shown or stored, and the command counts as running nothing further.
constexpr Names kBrewAliasOwnFlags[] = {"--edit"};
constexpr auto kBrewAliasFlags = joined(kBrewCommonFlags, kBrewAliasOwnFlags);
constexpr OptionGrammar kBrewAliasOptions = {.flag_letters = "dhqv", .flag_names = kBrewAliasFlags, .whole_long_names = true, .permutes = true};
constexpr Names kBrewServicesOwnFlags[] = {"--all", "--json", "--keep", "--no-wait"};
// The file given here is settings by way of kBrewRoles, the same row that serves bundle. For both
// commands the option is --file and has no letter.
constexpr Names kBrewServicesOwnValues[] = {"--file", "--max-wait", "--sudo-service-user"};
constexpr auto kBrewServicesFlags = joined(kBrewCommonFlags, kBrewServicesOwnFlags);
constexpr OptionGrammar kBrewServicesOptions = {.flag_letters = "dhqv", .flag_names = kBrewServicesFlags, .value_names = kBrewServicesOwnValues, .whole_long_names = true, .permutes = true};
// The grammar is used twice: the table reads the options with it, and brew_bundle_command uses it
// to find the first operand. An option missing here makes that function give up, so the command
// after exec would go unread.
constexpr Names kBrewBundleOwnFlags[] = {
    "--all", "--brews", "--cask", "--casks", "--check", "--cleanup", "--describe", "--force",
    "--formula", "--formulae", "--global", "--install", "--mas", "--no-lock", "--no-restart",
    "--no-upgrade", "--no-vscode", "--tap", "--taps", "--upgrade", "--vscode", "--whalebrew",
    "--zap"};
constexpr Names kBrewBundleOwnValues[] = {"--file", "--upgrade-formulae"};
constexpr auto kBrewBundleFlags = joined(kBrewCommonFlags, kBrewBundleOwnFlags);
constexpr OptionGrammar kBrewBundleOptions = {.flag_letters = "dhqv", .flag_names = kBrewBundleFlags, .value_names = kBrewBundleOwnValues, .whole_long_names = true, .permutes = true};
constexpr Names kBrewWhichFormulaOwnFlags[] = {"--explain"};
constexpr auto kBrewWhichFormulaFlags = joined(kBrewCommonFlags, kBrewWhichFormulaOwnFlags);
constexpr OptionGrammar kBrewWhichFormulaOptions = {.flag_letters = "dhqv", .flag_names = kBrewWhichFormulaFlags, .whole_long_names = true, .permutes = true};
// Without permutes the reading ends at the first operand, which is either a command or, after an
// option such as --prefix, a formula. The function brew_names_of tells the two cases apart by the
// options this grammar has read.
constexpr OptionGrammar kBrewOwnOptions = {.flag_letters = "dhqsv", .flag_names = kBrewFlags, .value_names = kBrewValues, .whole_long_names = true};
constexpr OptionGrammar kBrewOptions = {.flag_letters = "dhqsv", .flag_names = kBrewFlags, .value_names = kBrewValues, .whole_long_names = true, .permutes = true};
constexpr OptionGrammar kBrewCommonOptions = {.flag_letters = "dhqv", .flag_names = kBrewCommonFlags, .whole_long_names = true, .permutes = true};
// Three rows check for an interactive build, alias for its editor, and bundle looks for the
// command it runs; the template argument in each must be the grammar of the same row, or the check
// would read the options wrongly. The commands for editing, for a shell and for running Ruby are
// not listed, so lines with them are not read.
constexpr SubcommandGrammar kBrewSubcommands[] = {
    {.name = "install", .options = kBrewInstallOptions, .values = kBrewRoles, .command_of = unless_interactive<kBrewInstallOptions>},
    {.name = "reinstall", .options = kBrewReinstallOptions, .values = kBrewRoles, .command_of = unless_interactive<kBrewReinstallOptions>},
    {.name = "upgrade", .options = kBrewUpgradeOptions, .values = kBrewRoles, .command_of = unless_interactive<kBrewUpgradeOptions>},
    {.name = "uninstall", .options = kBrewUninstallOptions, .values = kBrewRoles},
    {.name = "remove", .options = kBrewUninstallOptions, .values = kBrewRoles},
    {.name = "rm", .options = kBrewUninstallOptions, .values = kBrewRoles},
    {.name = "fetch", .options = kBrewFetchOptions, .values = kBrewRoles},
    {.name = "info", .options = kBrewInfoOptions, .values = kBrewRoles},
    {.name = "abv", .options = kBrewInfoOptions, .values = kBrewRoles},
    {.name = "search", .options = kBrewSearchOptions, .values = kBrewRoles},
    {.name = "list", .options = kBrewListOptions, .values = kBrewRoles},
    {.name = "ls", .options = kBrewListOptions, .values = kBrewRoles},
    {.name = "deps", .options = kBrewDepsOptions, .values = kBrewRoles},
    {.name = "uses", .options = kBrewUsesOptions, .values = kBrewRoles},
    {.name = "outdated", .options = kBrewOutdatedOptions, .values = kBrewRoles},
    {.name = "leaves", .options = kBrewLeavesOptions, .values = kBrewRoles},
    {.name = "desc", .options = kBrewDescOptions, .values = kBrewRoles},
    {.name = "config", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "update-if-needed", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "update-reset", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "pin", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "unpin", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "shellenv", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "analytics", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "formulae", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "casks", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "developer", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "docs", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "postinstall", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "post_install", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "completions", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "unalias", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "command", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "nodenv-sync", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "pyenv-sync", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "rbenv-sync", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "setup-ruby", .options = kBrewCommonOptions, .values = kBrewRoles},
    {.name = "doctor", .options = kBrewDoctorOptions, .values = kBrewRoles},
    {.name = "dr", .options = kBrewDoctorOptions, .values = kBrewRoles},
    {.name = "update", .options = kBrewUpdateOptions, .values = kBrewRoles},
    {.name = "up", .options = kBrewUpdateOptions, .values = kBrewRoles},
    {.name = "tap", .options = kBrewTapOptions, .values = kBrewRoles},
    {.name = "untap", .options = kBrewUntapOptions, .values = kBrewRoles},
    {.name = "tap-info", .options = kBrewTapInfoOptions, .values = kBrewRoles},
    {.name = "link", .options = kBrewLinkOptions, .values = kBrewRoles},
    {.name = "ln", .options = kBrewLinkOptions, .values = kBrewRoles},
    {.name = "unlink", .options = kBrewUnlinkOptions, .values = kBrewRoles},
    {.name = "autoremove", .options = kBrewUnlinkOptions, .values = kBrewRoles},
    {.name = "cleanup", .options = kBrewCleanupOptions, .values = kBrewRoles},
    {.name = "missing", .options = kBrewMissingOptions, .values = kBrewRoles},
    {.name = "options", .options = kBrewOptionsOptions, .values = kBrewRoles},
    {.name = "commands", .options = kBrewCommandsOptions, .values = kBrewRoles},
    {.name = "migrate", .options = kBrewMigrateOptions, .values = kBrewRoles},
    {.name = "home", .options = kBrewHomeOptions, .values = kBrewRoles},
    {.name = "homepage", .options = kBrewHomeOptions, .values = kBrewRoles},
    {.name = "gist-logs", .options = kBrewGistLogsOptions, .values = kBrewRoles},
    {.name = "log", .options = kBrewLogOptions, .values = kBrewRoles},
    {.name = "readall", .options = kBrewReadallOptions, .values = kBrewRoles},
    {.name = "tab", .options = kBrewTabOptions, .values = kBrewRoles},
    {.name = "alias", .options = kBrewAliasOptions, .values = kBrewRoles, .command_of = unless_interactive<kBrewAliasOptions>},
    {.name = "services", .options = kBrewServicesOptions, .values = kBrewRoles},
    {.name = "bundle", .options = kBrewBundleOptions, .values = kBrewRoles, .command_of = brew_bundle_command},
    {.name = "which-formula", .options = kBrewWhichFormulaOptions, .values = kBrewRoles}};

// The function is declared before the table and defined after it, because the table needs its
// address. It tells three cases apart: no value when the line can't be read, an empty list when
// bundle runs no command, and the words of the command after exec, which can then be read as a
// line of their own.
std::optional<std::vector<Word>> brew_bundle_command(std::span<const Word> given) {
  // As in unless_interactive the span is copied to a vector for the reader. The positions it
  // returns are positions in this copy, so the lines below must index words and nothing else.
  const std::vector<Word> words(given.begin(), given.end());
  const ReadWords read = read_words(kBrewBundleOptions, words, 0);
  // An unlisted option may take a value or not, so the place of the first operand would be a
  // guess. Giving up here comes before the operands are used.
  if (read.unknown) return std::nullopt;
  // Plain brew bundle installs from its file and runs no command of the line. The test is needed
  // as well because front on an empty list is undefined.
  if (read.operands.empty()) return std::vector<Word>{};
  // The first operand is bundle's own command, wherever options stand around it. In --file F exec
  // make the operands begin at position 2, since F belongs to the option.
  const Word& named = words[read.operands.front()];
  // A word with an expansion could become exec or sh, so it is refused together with sh itself.
  // The literal test comes first, so the comparisons with sh and exec are made on fixed text.
  if (!is_literal(named) || named.text == "sh") return std::nullopt;
  // Other commands of bundle, such as check or dump, run nothing named on the line. They give an
  // empty list, not a refusal.
  if (named.text != "exec") return std::vector<Word>{};
  // Its options end at the command, as "--" ends them.
  std::size_t from = read.operands.front() + 1;
  // One separator after exec is skipped, and only one: it ends the options and is not part of the
  // command. For --file F exec -- make all, exec is at 2, from becomes 3 and then 4, and make all
  // is returned. The test of the size comes first because exec may be the last word.
  if (from < words.size() && words[from].text == "--") ++from;
  // From is at most the number of words, since it is one past a valid position or, after a
  // separator, one past another. With exec as the last word the range is empty, and the answer is
  // the same as for no command.
  return std::vector<Word>(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
}

// brew --prefix, --cellar, --cache, --repository, --env and the like are
// commands spelled as options: the words after them are formulae, read as
// brew info's.
std::optional<std::vector<std::string>> brew_names_of(std::span<const ReadOption> options,
                                                      std::string_view name) {
  // The options are those given before the first operand, and that operand arrives as name. In
  // brew --prefix openssl, openssl stands where a command would, and it is in no table of
  // commands; without this detour the line would not be read.
  for (const ReadOption& option : options) {
    // Only the options that act as commands are named. Flags such as --verbose or --quiet leave
    // the next word a command, so they must not be added here. A new option spelled this way needs
    // an entry here and in kBrewFlags, or it is unlisted before this function can see it.
    if (is_option(option, {"--prefix", "--cellar", "--cache", "--repository", "--repo", "--env",
                           "--caskroom", "--version", "--config"})) {
      // The answer puts a command in front of the name: --prefix openssl becomes info openssl. The
      // word info is looked up in kBrewSubcommands, so that row has to exist.
      return std::vector<std::string>{"info", std::string(name)};
    }
  }
  // No value says that the name is to be taken as it is, as a command of brew. This is the usual
  // case, as in brew --verbose install NAME.
  return std::nullopt;
}

// The name ends in a star, so the row stands for a family of variables and homebrew_variable sorts
// them by name. It is the one row here with its last field set, and the one whose function expects
// NAME=VALUE and not the value alone. The two go together and must be changed together.
constexpr ValueUse kBrewOwnEnvironment[] = {{"HOMEBREW_*", Use::Text, homebrew_variable, {}, true}};
// Brew runs git for its taps, so the variables that steer git are added to its own. They come from
// a shared table, so a change there reaches brew without a change here.
constexpr auto kBrewEnvironment = joined(kBrewOwnEnvironment, kGitRunEnvironment);
// Its files of variables: the user's, and those of its own prefix.
constexpr Names kBrewOwnSettings[] = {"~/.homebrew/brew.env", "~/.config/homebrew/brew.env",
                                      "/opt/homebrew/etc/homebrew/brew.env",
                                      "/home/linuxbrew/.linuxbrew/etc/homebrew/brew.env"};
// For the same reason git's files of settings are joined to the files of variables that brew reads
// itself.
constexpr auto kBrewSettings = joined(kBrewOwnSettings, kGitRunSettings);

// Each entry ties one program's tables together: the grammar for the words before the command, the
// roles for values, and the rows for each command. The options given here are the variants without
// permutes, so that the command's name is where the first grammar stops. The size follows from the
// entries, so a new program only needs an entry. Dnf, zypper and apk name no variables of their
// own.
const std::array kSystemPackageManagers = {
    ProgramGrammar{.name = "apt-get",
                   .options = kAptGetOwnOptions,
                   .values = kAptRoles,
                   .subcommands = kAptGetSubcommands,
                   .environment = kAptEnvironment},
    ProgramGrammar{.name = "apt",
                   .options = kAptOwnOptions,
                   .values = kAptRoles,
                   .subcommands = kAptSubcommands,
                   .environment = kAptEnvironment},
    ProgramGrammar{.name = "apt-cache",
                   .options = kAptCacheOwnOptions,
                   .values = kAptRoles,
                   .subcommands = kAptCacheSubcommands,
                   .environment = kAptEnvironment},
    ProgramGrammar{.name = "apt-mark",
                   .options = kAptMarkOwnOptions,
                   .values = kAptRoles,
                   .subcommands = kAptMarkSubcommands,
                   .environment = kAptEnvironment},
    ProgramGrammar{.name = "dnf",
                   .other_names = kDnfNames,
                   .options = kDnfOwnOptions,
                   .values = kDnfRoles,
                   .subcommands = kDnfSubcommands},
    ProgramGrammar{.name = "zypper",
                   .options = kZypperOwnOptions,
                   .values = kZypperRoles,
                   .subcommands = kZypperSubcommands},
    ProgramGrammar{.name = "apk",
                   .options = kApkOwnOptions,
                   .values = kApkRoles,
                   .subcommands = kApkSubcommands},
    ProgramGrammar{.name = "port",
                   .options = kPortOwnOptions,
                   .values = kPortRoles,
                   .subcommands = kPortSubcommands,
                   .environment = kPortEnvironment},
    ProgramGrammar{.name = "brew",
                   .options = kBrewOwnOptions,
                   .values = kBrewRoles,
                   .subcommands = kBrewSubcommands,
                   .alias = brew_names_of,
                   .environment = kBrewEnvironment,
                   .settings_files = kBrewSettings},
};

}  // namespace

// This is the only name the file lets out; all the rest is in the unnamed namespace. The span
// points into the constant table and copies nothing. The table has static storage, so the span
// stays valid until the program ends, and callers may keep it.
std::span<const ProgramGrammar> system_package_grammars() { return kSystemPackageManagers; }

}  // namespace vorandel_tools::policy::shell_line
