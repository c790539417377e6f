// The package managers of systems: apt-get, apt, apt-cache and apt-mark
// (apt 2.6), dnf and yum (dnf 4), zypper, apk, MacPorts' port and Homebrew's
// brew. A package's own scripts run when it is installed: that is the
// install's job, and stays outside. What is read is what the line chooses
// besides: apt's settings that run commands around dpkg (-o
// DPkg::Pre-Invoke::=CMD, a file of settings by -c or APT_CONFIG), dnf's
// and zypper's files of settings and plugins, another root whose hooks
// apk runs, brew's compiler and its HOMEBREW_ variables that name programs.
// A subcommand that opens an editor, a pager or a shell (apt edit-sources,
// brew edit, brew sh) is not listed: its words are judged as an unknown
// program's.

#include <array>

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
  if (!is_literal(value)) return unreadable_value(value);
  const std::string_view text = value.text;
  for (const std::string_view runs : {"--pre-invoke=", "--post-invoke="}) {
    if (text.starts_with(runs)) return {{Use::ShellLine, part_of(value, runs.size())}};
  }
  for (const std::string_view plain :
       {"--force-", "--no-force-", "--refuse-", "--log=", "--no-debsig", "--no-triggers",
        "--triggers", "--abort-after=", "--status-fd=", "--status-logger",
        "--path-exclude=", "--path-include=", "--verify-format="}) {
    if (text.starts_with(plain)) return {};
  }
  return unreadable_value(value);
}

// apt's settings ("-o Key=Value", "Key::=Value" adding to a list; keys of
// any case): the commands it runs through "sh -c" around dpkg and after an
// update are read as such; the programs, folders and files of settings it
// takes (Dir::*, dpkg's own options and tools, a proxy detector, a key
// verifier) are not read.
std::vector<ValueRun> apt_setting(const Word& value) {
  const std::size_t equals = value.text.find('=');
  std::string key = vorandel_platform::to_lower_ascii(value.text.substr(0, equals));
  if (key.find_first_of("$`*?[") != std::string::npos) return unreadable_value(value);
  while (key.ends_with(':')) key.pop_back();
  // Binary::apt-get::KEY is KEY for that program.
  if (key.starts_with("binary::")) {
    const std::size_t next = key.find("::", 8);
    if (next == std::string::npos) return {};
    key.erase(0, next + 2);
  }
  const Word setting = equals == std::string::npos ? literal_word("") : part_of(value, equals + 1);
  for (const std::string_view runs :
       {"dpkg::pre-invoke", "dpkg::post-invoke", "dpkg::pre-install-pkgs",
        "apt::update::pre-invoke", "apt::update::post-invoke", "apt::update::post-invoke-success",
        "apt::update::post-invoke-stats"}) {
    if (key == runs) return {{Use::ShellLine, setting}};
  }
  for (const std::string_view plain :
       {"dpkg::use-pty", "dpkg::progress", "dpkg::progress-fancy", "dpkg::lock::timeout"}) {
    if (key.starts_with(plain)) return {};
  }
  if (key == "dpkg::options") return dpkg_option(setting);
  // The lists of sources an update reads name no program.
  const bool dir = key == "dir" || (key.starts_with("dir::") && !key.starts_with("dir::cache") &&
                                    !key.starts_with("dir::log") && key != "dir::etc::sourcelist" &&
                                    key != "dir::etc::sourceparts");
  if (dir || key.starts_with("dpkg") || key.starts_with("apt::key") ||
      key.find("invoke") != std::string::npos || key.find("autodetect") != std::string::npos ||
      key.find("auto-detect") != std::string::npos || key.find("solver") != std::string::npos ||
      key.find("planner") != std::string::npos || key.find("command") != std::string::npos ||
      key.find("hook") != std::string::npos || key.find("script") != std::string::npos ||
      key.starts_with("rpm")) {
    return unreadable_value(value);
  }
  return {};
}

// debconf's frontends: the editor one opens the answers in EDITOR.
std::vector<ValueRun> debconf_frontend(const Word& value) {
  if (!is_literal(value) || vorandel_platform::to_lower_ascii(value.text) == "editor") {
    return unreadable_value(value);
  }
  return {};
}

