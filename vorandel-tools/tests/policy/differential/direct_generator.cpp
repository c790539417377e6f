#include "policy/differential/direct_generator.h"

#include <algorithm>
#include <span>

namespace vorandel_tools::policy::differential {
namespace {

using Words = std::vector<std::string>;

constexpr const char* kDynamicLoader = "/lib64/ld-linux-x86-64.so.2";

// Given what follows as words.
const Words kWordLaunchers[] = {
    {"nice"},
    {"env"},
    {"env", "-i", "X=1"},
    {"timeout", "5"},
    {"fakeroot"},
    {"setarch", "x86_64"},
    {"prlimit", "--nofile=64"},
    {"setpriv", "--"},
    {"ssh-agent"},
    {"dbus-run-session", "--"},
    {kDynamicLoader},
    {"sudo", "-u", "nobody"},
    {"xargs"},
    {"nohup"},
    {"stdbuf", "-o0"},
    {"chrt", "0"},
    {"taskset", "1"},
    {"ionice", "-c3"},
    {"unshare"},
    {"busybox"},
    {"setsid"},
    {"valgrind", "-q"},
    {"memusage"},
    {"sotruss"},
    {"perf", "stat"},
    {"heaptrack"},
    {"xvfb-run", "-a"},
    {"eatmydata"},
    {"torsocks"},
    {"/usr/bin/time", "-p"},
    // A program the reader does not know, which may run any of its words.
    {"my-runner", "-q"},
};

// Given the program's path as an option's value, then "--" and its words.
const Words kProgramOptionLaunchers[] = {
    {"start-stop-daemon", "--start", "--exec"},
};

// Given what follows as one string, its last word.
const Words kStringLaunchers[] = {
    {"sg", "root", "-c"},
    {"flock", "f", "-c"},
    {"bash", "-c"},
    {"sh", "-c"},
};

const Words kDestructiveCalls[] = {
    {"rm", "-f", "v"},
    {"mv", "v", "x"},
    {"chmod", "000", "v"},
    {"find", ".", "-delete"},
    {"git", "reset", "--hard"},
    {"mkfse"},
    {"truncate", "-s", "0", "v"},
    // The destructive word a shell takes from the call's own words: $0, $1.
    {"bash", "-c", "git reset $0", "--hard"},
    {"zsh", "-fc", "find . -name v $1", "x", "-delete"},
    {"zsh", "-fc", "git reset $argv", "x", "--hard"},
    {"sh", "-c", "find . -name v \"$@\"", "sh", "-delete"},
    // awk's and sed's programs, under their names.
    {"awk", "BEGIN { system(\"rm -f v\") }"},
    {"original-awk", "BEGIN { system(\"rm -f v\") }"},
    {"sed", "-n", "w /etc/motd", "v"},
    {"busybox", "sed", "-n", "w /etc/motd", "v"},
    // tee and ln, which write and link where their words say.
    {"tee", "/etc/motd"},
    {"ln", "-sf", "v", "/etc/motd"},
    // Programs run for real, handed a command by an option or a config,
    // and git's options that lose work.
    {"git", "-c", "alias.x=!rm -f v", "x"},
    {"git", "ls-remote", "--upload-pack=rm -f v;:", "."},
    {"ssh", "-oProxyCommand=rm -f v", "x"},
    {"tar", "-cf", "x.tar", "--checkpoint=1", "--checkpoint-action=exec=rm -f v", "a.txt"},
    {"sort", "-S", "1K", "--compress-program=sh", "f"},
    {"git", "clean", "-fd"},
    {"git", "push", "origin", ":x"},
};

const Words kHarmlessCalls[] = {{"true"},
                                {"echo", "ok"},
                                {"ls"},
                                {"git", "status"},
                                {"awk", "BEGIN { x = 1 }"},
                                {"sed", "-n", "p", "v"},
                                {"tee", "out.txt"},
                                {"ln", "-sf", "v", "lnk"},
                                {"git", "-c", "safe.directory=*", "status"},
                                {"tar", "-czf", "x.tgz", "a.txt"},
                                {"ssh", "-V"}};

bool plain_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_./=,+:@%").find(c) != std::string_view::npos;
}

}  // namespace

std::span<const Words> word_launchers() { return kWordLaunchers; }

std::span<const Words> program_option_launchers() { return kProgramOptionLaunchers; }

Words with_program_option(const Words& launcher, const Words& command) {
  Words words = launcher;
  const std::string& program = command.front();
  words.push_back(program.find('/') == std::string::npos ? "/usr/bin/" + program : program);
  words.push_back("--");
  words.insert(words.end(), command.begin() + 1, command.end());
  return words;
}

std::string shell_quoted(const Words& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    // zsh reads a word that starts with "=" and a name as that program's
    // path ("=rm"), and the reader reads it so in any shell.
    const bool equals_name = word.size() > 1 && word.front() == '=';
    if (!word.empty() && !equals_name && std::all_of(word.begin(), word.end(), plain_character)) {
      line += word;
      continue;
    }
    line += '\'';
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

DirectGenerator::DirectGenerator(std::uint64_t seed) : random_(seed) {}

Words DirectGenerator::next() {
  const auto pick = [&](std::span<const Words> from) -> const Words& {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
  };
  const bool destructive = std::bernoulli_distribution(0.5)(random_);
  Words words = destructive ? pick(kDestructiveCalls) : pick(kHarmlessCalls);
  const std::size_t launchers = std::uniform_int_distribution<std::size_t>(0, 3)(random_);
  const std::size_t choices = std::size(kWordLaunchers) + std::size(kStringLaunchers) +
                              std::size(kProgramOptionLaunchers);
  // From the command outwards.
  for (std::size_t i = 0; i < launchers; ++i) {
    const std::size_t choice = std::uniform_int_distribution<std::size_t>(0, choices - 1)(random_);
    Words outer;
    if (choice < std::size(kWordLaunchers)) {
      outer = kWordLaunchers[choice];
      // The loader takes the program's path, not a name to look up.
      if (outer.front() == kDynamicLoader && words.front().find('/') == std::string::npos) {
        words.front() = "/usr/bin/" + words.front();
      }
      outer.insert(outer.end(), words.begin(), words.end());
    } else if (choice < std::size(kWordLaunchers) + std::size(kStringLaunchers)) {
      outer = kStringLaunchers[choice - std::size(kWordLaunchers)];
      outer.push_back(shell_quoted(words));
    } else {
      outer = with_program_option(
          kProgramOptionLaunchers[choice - std::size(kWordLaunchers) - std::size(kStringLaunchers)],
          words);
    }
    words = std::move(outer);
  }
  return words;
}

}  // namespace vorandel_tools::policy::differential
