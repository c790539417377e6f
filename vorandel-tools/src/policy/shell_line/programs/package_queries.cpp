// The system's package databases, asked about packages by name: "dpkg -l
// git", "dpkg -s git", "dpkg-query -W git", "rpm -q git", "pkgutil --pkgs".
// A package's name is no command. Their roads to a command are read here:
//   - dpkg's hooks (--pre-invoke, --post-invoke, --status-logger), shell
//     lines, and its ~/.dpkg.cfg, which may set them; the database folder
//     (--admindir, --root, DPKG_ADMINDIR, DPKG_ROOT) whose maintainer scripts
//     it runs; the pager (DPKG_PAGER, PAGER) and the shell of a conffile
//     prompt (DPKG_SHELL, SHELL);
//   - rpm's macros, which run shell lines ("%(cmd)") and Lua ("%{lua:...}")
//     as they expand: an expression (-E, --eval), a definition (-D,
//     --define), a query format that holds one is not read; its macro and
//     rc files (--macros, --rcfile, --load, ~/.rpmmacros, ~/.rpmrc, the
//     folder RPM_CONFIGDIR names), popt's aliases (~/.popt, which may make
//     any option run a program), and --pipe's command.
// Installing a package runs that package's own scripts: that is what an
// install is for, and stays outside the reading, as for any package
// manager.
//
// Read as dpkg 1.21 and rpm 4.18 (Debian 12) take their words, and pkgutil
// as macOS 14's manual gives it (it runs nothing, whatever its words).