constexpr Names kAptFlags[] = {"--help",
                               "--version",
                               "--quiet",
                               "--simulate",
                               "--just-print",
                               "--dry-run",
                               "--recon",
                               "--no-act",
                               "--yes",
                               "--assume-yes",
                               "--assume-no",
                               "--fix-broken",
                               "--ignore-missing",
                               "--fix-missing",
                               "--show-upgraded",
                               "--no-show-upgraded",
                               "--verbose-versions",
                               "--compile",
                               "--build",
                               "--ignore-hold",
                               "--with-new-pkgs",
                               "--no-upgrade",
                               "--only-upgrade",
                               "--allow-downgrades",
                               "--allow-remove-essential",
                               "--allow-change-held-packages",
                               "--force-yes",
                               "--print-uris",
                               "--purge",
                               "--reinstall",
                               "--list-cleanup",
                               "--no-list-cleanup",
                               "--trivial-only",
                               "--no-remove",
                               "--auto-remove",
                               "--autoremove",
                               "--no-auto-remove",
                               "--only-source",
                               "--diff-only",
                               "--dsc-only",
                               "--tar-only",
                               "--arch-only",
                               "--indep-only",
                               "--allow-unauthenticated",
                               "--allow-insecure-repositories",
                               "--allow-releaseinfo-change",
                               "--show-progress",
                               "--download-only",
                               "--no-download",
                               "--install-recommends",
                               "--no-install-recommends",
                               "--install-suggests",
                               "--no-install-suggests",
                               "--mark-auto",
                               "--color",
                               "--no-color",
                               "--full",
                               "--names-only",
                               "--important",
                               "--all-versions",
                               "--no-all-versions",
                               "--all-names",
                               "--recurse",
                               "--installed",
                               "--no-pre-depends",
                               "--no-depends",
                               "--no-recommends",
                               "--no-suggests",
                               "--no-conflicts",
                               "--no-breaks",
                               "--no-replaces",
                               "--no-enhances",
                               "--upgradable",
                               "--manual-installed",
                               "--generate",
                               "--no-generate",
                               "--target-only"};
constexpr Names kAptValues[] = {"--host-architecture",
                                "--build-profiles",
                                "--target-release",
                                "--default-release",
                                "--with-source",
                                "--config-file",
                                "--option",
                                "--solver",
                                "--planner",
                                "--error-on",
                                "--pkg-cache",
                                "--src-cache",
                                "--file"};
constexpr ValueUse kAptRoles[] = {{"o", Use::Text, apt_setting},
                                  {"--option", Use::Text, apt_setting},
                                  {"c", Use::Settings},
                                  {"--config-file", Use::Settings}};
constexpr OptionGrammar kAptOptions = {.flag_letters = "hvqsyfmuVbdnigA",
                                       .value_letters = "aPtcopf",
                                       .flag_names = kAptFlags,
                                       .value_names = kAptValues,
                                       .whole_long_names = true,
                                       .permutes = true};
constexpr OptionGrammar kAptOwnOptions = {.flag_letters = "hvqsyfmuVbdnigA",
                                          .value_letters = "aPtcop",
                                          .flag_names = kAptFlags,
                                          .value_names = kAptValues,
                                          .whole_long_names = true};
constexpr Names kAptGetCommands[] = {"update",
                                     "upgrade",
                                     "dselect-upgrade",
                                     "dist-upgrade",
                                     "full-upgrade",
                                     "install",
                                     "reinstall",
                                     "remove",
                                     "purge",
                                     "source",
                                     "build-dep",
                                     "satisfy",
                                     "check",
                                     "download",
                                     "clean",
                                     "autoclean",
                                     "auto-clean",
                                     "autoremove",
                                     "auto-remove",
                                     "changelog",
                                     "indextargets",
                                     "moo",
                                     "list",
                                     "search",
                                     "show",
                                     "showsrc",
                                     "policy",
                                     "depends",
                                     "rdepends",
                                     "why",
                                     "why-not",
                                     "showpkg",
                                     "stats",
                                     "dump",
                                     "dumpavail",
                                     "unmet",
                                     "pkgnames",
                                     "dotty",
                                     "xvcg",
                                     "madison",
                                     "gencaches",
                                     "auto",
                                     "manual",
                                     "minimize-manual",
                                     "showauto",
                                     "showmanual",
                                     "hold",
                                     "unhold",
                                     "showhold",
                                     "showinstall",
                                     "showremove",
                                     "showpurge"};
