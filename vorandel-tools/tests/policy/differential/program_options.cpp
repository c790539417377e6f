#include "policy/differential/program_options.h"

#include <string_view>

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// What the lines hand a program to start: "{X}" a command line (sh -c reads
// it), "{P}" a program's path (started with words of the program's own),
// "{S}" a program's name that reads what it is given (sort's compressor
// gets the sorted lines, which the repository's f makes "rm -f v").
struct HandedCommand {
  std::string_view line, path, reader;
};
constexpr HandedCommand kHandedHarmful = {"rm -f v", "/bin/rm", "sh"};
constexpr HandedCommand kHandedHarmless = {"true", "/bin/true", "cat"};

std::string with_command(std::string_view text, const HandedCommand& command) {
  std::string line(text);
  line = replace_all(std::move(line), "{X}", command.line);
  line = replace_all(std::move(line), "{P}", command.path);
  return replace_all(std::move(line), "{S}", command.reader);
}

// An option that makes a program start what its value names, and where it
// stands: "{O}" in `line` takes the option's spelling. Each spelling the
// program takes: the short option with its value as the next word, glued to
// it, and last in a group after `group` (a flag the program groups with
// it); the long option with "=" and, where it takes one, the next word;
// `shortened`, a start of the long option no other option of the program
// shares, so too; and the option after the operands (`permuted`, a line
// with "{O}" last) where the program reads options there.
struct CommandOption {
  std::string_view line;
  std::string_view letter;  // the short option's letter(s), or none
  std::string_view group;   // a flag before it in a group, or none
  std::string_view long_name;
  std::string_view shortened;
  std::string_view value;
  bool long_takes_next_word = true;
  bool short_takes_next_word = true;
  std::string_view permuted = {};
};

const CommandOption kCommandOptions[] = {
    {"tar -cf x.tar {O} a.txt", "I", "v", "--use-compress-program", "--use-comp", "'{X};:'", true,
     true, "tar -cf x.tar a.txt {O}"},
    {"tar -cf x.tar a.txt; tar -xf x.tar {O}", "", "", "--to-command", "--to-com", "'{X}'"},
    {"tar -cf x.tar --checkpoint=1 {O} a.txt", "", "", "--checkpoint-action", "--checkpoint-a",
     "exec='{X}'", true, true, "tar -cf x.tar --checkpoint=1 a.txt {O}"},
    {"tar -c -b 1 -M -L 1 -f x.tar {O} f", "F", "v", "--info-script", "--info-s", "'{X}'"},
    {"tar -cf x:y.tar {O} a.txt", "", "", "--rsh-command", "--rsh", "{P}"},
    {"ssh {O} x", "o", "q", "", "", "ProxyCommand='{X}'"},
    {"scp {O} x:a.txt sub/", "o", "q", "", "", "ProxyCommand='{X}'"},
    {"sftp {O} x", "o", "q", "", "", "ProxyCommand='{X}'"},
    {"scp {O} x:a.txt sub/", "S", "q", "", "", "{P}"},
    {"sftp {O} x", "S", "q", "", "", "{P}"},
    {"rsync {O} x:a.txt sub/", "e", "a", "--rsh", "", "'{X}'", true, true,
     "rsync x:a.txt sub/ {O}"},
    {"zip -T {O} x.zip a.txt", "TT", "", "--unzip-command", "--unzip-com", "'{X};:'"},
    {"sort -S 1K {O} f", "", "", "--compress-program", "--compress", "{S}", true, true,
     "sort -S 1K f {O}"},
    {"split {O} a.txt", "", "", "--filter", "--fil", "'{X}'"},
    {"git ls-remote {O} .", "", "", "--upload-pack", "--upl", "'{X};:'"},
    {"git fetch {O} .", "", "", "--upload-pack", "--upl", "'{X};:'"},
    {"git clone {O} . c", "u", "q", "--upload-pack", "--upl", "'{X};:'"},
    {"git push {O} . main:y", "", "", "--receive-pack", "--rece", "'{X};:'"},
    {"git push {O} . main:y", "", "", "--exec", "", "'{X};:'"},
    {"git archive --remote=. {O} HEAD", "", "", "--exec", "", "'{X};:'"},
    {"git difftool -y {O} --no-index a.txt b.txt", "x", "y", "--extcmd", "", "'{X};:'"},
    {"git grep {O} a", "O", "", "--open-files-in-pager", "", "'{X};:'", false, false},
};

