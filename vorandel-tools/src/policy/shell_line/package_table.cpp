/*
 * Decides whether the words given to a package manager amount to a listed subcommand, package
 * names and everyday options, with no part left to be known when the line runs. Constant tables
 * give each manager its subcommands and an OptionGrammar, and managers that share a command line
 * share the same arrays. names_only_packages finds the manager's entry and walks the words once
 * from left to right, handing each option word to read_option, which may move the index on past a
 * value. A false answer means only that the words could not be vouched for here, not that they are
 * wrong. Nothing is written outside local variables.
 */
#include "policy/shell_line/package_table.h"

#include <algorithm>

#include "policy/shell_line/option_grammar.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;
using NameList = std::span<const std::string_view>;

// One manager's row in the table. It holds views and spans, not copies, so the arrays it points at
// must outlive it, as the constant arrays at namespace scope do.
struct PackageManager {
  // Compared whole with the program's name, so a second name for the same tool needs a row of its
  // own, as "pip" and "pip3" have.
  std::string_view name;
  // The subcommands whose operands are package names (or a package's file,
  // folder or address, which its own code builds from, as "make" builds).
  NameList subcommands;
  // The options listed, long ones spelled out.
  OptionGrammar options;
};

// A manager's options: short ones that may be grouped ("-qy"), long ones
// taken only whole.
constexpr OptionGrammar options(std::string_view flag_letters, std::string_view value_letters,
                                NameList flag_names, NameList value_names) {
  // The fields named here must keep the order in which OptionGrammar declares them, as designated
  // initializers require. Those left out keep their defaults: no permuting, no lenient reading, no
  // optional letters. Permuting is not needed, because names_only_packages does its own walk over
  // options and operands. With whole names only, "--quie" does not stand for "--quiet".
  return {.flag_letters = flag_letters,
          .value_letters = value_letters,
          .flag_names = flag_names,
          .value_names = value_names,
          .whole_long_names = true};
}

// The options below are the everyday ones that only choose what is
// installed, from where, and how much is said. Left out on purpose, and so
// judged as an unknown program's words: those that set any configuration
// (apt's -o and -c, which can set DPkg::Pre-Invoke; dnf's --setopt; cargo's
// --config, which can set a runner), name a program or a shell to use
// (brew's --cc, npm's --script-shell), open a shell (brew's --debug and
// --interactive) or install below another root.

constexpr std::string_view kBrewCommands[] = {
    "install", "reinstall", "upgrade", "uninstall", "remove", "rm",   "fetch",
    "info",    "search",    "list",    "ls",        "deps",   "uses", "outdated"};
// A name listed as a flag is accepted only bare. The grammar lets a flag carry a value after "=",
// but read_option turns that down, so "--json" passes and "--json=v2" does not.
constexpr std::string_view kBrewFlags[] = {"--cask",
                                           "--casks",
                                           "--formula",
                                           "--formulae",
                                           "--force",
                                           "--verbose",
                                           "--quiet",
                                           "--build-from-source",
                                           "--HEAD",
                                           "--fetch-HEAD",
                                           "--ignore-dependencies",
                                           "--only-dependencies",
                                           "--force-bottle",
                                           "--overwrite",
                                           "--dry-run",
                                           "--no-quarantine",
                                           "--quarantine",
                                           "--require-sha",
                                           "--keep-tmp",
                                           "--display-times",
                                           "--greedy",
                                           "--zap",
                                           "--json",
                                           "--installed"};

// Shared by "apt" and "apt-get", so a subcommand added here is accepted for both.
constexpr std::string_view kAptCommands[] = {"install", "remove",       "purge",    "reinstall",
                                             "upgrade", "full-upgrade", "download", "autoremove",
                                             "show",    "search",       "policy"};
// The "apt-cache" row pairs these with kAptFlags but with no value names and the single letter
// "q", so "-t" and "--target-release" are listed for "apt" and not for it.
constexpr std::string_view kAptCacheCommands[] = {"show",    "showpkg",  "policy",
                                                  "depends", "rdepends", "search"};