#include <algorithm>
#include <array>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {
// Its own names, apart from the other tables' where files are compiled
// together.
namespace package_queries {
namespace {

using Names = std::string_view;

// A folder whose maintainer scripts dpkg runs as it configures or removes
// packages ("--admindir=DIR", "--root=DIR").
std::vector<ValueRun> database_folder(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  return {{Use::Settings, literal_word(value.text + "/")}};
}

// rpm expands a macro's text as it reads it: "%(...)" runs a shell line,
// "%{lua:...}" Lua, "%[...]" an expression, "%{expand:...}" and
// "%{load:...}" what they build or load. Text without them expands to
// values rpm knows ("%{_arch}", "%{dist}").
std::vector<ValueRun> rpm_macro_text(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  for (const std::string_view part : {"%(", "%[", "lua", "expand", "load"}) {
    if (value.text.find(part) != std::string::npos) return {{Use::Unreadable, value}};
  }
  return {};
}

// rpm's lists of macro and rc files, apart by ":".
std::vector<ValueRun> rpm_settings_files(const Word& value) {
  if (!is_literal(value)) return {{Use::Unreadable, value}};
  std::vector<ValueRun> runs;
  std::size_t from = 0;
  while (from <= value.text.size()) {
    const std::size_t colon = std::min(value.text.find(':', from), value.text.size());
    if (colon > from)
      runs.push_back({Use::Settings, literal_word(value.text.substr(from, colon - from))});
    from = colon + 1;
  }
  return runs;
}

// Sorted, for OptionGrammar::sorted_names: dpkg's --force-THING[,THING...],
// --no-force- and --refuse- take their things glued to that head.
constexpr Names kDpkgFlags[] = {"--assert-help",
                                "--assert-long-filenames",
                                "--assert-multi-arch",
                                "--assert-multi-conrep",
                                "--assert-protected-field",
                                "--assert-support-predepends",
                                "--assert-versioned-provides",
                                "--assert-working-epoch",
                                "--audit",
                                "--auto-deconfigure",
                                "--build",
                                "--clear-avail",
                                "--clear-selections",
                                "--compare-versions",
                                "--configure",
                                "--contents",
                                "--control",
                                "--ctrl-tarfile",
                                "--dry-run",
                                "--extract",
                                "--field",
                                "--force-help",
                                "--forget-old-unavail",
                                "--fsys-tarfile",
                                "--get-selections",
                                "--help",
                                "--info",
                                "--install",
                                "--list",
                                "--listfiles",
                                "--merge-avail",
                                "--no-act",
                                "--no-debsig",
                                "--no-pager",
                                "--no-triggers",
                                "--pending",
                                "--predep-package",
                                "--print-architecture",
                                "--print-avail",
                                "--print-foreign-architectures",
                                "--purge",
                                "--record-avail",
                                "--recursive",
                                "--refuse-downgrade",
                                "--remove",
                                "--robot",
                                "--search",
                                "--selected-only",
                                "--set-selections",
                                "--simulate",
                                "--skip-same-version",
                                "--status",
                                "--triggers",
                                "--triggers-only",
                                "--unpack",
                                "--update-avail",
                                "--verify",
                                "--version",
                                "--vextract",
                                "--yet-to-unpack"};
constexpr Names kDpkgValues[] = {"--abort-after",
                                 "--add-architecture",
                                 "--admindir",
                                 "--debug",
                                 "--ignore-depends",
                                 "--instdir",
                                 "--log",
                                 "--path-exclude",
                                 "--path-include",
                                 "--post-invoke",
                                 "--pre-invoke",
                                 "--remove-architecture",
                                 "--root",
                                 "--status-fd",
                                 "--status-logger",
                                 "--validate-archname",
                                 "--validate-pkgname",
                                 "--validate-trigname",
                                 "--validate-version",
                                 "--verify-format"};
constexpr Names kDpkgGlued[] = {"--force-", "--no-force-", "--refuse-"};
constexpr ValueUse kDpkgRoles[] = {
    {"--pre-invoke", Use::ShellLine},           {"--post-invoke", Use::ShellLine},
    {"--status-logger", Use::ShellLine},        {"--admindir", Use::Settings, database_folder},
    {"--root", Use::Settings, database_folder}, {"--instdir", Use::Settings, database_folder}};
constexpr ValueUse kDpkgEnvironment[] = {{"DPKG_PAGER", Use::ShellLine},
                                         {"PAGER", Use::ShellLine},
                                         {"DPKG_SHELL", Use::Program},
                                         {"SHELL", Use::Program},
                                         {"DPKG_ADMINDIR", Use::Settings, database_folder},
                                         {"DPKG_ROOT", Use::Settings, database_folder}};
constexpr Names kDpkgSettings[] = {"~/.dpkg.cfg"};

constexpr Names kDpkgQueryFlags[] = {
    "--status",  "--print-avail",  "--listfiles",    "--list",         "--show",
    "--search",  "--control-list", "--control-show", "--control-path", "--help",
    "--version", "--load-avail",   "--no-pager"};
constexpr Names kDpkgQueryValues[] = {"--admindir", "--root", "--showformat"};
constexpr ValueUse kDpkgQueryEnvironment[] = {{"DPKG_PAGER", Use::ShellLine},
                                              {"PAGER", Use::ShellLine}};

constexpr Names kRpmFlags[] = {"--all",           "--file",
                               "--path",          "--group",
                               "--package",       "--pkgid",
                               "--hdrid",         "--tid",
                               "--querybynumber", "--query",
                               "--triggeredby",   "--whatconflicts",
                               "--whatrequires",  "--whatobsoletes",
                               "--whatprovides",  "--whatrecommends",
                               "--whatsuggests",  "--whatsupplements",
                               "--whatenhances",  "--nomanifest",
                               "--configfiles",   "--docfiles",
                               "--licensefiles",  "--artifactfiles",
                               "--noghost",       "--noconfig",
                               "--noartifact",    "--dump",
                               "--list",          "--state",
                               "--verify",        "--nofiledigest",
                               "--nofiles",       "--nodeps",
                               "--noscript",      "--noscripts",
                               "--nolinkto",      "--nosize",
                               "--nouser",        "--nogroup",
                               "--nomtime",       "--nomode",
                               "--nordev",        "--allfiles",
                               "--allmatches",    "--badreloc",
                               "--erase",         "--excludedocs",
                               "--includedocs",   "--force",
                               "--force-debian",  "--freshen",
                               "--hash",          "--ignorearch",
                               "--ignoreos",      "--ignoresize",
                               "--noverify",      "--install",
                               "--justdb",        "--nodb",
                               "--nocontexts",    "--nocaps",
                               "--noorder",       "--notriggers",
                               "--oldpackage",    "--percent",
                               "--replacefiles",  "--replacepkgs",
                               "--test",          "--upgrade",
                               "--reinstall",     "--restore",
                               "--setperms",      "--setugids",
                               "--setcaps",       "--noplugins",
                               "--nodigest",      "--nosignature",
                               "--querytags",     "--showrc",
                               "--quiet",         "--verbose",
                               "--version",       "--scripts",
                               "--conflicts",     "--obsoletes",
                               "--provides",      "--requires",
                               "--recommends",    "--suggests",
                               "--supplements",   "--enhances",
                               "--info",          "--changelog",
                               "--changes",       "--xml",
                               "--triggers",      "--triggerscripts",
                               "--filetriggers",  "--last",
                               "--dupes",         "--filesbypkg",
                               "--fileclass",     "--filecolor",
                               "--fileprovide",   "--filerequire",
                               "--filecaps",      "--checksig",
                               "--import",        "--initdb",
                               "--rebuilddb",     "--verifydb",
                               "--help",          "--usage"};
constexpr Names kRpmValues[] = {"--queryformat", "--qf",     "--excludepath", "--prefix",
                                "--relocate",    "--define", "--predefine",   "--undefine",
                                "--eval",        "--target", "--macros",      "--load",
                                "--rcfile",      "--root",   "--dbpath",      "--pipe"};
constexpr ValueUse kRpmRoles[] = {{"D", Use::Unreadable, rpm_macro_text},
                                  {"--define", Use::Unreadable, rpm_macro_text},
                                  {"--predefine", Use::Unreadable, rpm_macro_text},
                                  {"E", Use::Unreadable, rpm_macro_text},
                                  {"--eval", Use::Unreadable, rpm_macro_text},
                                  {"--queryformat", Use::Unreadable, rpm_macro_text},
                                  {"--qf", Use::Unreadable, rpm_macro_text},
                                  {"--macros", Use::Settings, rpm_settings_files},
                                  {"--rcfile", Use::Settings, rpm_settings_files},
                                  {"--load", Use::Settings},
                                  {"--pipe", Use::ShellLine}};
constexpr ValueUse kRpmEnvironment[] = {{"RPM_CONFIGDIR", Use::Settings, database_folder}};
constexpr Names kRpmSettings[] = {"~/.rpmmacros", "~/.rpmrc", "~/.config/rpm/", "~/.popt"};

const std::array kPackageQueries = {
    // dpkg reads its options up to the first operand, long names whole.
    ProgramGrammar{.name = "dpkg",
                   .options = {.flag_letters = "iArPVslpLSCOEGBRacbexXIf?",
                               .value_letters = "D",
                               .flag_names = kDpkgFlags,
                               .value_names = kDpkgValues,
                               .whole_long_names = true,
                               .glued_names = kDpkgGlued,
                               .sorted_names = true},
                   .values = kDpkgRoles,
                   .environment = kDpkgEnvironment,
                   .settings_files = kDpkgSettings},
    ProgramGrammar{.name = "dpkg-query",
                   .options = {.flag_letters = "spLlWSc?",
                               .value_letters = "f",
                               .flag_names = kDpkgQueryFlags,
                               .value_names = kDpkgQueryValues,
                               .whole_long_names = true},
                   .environment = kDpkgQueryEnvironment},
    // popt: options among the operands, long names whole.
    ProgramGrammar{.name = "rpm",
                   .options = {.flag_letters = "afgpqcdLAlshieFUVKvR?",
                               .value_letters = "DEr",
                               .flag_names = kRpmFlags,
                               .value_names = kRpmValues,
                               .whole_long_names = true,
                               .permutes = true},
                   .values = kRpmRoles,
                   .environment = kRpmEnvironment,
                   .settings_files = kRpmSettings},
    ProgramGrammar{.name = "pkgutil", .options = {.permutes = true, .lenient = true}},
};

}  // namespace
}  // namespace package_queries

std::span<const ProgramGrammar> package_query_grammars() {
  return package_queries::kPackageQueries;
}

}  // namespace vorandel_tools::policy::shell_line