constexpr auto kAptSubcommands = subcommands_named(kAptGetCommands, kAptOptions, kAptRoles);
constexpr ValueUse kAptEnvironment[] = {{"APT_CONFIG", Use::Settings},
                                        {"DEBIAN_FRONTEND", Use::Text, debconf_frontend},
                                        {"DEBCONF_FRONTEND", Use::Text, debconf_frontend}};

// dnf's and yum's --setopt: the folders of plugins and of more settings.
std::vector<ValueRun> dnf_setting(const Word& value) {
  const std::string key =
      vorandel_platform::to_lower_ascii(value.text.substr(0, value.text.find('=')));
  if (!is_literal(value) || key.find("plugin") != std::string::npos ||
      key.find("reposdir") != std::string::npos || key.find("varsdir") != std::string::npos ||
      key.find("installroot") != std::string::npos) {
    return unreadable_value(value);
  }
  return {};
}
constexpr Names kDnfFlags[] = {"--assumeyes",
                               "--assumeno",
                               "--quiet",
                               "--verbose",
                               "--refresh",
                               "--best",
                               "--nobest",
                               "--allowerasing",
                               "--skip-broken",
                               "--skip-unavailable",
                               "--cacheonly",
                               "--nodocs",
                               "--downloadonly",
                               "--nogpgcheck",
                               "--noautoremove",
                               "--noplugins",
                               "--obsoletes",
                               "--showduplicates",
                               "--security",
                               "--bugfix",
                               "--enhancement",
                               "--newpackage",
                               "--help",
                               "--version",
                               "--debugsolver",
                               "--allowerasing",
                               "--installed",
                               "--available",
                               "--updates",
                               "--upgrades",
                               "--extras",
                               "--recent",
                               "--all",
                               "--userinstalled",
                               "--autoremove",
                               "--noautoremove",
                               "--downloadonly",
                               "--disableexcludes",
                               "--no-best",
                               "--4",
                               "--6"};
constexpr Names kDnfValues[] = {"--enablerepo",   "--disablerepo",
                                "--repo",         "--repoid",
                                "--releasever",   "--exclude",
                                "--excludepkgs",  "--setopt",
                                "--config",       "--installroot",
                                "--enableplugin", "--disableplugin",
                                "--downloaddir",  "--destdir",
                                "--forcearch",    "--advisory",
                                "--advisories",   "--bz",
                                "--cve",          "--sec-severity",
                                "--comment",      "--color",
                                "--debuglevel",   "--errorlevel",
                                "--rpmverbosity", "--randomwait",
                                "--repofrompath", "--disableexcludepkgs",
                                "--setvar",       "--use-host-config"};
constexpr ValueUse kDnfRoles[] = {{"--setopt", Use::Text, dnf_setting},
                                  {"c", Use::Settings},
                                  {"--config", Use::Settings},
                                  {"--installroot", Use::Text, program_folder}};
constexpr OptionGrammar kDnfOptions = {.flag_letters = "yqvCbh46",
                                       .value_letters = "xcdeR",
                                       .flag_names = kDnfFlags,
                                       .value_names = kDnfValues,
                                       .whole_long_names = true,
                                       .permutes = true};
constexpr OptionGrammar kDnfOwnOptions = {.flag_letters = "yqvCbh46",
                                          .value_letters = "xcdeR",
                                          .flag_names = kDnfFlags,
                                          .value_names = kDnfValues,
                                          .whole_long_names = true};