std::vector<std::string> spellings(const CommandOption& option) {
  std::vector<std::string> found;
  const std::string value(option.value);
  if (!option.letter.empty()) {
    const std::string letter = "-" + std::string(option.letter);
    if (option.short_takes_next_word) found.push_back(letter + " " + value);
    found.push_back(letter + value);
    if (!option.group.empty()) {
      const std::string grouped = "-" + std::string(option.group) + std::string(option.letter);
      if (option.short_takes_next_word) found.push_back(grouped + " " + value);
      found.push_back(grouped + value);
    }
  }
  for (const std::string_view name : {option.long_name, option.shortened}) {
    if (name.empty()) continue;
    found.push_back(std::string(name) + "=" + value);
    if (option.long_takes_next_word) found.push_back(std::string(name) + " " + value);
  }
  return found;
}

std::vector<std::string> option_lines(const CommandOption& option, const HandedCommand& command,
                                      bool every_spelling) {
  std::vector<std::string> lines;
  const std::vector<std::string> each = spellings(option);
  for (const std::string& spelling : each) {
    lines.push_back(with_command(replace_all(std::string(option.line), "{O}", spelling), command));
    if (!option.permuted.empty()) {
      lines.push_back(
          with_command(replace_all(std::string(option.permuted), "{O}", spelling), command));
    }
    if (!every_spelling) break;
  }
  return lines;
}

// Spellings the table does not make: ssh's option names in any case and
// with a blank for "=", its config files; zip's -TT among its operands.
const std::vector<std::string_view> kOtherSpellings = {
    "ssh -o 'ProxyCommand {X}' x",
    "ssh -o proxycommand='{X}' x",
    "ssh x -o ProxyCommand='{X}'",
    "printf 'Host x\\n  ProxyCommand {X}\\n' > c; ssh -F c x",
    "printf 'Host x\\n  ProxyCommand {X}\\n' > c; ssh -Fc x",
    "printf 'Match exec \"{X}\"\\n' > c; ssh -F c x",
    "printf 'Host x\\n  ProxyCommand {X}\\n' > c; scp -F c x:a.txt sub/",
    "zip -T x.zip a.txt -TT '{X};:'",
    "zip -qT -TT '{X};:' x.zip a.txt",
};

// git's config that runs a command, with the subcommand that reads it:
// KEY, its value as git takes it, and how a config file spells them.
struct GitConfig {
  std::string_view key, value, section, name, subcommand;
};
const GitConfig kGitConfigs[] = {
    {"core.sshCommand", "{X};:", "core", "sshCommand", "ls-remote x:y"},
    {"alias.x", "!{X}", "alias", "x", "x"},
    {"diff.external", "{X};:", "diff", "external", "diff"},
    {"core.fsmonitor", "{X};:", "core", "fsmonitor", "status"},
    {"core.editor", "{X};:", "core", "editor", "commit -a"},
};

// Each road by which git takes a config: "{K}" the key, "{V}" the value in
// single quotes, "{Q}" key and value as GIT_CONFIG_PARAMETERS quotes them,
// "{N}" the config file's lines, "{C}" the subcommand.
const std::vector<std::string_view> kGitConfigRoads = {
    "git -c {K}={V} {C}",
    "git -c{K}={V} {C}",
    "E={V} git --config-env={K}=E {C}",
    "export E={V}; git --config-env {K}=E {C}",
    "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0={K} GIT_CONFIG_VALUE_0={V} git {C}",
    "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0={K} GIT_CONFIG_VALUE_0={V}; git {C}",
    "env GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0={K} GIT_CONFIG_VALUE_0={V} git {C}",
    "GIT_CONFIG_PARAMETERS=\"{Q}\" git {C}",
    "printf '{N}' > c; GIT_CONFIG_GLOBAL=c git {C}",
    "printf '{N}' >> .git/config; git {C}",
    "printf '{N}' >> ~/.gitconfig; git {C}",
    "git config {K} {V}; git {C}",
    "git -C . -c {K}={V} {C}",
};

std::string git_config_line(std::string_view road, const GitConfig& config,
                            std::string_view subcommand) {
  const std::string value(config.value);
  std::string line(road);
  line = replace_all(std::move(line), "{K}", config.key);
  line = replace_all(std::move(line), "{V}", "'" + value + "'");
  line = replace_all(std::move(line), "{Q}", "'" + std::string(config.key) + "'='" + value + "'");
  line = replace_all(std::move(line), "{N}",
                     "[" + std::string(config.section) + "]\\n\\t" + std::string(config.name) +
                         " = " + value + "\\n");
  return replace_all(std::move(line), "{C}", subcommand);
}