constexpr std::string_view kAptFlags[] = {"--yes",
                                          "--assume-yes",
                                          "--assume-no",
                                          "--quiet",
                                          "--simulate",
                                          "--dry-run",
                                          "--just-print",
                                          "--no-act",
                                          "--recon",
                                          "--download-only",
                                          "--fix-broken",
                                          "--fix-missing",
                                          "--ignore-missing",
                                          "--no-download",
                                          "--verbose-versions",
                                          "--no-install-recommends",
                                          "--install-recommends",
                                          "--no-install-suggests",
                                          "--install-suggests",
                                          "--reinstall",
                                          "--purge",
                                          "--autoremove",
                                          "--auto-remove",
                                          "--only-upgrade",
                                          "--no-upgrade",
                                          "--allow-downgrades",
                                          "--allow-change-held-packages",
                                          "--show-upgraded",
                                          "--no-show-upgraded",
                                          "--show-progress",
                                          "--print-uris",
                                          "--with-new-pkgs"};
// Which list a name stands in decides how the next word is read. In "apt --target-release stable
// install curl" the word "stable" is taken as the value; were the name among the flags, "stable"
// would be tested as the subcommand and the whole line turned down.
constexpr std::string_view kAptValues[] = {"--target-release", "--default-release",
                                           "--host-architecture"};

// Short forms such as "in" and "rm" need entries of their own, since the subcommand is compared
// whole and not by prefix. "dnf" and "yum" share this list.
constexpr std::string_view kDnfCommands[] = {
    "install", "in", "remove",    "rm",   "erase",  "reinstall", "upgrade",
    "update",  "up", "downgrade", "info", "search", "list",      "provides"};
constexpr std::string_view kDnfFlags[] = {
    "--assumeyes", "--assumeno",     "--quiet",       "--verbose",   "--refresh", "--best",
    "--nobest",    "--allowerasing", "--skip-broken", "--cacheonly", "--nodocs"};
// These may be written "--repo=updates" or "--repo updates". Either way the value must be literal
// text, but what it says is not looked at.
constexpr std::string_view kDnfValues[] = {"--enablerepo", "--disablerepo", "--repo",
                                           "--releasever", "--exclude"};

constexpr std::string_view kZypperCommands[] = {"install", "in",   "remove", "rm",     "update",
                                                "up",      "info", "if",     "search", "se"};
constexpr std::string_view kZypperFlags[] = {"--non-interactive",
                                             "--quiet",
                                             "--verbose",
                                             "--no-refresh",
                                             "--no-confirm",
                                             "--force",
                                             "--auto-agree-with-licenses",
                                             "--dry-run",
                                             "--no-recommends",
                                             "--recommends",
                                             "--details"};
constexpr std::string_view kZypperValues[] = {"--repo", "--from"};

constexpr std::string_view kApkCommands[] = {"add", "del", "upgrade", "info", "search", "fix"};
constexpr std::string_view kApkFlags[] = {"--no-cache",   "--update-cache", "--quiet",
                                          "--verbose",    "--upgrade",      "--latest",
                                          "--no-progress"};
constexpr std::string_view kApkValues[] = {"--virtual", "--repository"};

// This manager's row has letters only: both of its lists of long names are empty, so no long
// option is listed for it.
constexpr std::string_view kPortCommands[] = {"install", "uninstall", "upgrade",  "info",
                                              "search",  "deps",      "activate", "deactivate"};

// Only the first operand is looked up here. With "run" not in the list, "npm run build" is
// answered false at "run", before "build" is reached.
constexpr std::string_view kNpmCommands[] = {
    "install", "i",       "add",  "uninstall", "un",   "remove", "rm",       "r",  "update",
    "up",      "upgrade", "view", "info",      "show", "v",      "outdated", "ls", "list"};
constexpr std::string_view kNpmFlags[] = {
    "--global",           "--save-dev",    "--save",           "--save-prod",  "--save-optional",
    "--save-exact",       "--save-bundle", "--save-peer",      "--no-save",    "--legacy-peer-deps",
    "--strict-peer-deps", "--force",       "--no-audit",       "--no-fund",    "--prefer-offline",
    "--prefer-online",    "--offline",     "--ignore-scripts", "--production", "--dry-run",
    "--no-package-lock",  "--silent",      "--quiet"};
constexpr std::string_view kNpmValues[] = {"--omit", "--include", "--registry", "--tag",
                                           "--workspace"};

constexpr std::string_view kPnpmCommands[] = {"add", "install", "i",  "remove", "rm", "uninstall",
                                              "un",  "update",  "up", "upgrade"};
constexpr std::string_view kPnpmFlags[] = {
    "--global",    "--save-dev",       "--save-prod",      "--save-optional",   "--save-exact",
    "--save-peer", "--workspace-root", "--ignore-scripts", "--frozen-lockfile", "--prefer-offline",
    "--offline",   "--force",          "--silent"};