constexpr Names kDnfCommands[] = {"install",
                                  "in",
                                  "reinstall",
                                  "remove",
                                  "rm",
                                  "erase",
                                  "autoremove",
                                  "upgrade",
                                  "update",
                                  "up",
                                  "upgrade-minimal",
                                  "update-minimal",
                                  "downgrade",
                                  "distro-sync",
                                  "info",
                                  "list",
                                  "search",
                                  "se",
                                  "provides",
                                  "whatprovides",
                                  "repolist",
                                  "repoinfo",
                                  "makecache",
                                  "mc",
                                  "clean",
                                  "check-update",
                                  "check-upgrade",
                                  "check",
                                  "deplist",
                                  "repoquery",
                                  "rq",
                                  "download",
                                  "mark",
                                  "group",
                                  "groupinstall",
                                  "grouplist",
                                  "groupinfo",
                                  "groupremove",
                                  "module",
                                  "history",
                                  "alias"};
constexpr auto kDnfSubcommands = subcommands_named(kDnfCommands, kDnfOptions, kDnfRoles);
constexpr Names kDnfNames[] = {"yum", "dnf5", "microdnf"};

// zypper: its file of settings, another root, the folder of repositories.
constexpr Names kZypperFlags[] = {"--help",
                                  "--version",
                                  "--promptids",
                                  "--quiet",
                                  "--verbose",
                                  "--color",
                                  "--no-color",
                                  "--no-abbrev",
                                  "--non-interactive",
                                  "--non-interactive-include-reboot-patches",
                                  "--xmlout",
                                  "--ignore-unknown",
                                  "--no-refresh",
                                  "--no-cd",
                                  "--no-remote",
                                  "--disable-repositories",
                                  "--disable-system-resolvables",
                                  "--gpg-auto-import-keys",
                                  "--no-gpg-checks",
                                  "--no-confirm",
                                  "--force",
                                  "--auto-agree-with-licenses",
                                  "--auto-agree-with-product-licenses",
                                  "--dry-run",
                                  "--no-recommends",
                                  "--recommends",
                                  "--details",
                                  "--oldpackage",
                                  "--replacefiles",
                                  "--download-only",
                                  "--download-in-advance",
                                  "--download-in-heaps",
                                  "--download-as-needed",
                                  "--allow-unsigned-rpm",
                                  "--allow-downgrade",
                                  "--no-allow-downgrade",
                                  "--allow-name-change",
                                  "--allow-arch-change",
                                  "--allow-vendor-change",
                                  "--force-resolution",
                                  "--no-force-resolution",
                                  "--debug-solver",
                                  "--clean-deps",
                                  "--no-clean-deps",
                                  "--best-effort",
                                  "--installed-only",
                                  "--not-installed-only",
                                  "--match-exact",
                                  "--search-descriptions",
                                  "--case-sensitive"};
constexpr Names kZypperValues[] = {
    "--config",        "--userdata",       "--table-style",   "--reposd-dir", "--cache-dir",
    "--raw-cache-dir", "--solv-cache-dir", "--pkg-cache-dir", "--plus-repo",  "--plus-content",
    "--releasever",    "--root",           "--installroot",   "--repo",       "--from",
    "--type",          "--download",       "--capability"};
constexpr ValueUse kZypperRoles[] = {{"c", Use::Settings},
                                     {"--config", Use::Settings},
                                     {"D", Use::Text, program_folder},
                                     {"--reposd-dir", Use::Text, program_folder},
                                     {"R", Use::Text, program_folder},
                                     {"--root", Use::Text, program_folder},
                                     {"--installroot", Use::Text, program_folder}};
constexpr OptionGrammar kZypperOptions = {.flag_letters = "hVqvnxiyfldD",
                                          .value_letters = "cDCpRrtT",
                                          .flag_names = kZypperFlags,
                                          .value_names = kZypperValues,
                                          .whole_long_names = true,
                                          .permutes = true};
constexpr OptionGrammar kZypperOwnOptions = {.flag_letters = "hVqvnxi",
                                             .value_letters = "cDCpRt",
                                             .flag_names = kZypperFlags,
                                             .value_names = kZypperValues,
                                             .whole_long_names = true};
constexpr Names kZypperCommands[] = {
    "install",        "in", "remove",        "rm",  "update",         "up", "info",     "if",
    "search",         "se", "refresh",       "ref", "list-updates",   "lu", "patch",    "patches",
    "list-patches",   "lp", "dist-upgrade",  "dup", "verify",         "ve", "repos",    "lr",
    "packages",       "pa", "what-provides", "wp",  "clean",          "cc", "locks",    "ll",
    "addlock",        "al", "removelock",    "rl",  "source-install", "si", "download", "ps",
    "needs-rebooting"};