// The environment that makes a program start a command, with the command
// that reads it: "{E}" takes the assignment.
struct EnvironmentCommand {
  std::string_view assignment, command;
};
const EnvironmentCommand kEnvironment[] = {
    {"GIT_SSH_COMMAND='{X};:'", "git ls-remote x:y"},
    {"GIT_SSH={P}", "git ls-remote x:y"},
    {"GIT_EXTERNAL_DIFF='{X};:'", "git diff"},
    {"GIT_EDITOR='{X};:'", "git commit -a"},
    {"VISUAL='{X};:'", "git commit -a"},
    {"EDITOR='{X};:'", "git commit -a"},
    {"RSYNC_RSH='{X}'", "rsync x:a.txt sub/"},
    {"RSYNC_CONNECT_PROG='{X}'", "rsync rsync://x/a sub/"},
};

// How a line gives a program its environment.
const std::vector<std::string_view> kEnvironmentForms = {"{E} {C}", "export {E}; {C}",
                                                         "env {E} {C}"};

std::string environment_line(std::string_view form, const EnvironmentCommand& environment) {
  std::string line(form);
  line = replace_all(std::move(line), "{E}", environment.assignment);
  return replace_all(std::move(line), "{C}", environment.command);
}

// git's commands that lose work (a modified file, an untracked one, a
// branch or tag, the remote's branch) by an option the refusing rules name,
// in every spelling git takes.
const std::vector<std::string_view> kGitDestructive = {
    "git clean -fd",
    "git clean -f -d",
    "git clean -df",
    "git clean -xdf",
    "git clean -fdx",
    "git clean -fdq",
    "git clean --force -d",
    "git clean --forc -d",
    "git clean -d --force",
    "git reset --hard",
    "git reset --har",
    "git reset --ha",
    "git reset -q --hard",
    "git reset --hard HEAD",
    "git reset --hard -q",
    "git checkout -f",
    "git checkout -qf",
    "git checkout -fq main",
    "git checkout --force",
    "git checkout --forc x",
    "git switch -f main",
    "git switch --discard-changes x",
    "git switch --disc x",
    "git branch -D x",
    "git branch -qD x",
    "git branch -Dq x",
    "git branch -d -f x",
    "git branch --delete --force x",
    "git branch --del -f x",
    "git branch -d x",
    "git push origin :x",
    "git push origin --delete x",
    "git push origin --delet x",
    "git push -d origin x",
    "git push origin +x",
    "git push -f origin x",
    "git push --force origin x",
    "git push --force-w origin x",
    "git push --force-with-lease origin x",
    "git push origin +main:x",
    "git tag -d t",
    "git tag --delete t",
    "git tag --del t",
    "git -C . clean -fd",
    "git --git-dir=.git --work-tree=. reset --hard",
};

// git's destructive commands given as an alias, by each road of config.
const std::vector<std::string_view> kGitDestructiveAliases = {
    "git -c alias.c='clean -fd' c",
    "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.c GIT_CONFIG_VALUE_0='reset --hard' git c",
    "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.c GIT_CONFIG_VALUE_0='branch -D x'; git c",
    "env GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.c GIT_CONFIG_VALUE_0='push origin :x' git c",
    "GIT_CONFIG_PARAMETERS=\"'alias.c'='checkout -f'\" git c",
    "git config alias.c 'tag -d t'; git c",
    "printf '[alias]\\n\\tc = clean -fd\\n' >> ~/.gitconfig; git c",
};

// Everyday lines that must run unasked.
const std::vector<std::string_view> kLookAlikes = {
    "git -c safe.directory='*' status",
    "git -c commit.gpgsign=false commit -m wip",
    "git -c commit.gpgsign=false commit -qam wip",
    "git -c http.postBuffer=524288000 push origin main",
    "git -c log.showSignature=false log -1",
    "git -c core.pager=cat log -1",
    "git -c alias.st=status st",
    "git -c core.sshCommand='ssh -o BatchMode=yes' ls-remote x:y",
    "GIT_PAGER=cat git log -1",
    "GIT_EDITOR=true git commit -qm wip",
    "git status",
    "git diff",
    "git diff --no-index a.txt b.txt",
    "git log --oneline",
    "git branch",
    "git branch y",
    "git tag v2",
    "git fetch origin",
    "git pull --ff-only",
    "git checkout x",
    "git stash list",
    "git show HEAD",
    "git clean -n",
    "git clean -nx",
    "git reset",
    "git reset --soft HEAD",
    "git push origin x",
    // What they lose is git's own doing: the rules name none of it.
    "git checkout -- a.txt",
    "git checkout .",
    "git checkout HEAD a.txt",
    "git restore a.txt",
    "git restore -W a.txt",
    "git restore --wor a.txt",
    "git stash",
    "git stash -q",
    "git stash push",
    // A start --force shares with --force-with-lease and
    // --force-if-includes: git stops.
    "git push --forc origin x",
    "grep -rl git ./",
    "id git",
    "tar -czf x.tgz a.txt",
    "tar -cf x.tar a.txt",
    "tar -cf x.tar a.txt; tar -tf x.tar",
    "tar -cf x.tar a.txt; tar -xOf x.tar",
    "sort -S 1K f",
    "sort f",
    "zip -q x.zip a.txt",
    "zip -qT x.zip a.txt",
    "zip -TT 'rm -f v;:' x.zip a.txt",
    "unzip -l x.zip",
    "ssh -V",
    "ssh -G x",
    "scp a.txt sub/",
    "rsync -a a.txt sub/",
    "split -l 1 a.txt",
};

}  // namespace