// Letters are set for each manager apart and don't carry over: "w" is a flag for "pnpm", whose
// value letter is "F", while for "npm" the "w" takes a value. Copying a row without checking this
// would make the wrong word a value.
constexpr std::string_view kPnpmValues[] = {"--filter", "--registry"};

// "install" is not listed, so "yarn install" is answered false, as is "yarn" alone, which has no
// subcommand at all.
constexpr std::string_view kYarnCommands[] = {"add", "remove", "upgrade", "info", "why"};
constexpr std::string_view kYarnFlags[] = {"--dev",
                                           "--peer",
                                           "--optional",
                                           "--exact",
                                           "--tilde",
                                           "--ignore-workspace-root-check",
                                           "--ignore-scripts",
                                           "--frozen-lockfile",
                                           "--prefer-offline",
                                           "--offline",
                                           "--force",
                                           "--silent"};
constexpr std::string_view kYarnValues[] = {"--registry"};

constexpr std::string_view kPipCommands[] = {"install", "uninstall", "download", "show"};
constexpr std::string_view kPipFlags[] = {"--upgrade",
                                          "--user",
                                          "--quiet",
                                          "--verbose",
                                          "--no-cache-dir",
                                          "--break-system-packages",
                                          "--pre",
                                          "--no-deps",
                                          "--force-reinstall",
                                          "--ignore-installed",
                                          "--yes",
                                          "--no-build-isolation",
                                          "--disable-pip-version-check",
                                          "--prefer-binary",
                                          "--require-hashes",
                                          "--no-input",
                                          "--no-color"};
// A value counts as part of its option, not as a package name: "pip install --requirement
// list.txt" is accepted on the strength of "install", and the file named is not opened.
constexpr std::string_view kPipValues[] = {
    "--requirement", "--constraint", "--index-url",        "--extra-index-url",
    "--editable",    "--find-links", "--upgrade-strategy", "--root-user-action",
    "--only-binary", "--no-binary",  "--timeout"};

constexpr std::string_view kGemCommands[] = {"install", "i",    "uninstall", "update",
                                             "info",    "list", "fetch"};
constexpr std::string_view kGemFlags[] = {"--user-install",
                                          "--no-user-install",
                                          "--no-document",
                                          "--pre",
                                          "--prerelease",
                                          "--force",
                                          "--quiet",
                                          "--verbose",
                                          "--conservative",
                                          "--minimal-deps",
                                          "--no-post-install-message"};
constexpr std::string_view kGemValues[] = {"--version", "--source"};

constexpr std::string_view kCargoCommands[] = {"install", "uninstall", "add", "remove",
                                               "rm",      "search",    "info"};
constexpr std::string_view kCargoFlags[] = {
    "--locked", "--frozen", "--offline",  "--force", "--all-features", "--no-default-features",
    "--dev",    "--build",  "--optional", "--quiet", "--verbose",      "--debug"};
constexpr std::string_view kCargoValues[] = {
    "--git",      "--branch",   "--tag",   "--rev",  "--version", "--vers", "--path",
    "--features", "--registry", "--index", "--jobs", "--profile", "--bin",  "--package"};

// The language package managers join the system ones where their install
// commands take the same shape: a subcommand, then names. Their commands
// that run a package's program or a script ("npm run", "npm exec", "yarn
// NAME", "cargo run"), and npx, are left to the rules for unknown programs,
// as "python -m pip" is to python's.
constexpr PackageManager kPackageManagers[] = {
    {"brew", kBrewCommands, options("fvqsn", "", kBrewFlags, {})},
    {"apt-get", kAptCommands, options("yqsdfmVu", "ta", kAptFlags, kAptValues)},
    {"apt", kAptCommands, options("yqsdfmVu", "ta", kAptFlags, kAptValues)},
    {"apt-cache", kAptCacheCommands, options("q", "", kAptFlags, {})},
    {"dnf", kDnfCommands, options("yqvC", "x", kDnfFlags, kDnfValues)},
    {"yum", kDnfCommands, options("yqvC", "x", kDnfFlags, kDnfValues)},
    {"zypper", kZypperCommands, options("nqvylfD", "r", kZypperFlags, kZypperValues)},
    {"apk", kApkCommands, options("Uqvul", "tX", kApkFlags, kApkValues)},
    {"port", kPortCommands, options("NvqfdnRusbckpy", "", {}, {})},
    {"npm", kNpmCommands, options("gDSPOEBf", "w", kNpmFlags, kNpmValues)},
    {"pnpm", kPnpmCommands, options("gDPOEw", "F", kPnpmFlags, kPnpmValues)},
    {"yarn", kYarnCommands, options("DPOETW", "", kYarnFlags, kYarnValues)},
    {"pip", kPipCommands, options("UqvIy", "rcief", kPipFlags, kPipValues)},
    {"pip3", kPipCommands, options("UqvIy", "rcief", kPipFlags, kPipValues)},
    {"gem", kGemCommands, options("Nfq", "vs", kGemFlags, kGemValues)},
    {"cargo", kCargoCommands, options("fqv", "Fjp", kCargoFlags, kCargoValues)},
};