constexpr auto kZypperSubcommands =
    subcommands_named(kZypperCommands, kZypperOptions, kZypperRoles);

// apk: another root, whose commit hooks (etc/apk/commit_hooks.d) it runs.
constexpr Names kApkFlags[] = {"--help",
                               "--quiet",
                               "--verbose",
                               "--version",
                               "--interactive",
                               "--no-interactive",
                               "--allow-untrusted",
                               "--no-cache",
                               "--no-network",
                               "--no-progress",
                               "--progress",
                               "--purge",
                               "--update-cache",
                               "--force-broken-world",
                               "--force-non-repository",
                               "--force-old-apk",
                               "--force-overwrite",
                               "--force-refresh",
                               "--force-missing-repositories",
                               "--no-scripts",
                               "--no-commit-hooks",
                               "--print-arch",
                               "--initdb",
                               "--latest",
                               "--upgrade",
                               "--no-chown",
                               "--rdepends",
                               "--available",
                               "--clean-protected",
                               "--prune",
                               "--all",
                               "--installed",
                               "--orphaned",
                               "--exact",
                               "--description"};
constexpr Names kApkValues[] = {"--root",        "--repository",        "--arch",
                                "--cache-dir",   "--cache-max-age",     "--keys-dir",
                                "--progress-fd", "--repositories-file", "--wait",
                                "--virtual",     "--timeout",           "--preserve-env"};
constexpr ValueUse kApkRoles[] = {{"p", Use::Text, program_folder},
                                  {"--root", Use::Text, program_folder}};
constexpr OptionGrammar kApkOptions = {.flag_letters = "hqvViUlurasde",
                                       .value_letters = "pXt",
                                       .flag_names = kApkFlags,
                                       .value_names = kApkValues,
                                       .whole_long_names = true,
                                       .permutes = true};
constexpr OptionGrammar kApkOwnOptions = {.flag_letters = "hqvViU",
                                          .value_letters = "pX",
                                          .flag_names = kApkFlags,
                                          .value_names = kApkValues,
                                          .whole_long_names = true};
constexpr Names kApkCommands[] = {"add",     "del",      "fix",   "update", "upgrade", "cache",
                                  "info",    "list",     "dot",   "policy", "search",  "stats",
                                  "version", "manifest", "fetch", "verify", "audit"};
constexpr auto kApkSubcommands = subcommands_named(kApkCommands, kApkOptions, kApkRoles);

// MacPorts' port: a file of its commands (-F) is read as settings.
constexpr ValueUse kPortRoles[] = {{"F", Use::Settings}};
constexpr Names kPortCommands[] = {
    "install",        "uninstall",  "upgrade",     "info",      "search",   "deps",
    "rdeps",          "activate",   "deactivate",  "installed", "outdated", "selfupdate",
    "sync",           "clean",      "contents",    "provides",  "variants", "list",
    "echo",           "location",   "notes",       "select",    "reclaim",  "setrequested",
    "unsetrequested", "dependents", "rdependents", "log",       "version",  "usage",
    "help",           "fetch",      "checksum",    "extract",   "patch",    "configure",
    "build",          "destroot",   "load",        "unload",    "reload"};
constexpr OptionGrammar kPortOptions = {
    .flag_letters = "vdqNfosbckpxtynRuA", .value_letters = "DF", .permutes = true};
constexpr auto kPortSubcommands = subcommands_named(kPortCommands, kPortOptions, kPortRoles);
constexpr ValueUse kPortEnvironment[] = {{"PORTSRC", Use::Settings}};

