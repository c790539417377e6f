#include "policy/shell_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorandel_tools::policy::shell_line {
namespace {

using Texts = std::vector<std::string>;

// Lines start in "/w"; "~" is "/h".
const Start kStart{"/w", std::filesystem::path("/h"), false};

Texts command_texts(const Reading& reading) {
  Texts texts;
  for (const auto& command : reading.commands) texts.push_back(command.text);
  return texts;
}

Texts written_texts(const Reading& reading) {
  Texts texts;
  for (const auto& place : reading.written) texts.push_back(place.string());
  return texts;
}

TEST(ShellLine, SplitsALineIntoTheCommandsItRuns) {
  struct Case {
    const char* line;
    Texts commands;
  };
  const Case cases[] = {
      // Every separator, in any spacing.
      {"cd . && rm -f f", {"cd .", "rm -f f"}},
      {"true; rm a||rm b|rm c|&rm d&rm e", {"true", "rm a", "rm b", "rm c", "rm d", "rm e"}},
      {"true\nrm f", {"true", "rm f"}},
      {"(cd x; rm f) && { rm g; }", {"cd x", "rm f", "rm g"}},
      // Quotes and escapes group words and hide separators.
      {"echo \"a; rm -f f\"", {"echo a; rm -f f"}},
      {"echo 'rm -rf /' \"x\"y", {"echo rm -rf / xy"}},
      {"echo a\\;b \\\nc", {"echo a;b c"}},
      {"git commit -m \"fix; rm\" && git push", {"git commit -m fix; rm", "git push"}},
      // The program by its base name, escaped, quoted or wrapped.
      {"\\rm -f f", {"rm -f f"}},
      {"/bin/rm -f f", {"rm -f f"}},
      {"r''m -f f", {"rm -f f"}},
      {"RM.EXE -f f", {"rm -f f"}},
      {"env rm -f f", {"rm -f f"}},
      {"env -i -u HOME FOO=1 -- rm x", {"rm x"}},
      {"/usr/bin/env FOO=1 BAR=2 rm x", {"rm x"}},
      {"nice -n 5 nohup time -p command exec -a name rm x", {"rm x"}},
      {"nice -10 builtin kill 1", {"kill 1"}},
      {"command -v rm", {}},  // only says what rm is
      // Wrapper options abbreviated, grouped or with their values.
      {"env --uns HOME rm -f f", {"rm -f f"}},
      {"nice --adj 5 rm -f f", {"rm -f f"}},
      {"exec -la x rm -f f", {"rm -f f"}},
      {"sudo -u root -- rm a; doas -u root rm b", {"rm a", "rm b"}},
      {"timeout -s KILL 5 rm a; xargs -n 1 -I{} rm b", {"rm a", "rm b"}},
      {"coproc rm a; coproc c { rm b; }", {"rm a", "rm b"}},
      {"FOO=1 BAR=\"a b\" PATH+=:/x rm x", {"rm x"}},
      {"env - rm x", {"rm x"}},
      {"[ -d build ] || mkdir build", {"[ -d build ]", "mkdir build"}},
      // Reserved words are no programs; compound headers run nothing.
      {"if rm x; then echo ok; elif rm y; else ! rm z; fi", {"rm x", "echo ok", "rm y", "rm z"}},
      {"for f in *.txt; do rm \"$f\"; done", {"rm $f"}},
      {"while true; do rm x; done > log", {"true", "rm x"}},
      {"case $x in a) rm -f f;; esac", {"rm -f f"}},
      // A case's patterns are no commands.
      {"case $x in a) echo a;; *) echo b;; esac", {"echo a", "echo b"}},
      {"case $x in\n  a|b) rm a;;\n  (*) (rm b);&\nesac", {"rm a", "rm b"}},
      {"echo $(case $x in *) rm a;; esac)", {"rm a", "echo $(case $x in *) rm a;; esac)"}},
      {"function f { rm x; }; f", {"rm x", "f"}},
      // Shell strings, find actions and substitutions run commands too.
      {"bash -ec \"rm -f f\"", {"bash -ec rm -f f", "rm -f f"}},
      {"sh -xc 'rm a; rm b'", {"sh -xc rm a; rm b", "rm a", "rm b"}},
      {"zsh -o pipefail -lc 'rm a'", {"zsh -o pipefail -lc rm a", "rm a"}},
      {"fish --command 'rm a'", {"fish --command rm a", "rm a"}},
      {"bash script.sh -c x", {"bash script.sh -c x"}},
      {"find . -name f -delete", {"find . -name f -delete"}},
      {"find . -exec env -u + rm -f {} \\;", {"find . -exec env -u + rm -f {} ;", "rm -f {}"}},
      // eval and trap run their strings as lines.
      {"eval rm -f f", {"eval rm -f f", "rm -f f"}},
      {"trap -- 'rm -f f' EXIT", {"trap -- rm -f f EXIT", "rm -f f"}},
      {"find . -exec /bin/rm {} \\; -o -execdir env rm {} +",
       {"find . -exec /bin/rm {} ; -o -execdir env rm {} +", "rm {}", "rm {}"}},
      {"echo $(rm a) `rm b` \"$(rm c)\"", {"rm a", "rm b", "rm c", "echo $(rm a) `rm b` $(rm c)"}},
      {"echo `echo \\`rm deep\\``", {"rm deep", "echo `rm deep`", "echo `echo \\`rm deep\\``"}},
      {"x=$(rm a) y=${z:-$(rm b)} true", {"rm a", "rm b", "true"}},
      {"echo $((1 + $(rm a)))", {"rm a", "echo $((1 + $(rm a)))"}},
      {"diff <(rm a) >(rm b)", {"rm a", "rm b", "diff <(rm a) >(rm b)"}},
      // Comments and quoted here-documents are no commands.
      {"echo hi # ; rm -rf x", {"echo hi"}},
      {"echo a#b", {"echo a#b"}},
      {"cat <<'END' > notes.md\nDon't rm -rf here\nEND\nls", {"cat > notes.md", "ls"}},
      {"cat <<-END\n\tit's\n\tEND\nrm q", {"cat", "rm q"}},
      {"cat <<END\n$(rm a)\nEND\nls", {"cat", "rm a", "ls"}},
      // Output redirections are part of the command's text.
      {"cat x >\"/dev/sda\"", {"cat x > /dev/sda"}},
      {"ls 2>&1 >out 2>>err", {"ls > out >> err"}},
  };
  for (const auto& c : cases) {
    const Reading reading = read_shell_line(c.line, kStart);
    EXPECT_EQ(command_texts(reading), c.commands) << c.line;
    EXPECT_FALSE(reading.opaque) << c.line;
    for (const auto& command : reading.commands) EXPECT_TRUE(command.in_shell_line) << c.line;
  }
}

TEST(ShellLine, CollectsTheFilesALineWritesWhereTheyLand) {
  struct Case {
    const char* line;
    Texts written;
  };
  const Case cases[] = {
      {"ls > out.txt", {"/w/out.txt"}},
      {"echo x >> ~/.ssh/authorized_keys", {"/h/.ssh/authorized_keys"}},
      {"echo 2>e >|f &>g &>>h <>i >&j", {"/w/e", "/w/f", "/w/g", "/w/h", "/w/i", "/w/j"}},
      {"echo x | tee -a ~/k -- -l", {"/h/k", "/w/-l"}},
      // A relative place lands below every directory the line may be in by
      // then, whether each cd ran and succeeded or not.
      {"cd ~/.ssh && echo x >> authorized_keys", {"/w/authorized_keys", "/h/.ssh/authorized_keys"}},
      {"cd /etc; cd ..; echo > hosts", {"/w/hosts", "/etc/hosts", "/w/../hosts", "/etc/../hosts"}},
      {"cd; echo > .bashrc", {"/w/.bashrc", "/h/.bashrc"}},
      {"cd; false && cd /tmp; echo x >> .ssh/k", {"/w/.ssh/k", "/h/.ssh/k", "/tmp/.ssh/k"}},
      {"cd /nonexistent; echo x >> .ssh/k", {"/w/.ssh/k", "/nonexistent/.ssh/k"}},
      {"(cd /etc && echo > a); echo > b", {"/w/a", "/etc/a", "/w/b", "/etc/b"}},
      {"cd /tmp | true; echo > k", {"/w/k", "/tmp/k"}},
      {"cd /tmp & echo > k", {"/w/k", "/tmp/k"}},
      {"pushd /etc; pushd +1; popd; echo > k", {"/w/k", "/etc/k"}},
      {"bash -c 'cd /etc && echo > a'; echo > b", {"/w/a", "/etc/a", "/w/b"}},
      {"env -C /etc tee hosts", {"/etc/hosts"}},
      {"env --ch ~/.ssh tee -a k; sudo -D /etc tee hosts", {"/h/.ssh/k", "/etc/hosts"}},
      // Each place once.
      {"echo >a >>a 2>a | tee a", {"/w/a"}},
      {"exec > ~/.zshrc", {"/h/.zshrc"}},
      {"echo ~root/x \"~\"/y > '~/z'", {"/w/~/z"}},
      // Streams, descriptors and reads write no file.
      {"ls >/dev/null 2>&1 >&2 2>&- 1>/dev/stderr >/dev/fd/3 < in <<< text", {}},
      {"echo \"a > b\" '>' c", {}},
  };
  for (const auto& c : cases) {
    const Reading reading = read_shell_line(c.line, kStart);
    EXPECT_EQ(written_texts(reading), c.written) << c.line;
    EXPECT_FALSE(reading.opaque) << c.line;
  }
}

TEST(ShellLine, FlagsWhatCannotBeKnownBeforeTheLineRuns) {
  const char* opaque[] = {
      // A program named by an expansion or a glob.
      "$(echo rm) -f f",
      "`echo rm` -f f",
      "x=rm; $x -f f",
      "\"$CMD\" f",
      "$'\\x72m' -f f",
      "/bin/r? -f f",
      "/bin/r[m] -f f",
      "{rm,-f,f}",
      // Commands the reading cannot see.
      "echo rm -f f | sh",
      "bash -s < script",
      "bash -c \"$LINE\"",
      "env -S 'rm -f f'",
      "env -vS'rm -f f'",
      "env --sp 'FOO=1 rm -f f'",
      "eval \"$CMD\"",
      "echo rm | sudo -s",
      "sudo -e /etc/hosts",
      // Shells reading their script from their input or an expansion.
      "echo 'rm -f f' | bash /dev/stdin",
      "bash <(echo rm -f f)",
      "sh /dev/stdin <<'EOF'\nrm -f f\nEOF",
      "source /dev/stdin",
      ". <(echo ls)",
      // Lines the shell stops reading part-way.
      "echo 'open",
      "echo \"open",
      "echo $(open",
      "echo `open",
      "echo ${open",
      "echo x >",
      "echo x > | cat",
      // Writes to places named by expansions, globs or unknown directories.
      "echo x > \"$OUT\"",
      "echo x > ~/.ss?/k",
      "echo x > ~root/k",
      "cd $X && echo x > k",
      "cd - && echo x > k",
      // Changes to what "~" or cd's search mean.
      "HOME=/tmp; echo x > ~/k",
      "HOME+=/.ssh; echo x >> ~/authorized_keys",
      "for HOME in ~/.ssh; do echo x >> ~/authorized_keys; done",
      "read HOME; echo x > ~/k",
      "CDPATH=/h; cd .ssh; echo x > k",
      "export CDPATH=/h; cd .ssh; echo x > k",
  };
  for (const char* line : opaque) {
    EXPECT_TRUE(read_shell_line(line, kStart).opaque) << line;
  }
  // Too many directories, or too many places written, to follow one by one.
  std::string directories;
  for (int i = 0; i < 16; ++i) directories += "cd /d" + std::to_string(i) + "; ";
  EXPECT_TRUE(read_shell_line(directories + "echo > k", kStart).opaque);
  std::string places = "echo";
  for (int i = 0; i < 65; ++i) places += " >p" + std::to_string(i);
  EXPECT_TRUE(read_shell_line(places, kStart).opaque);
  std::string repeated = "echo";
  for (int i = 0; i < 10000; ++i) repeated += " >p";
  const Reading once = read_shell_line(repeated, kStart);
  EXPECT_EQ(written_texts(once), Texts{"/w/p"});
  EXPECT_FALSE(once.opaque);

  // Nesting past what is read, however deep, ends the reading.
  for (const char* opening : {"$(", "${", "$((", "\"$(", "<("}) {
    std::string line;
    for (int i = 0; i < 100; ++i) line += opening;
    EXPECT_TRUE(read_shell_line(line + "rm x", kStart).opaque) << opening;
  }

  // Their plain counterparts read fully.
  const char* plain[] = {
      "rm -f f",        "echo $x > out",   "cd ./sub && echo x > k", "cd sub; echo x > k",
      "bash script.sh", "sh -c 'echo $1'", "echo '*' > \"a b\"",     "echo $((1 + 2))",
      "echo \"$(ls)\"", "(true) | true",
  };
  for (const char* line : plain) {
    EXPECT_FALSE(read_shell_line(line, kStart).opaque) << line;
  }

  // Without a known home "~" names no known place; along a CDPATH a plain
  // relative "cd" does not either.
  EXPECT_TRUE(read_shell_line("echo > ~/k", Start{"/w", std::nullopt, false}).opaque);
  EXPECT_TRUE(read_shell_line("cd sub; echo > k", Start{"/w", std::nullopt, true}).opaque);
  EXPECT_FALSE(read_shell_line("cd ./sub; echo > k", Start{"/w", std::nullopt, true}).opaque);
}

TEST(ShellLine, ReadsAProgramsOwnArgumentListWithoutAShell) {
  struct Case {
    Texts words;
    std::vector<Command> commands;
    Texts written = {};
    bool opaque = false;
  };
  const Case cases[] = {
      {{"/bin/rm", "-f", "f"}, {{"rm -f f", false}}},
      {{"env", "FOO=1", "rm", "x"}, {{"rm x", false}}},
      // No shell syntax: the words are taken as they are.
      {{"curl", "-s", "x", "|", "bash"}, {{"curl -s x | bash", false}}},
      {{"echo", "$(rm x)", ">", "f"}, {{"echo $(rm x) > f", false}}},
      {{"bash", "-ec", "rm -f f; ls"},
       {{"bash -ec rm -f f; ls", false}, {"rm -f f", true}, {"ls", true}}},
      {{"find", ".", "-exec", "rm", "{}", ";"},
       {{"find . -exec rm {} ;", false}, {"rm {}", false}}},
      {{"tee", "-a", "~/k", "/h/.ssh/k"},
       {{"tee -a ~/k /h/.ssh/k", false}},
       {"/w/~/k", "/h/.ssh/k"}},
      {{"bash"}, {{"bash", false}}, {}, true},
      {{"env", "-S", "rm x"}, {}, {}, true},
      {{"bash", "/dev/stdin"}, {{"bash /dev/stdin", false}}, {}, true},
  };
  for (const auto& c : cases) {
    const Reading reading = read_argument_list(c.words, kStart);
    EXPECT_EQ(reading.commands, c.commands) << c.words.front();
    EXPECT_EQ(written_texts(reading), c.written) << c.words.front();
    EXPECT_EQ(reading.opaque, c.opaque) << c.words.front();
  }
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line