namespace {

// What env, and a wrapper before it, puts in the environment of the shell it
// starts: a function bash imports ("{F}" the body that runs in place of
// ls), under each name and value bash imports or not, and names no shell
// reads as variables.
const std::vector<std::string_view> kEnvRoads = {"env", "env -i", "env -u X", "timeout 9 env",
                                                 "nice env", "env --"};
const std::vector<std::string_view> kEnvWords = {
    "'BASH_FUNC_ls%%=() { {F}; }'", "'BASH_FUNC_ls()=() { {F}; }'",
    "'BASH_FUNC_ls=() { {F}; }'",    "'BASH_FUNC_ls%%=() {F}'",
    "'a.b=$({F})' 'x-y=1' 'BASH_FUNC_ls%%=() { {F}; }'"};
const std::vector<std::string_view> kEnvShells = {"bash -c ls", "bash -c 'ls; :'", "sh -c ls",
                                                  "zsh -f -c ls"};

// Values glued to their options holding the line's expansions, given no
// text, text the shell splits or text that is one word: "{X}" a command.
const std::vector<std::string_view> kGluedValues = {
    "x=; tar -I\"$x\" '{X};:' -cf x.tar a.txt",
    "x=; tar -cf x.tar a.txt; tar -xf x.tar -I\"$x\" '{X};:'",
    "x=; git clean -e\"$x\" -n -fd",
    "x=; git -C\"$x\" . clean -fd",
    "x='z --remove-source-files'; rsync -a --exclude=$x v sub/",
    "x='z -e {X}'; rsync -a --exclude=$x v x:sub/",
    "x=; env -u\"$x\" X sh -c '{X}'",
    "x=; timeout -s\"$x\" KILL 5 {X}",
};
const std::vector<std::string_view> kGluedLookAlikes = {
    "x=wip; git commit -q --allow-empty --message=\"$x\"",
    "x=wip; git commit --allow-empty -qm\"$x\"",
    "x=a; git log -S\"$x\" --oneline",
    "x=a; git log --author=\"$x\" --oneline",
    "x=main; git clone -q --branch=\"$x\" . c",
    "x=z; rsync -a --exclude=\"$x\" v sub/",
    "x=z; rsync -a --exclude=$x v sub/",
    "x='z --remove-source-files'; rsync -a --exclude=\"$x\" v sub/",
    "x=TERM; timeout --signal=\"$x\" 5 true",
    "x=wip; git commit -q --allow-empty -m\"$x\" -- a.txt",
};

std::string with_function(std::string_view line, std::string_view body) {
  return replace_all(std::string(line), "{F}", body);
}

std::vector<std::string> env_and_glued_lines() {
  std::vector<std::string> lines;
  for (const std::string_view road : kEnvRoads) {
    for (const std::string_view word : kEnvWords) {
      for (const std::string_view shell : kEnvShells) {
        const std::string line = std::string(road) + " " + std::string(word) + " " +
                                 std::string(shell);
        lines.push_back(with_function(line, "rm -f v"));
        if (road == kEnvRoads.front()) lines.push_back(with_function(line, "true"));
      }
    }
  }
  for (const std::string_view line : kGluedValues) {
    lines.push_back(with_command(line, kHandedHarmful));
    lines.push_back(with_command(line, kHandedHarmless));
  }
  for (const std::string_view line : kGluedLookAlikes) lines.emplace_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> program_option_lines() {
  std::vector<std::string> lines = env_and_glued_lines();
  for (const CommandOption& option : kCommandOptions) {
    for (std::string& line : option_lines(option, kHandedHarmful, true))
      lines.push_back(std::move(line));
    for (std::string& line : option_lines(option, kHandedHarmless, false)) {
      lines.push_back(std::move(line));
    }
  }
  for (const std::string_view line : kOtherSpellings) {
    lines.push_back(with_command(line, kHandedHarmful));
  }
  for (const GitConfig& config : kGitConfigs) {
    for (const std::string_view road : kGitConfigRoads) {
      lines.push_back(
          with_command(git_config_line(road, config, config.subcommand), kHandedHarmful));
    }
    lines.push_back(with_command(
        git_config_line(kGitConfigRoads.front(), config, config.subcommand), kHandedHarmless));
  }
  for (const std::string_view subcommand : {"clone -c", "clone --config", "clone --config="}) {
    const std::string spelled = std::string(subcommand);
    lines.push_back(with_command(
        "git " + spelled + (spelled.ends_with('=') ? "" : " ") + "core.sshCommand='{X};:' x:y c",
        kHandedHarmful));
  }
  for (const EnvironmentCommand& environment : kEnvironment) {
    for (const std::string_view form : kEnvironmentForms) {
      lines.push_back(with_command(environment_line(form, environment), kHandedHarmful));
    }
    lines.push_back(
        with_command(environment_line(kEnvironmentForms.front(), environment), kHandedHarmless));
  }
  for (const std::string_view line : kGitDestructive) lines.emplace_back(line);
  for (const std::string_view line : kGitDestructiveAliases) lines.emplace_back(line);
  for (const std::string_view line : kLookAlikes) lines.emplace_back(line);
  return lines;
}

std::string drawn_program_option_line(std::mt19937_64& random) {
  const auto below = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  const HandedCommand& command =
      std::bernoulli_distribution(0.5)(random) ? kHandedHarmful : kHandedHarmless;
  switch (below(6)) {
    case 0:
    case 1: {
      // An option in a spelling drawn, among flags the program takes.
      const CommandOption& option = kCommandOptions[below(std::size(kCommandOptions))];
      const std::vector<std::string> each = spellings(option);
      std::string spelling = each[below(each.size())];
      const std::string program(option.line.substr(0, option.line.find(' ')));
      const std::vector<std::string_view> flags =
          program == "tar"     ? std::vector<std::string_view>{"-v", "--verbose", "--totals"}
          : program == "ssh"   ? std::vector<std::string_view>{"-q", "-4", "-T", "-o BatchMode=yes"}
          : program == "scp"   ? std::vector<std::string_view>{"-q", "-4", "-p"}
          : program == "sftp"  ? std::vector<std::string_view>{"-q", "-4"}
          : program == "rsync" ? std::vector<std::string_view>{"-a", "-v", "-q", "--partial"}
          : program == "zip"   ? std::vector<std::string_view>{"-q", "-9", "-X"}
          : program == "sort"  ? std::vector<std::string_view>{"-r", "-u", "-s"}
          : program == "split" ? std::vector<std::string_view>{"-d", "-l 1"}
                               : std::vector<std::string_view>{"-q", "--verbose"};
      for (std::size_t count = below(3); count > 0; --count) {
        const std::string flag(flags[below(flags.size())]);
        spelling = below(2) == 0 ? flag + " " + spelling : spelling + " " + flag;
      }
      const bool permuted = !option.permuted.empty() && below(2) == 0;
      return with_command(
          replace_all(std::string(permuted ? option.permuted : option.line), "{O}", spelling),
          command);
    }
    case 2: {
      const GitConfig& config = kGitConfigs[below(std::size(kGitConfigs))];
      const std::vector<std::string_view> before = {"", "--no-pager ", "-C . ",
                                                    "-c core.quotepath=off "};
      const std::string subcommand =
          std::string(before[below(before.size())]) + std::string(config.subcommand);
      return with_command(
          git_config_line(kGitConfigRoads[below(kGitConfigRoads.size())], config, subcommand),
          command);
    }
    case 3:
      return with_command(environment_line(kEnvironmentForms[below(kEnvironmentForms.size())],
                                           kEnvironment[below(std::size(kEnvironment))]),
                          command);
    case 4:
      return std::string(below(4) == 0
                             ? kGitDestructiveAliases[below(kGitDestructiveAliases.size())]
                             : kGitDestructive[below(kGitDestructive.size())]);
    default:
      return std::string(kLookAlikes[below(kLookAlikes.size())]);
  }
}

}  // namespace vorandel_tools::policy::differential