// Homebrew's variables: those that name a program it runs (an editor, a
// browser, its curl, git, svn and compiler, a wrapper it runs itself by),
// and the file of ssh settings its git uses, are read; those of its manual
// that only choose, say or store something run nothing; another HOMEBREW_
// variable is not read.
std::vector<ValueRun> homebrew_variable(const Word& setting) {
  const std::size_t equals = setting.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string_view name = std::string_view(setting.text).substr(0, equals);
  if (!name.starts_with("HOMEBREW_")) return {};
  const Word value = part_of(setting, equals + 1);
  for (const std::string_view program : {"HOMEBREW_BROWSER", "HOMEBREW_CC", "HOMEBREW_CXX",
                                         "HOMEBREW_CURL_PATH", "HOMEBREW_GIT_PATH", "HOMEBREW_SVN",
                                         "HOMEBREW_FORCE_BREW_WRAPPER", "HOMEBREW_BREW_WRAPPER"}) {
    if (name == program) return program_named(value);
  }
  if (name == "HOMEBREW_EDITOR" || name == "HOMEBREW_VISUAL") return command_line(value);
  for (const std::string_view settings :
       {"HOMEBREW_SSH_CONFIG_PATH", "HOMEBREW_CURLRC", "HOMEBREW_BAT_CONFIG_PATH"}) {
    if (name == settings) return {{Use::Settings, value}};
  }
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
  for (const std::string_view plain : kPlain) {
    if (name == plain) return {};
  }
  return unreadable_value(setting);
}

constexpr Names kBrewFlags[] = {"--help",
                                "--quiet",
                                "--verbose",
                                "--force",
                                "--dry-run",
                                "--build-from-source",
                                "--force-bottle",
                                "--ignore-dependencies",
                                "--only-dependencies",
                                "--HEAD",
                                "--fetch-HEAD",
                                "--keep-tmp",
                                "--debug-symbols",
                                "--build-bottle",
                                "--skip-post-install",
                                "--skip-link",
                                "--display-times",
                                "--ask",
                                "--formula",
                                "--formulae",
                                "--cask",
                                "--casks",
                                "--binaries",
                                "--no-binaries",
                                "--require-sha",
                                "--quarantine",
                                "--no-quarantine",
                                "--adopt",
                                "--skip-cask-deps",
                                "--zap",
                                "--overwrite",
                                "--greedy",
                                "--greedy-latest",
                                "--greedy-auto-updates",
                                "--json",
                                "--installed",
                                "--eval-all",
                                "--all",
                                "--versions",
                                "--pinned",
                                "--full-name",
                                "--multiple",
                                "--tree",
                                "--recursive",
                                "--include-build",
                                "--include-optional",
                                "--include-test",
                                "--skip-recommended",
                                "--include-requirements",
                                "--annotate",
                                "--direct",
                                "--union",
                                "--top-level",
                                "--missing",
                                "--1",
                                "--prune-prefix",
                                "--scrub",
                                "--desc",
                                "--search",
                                "--name",
                                "--description",
                                "--github",
                                "--analytics",
                                "--days",
                                "--category",
                                "--fetch-HEAD",
                                "--no-simulate",
                                "--force-auto-update",
                                "--merge",
                                "--auto-update",
                                "--preinstall",
                                "--retry",
                                "--deps",
                                "--no-upgrade",
                                "--overwrite",
                                "--ignore-pinned",
                                "--shallow",
                                "--no-shallow",
                                "--repair",
                                "--eval-all",
                                "--list-checks",
                                "--audit-debug",
                                "--quiet",
                                "--global",
                                "--installed-on-request",
                                "--installed-as-dependency",
                                "--poured-from-bottle",
                                "--built-from-source",
                                "--linked",
                                "--unbrewed",
                                "--config",
                                "--no-rebuild",
                                "--source",
                                "--prefix",
                                "--cellar",
                                "--cache",
                                "--repo",
                                "--repository",
                                "--version",
                                "--env"};
constexpr Names kBrewValues[] = {"--cc",
                                 "--env",
                                 "--bottle-arch",
                                 "--appdir",
                                 "--keyboard-layoutdir",
                                 "--colorpickerdir",
                                 "--prefpanedir",
                                 "--qlplugindir",
                                 "--mdimporterdir",
                                 "--dictionarydir",
                                 "--fontdir",
                                 "--servicedir",
                                 "--input-methoddir",
                                 "--internet-plugindir",
                                 "--audio-unit-plugindir",
                                 "--vst-plugindir",
                                 "--vst3-plugindir",
                                 "--screen-saverdir",
                                 "--language",
                                 "--os",
                                 "--arch",
                                 "--bottle-tag",
                                 "--prune",
                                 "--custom-remote",
                                 "--force-auto-update",
                                 "--max-count",
                                 "--oneline"};