// Returns a pointer into the constant table, valid for the whole run, or null when no row has this
// name. The match is exact and heeds letter case, so a program given with its folder, such as
// "/usr/bin/apt", finds nothing.
const PackageManager* find_package_manager(std::string_view name) {
  const auto found =
      std::find_if(std::begin(kPackageManagers), std::end(kPackageManagers),
                   [&](const PackageManager& manager) { return manager.name == name; });
  return found == std::end(kPackageManagers) ? nullptr : found;
}

// Reads one option word at `i` (moving past a value in the next word):
// false when the table does not list it, or its value is known only when
// the line runs.
bool read_option(const PackageManager& manager, const std::vector<Word>& words, std::size_t& i) {
  // One word may give several options, as "-qy" gives "q" and "y", so they are gathered in a list
  // and checked together below.
  std::vector<ReadOption> read;
  if (!read_option_word(manager.options, words, i, read)) return false;
  // For "-t stable" at index 1 the index comes back as 3; stepping back to 2 lets the loop's own
  // increment land on 3. Without this the word after each option would be passed over unchecked.
  --i;  // the caller moves past the last word read
  return std::all_of(read.begin(), read.end(), [&](const ReadOption& option) {
    // Short options are named by their letter without dashes, so they never count as long flags
    // here. "--yes=x" does, while "--repo=x" does not where "--repo" is among the manager's value
    // names.
    const bool long_flag =
        option.name.starts_with("--") && !util::is_one_of(option.name, manager.options.value_names);
    // The value has to be checked here because the caller's loop never visits it when it is a word
    // of its own: in "-t $REL" the loop has seen only "-t" to be literal.
    return option.value ? !long_flag && is_literal(*option.value) : true;
  });
}

}  // namespace

// The words given must start after the program's name, since the first operand is taken as the
// subcommand. Every doubt ends in false at once; true is reached only when the walk gets through
// all the words and has met a listed subcommand.
bool names_only_packages(std::string_view program, std::span<const Word> given) {
  const PackageManager* manager = find_package_manager(program);
  if (manager == nullptr) return false;
  // read_option_word takes a vector, so the span is copied. The lookup comes first, which spares
  // the copy for programs that are not in the table.
  const std::vector<Word> arguments(given.begin(), given.end());
  bool subcommand = false;
  bool options_done = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Word& word = arguments[i];
    // A word known only when the line runs may be an option, or split into
    // several.
    if (!is_literal(word)) return false;
    // Only the first "--" ends the options. A second one falls through as an operand: a name if
    // the subcommand has been seen, else a failed subcommand.
    if (!options_done && word.text == "--") {
      options_done = true;
      continue;
    }
    // Options are taken on both sides of the subcommand and between names, as in "apt -y install
    // curl -q". After "--" a word with a dash is an operand like any other.
    if (!options_done && word.text.starts_with('-')) {
      // A lone "-" is turned down before the grammar sees it. read_option may move the index, so
      // the reference to the current word must not be taken for the word at the index afterwards.
      if (word.text.size() < 2 || !read_option(*manager, arguments, i)) return false;
      continue;
    }
    // Only the first operand is tested. In "apt install curl jq" the word "install" is looked up,
    // and "curl" and "jq" pass as names whatever they say, a file or an address included.
    if (!subcommand && !is_one_of(word.text, manager->subcommands)) return false;
    subcommand = true;
  }
  // Options alone, or no words at all, give false. A subcommand without names gives true, as in
  // "brew upgrade".
  return subcommand;
}

}  // namespace vorandel_tools::policy::shell_line