constexpr ValueUse kBrewRoles[] = {{"--cc", Use::Text, program_named}};
constexpr OptionGrammar kBrewOptions = {.flag_letters = "hqvfnsr1l",
                                        .flag_names = kBrewFlags,
                                        .value_names = kBrewValues,
                                        .whole_long_names = true,
                                        .permutes = true};
constexpr OptionGrammar kBrewOwnOptions = {.flag_letters = "hqvfn",
                                           .flag_names = kBrewFlags,
                                           .value_names = kBrewValues,
                                           .whole_long_names = true};
constexpr Names kBrewCommands[] = {"install",
                                   "reinstall",
                                   "upgrade",
                                   "uninstall",
                                   "remove",
                                   "rm",
                                   "fetch",
                                   "info",
                                   "abv",
                                   "search",
                                   "list",
                                   "ls",
                                   "deps",
                                   "uses",
                                   "outdated",
                                   "leaves",
                                   "desc",
                                   "config",
                                   "doctor",
                                   "dr",
                                   "update",
                                   "up",
                                   "tap",
                                   "untap",
                                   "tap-info",
                                   "pin",
                                   "unpin",
                                   "link",
                                   "ln",
                                   "unlink",
                                   "cleanup",
                                   "autoremove",
                                   "missing",
                                   "options",
                                   "commands",
                                   "shellenv",
                                   "analytics",
                                   "migrate",
                                   "formulae",
                                   "casks",
                                   "developer",
                                   "docs",
                                   "update-if-needed",
                                   "unalias",
                                   "alias"};
constexpr auto kBrewSubcommands = subcommands_named(kBrewCommands, kBrewOptions, kBrewRoles);
constexpr ValueUse kBrewOwnEnvironment[] = {{"HOMEBREW_*", Use::Text, homebrew_variable, {}, true}};
constexpr auto kBrewEnvironment = joined(kBrewOwnEnvironment, kGitRunEnvironment);
// Its files of variables: the user's, and those of its own prefix.
constexpr Names kBrewOwnSettings[] = {"~/.homebrew/brew.env", "~/.config/homebrew/brew.env",
                                      "/opt/homebrew/etc/homebrew/brew.env",
                                      "/home/linuxbrew/.linuxbrew/etc/homebrew/brew.env"};
constexpr auto kBrewSettings = joined(kBrewOwnSettings, kGitRunSettings);

const std::array kSystemPackageManagers = {
    ProgramGrammar{.name = "apt-get",
                   .options = kAptOwnOptions,
                   .values = kAptRoles,
                   .subcommands = kAptSubcommands,
                   .environment = kAptEnvironment},
    ProgramGrammar{.name = "apt",
                   .options = kAptOwnOptions,
                   .values = kAptRoles,
                   .subcommands = kAptSubcommands,
                   .environment = kAptEnvironment},
    ProgramGrammar{.name = "apt-cache",
                   .options = kAptOwnOptions,
                   .values = kAptRoles,
                   .subcommands = kAptSubcommands,
                   .environment = kAptEnvironment},
    ProgramGrammar{.name = "apt-mark",
                   .options = kAptOwnOptions,
                   .values = kAptRoles,
                   .subcommands = kAptSubcommands,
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
                   .options = {.flag_letters = "vdqNfosbckpxtynRuA", .value_letters = "DF"},
                   .values = kPortRoles,
                   .subcommands = kPortSubcommands,
                   .environment = kPortEnvironment},
    ProgramGrammar{.name = "brew",
                   .options = kBrewOwnOptions,
                   .subcommands = kBrewSubcommands,
                   .environment = kBrewEnvironment,
                   .settings_files = kBrewSettings},
};

}  // namespace

std::span<const ProgramGrammar> system_package_grammars() { return kSystemPackageManagers; }

}  // namespace vorandel_tools::policy::shell_line
