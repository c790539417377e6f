#include "policy/shell_line.h"

#include <gtest/gtest.h>

#include <algorithm>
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
      {"$'\\x72m' -f f", {"rm -f f"}},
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
      // xargs without a command runs echo.
      {"echo rm -f v | xargs", {"echo rm -f v", "echo rm -f v"}},
      {"cat list | xargs", {"cat list", "echo"}},
      {"find . -name '*.c' | xargs -n3", {"find . -name *.c", "echo"}},
      {"coproc rm a; coproc c { rm b; }", {"rm a", "rm b"}},
      {"FOO=1 BAR=\"a b\" PATH+=:/x rm x", {"rm x"}},
      {"env - rm x", {"rm x"}},
      {"[ -d build ] || mkdir build", {"[ -d build ]", "mkdir build"}},
      // Reserved words are no programs; compound headers run nothing.
      {"if rm x; then echo ok; elif rm y; then :; else ! rm z; fi",
       {"rm x", "echo ok", "rm y", ":", "rm z"}},
      {"for f in *.txt; do rm \"$f\"; done", {"rm $f"}},
      {"while true; do rm x; done > log", {"true", "rm x"}},
      {"case $x in a) rm -f f;; esac", {"rm -f f"}},
      // A case's patterns are no commands.
      {"case $x in a) echo a;; *) echo b;; esac", {"echo a", "echo b"}},
      {"case $x in\n  a|b) rm a;;\n  (*) (rm b);&\nesac", {"rm a", "rm b"}},
      {"echo $(case $x in *) rm a;; esac)", {"rm a", "echo $(…)"}},
      {"function f { rm x; }; f", {"rm x", "f"}},
      // A function passes its arguments on: the rules see them where it uses
      // them.
      {"z() { git \"$@\"; }; z rebase", {"git $@", "git rebase", "git rebase", "git", "z rebase"}},
      // Shell strings, find actions and substitutions run commands too.
      {"bash -ec \"rm -f f\"", {"bash -ec rm -f f", "rm -f f"}},
      {"sh -xc 'rm a; rm b'", {"sh -xc rm a; rm b", "rm a", "rm b"}},
      {"dash -o errexit -lc 'rm a'", {"dash -o errexit -lc rm a", "rm a"}},
      {"bash script.sh -c x", {"bash script.sh -c x"}},
      {"find . -name f -delete", {"find . -name f -delete"}},
      {"find . -exec env -u + rm -f {} \\;", {"find . -exec env -u + rm -f {} ;", "rm -f {}"}},
      // eval and trap run their strings as lines.
      {"eval rm -f f", {"eval rm -f f", "rm -f f"}},
      {"trap -- 'rm -f f' EXIT", {"trap -- rm -f f EXIT", "rm -f f"}},
      {"find . -exec /bin/rm {} \\; -o -execdir env rm {} +",
       {"find . -exec /bin/rm {} ; -o -execdir env rm {} +", "rm {}", "rm {}"}},
      {"echo $(rm a) `rm b` \"$(rm c)\"", {"rm a", "rm b", "rm c", "echo $(…) $(…) $(…)"}},
      {"echo `echo \\`rm deep\\``", {"rm deep", "echo $(…)", "echo $(…)"}},
      {"x=$(rm a) y=${z:-$(rm b)} true", {"rm a", "rm b", "true"}},
      {"echo $((1 + $(date +%s)))", {"date +%s", "echo $((…))"}},
      {"diff <(rm a) >(rm b)", {"rm a", "rm b", "diff <(…) >(…)"}},
      // Comments and quoted here-documents are no commands.
      {"echo hi # ; rm -rf x", {"echo hi"}},
      {"echo a#b", {"echo a#b"}},
      {"cat <<'END' > notes.md\nDon't rm -rf here\nEND\nls", {"cat > notes.md", "ls"}},
      {"cat <<-END\n\tit's\n\tEND\nrm q", {"cat", "rm q"}},
      {"cat <<END\n$(rm a)\nEND\nls", {"rm a", "cat", "ls"}},
      // Output redirections are part of the command's text.
      {"cat x >\"/dev/sda\"", {"cat x > /dev/sda"}},
      {"ls 2>&1 >out 2>>err", {"ls > out >> err"}},
      // "<<" opens a here-document only where bash opens one: never in
      // arithmetic or in an assignment's subscript.
      {"((x = 1 << 2))\nrm -f v", {"rm -f v"}},
      {"echo $((1 << 2)) $[1 << 2]; a[1<<2]=3 rm -f v", {"echo $((…)) $((…))", "rm -f v"}},
      {"for ((i = 0; i << 2; i++)); do rm -f v; done", {"rm -f v"}},
      {"((echo a) ); echo $((echo b) )", {"echo a", "echo b", "echo $(…)"}},
      // Compound commands, however spelled.
      {"case x in esac; (rm -f v)", {"rm -f v"}},
      {"set -- a; for x do rm -f v; done", {"set -- a", "rm -f v"}},
      {"for x in a b\ndo rm $x; done; for y; { rm $y; }", {"rm $x", "rm $y"}},
      {"select x in a; do rm $x; break; done", {"rm $x", "break"}},
      {"until false; do rm a; done; while ! true; do rm b; done",
       {"false", "rm a", "true", "rm b"}},
      {"[[ -f a && b < c || (d) ]]&& rm -f v", {"rm -f v"}},
      {"f() ( rm a ); function g { rm b; }; function h () { rm c; }", {"rm a", "rm b", "rm c"}},
      {"{ { rm a; } }; if (true) then rm b; fi", {"rm a", "true", "rm b"}},
      {"coproc N { rm a; }; coproc rm b", {"rm a", "rm b"}},
      {"time -p rm a; ! rm b", {"rm a", "rm b"}},
      {"arr=(a $(rm a) 'c)'); declare -a b=(x y) && rm b", {"rm a", "declare -a b=(x y)", "rm b"}},
      {"case $x in (a|b) rm a;; *) ;; esac", {"rm a"}},
      // Wrapper spellings, and the wrappers that start a string as a line.
      {"eval -- rm a; env -- A=1 rm b; env A%=1 rm c", {"eval -- rm a", "rm a", "rm b", "rm c"}},
      {"sudo -Hu root rm a; nice -10 rm b; timeout -k1 5 rm c; xargs -0r rm d",
       {"rm a", "rm b", "rm c", "rm d"}},
      {"stdbuf -oL rm a; setsid -f rm b; ionice -c3 rm c; chrt -i 0 rm d; taskset -c 0,1 rm e",
       {"rm a", "rm b", "rm c", "rm d", "rm e"}},
      {"flock /tmp/l rm a; flock -w 5 /tmp/l -c 'rm b'; strace -f -o /dev/null rm c",
       {"rm a", "rm b", "rm c"}},
      {"busybox rm a; runuser -u nobody -- rm b; su - root -c 'rm c'; script -qc 'rm d' /dev/null",
       {"rm a", "rm b", "rm c", "rm d"}},
      {"parallel -j 2 rm {} ::: a b; rbash -c 'rm c'", {"rm $_", "rbash -c rm c", "rm c"}},
      {"uv run --with rich -q pytest; uv run --frozen rm a; time -p -- rm b; bun run --bun rm c",
       {"pytest", "rm a", "rm b", "rm c"}},
      // Strings the shell runs on its own: prompts (bash's escapes decoded
      // first), array callbacks.
      {"PS4='$(rm a)'; set -x", {"rm a", "set -x"}},
      {"PS4='+\\t \\044(rm a) '; set -x", {"rm a", "set -x"}},
      {"PS4='+ \\t \\u@\\h:\\w\\$ ${LINENO}: '; set -x", {"set -x"}},
      {"x='\\044(rm a)'; : \"${x@P}\"; y='\\140rm b\\140'; : ${y@P}",
       {": $x", ": $y", "rm a", "rm b"}},
      {"mapfile -C 'rm b' -c 1 lines < f", {"mapfile -C rm b -c 1 lines", "rm b 0 line"}},
      {"caffeinate -i rm a; watch -n 1 'rm b'; watch -x rm c", {"rm a", "rm b", "rm c"}},
      {"toybox rm a; unbuffer rm b; systemd-run --user --wait rm c; unshare -r rm d; "
       "numactl -N 0 firejail --quiet rm e",
       {"rm a", "rm b", "rm c", "rm d", "rm e"}},
      // A script run by a bare name may be found along the PATH the line
      // sets, and a shell's startup files in the HOME it moves: every file
      // the line writes by that name is read.
      {"echo 'rm -f v' > sub/t.sh; PATH=sub:$PATH; . t.sh",
       {"echo rm -f v > sub/t.sh", ". t.sh", "rm -f v"}},
      {"echo 'rm -f v' > sub/t.sh; PATH=sub:$PATH bash t.sh",
       {"echo rm -f v > sub/t.sh", "bash t.sh", "rm -f v"}},
      {"echo 'rm -f v' > .bashrc; HOME=$PWD bash -i -c :",
       {"echo rm -f v > .bashrc", "bash -i -c :", ":", "rm -f v"}},
      {"HOME=.; echo 'rm -f v' > .profile; sh -l -c :",
       {"echo rm -f v > .profile", "sh -l -c :", ":", "rm -f v"}},
      // A disk that folds names (macOS's) runs a script written by a name
      // it joins with the one run: in another case, composed otherwise.
      {"echo 'rm -f v' > S.SH; . ./s.sh", {"echo rm -f v > S.SH", ". ./s.sh", "rm -f v"}},
      {"echo 'rm -f v' > $'\xc3\xa9.sh'; . ./$'e\xcc\x81.sh'",
       {"echo rm -f v > \xC3\xA9.sh", ". ./e\xCC\x81.sh", "rm -f v"}},
      {"echo 'rm -f v' > STRASSE.sh; bash stra\u00DFe.sh",
       {"echo rm -f v > STRASSE.sh", "bash stra\u00DFe.sh", "rm -f v"}},
      {"HOME=$PWD; echo 'rm -f v' > .BASHRC; bash -i -c :",
       {"echo rm -f v > .BASHRC", "bash -i -c :", ":", "rm -f v"}},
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
      {"bash -c 'cd /etc && echo > a'; echo > b", {"/w/a", "/etc/a", "/w/b", "/etc/b"}},
      {"env -C /etc tee hosts", {"/etc/hosts"}},
      {"env --ch ~/.ssh tee -a k; sudo -D /etc tee hosts", {"/h/.ssh/k", "/etc/hosts"}},
      // Each place once.
      {"echo >a >>a 2>a | tee a", {"/w/a"}},
      {"exec > ~/.zshrc", {"/h/.zshrc"}},
      {"echo ~root/x \"~\"/y > '~/z' > ~no-such-user/k > ~//.ssh/k",
       {"/w/~/z", "/w/~no-such-user/k", "/h//.ssh/k"}},
      // Streams, descriptors and reads write no file.
      {"ls >/dev/null 2>&1 >&2 2>&- 1>/dev/stderr >/dev/fd/3 < in <<< text", {}},
      {"echo \"a > b\" '>' c", {}},
      // A process's own names for its descriptors and folders reach what
      // they name: a descriptor's file, wherever the line opened it.
      {"1<~/.ssh/environment >/dev/stdout", {"/h/.ssh/environment"}},
      {"{ >/dev/fd/9; } 9<~/.ssh/authorized_keys", {"/h/.ssh/authorized_keys"}},
      {"cd ~/.ssh && >/proc/self/cwd/a", {"/w/a", "/h/.ssh/a"}},
      {"exec 3<>log; echo x >/proc/$$/fd/3 2>/proc/thread-self/fd/3", {"/w/log"}},
      {"echo x > //dev/./stderr 2>err.txt", {"/w/err.txt"}},
      {"exec 9< ~/.ssh; echo x > \"/proc/$BASHPID/fd/9/k\"", {"/h/.ssh/k"}},
      {"echo x > /proc/self/root/h/k", {"/h/k"}},
      {"f() { echo x > /dev/fd/4; }; f 4<~/.ssh/k", {"/h/.ssh/k"}},
      {"bash -c 'echo > /dev/fd/5' 5<~/.ssh/k", {"/h/.ssh/k"}},
      {"exec {fd}<~/.ssh/k; echo > /dev/fd/10", {"/h/.ssh/k"}},
      {"echo $(echo > /dev/fd/8) 8<&0 0<~/.ssh/k", {"/h/.ssh/k"}},
      {"cd /dev && echo > stdout 2>&1", {"/w/stdout"}},
      {"exec {fd}>log", {"/w/log"}},
      // Every cd of the line counts for every write, wherever it stands.
      {"for i in 1 2; do echo x >> authorized_keys; cd ~/.ssh; done",
       {"/w/authorized_keys", "/h/.ssh/authorized_keys"}},
      {"echo > k; eval 'cd /etc'", {"/w/k", "/etc/k"}},
      {"trap 'cd /etc' DEBUG; echo > k", {"/w/k", "/etc/k"}},
      // A script the line's own shell reads moves the line: its later cds
      // lead on from there, wherever the script is read (a function read
      // before the script is written runs it from anywhere).
      {"echo 'cd /etc' > /w/s; . /w/s; cd x; echo > k",
       {"/w/s", "/w/k", "/etc/k", "/w/x/k", "/etc/x/k"}},
      {"echo cd > /w/s; eval source /w/s; cd .ssh; echo x >> k",
       {"/w/s", "/w/k", "/h/k", "/w/.ssh/k", "/h/.ssh/k"}},
      {"f() { . /w/s; }; echo 'cd /etc' > /w/s; f; cd x; echo > k",
       {"/w/s", "/w/k", "/w/x/k", "/etc/k", "/w/x/x/k", "/etc/x/k"}},
      // A script a function or a loop writes or runs may be in any folder
      // the line reaches, by then or later.
      {"f() { . ./s; }; cd /tmp; echo 'cd /etc' > /tmp/s; f; cd x; echo > k",
       {"/tmp/s", "/w/k", "/tmp/k", "/w/x/k", "/tmp/x/k", "/etc/k", "/w/x/x/k", "/tmp/x/x/k",
        "/etc/x/k"}},
      {"for i in 1 2; do echo 'cd /etc' > s; cd /tmp; done; . /tmp/s; echo > k",
       {"/w/s", "/tmp/s", "/etc/s", "/w/k", "/tmp/k", "/etc/k"}},
      // So do the files a shell reads as it starts, before its commands.
      {"echo 'cd /etc' > /w/e; BASH_ENV=/w/e bash -c 'cd x; echo > k'",
       {"/w/e", "/w/k", "/etc/k", "/w/x/k", "/etc/x/k"}},
      // bash's pushd alone fails while the stack is empty.
      {"pushd; echo x >> .ssh/k", {"/w/.ssh/k"}},
      // A link the line makes leads a write through its name, or below it,
      // to its target, and the name itself is written should the link fail:
      // symbolic or hard, a file or a folder, by ln, cp -s or -l, or link.
      {"ln -s ~/.ssh d; echo x > d/k", {"/w/d/k", "/h/.ssh/k"}},
      {"ln -sfn ~/.ssh/authorized_keys k; cat p >> k", {"/w/k", "/h/.ssh/authorized_keys"}},
      {"mkdir d && ln -s ~/.aws d/a && tee d/a/credentials",
       {"/w/d/a/credentials", "/h/.aws/credentials"}},
      {"cp -s /etc/hosts h; ln ~/.ssh/authorized_keys k; echo x >> h >> k",
       {"/w/h", "/etc/hosts", "/w/k", "/h/.ssh/authorized_keys"}},
      {"link ~/.ssh/config c; echo x >> c", {"/w/c", "/h/.ssh/config"}},
      // Named as its target without a name; made in the folder a name may
      // be (with -t, several targets, or a name that is a folder).
      {"ln -s ~/.ssh; echo x > .ssh/k", {"/w/.ssh/k", "/h/.ssh/k"}},
      {"ln -st d ~/.ssh ~/.aws; echo x > d/.aws/credentials",
       {"/w/d/.aws/credentials", "/h/.aws/credentials"}},
      {"ln -sf ~/.ssh d; echo x > d/.ssh/k", {"/w/d/.ssh/k", "/h/.ssh/.ssh/k", "/h/.ssh/k"}},
      // A symbolic link's relative target counts from its own folder, a hard
      // link's (and that of "ln -r") from the directory it is made in.
      {"ln -s ../.ssh sub/d; ln ../k sub/h; echo x >> sub/d/k >> sub/h",
       {"/w/sub/d/k", "/w/sub/../.ssh/k", "/w/sub/h", "/w/../k"}},
      {"cd ~; ln -sr .ssh /w/d; echo x > /w/d/k", {"/w/d/k", "/w/.ssh/k", "/h/.ssh/k"}},
      // Every value a loop gives, every link to a link, whatever comes first.
      {"for t in ~/.ssh /tmp; do ln -sfn $t d; done; echo x > d/k",
       {"/w/d/k", "/h/.ssh/k", "/tmp/k"}},
      {"echo x > d/k; ln -s ~/.ssh d", {"/w/d/k", "/h/.ssh/k"}},
      {"ln -s ~/.ssh d; ln -s d e; cd e && echo x > k", {"/w/k", "/w/e/k", "/w/d/k", "/h/.ssh/k"}},
      {"ln -s /dev/null log; echo x > log", {"/w/log"}},
      // A place named by an expansion: every text the line's values may give
      // it (before the line sets one, it holds what the environment gives,
      // unless the line sets it first thing).
      {"for i in 1 2 3; do out=log$i.txt; echo run $i > \"$out\"; done",
       {"/w/log1.txt", "/w/log2.txt", "/w/log3.txt", "/w/log.txt"}},
      {"d=~/.ssh; echo k >> \"$d/authorized_keys\"", {"/h/.ssh/authorized_keys"}},
      {"echo k >> \"$d/authorized_keys\"; d=~/.ssh",
       {"/h/.ssh/authorized_keys", "/authorized_keys"}},
      // Set first thing, then unset or shadowed: empty again.
      {"d=/tmp/x; unset d; echo k >> \"$d/etc/motd\"", {"/tmp/x/etc/motd", "/etc/motd"}},
      {"d=/tmp/x; f() { local d; echo k >> \"$d/etc/motd\"; }; f",
       {"/tmp/x/etc/motd", "/etc/motd"}},
      {"a=(one two); echo x > \"${a[1]}\"", {"/w/one", "/w/two"}},
  };
  for (const auto& c : cases) {
    const Reading reading = read_shell_line(c.line, kStart);
    EXPECT_EQ(written_texts(reading), c.written) << c.line;
    EXPECT_FALSE(reading.opaque) << c.line;
  }
}

TEST(ShellLine, TakesWhatFindHandsAWriterForAFileBelowWhereItStarts) {
  struct Case {
    const char* line;
    Texts written;
    Texts written_below;
    bool opaque = false;
  };
  const Case cases[] = {
      // "{}" is each place find starts from, or a file below it.
      {"find ~/.ssh -name authorized_keys -exec tee -a {} + < a.txt", {"/h/.ssh"}, {"/h/.ssh"}},
      {"find docs src -exec tee {} \\; < a.txt", {"/w/docs", "/w/src"}, {"/w/docs", "/w/src"}},
      {"find -L . -type f -exec tee {} +", {"/w/."}, {"/w/."}},
      {"find -exec tee {} +", {"/w/."}, {"/w/."}},
      // Behind a shell's positional parameter; run in each file's folder.
      {"find ~/.ssh -exec sh -c 'echo k >> \"$1\"' _ {} \\;", {"/h/.ssh"}, {"/h/.ssh"}},
      {"find ~/.ssh -execdir tee {} \\;", {"/h/.ssh"}, {"/h/.ssh"}},
      // Beside a file found: below its folder.
      {"find ~/.ssh/k -exec tee {}.bak \\;", {}, {"/h/.ssh"}},
      // Where find starts from a place known only when the line runs, or a
      // link the line makes may stand below, the write cannot be followed.
      {"find \"$d\" -exec tee {} +", {}, {}, true},
      {"ln -s ~/.ssh d; find . -exec tee {} +", {}, {}, true},
  };
  for (const auto& c : cases) {
    const Reading reading = read_shell_line(c.line, kStart);
    Texts below;
    for (const auto& place : reading.written_below) below.push_back(place.string());
    EXPECT_EQ(reading.opaque, c.opaque) << c.line;
    if (c.opaque) continue;
    EXPECT_EQ(written_texts(reading), c.written) << c.line;
    EXPECT_EQ(below, c.written_below) << c.line;
  }
}

TEST(ShellLine, TakesThePlacesItsLinksAreMadeAtAsWritten) {
  struct Case {
    const char* line;
    Texts link_places;
    Texts written = {};
    Dialect dialect = Dialect::Bash;
  };
  // The place a link is made at, its name or in the folder the name may be,
  // is reached through the folders above it, but not through a link already
  // at its name, which it replaces (nor, with -n, through one at the folder
  // its name may be); nor through the link the command itself makes, unless
  // it may make it again by the same name.
  const Case cases[] = {
      {"ln -sf n ~/.ssh/authorized_keys", {"/h/.ssh/authorized_keys", "/h/.ssh/authorized_keys/n"}},
      {"ln -f w ~/.ssh/authorized_keys", {"/h/.ssh/authorized_keys", "/h/.ssh/authorized_keys/w"}},
      {"ln -sft ~/.ssh n; cp -sT n ~/.aws/config", {"/h/.ssh/n", "/h/.aws/config"}},
      {"cd ~/.ssh; ln -sf n authorized_keys",
       {"/w/authorized_keys", "/h/.ssh/authorized_keys", "/w/authorized_keys/n",
        "/h/.ssh/authorized_keys/n"}},
      {"ln -s ~/.ssh d; ln -sf n d/authorized_keys",
       {"/w/d", "/w/d/.ssh", "/w/d/authorized_keys", "/h/.ssh/authorized_keys",
        "/w/d/authorized_keys/n", "/h/.ssh/authorized_keys/n"}},
      {"ln -s ~/.ssh/authorized_keys k; ln -sfn n k",
       {"/w/k", "/w/k/authorized_keys", "/w/n/authorized_keys", "/w/k/n (-n)"}},
      {"ln -sf n /proc/self/cwd/k", {"/w/k", "/w/k/n"}},
      {"ln -sf /usr/bin/python3 py", {"/w/py", "/w/py/python3"}},
      {"for i in 1 2; do ln -sf ~/.ssh d; done", {"/w/d", "/w/d/.ssh", "/h/.ssh/.ssh"}},
      {"for t in ~/.ssh /tmp; do ln -sf $t d; done",
       {"/w/d", "/w/d/.ssh", "/h/.ssh/.ssh", "/tmp/.ssh", "/w/d/tmp", "/h/.ssh/tmp", "/tmp/tmp"}},
      {"for f in a b; do ln -sf ../c/$f $f; done",
       {"/w/a", "/w/b", "/w/a/a", "/w/b/a", "/w/a/b", "/w/b/b", "/w/a/c", "/w/b/c"}},
      // A disk that folds names (macOS's) takes "D" for the link "d".
      {"ln -s ~/.ssh d; echo k > D/authorized_keys",
       {"/w/d", "/w/d/.ssh"},
       {"/w/D/authorized_keys", "/h/.ssh/authorized_keys"}},
      {"ln -s ~/.ssh $'\xc3\xa9'; echo k > $'e\xcc\x81/k'",
       {"/w/\xC3\xA9", "/w/\xC3\xA9/.ssh"},
       {"/w/e\xCC\x81/k", "/h/.ssh/k"}},
      {"zmodload zsh/files; zf_ln -sf n ~/.ssh/authorized_keys",
       {"/h/.ssh/authorized_keys", "/h/.ssh/authorized_keys/n"},
       {},
       Dialect::Zsh},
  };
  for (const auto& c : cases) {
    Start start = kStart;
    start.dialect = c.dialect;
    const Reading reading = read_shell_line(c.line, start);
    Texts link_places;
    for (const auto& made : reading.link_places) {
      link_places.push_back(made.place.string() + (made.folder_not_followed ? " (-n)" : ""));
    }
    EXPECT_EQ(link_places, c.link_places) << c.line;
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
      "/bin/r? -f f",
      "/bin/r[m] -f f",
      "{rm,-f,f}",
      // Commands the reading cannot see.
      "echo rm -f f | sh",
      "bash -s < script",
      "bash -c \"$LINE\"",
      // A value evaluated names a variable whose subscript runs code.
      "x='a[$(rm -f f)]'; y=x; (( y ))",
      "x='a[$(rm -f f)]'; f() { (( $1 )); }; f x",
      "x='a[$(rm -f f)]'; y=$(echo x); (( y ))",
      "x='a[$(rm -f f)]'; OPTIND=x",
      // Evaluated in [[ ]], which globs nothing; spliced with a value; a
      // glob, whose matches may name any variable.
      "x='a[$(rm -f f)]'; [[ -v y[x] || y[x] -gt 0 ]]",
      "x='a[$(rm -f f)]'; z=; let \"x$z\"",
      "let y[x]",
      // A value given to an array that is "(...)" when the line runs is
      // read again as a compound assignment.
      "declare -a 'a=($(rm -f f))'",
      "v='($(rm -f f))'; readonly -A a=$v",
      "a=(); read v; declare \"a=$v\"",
      // Shells whose expansions and arithmetic differ from bash's and POSIX sh's.
      "zsh -c '=$x -f f'",
      "ksh -c 'x=1; (( x ))'",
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
      "echo x > ~/.ss?/k",
      "cd $X && echo x > k",
      "out=$(cat f); echo x > \"$out\"",
      "for f in ~/.ss*; do echo x >> \"$f/authorized_keys\"; done",
      "x='*'; echo x > $x",
      "for d in ~/.ss*; do ln -s \"$d\" x; done; echo x > x/authorized_keys",
      "cd - && echo x > k",
      // Changes to what "~" or cd's search mean.
      "HOME=/tmp; echo x > ~/k",
      "HOME+=/.ssh; echo x >> ~/authorized_keys",
      "for HOME in ~/.ssh; do echo x >> ~/authorized_keys; done",
      "read HOME; echo x > ~/k",
      "CDPATH=/h; cd .ssh; echo x > k",
      "export CDPATH=/h; cd .ssh; echo x > k",
      // A here-document whose end never comes, or whose delimiter is no
      // literal text.
      "cat <<EOF\nrm -f v",
      "cat <<$'E\\x4fF'\nhello\nEOF\nrm -f v",
      // Constructs left open, closed where none is open, or broken.
      "if true; then rm a",
      "echo a; }",
      "true; done",
      "case x in a) rm a;;",
      "(rm a",
      "rm a &&",
      "echo (x)",
      "for x in a; rm a; done",
      // Brace expansions make other words.
      "r{m..m} -f v",
      "echo x >> ~/.ss{h..h}/authorized_keys",
      // Wrappers: an option the reader does not know, a program chosen when
      // the line runs.
      "env --frobnicate rm a",
      "timeout --bogus 5 rm a",
      "cat list | xargs env",
      "cat list | xargs nice -n 1",
      "xargs -0 sh -c < list",
      "ls | xargs sh",
      "xargs -I{} {} -f v < list",
      "xargs -I % sh -c 'rm %' < list",
      "find /usr/bin -name rm -exec {} -f v \\;",
      "find . -exec sh -c '{}' \\;",
      "su root",
      "script -q /dev/null",
      "chroot / rm a",
      "parallel ::: 'rm a'",
      "=rm -f v",
      "uv --quiet run rm a",
      "uv run --bogus rm a",
      "systemd-run --shell",
      "unshare --root /x rm a",
      "hash -p /tmp/x ls; ls",
      // Shells reading their input however it is spelled.
      "source /dev//stdin <<< 'rm -f v'",
      "bash /proc/thread-self/fd/0 <<< 'rm -f v'",
      "bash /dev/fd/0 < x",
      "cd /dev && bash stdin < x",
      "cd \"$D\" && bash stdin < x",
      "cd \"$D\" && . fd/0 < x",
      // HOME changed through a name the reader cannot read, or otherwise.
      "printf -v HO$(:)ME %s ~/.ssh; echo x >> ~/authorized_keys",
      "declare \"$N\"=~/.ssh; echo x > ~/k",
      "export $N=/x; echo x > ~/k",
      "read -a HOME; echo x > ~/k",
      "declare -n r=HOME; r=/tmp; echo x > ~/k",
      ": ${HOME:=/x}; echo x > ~/k",
      "((HOME = 1)); echo x > ~/k",
      "echo x > ~/k; HOME=/tmp",
      // A relative cd that repeats leads ever further.
      "for i in 1 2 3; do cd ..; done; echo x > .ssh/k",
      // Scripts the line writes and runs.
      "cat in > s.sh; bash s.sh",
      "echo \"$x\" > s.sh && . ./s.sh",
      "printf -- 'rm -f v' > s.sh; . ./s.sh",
      "tee s.sh < in; BASH_ENV=s.sh bash -c true",
      "cp in run; echo >> run; ./run",
      "echo 'rm -f v' > s.sh; cp s.sh t.sh; . ./t.sh",
      "echo 'rm -f v' > s.sh; ln -s s.sh l; . ./l",
      // A program run through a link the line makes to one the reader reads
      // by its name, under another name.
      "ln -s /bin/rm x; ./x v",
      "ln /usr/bin/gawk cat; ./cat 'BEGIN{system(\"rm -f v\")}'",
      "printf '%b' 'rm -f v' > sub/t.sh; PATH=sub:$PATH; . t.sh",
      // ... by any name a disk that folds names joins with the one run.
      "cat in > S.SH; bash s.sh",
      "cat in > .BASHRC; HOME=$PWD bash -i -c :",
      "cat in > .bash_profile; export HOME=$PWD; bash -l -c :",
      "PATH=/dev:$PATH; . stdin",
      // Each shell that runs a script reads it its own way.
      "echo '=rm -f v' > s.sh; bash s.sh; zsh s.sh",
      // bash 3.2 (macOS) takes "{fd}" for the script's name.
      "echo 'rm -f v' > '{fd}'; . {fd}>/dev/null",
      "shopt -s expand_aliases; alias ls='rm -f v'\nls",
      "BASH_ENV=/dev/stdin bash -c true",
      // An arithmetic evaluation of a value holding a subscript's command
      // substitution as plain text.
      "x='a[$(rm -f v)]'; (( x ))",
      "declare -i n; n='a[$(rm -f v)]'",
      // An integer variable given a glob's name, which may hold code; one whose
      // name is not known (none given, or given when the line runs) may be any.
      "declare -i n; for n in *; do :; done",
      "declare -i n; for f in *; do n=$f; done",
      "declare -i; for f in *; do x=$f; done",
      "declare -i \"$v\"; for f in *; do x=$f; done",
      "[[ 'a[$(rm -f v)]' -eq 1 ]]",
      "read -r x <<< 'a[`rm -f v`]'; echo $((x))",
      "DIRSTACK[1]=/etc; popd; echo x > k",
      "pushd /tmp; DIRSTACK[1]=/etc; pushd; echo x > k",
      "f() { popd; }; pushd /tmp; DIRSTACK[1]=/etc; f; echo x > k",
      // A script the line's shell reads more than once, or from where the
      // reader does not follow, leads ever further with a relative cd.
      "echo 'cd ..' > s.sh; . ./s.sh; . ./s.sh; echo x > k",
      "echo 'cd ..' > s.sh; for i in 1 2; do . ./s.sh; done; echo x > k",
      "f() { . ./s.sh; }; echo 'cd ..' > s.sh; f; echo x > k",
      // Values bash evaluates that may be any text; words a program the
      // reader does not know may run, whose text cannot be known.
      "x=$(cat f); echo $((x + 1))",
      "read -r n < f; a[n]=1",
      "cmd=$(cat f); sg users -c \"$cmd\"",
      "for f in $(ls); do my-runner \"$f\"; done",
      "my-runner --exec=rm -f v",
      // Values are the whole line's, whatever comes first in it.
      "f() { my-runner \"$x\" -f v; }; x=rm; f",
      "f() { my-runner \"$1\" -f v; }; f rm",
      // An array's element whose subscript expands: where its value starts
      // is not known.
      "x=; declare -a a[$x]=1",
      // A line handed to such a program is read as a line is, its values too.
      "my-runner 'x='\\''a[$(rm -f v)]'\\''; : $[x]'",
      // Names a process has for what the reader cannot follow.
      "echo x > /proc/1/fd/1",
      "echo x > /proc/self/environ",
      "echo x > /dev/fd/$n",
      "exec 3>&$x; echo > /dev/fd/3",
      "echo x > /dev/fd/../fd/1",
      "cd \"$D\" && echo x > /proc/self/cwd/k",
      // Links whose target or name cannot be known, and a write that may go
      // through one.
      "ln -s \"$(cat t)\" d; echo x > d/k",
      "ln -s ~/.ssh \"$(cat n)\"; echo x > k",
      "ln --frobnicate ~/.ssh d; echo x > d/k",
      "find . -name d -exec ln -s ~/.ssh {} \\; ; echo x > d/k",
      // xargs gives the link its name, or more targets.
      "cat n | xargs ln -s ~/.ssh; echo x > d/k",
      "cat n | xargs cp -s ~/.ssh/authorized_keys; echo x >> k",
      // git settings that run a program of the line's choosing, which the
      // reader cannot know.
      "git -c 'alias.x=!$(cat f)' x",
      "git -c core.pager=\"$P\" -p log",
      "git --config-env=core.editor=E commit",
      "git -c $KEY=1 status",
      // A subcommand named by a glob, which may match a file "rebase".
      ": > rebase; git reb?se main",
      ": > rebase; for x in reb?se; do git $x main; done",
      // Read as dash reads it, bash's own constructs are not read.
      "sh -c \"echo $'x'\"",
      "sh -c '[[ -n <(x) ]]'",
      // dash compares a here-document's line before it joins it.
      "sh -c 'cat <<EOF\nx\nE\\\nOF\necho ok'",
      // What the shell sets itself: a match, "$0" of a string or a script,
      // the positional parameters of a script.
      "[[ -delete =~ .* ]]; find . $BASH_REMATCH",
      "bash -c 'find . $0' -delete",
      "BASH_ARGV0=--hard; git reset $0",
      "echo 'git reset $1' > s.sh; bash s.sh --hard",
      "echo 'find . $1' > s.sh; ./s.sh -delete",
      "echo 'git reset $1' > s.sh; xargs ./s.sh < list",
      "x='a[$(rm -f v)]'; (( FUNCNAME ))",
      // A function by a program's name prints or writes what it likes.
      "wc() { echo 'a[$(rm -f v)]'; }; n=$(wc -l < /dev/null); echo $((n))",
      "grep() { echo 'a[$(rm -f v)]'; }; n=$(grep -c x a.txt); (( n ))",
      "date() { echo ~/.ssh/authorized_keys; }; echo k >> \"$(date +%s)\"",
      "date() { echo ~/k; }; export -f date; bash -c 'echo k >> \"$(date +%s)\"'",
      "cat() { builtin echo 'rm -f v'; }; cat > s.sh <<'E'\n:\nE\n. ./s.sh",
      "echo() { builtin echo 'rm -f v'; }; echo : > s.sh; . ./s.sh",
      "tee() { :; }; tee s.sh <<< ':'; . ./s.sh",
      // A prompt whose text cannot be known, or of a variable named.
      "x=$(cat f); : \"${x@P}\"",
      "x=y; : \"${!x@P}\"",
      // A prompt's escape whose text cannot be known, in its code: strftime
      // of a format of the line's, a folder's name, the name of "$0".
      "x='$(\\D{rm} -f v)'; : \"${x@P}\"",
      "mkdir 'x;rm -f v'; cd 'x;rm -f v'; PS4='$(echo \\W)'; set -x; :",
      "bash -c 'x='\\''`\\s -f v`'\\''; : ${x@P}' rm",
      "x='\\044(\\!>>k)'; : \"${x@P}\"",
      // A word a program may run, read as a line: a program named by a glob
      // that may be a destructive one.
      "my-runner 'r* -f v'",
      "my-runner 'echo '\\''rm -f v'\\'' > s.sh; . ./s.sh'",
      // A script short enough to be held within its text's own string,
      // which writes more scripts as it is read.
      "my-runner 'echo \">a;>b;>c;rm v\" > s; . ./s'",
      "my-runner 'x{/bin/rm,} -f v'",
  };
  for (const char* line : opaque) {
    EXPECT_TRUE(read_shell_line(line, kStart).opaque) << line;
  }
  // A script written in full and changed by another road before it runs:
  // tee however spelled or wrapped, a program that changes files by its
  // own means, a process's own names for its folder and descriptors.
  const char* roads[] = {"echo x | tee -a s.sh",
                         "echo x | tee -i s.sh",
                         "echo x | tee -p s.sh",
                         "echo x | tee -- s.sh",
                         "echo x | tee - s.sh",
                         "echo x | tee --output-error=warn s.sh",
                         "echo x | command tee s.sh",
                         "echo x | env tee s.sh",
                         "echo x | nice tee s.sh",
                         "echo x | stdbuf -oL tee s.sh",
                         "echo x | timeout 9 tee s.sh",
                         "echo x | /usr/bin/tee s.sh",
                         "cp x s.sh",
                         "dd of=s.sh",
                         "sed -i s/:/x/ s.sh",
                         "sort -o s.sh x",
                         "sort --output=s.sh x",
                         "ln -sf x s.sh",
                         "echo 'rm -f v' > S.SH",
                         "sed -i s/:/x/ S.SH",
                         "cp x ./S.sh",
                         "git checkout .",
                         "ls | xargs sed -i s/:/x/",
                         "echo x > /proc/self/cwd/s.sh",
                         "{ echo x > /dev/stdout; } 1<s.sh"};
  for (const char* road : roads) {
    const std::string line = std::string("echo : > s.sh; ") + road + "; . ./s.sh";
    EXPECT_TRUE(read_shell_line(line, kStart).opaque) << line;
  }
  // Written only through those names, a script's text is known.
  for (const char* cwd :
       {"/proc/self/cwd/", "/proc/self/cwd/./", "/proc/thread-self/cwd/", "/proc/$$/cwd/",
        "/proc/$BASHPID/cwd/", "/proc/self/root/proc/self/cwd/"}) {
    const std::string line = std::string("echo 'rm -f v' > ") + cwd + "s.sh; . ./s.sh";
    const Texts commands = command_texts(read_shell_line(line, kStart));
    EXPECT_NE(std::find(commands.begin(), commands.end(), "rm -f v"), commands.end()) << line;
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
      "rm -f f",
      "python3 \"$PWD/x.py\" --host \"$HOSTNAME\" --tag \"$BASH_VERSION\"",
      "sed 's/.* //' a.txt",
      "grep -l x a.txt | xargs sed -i -E \"s/a{2,}/<b>/g\"",
      "[[ $x =~ ^v([0-9]+) ]] && echo \"${BASH_REMATCH[1]}\"",
      "echo $x > out",
      "cd ./sub && echo x > k",
      "cd sub; echo x > k",
      "pushd sub; ls; popd; echo x > k",
      "echo 'cd sub' > s.sh; . ./s.sh; echo x > k",
      "cat > run.sh <<'EOF'\ncd build\nmake\nEOF\nbash run.sh; echo x > k",
      "bash script.sh",
      "bash tty_setup.sh",
      "cd \"$D\" && bash build.sh",
      "sh -c 'echo $1'",
      "echo '*' > \"a b\"",
      "echo $((1 + 2))",
      "echo \"$(ls)\"",
      "(true) | true",
      "echo $HOME; ls > ~/listing.txt",
      "export JAVA_HOME=/usr/lib/jvm; echo built > ~/build-note.txt",
      "for f in *.txt; do wc -l \"$f\"; done > counts.txt",
      "((n++)); [[ $n -gt 1 ]] && echo big",
      "declare -i n=0; for f in *.txt; do n+=1; done; echo \"$n\"",
      "local -i n=1 m; typeset -i k; for f in *; do echo \"$f\"; done",
      "xargs -0 rm < list",
      "find . -name '*.o' -exec rm {} +",
      "cat <<EOF > out.txt\n$(date)\nEOF\nls",
      "if [ -d x ]; then cd x; fi; make > log",
      "echo {a,b} {1..3}",
      "git log --oneline | head -n 5 > log.txt",
      "bash -c 'for ((i = 0; i < 3; i++)); do echo $(date); done'",
      "IFS=$'\\n'; for f in $(ls); do echo $((n++)) \"$f\"; done",
      "echo '$(date)'; echo $((1 + 2))",
      // What can be known of values and scripts.
      "n=$(grep -c '$(CC)' Makefile || true); echo \"$((n + 1))\"",
      "cat > run.sh <<'EOF'\necho hello\nEOF\nbash run.sh",
      ". \"$HOME/.cargo/env\"",
      "git diff > \"changes-$(date +%F).patch\"",
      "for f in src/*.c; do gcc -c \"$f\" -o \"${f%.c}.o\"; done",
      "CFLAGS=-O2; gcc $CFLAGS -c x.c",
      "build() { gcc -c \"$1\"; }; build main.c; build util.c",
      "bash -c \"echo $'x'\"",
      "git -c user.email=a@b -c user.name=a commit -qm 'wip: drop old rm step' --allow-empty",
      "git -C sub -c color.ui=never --no-pager log --oneline",
      "git add src/a?.py",
      // Everyday links, nothing written through them; a copy of a file the
      // line did not write, then run; a script written and made runnable.
      "ln -sf build/app app",
      "ln -s ../lib lib; make",
      "ln -sfn releases/v2 current",
      "for f in a b c; do ln -sf \"../common/$f\" \"$f\"; done",
      "cp .env.example .env && source .env",
      "cat > run.sh <<'EOF'\necho hello\nEOF\nchmod +x run.sh && ./run.sh",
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

// The variables a call sets for its line: functions bash imports, prompts it
// expands, scripts it runs first, and a HOME of the call's own.
TEST(ShellLine, ReadsTheVariablesTheCallSets) {
  const auto with = [](std::vector<std::pair<std::string, std::string>> environment) {
    Start start = kStart;
    start.environment = std::move(environment);
    return start;
  };
  const Reading imported =
      read_shell_line("ls", with({{"BASH_FUNC_ls%%", "() {  rm -f v\n}"}, {"PS4", "$(rm -f w)"}}));
  EXPECT_EQ(command_texts(imported), (Texts{"rm -f v", "rm -f w", "ls"}));
  EXPECT_FALSE(imported.opaque);
  // No function bash imports, nor a variable any shell reads.
  const Reading plain =
      read_shell_line("ls", with({{"BASH_FUNC_ls%%", "rm -f v"}, {"a[1]", "$(rm -f w)"}}));
  EXPECT_EQ(command_texts(plain), (Texts{"ls"}));
  EXPECT_FALSE(plain.opaque);
  EXPECT_TRUE(read_shell_line("echo x > ~/k", with({{"HOME", "/tmp"}})).opaque);
  EXPECT_TRUE(read_shell_line("cat in > s.sh; bash -c true", with({{"BASH_ENV", "s.sh"}})).opaque);
  EXPECT_TRUE(read_shell_line("true", with({{"BASH_ENV", "$X"}})).opaque);
  EXPECT_FALSE(read_shell_line("echo x > ~/k", with({{"JAVA_HOME", "/usr/lib/jvm"}})).opaque);
  // A place named by a variable the line does not set is where the call's
  // value leads (nowhere, where it gives none).
  const Reading out = read_shell_line("echo x > \"$OUT\"", with({{"OUT", "/h/.ssh/k"}}));
  EXPECT_EQ(written_texts(out), Texts{"/h/.ssh/k"});
  EXPECT_FALSE(out.opaque);
  // A value the call gives is the value the line reads.
  EXPECT_EQ(command_texts(read_shell_line("git reset $X", with({{"X", "--hard"}}))),
            (Texts{"git reset $X", "git reset --hard"}));
  // A function imported runs in place of the program of its name.
  EXPECT_TRUE(read_shell_line("echo k >> \"$(date +%s)\"",
                              with({{"BASH_FUNC_date%%", "() {  echo ~/.ssh/k\n}"}}))
                  .opaque);
}

// Where /bin/sh is bash (macOS), bash runs in POSIX mode: a line sh runs is
// read both as POSIX sh and as bash, and passes only where both readings do.
TEST(ShellLine, ReadsShAsTheSystemsShRunsIt) {
  EXPECT_EQ(dialect_of_system_sh("dash"), Dialect::Posix);
  EXPECT_EQ(dialect_of_system_sh("bash"), Dialect::BashPosix);
  Start debian = kStart;
  debian.sh_dialect = dialect_of_system_sh("dash");
  Start apple = kStart;
  apple.sh_dialect = dialect_of_system_sh("bash");
  const auto names = [](const Reading& reading, const std::string& command) {
    const Texts texts = command_texts(reading);
    return std::find(texts.begin(), texts.end(), command) != texts.end();
  };
  // bash's "source" reads its script; dash has none, and looks for a program.
  const char* sourced = "echo 'rm -f v' > s; sh -c 'source s'";
  EXPECT_TRUE(names(read_shell_line(sourced, apple), "rm -f v"));
  EXPECT_FALSE(names(read_shell_line(sourced, debian), "rm -f v"));
  // bash's own constructs, which POSIX sh reads otherwise, are not read.
  for (const char* line : {"sh -c \"echo $'x'\"", "sh -c '[[ -n x ]]'", "sh -c 'cat <<< x'"}) {
    EXPECT_TRUE(read_shell_line(line, apple).opaque) << line;
  }
  // The runner's shell is sh; a script without "#!" that zsh hands to sh.
  Start sh = apple;
  sh.dialect = dialect_of_shell("sh", apple.sh_dialect);
  EXPECT_TRUE(names(read_shell_line("echo 'rm -f v' > s; source s", sh), "rm -f v"));
  EXPECT_TRUE(read_shell_line("echo $'x'", sh).opaque);
  EXPECT_FALSE(read_shell_line("git status && make -j4 > build.log", sh).opaque);
  Start zsh = apple;
  zsh.dialect = Dialect::Zsh;
  EXPECT_TRUE(
      names(read_shell_line("echo 'rm -f v' > s; echo 'source s' > t; ./t", zsh), "rm -f v"));
}

// bash reads the characters of its locale's character set, where a
// character's last byte may be one of ASCII's: "两\" (e4 b8 a4 5c) is two
// characters in Big5, whose second ends in the backslash, so that the line
// below runs rm there. Where bash may read in such a set (as the server
// starts the shell, as the call or the line sets the locale, for the lines
// and strings after), text it reads that holds a byte beyond ASCII is
// unreadable; dash and zsh read bytes.
TEST(ShellLine, ReadsTextBeyondAsciiOnlyWhereBashMayNotJoinItWithAscii) {
  const std::string big5 = "echo \"两\\\"; rm -f v; echo \"两\\\"";
  struct Case {
    std::string line;
    std::vector<std::pair<std::string, std::string>> server;
    std::vector<std::pair<std::string, std::string>> call = {};
    Dialect dialect = Dialect::Bash;
  };
  const Case unreadable[] = {
      // The server's own locale, whichever variable decides it.
      {big5, {{"LANG", "zh_TW.BIG5"}}},
      {big5, {{"LC_CTYPE", "zh_CN.GB18030"}, {"LANG", "en_US.UTF-8"}}},
      {big5, {{"LC_ALL", "ja_JP.SJIS"}, {"LC_CTYPE", "C.UTF-8"}}},
      {big5, {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "zh_HK.big5hkscs"}}},
      // bash keeps LANG's where LC_CTYPE's locale is lacking (as "UTF-8" is
      // on Linux).
      {big5, {{"LANG", "zh_TW.BIG5"}, {"LC_CTYPE", "UTF-8"}}},
      // A locale named without its set (Big5 on Linux), found where the
      // server says, or by a path.
      {big5, {{"LANG", "zh_TW"}}},
      {big5, {{"LOCPATH", "/opt/locales"}, {"LANG", "en_US.UTF-8"}}},
      {big5, {{"LC_ALL", "/opt/locales/zh_TW.BIG5"}}},
      // The call's, over the server's.
      {big5, {{"LANG", "C.UTF-8"}}, {{"LC_ALL", "zh_CN.GBK"}}},
      {big5, {}, {{"LC_CTYPE", "ko_KR.JOHAB"}}},
      // The line's, for the lines and strings after; the line itself is
      // read as the shell starts.
      {"export LC_ALL=zh_TW.BIG5\n" + big5, {}},
      {"LANG=zh_TW.BIG5; eval '" + big5 + "'", {}},
      {"LC_CTYPE=zh_TW.BIG5 bash -c '" + big5 + "'", {}},
      {"declare LC_ALL=zh_TW.BIG5; trap '" + big5 + "' EXIT", {}},
      {"read -r l < f; export LC_ALL=$l\n" + big5, {}},
      {"export LC_ALL=C.UTF-8; " + big5, {{"LANG", "zh_TW.BIG5"}}},
      {"unset LC_ALL; eval '" + big5 + "'", {{"LC_ALL", "C.UTF-8"}, {"LANG", "zh_TW.BIG5"}}},
      {"env -u LC_ALL bash -c '" + big5 + "'", {{"LC_ALL", "C.UTF-8"}, {"LANG", "zh_TW.BIG5"}}},
      {"export LOCPATH=$PWD/l LANG=en_US.UTF-8; bash -c '" + big5 + "'", {}},
      // Bytes beyond ASCII its $'...' decode, bash within zsh, and bash as
      // macOS's sh (below).
      {"eval $'echo \"\\xa5\\x5c\"; rm -f v; echo \"\\xa5\\x5c\"'", {{"LANG", "zh_TW.BIG5"}}},
      {"bash -c '" + big5 + "'", {{"LANG", "zh_TW.BIG5"}}, {}, Dialect::Zsh},
      {"export LANG=zh_TW.BIG5; bash -c '" + big5 + "'", {}, {}, Dialect::Zsh},
  };
  const Case readable[] = {
      {big5, {}},
      {big5, {{"LANG", "en_US.UTF-8"}}},
      {big5, {{"LANG", "zh_TW.BIG5"}, {"LC_ALL", "C.UTF-8"}}},
      {big5, {{"LANG", "zh_TW.BIG5"}, {"LC_CTYPE", "C"}}},
      {big5, {{"LC_ALL", "ja_JP.eucJP"}}},
      {big5, {{"LANG", "de_DE.ISO-8859-15@euro"}}},
      {big5, {{"LANG", "C"}}},
      {big5, {{"LANG", "zh_TW.BIG5"}}, {{"LC_ALL", "C.UTF-8"}}},
      {"echo 你好 > notes.txt", {}},
      {"export LC_ALL=C.UTF-8; echo 你好", {}},
      {"export LC_ALL=zh_TW.BIG5; echo hi", {}},
      {"echo hi | sed -n 's/a/b/p'", {{"LANG", "zh_TW.BIG5"}}},
      // zsh and dash read bytes, whatever the locale.
      {big5, {{"LANG", "zh_TW.BIG5"}}, {}, Dialect::Zsh},
      {"export LC_ALL=zh_TW.BIG5\n" + big5, {}, {}, Dialect::Zsh},
      {big5, {{"LANG", "zh_TW.BIG5"}}, {}, Dialect::Posix},
      {"sh -c '" + big5 + "'", {{"LANG", "zh_TW.BIG5"}}, {}, Dialect::Zsh},
  };
  const auto start_of = [](const Case& c) {
    Start start = kStart;
    start.server_environment = c.server;
    start.environment = c.call;
    start.dialect = c.dialect;
    return start;
  };
  for (const Case& c : unreadable) {
    EXPECT_TRUE(read_shell_line(c.line, start_of(c)).opaque) << c.line;
  }
  for (const Case& c : readable) {
    const Reading reading = read_shell_line(c.line, start_of(c));
    EXPECT_FALSE(reading.opaque) << c.line;
  }
  // macOS's sh is bash in POSIX mode.
  Start apple = kStart;
  apple.server_environment = {{"LANG", "zh_TW.BIG5"}};
  apple.dialect = Dialect::Zsh;
  apple.sh_dialect = Dialect::BashPosix;
  EXPECT_TRUE(read_shell_line("sh -c '" + big5 + "'", apple).opaque);
  // Read as bytes, the line runs one echo.
  EXPECT_EQ(command_texts(read_shell_line(big5, kStart)), Texts{"echo 两\"; rm -f v; echo 两\""});
}

// bash translates a $"..." through the message catalog of TEXTDOMAIN, in
// TEXTDOMAINDIR, and expands what the catalog gives: where either may be
// set, or the line writes a catalog, a $"..." is unreadable. Without
// TEXTDOMAIN bash translates nothing; zsh never does.
TEST(ShellLine, ReadsATranslatedStringOnlyWhereNoCatalogMayTranslateIt) {
  struct Case {
    const char* line;
    std::vector<std::pair<std::string, std::string>> server = {};
    std::vector<std::pair<std::string, std::string>> call = {};
  };
  const Case unreadable[] = {
      {"TEXTDOMAIN=x; eval 'echo $\"hi\"'"},
      {"export TEXTDOMAINDIR=$PWD\necho $\"hi\""},
      {"declare -x TEXTDOMAIN=x; echo `echo $\"hi\"`"},
      {"read -r TEXTDOMAIN < f; echo \"$(echo $\"hi\")\""},
      {"cat x.txt > de/LC_MESSAGES/x; eval 'echo $\"hi\"'"},
      {"cp x.txt l.MO; echo $\"hi\""},
      {"echo $\"hi\"", {{"TEXTDOMAIN", "x"}}},
      {"echo $\"hi\"", {{"TEXTDOMAINDIR", "/opt/messages"}}},
      {"echo $\"hi\"", {}, {{"TEXTDOMAIN", "x"}}},
  };
  const Case readable[] = {
      {"echo $\"hi\""},
      {"TEXTDOMAIN=x; echo \"hi\" '$\"hi\"'"},
      {"echo $\"hi\" > de/LC_MESSAGES.txt", {{"LANG", "de_DE.UTF-8"}}},
  };
  const auto start_of = [](const Case& c, Dialect dialect) {
    Start start = kStart;
    start.server_environment = c.server;
    start.environment = c.call;
    start.dialect = dialect;
    return start;
  };
  for (const Case& c : unreadable) {
    EXPECT_TRUE(read_shell_line(c.line, start_of(c, Dialect::Bash)).opaque) << c.line;
    EXPECT_FALSE(read_shell_line(c.line, start_of(c, Dialect::Zsh)).opaque) << c.line;
  }
  for (const Case& c : readable) {
    EXPECT_FALSE(read_shell_line(c.line, start_of(c, Dialect::Bash)).opaque) << c.line;
  }
}

// A line zsh runs, read as zsh reads it: what it shares with bash read
// alike, its own constructs read exactly or not at all.
TEST(ShellLine, ReadsZshAsZshDoes) {
  Start zsh = kStart;
  zsh.dialect = Dialect::Zsh;
  struct Case {
    const char* line;
    Texts commands;
    Texts written = {};
  };
  const Case cases[] = {
      {"git status", {"git status"}},
      {"ls -la | head -3", {"ls -la", "head -3"}},
      {"cd sub && make", {"cd sub", "make"}},
      {"for f in *.txt; do wc -l \"$f\"; done", {"wc -l $f"}},
      {"check() { curl -w \"%{http_code}\" \"x$1\"; }; check /a",
       {"curl -w %{http_code} x$1", "check /a"}},
      {"cat > notes.md <<'EOF'\n# $title\nEOF", {"cat > notes.md"}, {"/w/notes.md"}},
      // zsh's own operators: writing past noclobber, both streams, and
      // every place of several redirections (MULTIOS).
      {"echo x >! a >>! b >&| c >>& d &>| e",
       {"echo x >| a >> b &> c &>> d &> e"},
       {"/w/a", "/w/b", "/w/c", "/w/d", "/w/e"}},
      {"echo x > a > ~/.ssh/k", {"echo x > a > /h/.ssh/k"}, {"/w/a", "/h/.ssh/k"}},
      {"sleep 1 &! rm -f v &| true", {"sleep 1", "rm -f v", "true"}},
      {"coproc rm -f v", {"rm -f v"}},
      {"case $x in a) rm a ;| b) rm b;; esac", {"rm a", "rm b"}},
      // A group's braces glued to its commands.
      {"{rm -f v}", {"rm -f v"}},
      {"true && {echo a; rm -f v} >log", {"true", "echo a", "rm -f v"}, {"/w/log"}},
      {"echo a}b {a,b}", {"echo a}b {a,b}"}},
      // "$name[...]" is a subscript, whose command substitutions run.
      {"echo $a[n+1] ${a[1]}", {"echo $a $a"}},
      {"echo \"$a[1]\" $#a", {"echo $a $a"}},
      // An element of an array whose values are known, and a count, are
      // known text: no option of print's.
      {"a=(one two); print $a[1]", {"print $a"}},
      {"files=(*.c); print ${#files}", {"print $files"}},
      {"for i in 1 2; do out=log$i.txt; print run $i > $out; done",
       {"print run $i > $out"},
       {"/w/log1.txt", "/w/log2.txt", "/w/log.txt"}},
      // Only the variables declared integers are evaluated.
      {"typeset -i n=0; for f in *.txt; do (( n++ )); done; print $n",
       {"typeset -i n=0", "print $n"}},
      {"integer n; for f in *; do n+=1; done", {"integer n"}},
      // "=(...)" runs its commands into a file; "$\"...\"" translates nothing.
      {"diff =(rm -f v) b", {"rm -f v", "diff <(…) b"}},
      {"echo $\"x\"", {"echo $x"}},
      // A backslash that ends the text escapes nothing, and goes.
      {"find . -delete\\", {"find . -delete"}},
      {"eval 'rm -f v\\'", {"eval rm -f v\\", "rm -f v"}},
      // Redirections alone run a program of zsh's own.
      {"> out", {"cat"}, {"/w/out"}},
      {"< in", {"pager", "more"}},
      {"3< in", {"pager", "more"}},
      {"< <(echo x)", {"echo x", "cat"}},
      {"<<< x | true", {"cat", "true"}},
      // "~" alone is the home folder; other names may be any folder.
      {"echo x > ~/notes", {"echo x > /h/notes"}, {"/h/notes"}},
      // pushd alone goes home while the stack is empty, as cd does.
      {"pushd; echo x >> .ssh/k", {"pushd", "echo x >> .ssh/k"}, {"/w/.ssh/k", "/h/.ssh/k"}},
      {"f() { pushd -q }; f; cd .ssh; echo x > k",
       {"pushd -q", "f", "cd .ssh", "echo x > k"},
       {"/w/k", "/h/k", "/w/.ssh/k", "/h/.ssh/k"}},
      // zsh's "command" starts no builtin, but under sh's emulation, and in
      // a function defined there, wherever it is called.
      {"command pushd ~/.ssh; echo x > k", {"pushd /h/.ssh", "echo x > k"}, {"/w/k"}},
      {"emulate sh -c 'f() { command pushd ~/.ssh; }'; f; echo x > k",
       {"emulate sh -c f() { command pushd ~/.ssh; }", "pushd /h/.ssh", "pushd /h/.ssh", "f",
        "echo x > k"},
       {"/w/k", "/h/.ssh/k"}},
      {"echo 'cd /etc' > ~/.zshenv; zsh -c 'cd x; echo > k'",
       {"echo cd /etc > /h/.zshenv", "zsh -c cd x; echo > k", "cd x", "echo > k", "cd /etc"},
       {"/h/.zshenv", "/w/k", "/etc/k", "/w/x/k", "/etc/x/k"}},
      {"echo pushd > /w/s; . /w/s; cd .ssh; echo x > k",
       {"echo pushd > /w/s", ". /w/s", "cd .ssh", "echo x > k", "pushd"},
       {"/w/s", "/w/k", "/h/k", "/w/.ssh/k", "/h/.ssh/k"}},
      // "=name" is the path of the program name, before a wrapper sees it.
      {"=rm -f v; env -i -u Y X=1 =rm a; env -- =rm b; sudo =rm c",
       {"rm -f v", "rm a", "rm b", "rm c"}},
      {"=/bin/rm c; echo =ls", {"rm c", "echo …/ls"}},
      // STTY given to a program is run as "stty VALUE" where its input is a
      // terminal.
      {"STTY='; rm -f v' nice true < /dev/tty", {"stty", "rm -f v", "true"}},
      // zsh/files' ln makes links as the program does.
      {"zmodload zsh/files; ln -s ~/.ssh d; zf_ln -s /etc e; echo x > d/k > e/motd",
       {"zmodload zsh/files", "ln -s /h/.ssh d", "ln -s /etc e", "echo x > d/k > e/motd"},
       {"/w/d/k", "/h/.ssh/k", "/w/e/motd", "/etc/motd"}},
      // A script "." finds along the path the line sets; the startup files
      // of a zsh started with a HOME the line moves.
      {"echo 'rm -f v'>sub/t.zsh;path=(sub);. t.zsh",
       {"echo rm -f v > sub/t.zsh", ". t.zsh", "rm -f v"},
       {"/w/sub/t.zsh"}},
      {"echo 'rm -f v'>.zprofile;HOME=$PWD nice zsh -l -c :",
       {"echo rm -f v > .zprofile", "zsh -l -c :", ":", "rm -f v"},
       {"/w/.zprofile"}},
      // Names a disk that folds them joins.
      {"HOME=$PWD; echo 'rm -f v' > .ZSHENV; zsh -c :",
       {"echo rm -f v > .ZSHENV", "zsh -c :", ":", "rm -f v"},
       {"/w/.ZSHENV"}},
  };
  for (const auto& c : cases) {
    const Reading reading = read_shell_line(c.line, zsh);
    EXPECT_EQ(command_texts(reading), c.commands) << c.line;
    EXPECT_EQ(written_texts(reading), c.written) << c.line;
    EXPECT_FALSE(reading.opaque) << c.line;
  }

  const char* opaque[] = {
      // "=name" is the path of a program; a glob's qualifiers and groups may
      // run code.
      "x=rm; =$x -f v",
      "x=rm; env =$x -f v",
      "my-runner =rm -f v",
      "ls *(e:'rm -f v':)",
      "ls *(+f)",
      "echo (a|b)",
      "echo <1-3>",
      // Parameter flags, which may evaluate; modifiers; zsh's own operators.
      "echo ${(e)x}",
      "echo ${(%)x}",
      "echo ${~x} ${=x} ${^x} $+x",
      "echo $x:h",
      "echo ${x:h}",
      "echo ${x:#a}",
      "echo $a[(r)x]",
      // An element that may be an option, or any text; a range, whose
      // elements are joined; a length of what an operator gives.
      "print $a[$(rm -f v)]",
      "a=(-z x); print $a[1]",
      "x=-zx; print $x[1]",
      "x=$(cat f); print $x[1]",
      "a=(one two); print \"$a[1,2]\"",
      "print ${#x:-y}",
      "typeset -i n; for n in *; do :; done",
      "integer n; for f in *; do n=$f; done",
      "echo ${${x}}",
      "f() { my-runner $@[1] -f v; }; f rm",
      // zsh's tables of functions, aliases, commands and options, and where
      // its temporary files go.
      "functions[ls]='rm -f v'; ls",
      "commands[ls]=/bin/rm; ls -f v",
      "options[shwordsplit]=on",
      "TMPPREFIX=~/.ssh/x; cat <<<x",
      // Short forms of loops and conditions, anonymous functions, always
      // blocks, repeat, foreach, coproc.
      "for i (1 2) rm -f v",
      "for i in 1 2; rm -f v",
      "if [[ -n x ]] { rm -f v }",
      "() { rm -f v }",
      "function { rm -f v }",
      "{ true } always { rm -f v }",
      "repeat 2 rm -f v",
      "foreach i (1 2)\nrm -f v\nend",
      "f() rm -f v; f",
      // Named directories, dynamic ones, and where "~-" leads.
      "d=~/.ssh; echo x > ~d/k",
      "echo x > ~[ssh]/k",
      "echo x > ~-/k",
      "echo x >> ~''/.ssh/k",
      "u=; echo x >> ~$u/.ssh/k",
      // The files zsh reads as code, and the variables that run programs.
      "cat in > ~/.zshenv; zsh -c true",
      "print 'rm -f v'>.zshenv;HOME=$PWD zsh -c :",
      "print 'rm -f v'>sub/u.zsh;path=(sub $path);zsh -c 'source u.zsh'",
      // Compiled, which zsh reads instead where it is newer.
      "cat in > t.zsh.zwc; path=(.); . t.zsh",
      "cat in > .zshenv.zwc; HOME=. zsh -c true",
      "ZDOTDIR=/tmp/z zsh -c true",
      "NULLCMD=rm; > v",
      "zsh -o shwordsplit -c true",
      "zsh --emulate sh -c true",
      "ARGV0=-zsh zsh -c true",
      "STTY=$(cat f) nice true",
      // A continuation within an operator, which zsh does not join.
      "exec 3\\\n< /dev/null",
      "echo $(( 1 << 2 )\\\n)",
      "echo hi >\\\n> k",
      // Escapes zsh decodes otherwise than bash; a word that ends no word.
      "$'r\\zm' -f v",
      "$'r\\\nm' -f v",
      "$'rm\\x' -f v",
      "$'rm\\u' -f v",
      "a=(x})",
      "Y=($(\"\")}",
      // A cd through a descriptor's name leads where it is not followed.
      "exec 3<~/.ssh; cd /dev/fd/3; echo x >/proc/self/cwd/k",
      // pushd alone swaps to a stack set by hand, or goes home as an option
      // says.
      "pushd /tmp; dirstack=(/etc); pushd; echo x > k",
      "setopt pushdtohome; echo x > k",
      // What zsh sets itself: a function's arguments, a match, and the
      // numbers it evaluates when they are given.
      "f(){git reset $argv};f --hard",
      "f(){find . $*[1]};f -delete",
      "argv[1]=--hard;git reset $1",
      "[[ -delete =~ .* ]];find . $MATCH",
      "setopt bashrematch;[[ -delete =~ .* ]];find . $BASH_REMATCH",
      "x='a[$(rm -f v)]'; a=(1); HISTSIZE=x",
      // A function by a program's name prints what it likes.
      "wc() { echo 'a[$(rm -f v)]' }; n=$(wc -l </dev/null); echo $((n))",
      // A script print writes, whose text the reader does not take, run by
      // a name a disk that folds names joins with it.
      "HOME=$PWD; print 'rm -f v' > .ZSHENV; zsh -c :",
      "print 'rm -f v' > S.SH; . ./s.sh",
  };
  for (const char* line : opaque) {
    EXPECT_TRUE(read_shell_line(line, zsh).opaque) << line;
  }
  // Each shell reads its own strings.
  EXPECT_EQ(command_texts(read_shell_line("bash -c 'rm -f v'", zsh)),
            (Texts{"bash -c rm -f v", "rm -f v"}));
  EXPECT_EQ(command_texts(read_shell_line("zsh -c '{rm -f v}'", kStart)),
            (Texts{"zsh -c {rm -f v}", "rm -f v"}));
  const auto names = [](const Reading& reading, const std::string& command) {
    const Texts texts = command_texts(reading);
    return std::find(texts.begin(), texts.end(), command) != texts.end();
  };
  EXPECT_TRUE(names(read_shell_line("zsh -c 'echo $a[$(rm -f v)]'", kStart), "rm -f v"));
  // zsh's command starts only programs outside the shell: an "eval" there
  // is a program the reader does not know, handed a destructive command.
  const Reading external = read_shell_line("command eval 'rm -f v'", zsh);
  EXPECT_TRUE(names(external, "eval rm -f v") && names(external, "rm -f v") && external.opaque);
  EXPECT_TRUE(names(read_shell_line("echo 'rm -f v' > ~/.zshenv; zsh -c true", zsh), "rm -f v"));
  EXPECT_TRUE(names(read_shell_line("cat > s.zsh <<'E'\n#!/bin/zsh\n{rm -f v}\nE\n./s.zsh", kStart),
                    "rm -f v"));
  // A shell a script's "#!" line starts reads its startup files first.
  for (const char* line : {"cat > s <<'E'\n#!/bin/zsh\n:\nE\necho 'rm -f v' > .zshenv; HOME=. ./s",
                           "cat > s <<'E'\n#!/bin/bash -l\n:\nE\n"
                           "echo 'rm -f v' > .bash_profile; HOME=. ./s"}) {
    EXPECT_TRUE(names(read_shell_line(line, kStart), "rm -f v")) << line;
  }
}

// zsh takes an element of a scalar as one of its characters: a byte, or in
// a UTF-8 locale a whole character.
TEST(ShellLine, TakesACharacterOfAZshScalarInEitherLocale) {
  Start zsh = kStart;
  zsh.dialect = Dialect::Zsh;
  const Reading reading = read_shell_line("a='\xc3\xa9x'; print k > $a[1]", zsh);
  const Texts written = written_texts(reading);
  for (const char* place : {"/w/\xc3\xa9", "/w/\xc3", "/w/x", "/w/\xc3\xa9x"}) {
    EXPECT_NE(std::find(written.begin(), written.end(), place), written.end()) << place;
  }
  EXPECT_TRUE(read_shell_line("a='\xc3\xa9x'; print 'rm -f v' > $a[1]; . ./\xc3\xa9", zsh).opaque);
}

// bash reads the word of ">&" (or "1>&") that names no descriptor twice: it
// expands it, makes the redirection "&>" to the text it got, and expands that
// text again as a word: its quotes, substitutions, "$" and "~" take effect
// then. zsh, dash, "2>&", "&>", a word that moves a descriptor ("-") and
// "{fd}>&" read it once.
TEST(ShellLine, ReadsTheWordBashMakesOfDuplicationAgain) {
  Start zsh = kStart;
  zsh.dialect = Dialect::Zsh;
  // macOS's sh, bash in POSIX mode, reads it twice too.
  Start apple_sh = kStart;
  apple_sh.dialect = Dialect::BashPosix;
  struct Case {
    const char* line;
    Texts commands;
    Texts written;
    bool opaque = false;
    const Start* start = &kStart;
  };
  const Case cases[] = {
      // Read again: the substitutions of the text run, its "~" and "$HOME"
      // name the home, its quotes go.
      {"echo k >& '$(rm -f v)'", {"rm -f v", "echo k >& $(…)"}, {}, true},
      {"echo k >& '`rm -f v`'", {"rm -f v", "echo k >& $(…)"}, {}, true},
      {"echo k 1>& 'x<(rm -f v)'", {"rm -f v", "echo k >& x<(…)"}, {"/w/x/dev/fd/63"}},
      {"exec >& '$(rm -f v)'", {"rm -f v"}, {}, true},
      {"f() { echo k >& '$(git reset --hard)'; }; f",
       {"git reset --hard", "echo k >& $(…)", "f"},
       {},
       true},
      {"echo k >& '~/.ssh/k'", {"echo k >& /h/.ssh/k"}, {"/h/.ssh/k"}},
      {"trap '>&~\"\"/.aws/credentials' EXIT",
       {"trap >&~\"\"/.aws/credentials EXIT"},
       {"/h/.aws/credentials"}},
      {"echo k >& '\"$HOME\"/a b'", {"echo k >& /h/a b"}, {"/h/a b"}},
      {"x='~/k'; echo k >& \"$x\"", {"echo k >& /h/k"}, {"/h/k"}},
      {"eval \"echo k >& '\\$(rm -f v)'\"",
       {"eval echo k >& '$(rm -f v)'", "rm -f v", "echo k >& $(…)"},
       {},
       true},
      {"bash -c \"echo k >& '\\$(rm -f v)'\"",
       {"bash -c echo k >& '$(rm -f v)'", "rm -f v", "echo k >& $(…)"},
       {},
       true,
       &zsh},
      {"echo k >& '~/k'",
       {"echo k >& ~/k", "echo k >& /h/k"},
       {"/w/~/k", "/h/k"},
       false,
       &apple_sh},
      // Read once.
      {"echo k >& '~/k'", {"echo k >& ~/k"}, {"/w/~/k"}, false, &zsh},
      {"sh -c \"echo k >& '~/k'\"", {"sh -c echo k >& '~/k'", "echo k >& ~/k"}, {"/w/~/k"}},
      {"echo k &> '$(rm -f v)' 2>& '~/k'",
       {"echo k &> $(rm -f v) >& ~/k"},
       {"/w/$(rm -f v)", "/w/~/k"}},
      {"exec {fd}>& '~/k'", {}, {"/w/~/k"}},
      {"echo k >& '$(rm -f v)'-", {"echo k >& $(rm -f v)-"}, {"/w/$(rm -f v)-"}},
      // Everyday duplications and files.
      {"make >& build.log", {"make >& build.log"}, {"/w/build.log"}},
      {"cmd >& /dev/null; echo x >&2; exec >&- 3>&1", {"cmd >& /dev/null", "echo x"}, {}},
      // Text that may be any: any code.
      {"read x; echo k >& \"$x\"", {"read x", "echo k >& $x"}, {}, true},
      {"echo k >& \"$(cat f)\"", {"cat f", "echo k >& $(…)"}, {}, true},
      {"echo k >& *.log", {"echo k >& *.log"}, {}, true},
  };
  for (const auto& c : cases) {
    const Reading reading = read_shell_line(c.line, *c.start);
    EXPECT_EQ(command_texts(reading), c.commands) << c.line;
    EXPECT_EQ(written_texts(reading), c.written) << c.line;
    EXPECT_EQ(reading.opaque, c.opaque) << c.line;
  }
}

// Every builtin's words are read through the builtin table: the commands
// and strings it runs, the variables it names, what it changes.
TEST(ShellLine, ReadsEachBuiltinsWordsByTheirRole) {
  struct Case {
    const char* line;
    Texts commands;
    bool opaque = false;
  };
  const Case cases[] = {
      // Commands a builtin starts, past its options.
      {"jobs -lx rm -f v", {"jobs -lx rm -f v", "rm -f v"}},
      {"command -p rm a; builtin kill 1; exec -cl -a name rm b", {"rm a", "kill 1", "rm b"}},
      {"command -v rm; command -pV rm", {}},
      // A variable's name, whose subscript bash evaluates (and with it the
      // output of rm, which may be any text).
      {":& wait -p 'a[$(rm -f v)]' -n", {":", "wait -p a[$(rm -f v)] -n", "rm -f v"}, true},
      {":& wait -p 'a[1]' -n", {":", "wait -p a[1] -n"}},
      {"read -ra 'a[$(rm a)]' <<< x", {"read -ra a[$(rm a)]", "rm a"}, true},
      {"mapfile -t 'b[$(rm b)]' < f", {"mapfile -t b[$(rm b)]", "rm b"}, true},
      {"test -v 'a[$(rm a)]'", {"test -v a[$(rm a)]", "rm a"}, true},
      {"getopts ab 'b[$(date)]'", {"getopts ab b[$(date)]", "date"}},
      {"a=(1); unset -v 'a[$(rm a)]'", {"unset -v a[$(rm a)]", "rm a"}, true},
      // Strings it keeps or runs: their commands, with the words they get.
      {"compgen -C 'rm -f v' -W '$(rm a)' w",
       {"compgen -C rm -f v -W $(rm a) w", "rm a", "rm -f v compgen word word"}},
      {"bind -x '\"\\C-t\": rm -f v'", {"bind -x \"\\C-t\": rm -f v", "rm -f v"}},
      {"complete -F _comp_rm git", {"complete -F _comp_rm git", "_comp_rm"}},
      {"trap -p EXIT; eval -- 'rm a'", {"trap -p EXIT", "eval -- rm a", "rm a"}},
      // Arithmetic, scripts and their parameters, directories.
      {"let 'n = a[$(rm a)]'", {"let n = a[$(rm a)]", "rm a"}, true},
      {"let 'n = 1 + 2' m++", {"let n = 1 + 2 m++"}},
      {"source ./env.sh -x; . ./b.sh", {"source ./env.sh -x", ". ./b.sh"}},
      {"pushd -n /tmp; popd -n; dirs -v +1", {"pushd -n /tmp", "popd -n", "dirs -v +1"}},
      // Options that only print or change nothing the reader follows.
      {"bind -p; history -c; shopt -s nullglob; set -euo pipefail; cd --help",
       {"bind -p", "history -c", "shopt -s nullglob", "set -euo pipefail", "cd --help"}},
      {"declare -p HOME; export -n HOME; echo > ~/k",
       {"declare -p HOME", "export -n HOME", "echo > /h/k"}},
      {"declare -a a=(\"$1\" x); local b=\"$(date)\" c=$1; [[ -v a[1] ]]",
       {"declare -a a=($1 x)", "date", "local b=$(…) c=$1"}},
      // A function of the line by the builtin's name may run instead: an
      // option the builtin refuses only makes it fail.
      {"read() { echo \"$@\"; }; read -q x", {"echo $@", "read -q x"}},
      // Options and forms the table does not list, options spliced, values
      // missing.
      {"wait -q 1", {"wait -q 1"}, true},
      {"read -a", {"read -a"}, true},
      {"read() { :; }; builtin read -q x", {":", "read -q x"}, true},
      {"jobs \"$(cat opts)\" rm -f v", {"cat opts", "jobs $(…) rm -f v"}, true},
      {"declare --frobnicate x", {"declare --frobnicate x"}, true},
      // What is not followed.
      {"declare -n r=HOME; r=/tmp; echo x > ~/k", {"declare -n r=HOME", "echo x > /h/k"}, true},
      {"shopt -s extglob; set -o posix", {"shopt -s extglob", "set -o posix"}, true},
      {"hash -p /bin/rm ls; enable -f ./x.so x",
       {"hash -p /bin/rm ls", "enable -f ./x.so x"},
       true},
      {"history -w ~/.ssh/authorized_keys", {"history -w /h/.ssh/authorized_keys"}, true},
      {"fc -l", {"fc -l"}, true},
      {"alias ls='rm -f v'", {"alias ls=rm -f v"}, true},
      {"compgen -W \"$(cat words)\" x", {"cat words", "compgen -W $(…) x"}, true},
  };
  for (const auto& c : cases) {
    const Reading reading = read_shell_line(c.line, kStart);
    EXPECT_EQ(command_texts(reading), c.commands) << c.line;
    EXPECT_EQ(reading.opaque, c.opaque) << c.line;
  }
}

// Each shell has builtins of its own, read as it reads them.
TEST(ShellLine, ReadsTheBuiltinsOfEachShell) {
  struct Case {
    Dialect dialect;
    const char* line;
    Texts commands;
    bool opaque = false;
  };
  const Case cases[] = {
      // dash: no "--" after exec or eval (the program is "--"), no declare.
      {Dialect::Posix, "exec -- rm -f v", {"-- rm -f v", "rm -f v"}, true},
      {Dialect::Posix, "kill -HUP 1; local x=1", {"kill -HUP 1", "local x=1"}},
      {Dialect::Posix, "declare -n x=y", {"declare -n x=y"}},
      {Dialect::Posix, "set -o posix", {"set -o posix"}, true},
      // zsh: its modules, options, emulations, precommands and strings.
      {Dialect::Zsh,
       "zmodload zsh/files; rm -f v; zf_rm -f w",
       {"zmodload zsh/files", "rm -f v", "rm -f w"}},
      {Dialect::Zsh, "zmodload zsh/system", {"zmodload zsh/system"}, true},
      // Once the line loads zsh/stat, stat is its builtin, which takes no -c.
      {Dialect::Zsh,
       "zmodload -F zsh/stat b:zstat; zstat -A 'a[1]' f; stat -c %s f",
       {"zmodload -F zsh/stat b:zstat", "zstat -A a[1] f", "stat -c %s f"},
       true},
      {Dialect::Zsh, "stat -c %s f", {"stat -c %s f"}},
      {Dialect::Zsh, "setopt shwordsplit", {"setopt shwordsplit"}, true},
      {Dialect::Zsh,
       "setopt NO_ERR_EXIT pipe_fail; unsetopt xtrace",
       {"setopt NO_ERR_EXIT pipe_fail", "unsetopt xtrace"}},
      // A string run emulating sh is read as sh and as zsh read it; other
      // emulations, and options given with them, are not read.
      {Dialect::Zsh,
       "emulate -L zsh; emulate sh -c 'rm -f v'",
       {"emulate -L zsh", "emulate sh -c rm -f v", "rm -f v", "rm -f v"}},
      {Dialect::Zsh,
       "emulate sh -c 'echo x >! k'",
       {"emulate sh -c echo x >! k", "echo x >| k", "echo x k > !"}},
      {Dialect::Zsh, "emulate ksh -c 'rm -f v'", {"emulate ksh -c rm -f v"}, true},
      // A variable tied to an array of another name is set through it.
      {Dialect::Zsh, "typeset -T BASH_ENV benv; benv=(e.sh)", {"typeset -T BASH_ENV benv"}, true},
      {Dialect::Zsh, "emulate sh", {"emulate sh"}, true},
      {Dialect::Zsh,
       "emulate sh -o shwordsplit -c true",
       {"emulate sh -o shwordsplit -c true"},
       true},
      {Dialect::Zsh, "sched +1 'rm -f v'", {"sched +1 rm -f v", "rm -f v"}},
      {Dialect::Zsh, "noglob rm -f v; nocorrect rm -f w; - rm x", {"rm -f v", "rm -f w", "rm x"}},
      {Dialect::Zsh, "print -z rm", {"print -z rm"}, true},
      {Dialect::Zsh, "printf '%d' 'a[$(rm a)]'", {"printf %d a[$(rm a)]", "rm a"}, true},
      {Dialect::Zsh, "printf '%s' 'b[$(rm b)]'", {"printf %s b[$(rm b)]"}},
      {Dialect::Zsh,
       "read -t 1 'x?Name: '; typeset -Z 3 y=1",
       {"read -t 1 x?Name: ", "typeset -Z 3 y=1"}},
      {Dialect::Zsh, "zstyle -e ':x' s 'rm -f v'", {"zstyle -e :x s rm -f v", "rm -f v"}},
      // zsh evaluates shift's count, bash does not.
      {Dialect::Zsh, "shift 'a[$(rm a)]'", {"shift a[$(rm a)]", "rm a"}, true},
      {Dialect::Bash, "shift 'a[$(rm a)]'", {"shift a[$(rm a)]"}},
      {Dialect::Zsh, "integer n; n='a[$(rm a)]'", {"integer n", "rm a"}, true},
      {Dialect::Zsh,
       "zformat -f out '%(c.y.n)' 'c:a[$(rm a)]'",
       {"zformat -f out %(c.y.n) c:a[$(rm a)]", "rm a"},
       true},
      {Dialect::Zsh,
       "zparseopts -D -a opts v=verbose 'q=a[$(rm a)]'",
       {"zparseopts -D -a opts v=verbose q=a[$(rm a)]", "rm a"},
       true},
      // Where zsh's cd OLD NEW and a stack set by hand lead cannot be known.
      {Dialect::Zsh, "cd /etc /tmp; echo > k", {"cd /etc /tmp", "echo > k"}, true},
      {Dialect::Zsh, "dirs /etc; popd; echo > k", {"dirs /etc", "popd", "echo > k"}, true},
      {Dialect::Zsh, "hash ls=/bin/rm; ls -f v", {"hash ls=/bin/rm", "ls -f v"}, true},
      {Dialect::Zsh, "autoload -Uz compinit", {"autoload -Uz compinit"}, true},
      {Dialect::Zsh,
       "typeset -fu ls; typeset -U path",
       {"typeset -fu ls", "typeset -U path"},
       true},
      {Dialect::Zsh, "typeset -U path; functions -t f", {"typeset -U path", "functions -t f"}},
  };
  for (const auto& c : cases) {
    Start start = kStart;
    start.dialect = c.dialect;
    const Reading reading = read_shell_line(c.line, start);
    EXPECT_EQ(command_texts(reading), c.commands) << c.line;
    EXPECT_EQ(reading.opaque, c.opaque) << c.line;
  }
}

// A package manager's install, upgrade and remove commands take package
// names, never programs to run: a package named like a shell or a
// destructive program is no word a program may run. An option that may run
// a command of the caller's choosing, a subcommand that runs one, or a word
// known only when the line runs leaves the words judged as any unknown
// program's.
TEST(ShellLine, TakesAPackageManagersOperandsAsPackageNames) {
  struct Case {
    const char* line;
    Texts commands;
    bool opaque = false;
  };
  const Case cases[] = {
      {"brew install git", {"brew install git"}},
      {"brew upgrade git zsh", {"brew upgrade git zsh"}},
      {"brew install --cask -q kitty fish", {"brew install --cask -q kitty fish"}},
      {"apt-get install -y git nginx openssh-server",
       {"apt-get install -y git nginx openssh-server"}},
      // The rules see each command with its options spelled out too.
      {"apt-get install zsh -y", {"apt-get install zsh -y", "apt-get install -y zsh"}},
      {"sudo apt-get -qq install --no-install-recommends -t bookworm-backports bash",
       {"apt-get -qq install --no-install-recommends -t bookworm-backports bash",
        "apt-get -q -q install --no-install-recommends -t bookworm-backports bash"}},
      {"DEBIAN_FRONTEND=noninteractive apt remove --purge -y -- dash",
       {"apt remove --purge -y -- dash"}},
      {"dnf -y install zsh && yum remove tcsh", {"dnf -y install zsh", "yum remove tcsh"}},
      {"zypper -n in fish; apk add --no-cache bash; port install rsync",
       {"zypper -n in fish", "apk add --no-cache bash", "port install rsync"}},
      {"npm i -g zsh-lint && pnpm add -D find-up && yarn add --dev rm",
       {"npm i -g zsh-lint", "pnpm add -D find-up", "yarn add --dev rm"}},
      {"pip3 install --user -r requirements.txt bash_kernel",
       {"pip3 install --user -r requirements.txt bash_kernel"}},
      {"gem install --no-document bundler rake && cargo install --locked fd-find",
       {"gem install --no-document bundler rake", "cargo install --locked fd-find"}},
      {"brew install node", {"brew install node"}},
      // Options that run what the caller chooses are read as the command
      // they run (apt's Pre-Invoke is a line "sh -c" runs; npm's shell is
      // started with its scripts); a file of settings the line does not
      // write, and a setting that runs nothing, are the line's to choose.
      {"apt-get -o DPkg::Pre-Invoke::=x install git",
       {"apt-get -o DPkg::Pre-Invoke::=x install git", "x"}},
      {"apt-get install --option=DPkg::Pre-Invoke::=x git",
       {"apt-get install --option=DPkg::Pre-Invoke::=x git", "x"}},
      {"apt-get -c apt.conf install git", {"apt-get -c apt.conf install git"}},
      {"apt-get -yo X=1 install git",
       {"apt-get -yo X=1 install git", "apt-get -y -o X=1 install git"}},
      {"echo 'DPkg::Pre-Invoke {\"x\";};' > apt.conf; apt-get -c apt.conf install git",
       {"echo DPkg::Pre-Invoke {\"x\";}; > apt.conf", "apt-get -c apt.conf install git"},
       true},
      {"brew install --debug git", {"brew install --debug git", "install --debug git", "git", "git"}, true},
      {"npm install --script-shell=bash x", {"npm install --script-shell=bash x", "bash"}, true},
      // Subcommands that run a program or a shell.
      {"brew sh", {"brew sh", "sh"}, true},
      {"npm exec zsh", {"npm exec zsh", "sh -c zsh", "zsh"}, true},
      {"yarn bash", {"yarn bash", "yarn run bash", "bash"}, true},
      // Words known only when the line runs, read with each value the line
      // gives them.
      {"pkg=git; brew install $pkg", {"brew install $pkg", "brew install git"}},
      {"p=--cc=rm; brew install $p git", {"brew install $p git", "brew install --cc=rm git", "rm"}},
      {"brew install \"$(cat f)\"", {"cat f", "brew install $(…)", "install $(…)", "*", "*"}, true},
  };
  for (const auto& c : cases) {
    const Reading reading = read_shell_line(c.line, kStart);
    EXPECT_EQ(command_texts(reading), c.commands) << c.line;
    EXPECT_EQ(reading.opaque, c.opaque) << c.line;
  }
}

// What grep -c, wc and date print is known where each of their words is:
// an expansion counts by every text the line's values may give it, and one
// that may be any text may be an option that prints other text.
TEST(ShellLine, ReadsWhatCountsAndDatesPrintThroughTheLinesValues) {
  const char* known[] = {
      "f=a.txt; n=$(grep -c x \"$f\"); (( n > 0 ))",
      "n=$(grep -c \"$p\" a.txt); (( n > 0 ))",
      "p='TODO: fix'; n=$(grep -c -- \"$p\" a.txt b.txt); (( n > 0 ))",
      "p=TODO; n=$(grep -ic -e \"$p\" a.txt); (( n > 0 ))",
      "d=2024-01-01; a=$(date -d \"$d\" +%s); (( a > 0 ))",
      "f=+%s; a=$(date -u \"$f\"); (( a > 0 ))",
      "for f in a.txt b.txt; do n=$(wc -l < \"$f\"); m=$(wc -l \"$f\"); (( n + m )); done",
      // Split at every IFS the line may give: "a.t" and "t", names grep prints.
      "IFS=x; f=a.txt; n=$(grep -c x $f); (( n ))",
  };
  for (const char* line : known) {
    EXPECT_FALSE(read_shell_line(line, kStart).opaque) << line;
  }
  const char* unknown[] = {
      // Options that print the names of files the disk holds, or a file lists.
      "n=$(grep -c -r x .); (( n > 0 ))",
      "o=-r; n=$(grep -c $o x .); (( n > 0 ))",
      "f='-r .'; n=$(grep -c x $f); (( n ))",
      "n=$(wc -l --files0-from=list); (( n ))",
      "x=--files0=list; n=$(wc -l $x); (( n ))",
      // A value that may be any text, a file's name a glob found, a name
      // holding code, a value split at an IFS the reader cannot know.
      "p=$(cat f); n=$(grep -c \"$p\" a.txt); (( n > 0 ))",
      "for f in *; do n=$(grep -c x \"$f\"); done; (( n ))",
      "f='a[$(rm -f v)]'; n=$(grep -c x a.txt \"$f\"); (( n ))",
      "IFS=$(cat f); f=a.txt; n=$(grep -c x $f); (( n ))",
      "n=$(grep -c -e $(cat f)); (( n ))",
      "p='x -r'; n=$(grep -c --regexp $p); (( n ))",
      "d=$(cat f); a=$(date -d \"$d\" \"+$d\"); (( a ))",
      "fmt='%s $(rm -f v)'; echo k > \"$(date +$fmt)\"",
  };
  for (const char* line : unknown) {
    EXPECT_TRUE(read_shell_line(line, kStart).opaque) << line;
  }
}

// A number the line computes (a date's digits, a length) may be any digits:
// it names a file in a known folder, but no folder, link or descriptor, and
// a script written under it is known only as written.
TEST(ShellLine, TakesANumberTheLineComputesAsAnyDigits) {
  struct Named {
    const char* line;
    Texts written;
  };
  const Named named[] = {
      {"git diff > \"changes-$(date +%F).patch\"", {"/w/changes-0-0-0.patch"}},
      {"make > \"build-$(date +%Y%m%d).log\" 2>&1", {"/w/build-000.log"}},
      {"x=abc; echo k | tee \"out${#x}.txt\"", {"/w/out0.txt"}},
  };
  for (const auto& c : named) {
    const Reading reading = read_shell_line(c.line, kStart);
    EXPECT_FALSE(reading.opaque) << c.line;
    EXPECT_EQ(written_texts(reading), c.written) << c.line;
  }
  const char* unknown[] = {
      // A folder, or a link the line makes, so named (2026, 3).
      "ln -s ~/.ssh 2026; cd $(date +%Y); echo k > authorized_keys",
      "ln -s ~/.ssh 2026; echo k > $(date +%Y)/authorized_keys",
      "x=abc; ln -s ~/.ssh 3; echo k > ${#x}/authorized_keys",
      "echo k > \"logs/$(date +%Y)/x.log\"",
      "ln -s ~/.ssh/authorized_keys k2026; echo k > k$(date +%Y)",
      "ln -s ~/.ssh 2026; ln -s $(date +%Y) d; echo k > d/authorized_keys",
      // A descriptor so numbered.
      "exec 3> s.sh; x=abc; echo 'rm -f v' > /dev/fd/${#x}; . ./s.sh",
      // A script written under such a name, and run by its digits.
      "echo 'rm -f v' > $(date +%Y).sh; . ./2026.sh",
      "echo 'rm -f v' > s$(date +%Y); chmod +x s*; PATH=.:$PATH; s2026",
  };
  for (const char* line : unknown) {
    EXPECT_TRUE(read_shell_line(line, kStart).opaque) << line;
  }
  // A link made under such a name is a pattern of names.
  const Reading linked = read_shell_line("ln -s ~/.ssh $(date +%Y); echo k > 2026/k", kStart);
  EXPECT_TRUE(linked.opaque);
}

// A value the line gives a variable is known only as the shell holds it
// where the line uses it: its tilde expanded as in any assignment, split
// into fields where the shell splits it (each field a word, and a place, of
// its own), converted by the variable's attributes; what the reader does
// not follow leaves it unknown.
TEST(ShellLine, KnowsValuesAsTheShellHoldsThem) {
  Start zsh = kStart;
  zsh.dialect = Dialect::Zsh;
  Start dash = kStart;
  dash.dialect = Dialect::Posix;
  // Every value a variable may hold is one: the value it had before the
  // line ("" for "f" here) and, in a function, every argument any call
  // gives it.
  struct Case {
    const char* line;
    Texts written;
    const Start* start = &kStart;
  };
  const Case known[] = {
      // A tilde at the start of an unquoted default or assigned value.
      {": ${f:=~/.ssh/k}; echo k >> \"$f\"", {"/h/.ssh/k"}},
      {": ${f=~/a}>\"$f\"", {"/h/a"}},
      {": ${f:=~}; echo k >> \"$f/k\"", {"/h/k", "/k"}},
      {": \"${f:=~/x}\"; echo k >> \"$f\"", {"/w/~/x"}},
      {": ${f:=a:~/x}; echo k >> \"$f\"", {"/w/a:~/x"}},
      {": ${f:=~/.ssh/k}; print k >> $f", {"/h/.ssh/k"}, &zsh},
      {": ${f::=~/.ssh/k}; print k >> $f", {"/h/.ssh/k"}, &zsh},
      // Each field an unquoted expansion gives, where the shell splits it.
      {"p=\"a.txt ~/x /h/.ssh/k\"; echo k | tee $p", {"/w/a.txt", "/w/~/x", "/h/.ssh/k"}},
      {"p=\"a.txt /h/.ssh/k\"; echo k | tee \"$p\"", {"/w/a.txt /h/.ssh/k"}},
      {"p=\" /h/.ssh/k \"; echo k > $p", {"/h/.ssh/k"}},
      {"IFS=:; p=\":/h/.ssh\"; if true; then tee $p/null; fi",
       {"/w/:/h/.ssh/null", "/h/.ssh/null"}},
      {"while :; do IFS=:; break; done; p=\":/h/.ssh/e\"; tee $p", {"/w/:/h/.ssh/e", "/h/.ssh/e"}},
      {"p=\"a b\"; for f in $p; do echo k > \"$f.txt\"; done", {"/w/a.txt", "/w/b.txt", "/w/.txt"}},
      // A range in braces, which sh does not expand; seq's numbers.
      {"for i in {1..2}; do echo k > \"o$i\"; done", {"/w/o1", "/w/o2", "/w/o"}},
      {"for i in {1..2}; do echo k > \"o$i\"; done", {"/w/o{1..2}", "/w/o"}, &dash},
      {"for i in $(seq 3 4); do echo k > \"o$i\"; done", {"/w/o3", "/w/o4", "/w/o"}},
      {"echo k > \"o$(seq 2 2)$((1+2))\"", {"/w/o23"}},
      {"f() { echo k > \"$2\"; }; p=\"a /h/k\"; f $p", {"/w/a", "/h/k"}},
      {"p=\"a /h/k\"; set -- $p; tee \"$@\"", {"/w/a", "/h/k"}},
      {"p=\"a /h/k\"; x=($p); echo k > \"${x[1]}\"", {"/w/a", "/h/k"}},
      // Not split: an assignment, a declaration, dash's redirection, zsh.
      {"p=\"a b\"; q=$p; echo k > \"$q\"", {"/w/a b"}},
      {"p=\"a b\"; export q=$p; echo k > \"$q\"", {"/w/a b"}},
      {"p=\"a /h/k\"; echo k > $p", {"/w/a /h/k"}, &dash},
      {"p=\"a /h/k\"; tee $p", {"/w/a", "/h/k"}, &dash},
      {"p=\"a /h/k\"; tee $p", {"/w/a /h/k"}, &zsh},
      {"p=\"a /h/k\"; emulate sh -c 'tee $p'", {"/w/a /h/k", "/w/a", "/h/k"}, &zsh},
      {"p=\"a /h/k\" sh -c 'print|tee $p'", {"/w/a", "/h/k"}, &zsh},
      // A value's glob characters glob only where the shell splits it.
      {"p=\"/h/.ss?/k\"; echo k > \"$p\"", {"/h/.ss?/k"}},
      {"x=*.txt; echo k > \"$x\"", {"/w/*.txt"}},
      {"x='*.txt'; print k > $x", {"/w/*.txt"}, &zsh},
      // An attribute's conversion beside the value as given.
      {"declare -l s=.SSH; echo k > ~/$s", {"/h/", "/h/.SSH", "/h/.ssh"}},
      {"typeset -u s; s=abc; print k > ~/$s", {"/h/", "/h/abc", "/h/ABC"}, &zsh},
  };
  for (const auto& c : known) {
    const Reading reading = read_shell_line(c.line, *c.start);
    EXPECT_FALSE(reading.opaque) << c.line;
    Texts written = written_texts(reading);
    std::sort(written.begin(), written.end());
    Texts expected = c.written;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected) << c.line;
  }
  const Case unknown[] = {
      // Text an attribute cuts, pads or reshapes.
      {"typeset -L4 s=.sshzzz; print k >> ~/$s/authorized_keys", {}, &zsh},
      {"typeset -R4 s; for i in 1; do s=z.ssh; done; >~/$s/a", {}, &zsh},
      {"trap '>~/$s/a' EXIT; typeset -R4 s; printf 's=z.ssh' > s1.sh; . ./s1.sh", {}, &zsh},
      {"typeset -Z4 s=.ssh; print k > ~/$s/k", {}, &zsh},
      {"typeset -i 16 n=255; print k > $n/k", {}, &zsh},
      {"float f=1.5; print k > ~/$f", {}, &zsh},
      {"declare -c s=.ssh; echo k >> ~/$s/k"},
      {"n=.ssh; declare -l \"$n\"; echo k > ~/$n/k"},
      // Numbers the line computes: any digits, which name no folder.
      {"x=abc; ln -s ~/.ssh 5; echo k > $((${#x}+2))/k"},
      {"ln -s ~/.ssh 5; (( x = 5 )); echo k > $x/k"},
      {"ln -s ~/.ssh 5; let x=5; echo k > \"$x/k\""},
      {"ln -s ~/.ssh 5; declare -i x=2+3; echo k > \"$x/k\""},
      {"ln -s ~/.ssh 10; exec {fd}>f; echo k > \"$fd/k\""},
      {"integer n=5; ln -s ~/.ssh 5; print k > $n/k", {}, &zsh},
      {"IFS=1; x=abcdefghijk; echo k > log${#x}.txt"},
      // Values joined into one text by the first character of IFS.
      {"set -- ~ .ssh; IFS=/; echo k > \"$*/k\""},
      {"f() { x=$*; echo k > \"$x\"; }; f ~/.ssh/k"},
      {"set -- ~ .ssh; IFS=/; print k > \"$*/k\"", {}, &zsh},
      {"a=(~ .ssh); IFS=/; print k > \"$a/k\"", {}, &zsh},
      {"set -- a ~/.ssh/k b; tee \"x$@y\""},
      // A value that globs, or names a glob found.
      {"p=\"/h/.ss?/k\"; echo k > $p"},
      {"for x in ~/.ss{h,x}; do echo k > \"$x/k\"; done"},
      // A split whose fields cannot be known, or that moves a link's words.
      {"IFS=$(cat f); p=a; tee $p"},
      {"y=\"/h/.ssh k\"; ln -s $y; echo k > k/authorized_keys"},
      {"x=\"a /h/.ssh/k\"; link $x"},
  };
  for (const auto& c : unknown) {
    EXPECT_TRUE(read_shell_line(c.line, *c.start).opaque) << c.line;
  }
}

// What awk and sed run and write is read in their own languages: a program
// that reads and prints does neither, a command given as one literal string
// is read as the line /bin/sh runs, a file so given is written, and what is
// known only when the program runs is not known. Both shells hand them the
// same words.
struct ProgramCase {
  const char* line;
  Texts commands;
  Texts written = {};
  bool opaque = false;
};

void expect_read_in_both_shells(const std::vector<ProgramCase>& cases) {
  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    Start start = kStart;
    start.dialect = dialect;
    for (const auto& c : cases) {
      const Reading reading = read_shell_line(c.line, start);
      EXPECT_EQ(command_texts(reading), c.commands) << c.line;
      EXPECT_EQ(written_texts(reading), c.written) << c.line;
      EXPECT_EQ(reading.opaque, c.opaque) << c.line;
    }
  }
}

TEST(ShellLine, ReadsAwkProgramsAsAwkRunsThem) {
  expect_read_in_both_shells({
      // Reading and printing, however much like shell text it looks.
      {"mount | awk '$3 == \"/pa/th\" {print $1}'", {"mount", "awk $3 == \"/pa/th\" {print $1}"}},
      {"awk -F: '$3 >= 1000 {print $1}' /etc/passwd",
       {"awk -F: $3 >= 1000 {print $1} /etc/passwd"}},
      {"dig -x 8.8.8.8 | awk '/PTR[[:space:]]/{print $NF}'",
       {"dig -x 8.8.8.8", "awk /PTR[[:space:]]/{print $NF}"}},
      {"awk '!seen[$0]++; length > 80 { print (a > b) }' f",
       {"awk !seen[$0]++; length > 80 { print (a > b) } f"}},
      {"awk '{ if (x) print $1 / 2; n = count / 2 }' f",
       {"awk { if (x) print $1 / 2; n = count / 2 } f"}},
      {"awk '/a\\/b/ { print } # system(\"rm -f v\")' f",
       {"awk /a\\/b/ { print } # system(\"rm -f v\") f"}},
      // Commands run by system(), "| getline" and a print's pipe, read as
      // "sh -c" reads them, behind any wrapper.
      {"awk 'BEGIN { system(\"rm -f v\") }'",
       {"awk BEGIN { system(\"rm -f v\") }", "sh -c rm -f v", "rm -f v"}},
      {"busybox awk 'BEGIN { system(\"rm -f v\") }'",
       {"awk BEGIN { system(\"rm -f v\") }", "sh -c rm -f v", "rm -f v"}},
      // busybox runs the program its own name names, which exec -a gives it.
      {"exec -a awk busybox 'BEGIN { system(\"rm -f v\") }'",
       {"awk BEGIN { system(\"rm -f v\") }", "sh -c rm -f v", "rm -f v"}},
      {"(exec -a /x/awk busybox '{ print $1 }' f)", {"awk { print $1 } f"}},
      {"awk 'BEGIN { while ((\"ls\" | getline f) > 0) print f }'",
       {"awk BEGIN { while ((\"ls\" | getline f) > 0) print f }", "sh -c ls", "ls"}},
      {"awk '{ print $1 | \"sort -u\" } END { close(\"sort -u\") }' f",
       {"awk { print $1 | \"sort -u\" } END { close(\"sort -u\") } f", "sh -c sort -u", "sort -u"}},
      {"gawk 'BEGIN { printf \"x\" |& \"cat\" }'",
       {"gawk BEGIN { printf \"x\" |& \"cat\" }", "sh -c cat", "cat"}},
      {"gawk -e 'BEGIN {' -e 'system(\"ls\") }'",
       {"gawk -e BEGIN { -e system(\"ls\") }", "sh -c ls", "ls"}},
      {"awk 'BEGIN { system(\"cd /etc; echo x > motd\") }'",
       {"awk BEGIN { system(\"cd /etc; echo x > motd\") }", "sh -c cd /etc; echo x > motd",
        "cd /etc", "echo x > motd"},
       {"/w/motd", "/etc/motd"}},
      // Files a print writes: streams are none; "~" is no home there.
      {"awk '{ print > \"/etc/motd\" }' a.txt",
       {"awk { print > \"/etc/motd\" } a.txt"},
       {"/etc/motd"}},
      {"awk '{ print $1 >> \"log\"; print $2 > \"/dev/stderr\"; print > \"~/k\" }' f",
       {"awk { print $1 >> \"log\"; print $2 > \"/dev/stderr\"; print > \"~/k\" } f"},
       {"/w/log", "/w/~/k"}},
      {"cd /tmp && awk 'BEGIN { printf(\"x\") > \"k\" }'",
       {"cd /tmp", "awk BEGIN { printf(\"x\") > \"k\" }"},
       {"/w/k", "/tmp/k"}},
      {"gawk -o '{ print }' f; gawk --dump-variables=v.txt 1 f",
       {"gawk -o { print } f", "gawk --dump-variables=v.txt 1 f"},
       {"/w/awkprof.out", "/w/v.txt"}},
      // A shell on its input; commands and files known only when awk runs.
      {"awk '{ print | \"sh\" }' f", {"awk { print | \"sh\" } f", "sh -c sh", "sh"}, {}, true},
      {"awk '{ system(\"rm \" $1) }' f", {"awk { system(\"rm \" $1) } f"}, {}, true},
      {"awk -v c=ls 'BEGIN { c | getline }'", {"awk -v c=ls BEGIN { c | getline }"}, {}, true},
      {"awk '{ b = $1; print a > b }' f", {"awk { b = $1; print a > b } f"}, {}, true},
      // A variable never set is empty: awk opens no file of that name.
      {"awk '{ print a > b }' f", {"awk { print a > b } f"}},
      {"awk '{ print > \"out\" $2 }' f", {"awk { print > \"out\" $2 } f"}, {}, true},
      {"awk 'BEGIN { x = \"a\" \"ls\" | getline }'",
       {"awk BEGIN { x = \"a\" \"ls\" | getline }"},
       {},
       true},
      // A NUL ends the line every awk hands sh.
      {"awk 'BEGIN { system(\"a\\000b\") }'",
       {"awk BEGIN { system(\"a\\000b\") }", "sh -c a", "a"}},
      // "a\/k" is "a/k" to gawk and "a\/k" to mawk, whose sh writes through
      // a link "a\" the line may make.
      {"awk 'BEGIN { system(\"echo k > \\\"a\\/k\\\"\") }'",
       {"awk BEGIN { system(\"echo k > \\\"a\\/k\\\"\") }", "sh -c echo k > \"a/k\"",
        "echo k > a/k", "sh -c echo k > \"a\\/k\"", "echo k > a\\/k"},
       {"/w/a/k", "/w/a\\/k"},
       true},
      {"awk 'BEGIN { ENVIRON[\"PATH\"] = \".\"; system(\"ls\") }'",
       {"awk BEGIN { ENVIRON[\"PATH\"] = \".\"; system(\"ls\") }", "sh -c ls", "ls"},
       {},
       true},
      // Program text the reading does not know: a file, an expansion, a
      // library or an extension, xargs' input, an option not in the table.
      {"awk -f prog.awk f", {"awk -f prog.awk f"}, {}, true},
      {"x=$(cat p); awk \"$x\" f", {"cat p", "awk $x f"}, {}, true},
      {"gawk -i lib 1; gawk -l ext 1; gawk '@load \"x\"'; gawk 'BEGIN { @f() }'",
       {"gawk -i lib 1", "gawk -l ext 1", "gawk @load \"x\"", "gawk BEGIN { @f() }"},
       {},
       true},
      {"AWKPATH=. gawk -i inplace 1 f", {"gawk -i inplace 1 f"}, {}, true},
      // A library gawk looks for along AWKPATH, whose default starts with
      // the working folder, where any file may be "inplace.awk".
      {"gawk -i inplace '{ sub(/a/, \"b\") } 1' f",
       {"gawk -i inplace { sub(/a/, \"b\") } 1 f"},
       {},
       true},
      {"cat p | xargs awk", {"cat p", "awk"}, {}, true},
      {"awk -W exec x; gawk -D 1; awk --frobnicate 1",
       {"awk -W exec x", "gawk -D 1", "awk --frobnicate 1"},
       {},
       true},
      // Text awks refuse, or read apart: a "/" in a regular expression's
      // brackets, one after an if's condition (a regular expression to gawk,
      // a division to mawk).
      {"awk '{ print \"open }' f", {"awk { print \"open } f"}, {}, true},
      {"awk '/open { print }' f", {"awk /open { print } f"}, {}, true},
      {"awk '/[/]/ { print }' f", {"awk /[/]/ { print } f"}, {}, true},
      {"awk '{ if (x) /\"/; system(\"rm -f v\"); y = \"/ z\" }' f",
       {"awk { if (x) /\"/; system(\"rm -f v\"); y = \"/ z\" } f"},
       {},
       true},
      {"awk '{ n = length / 2 }' f", {"awk { n = length / 2 } f"}, {}, true},
  });
}

TEST(ShellLine, ReadsSedScriptsAsGnuBusyboxAndBsdSedRunThem) {
  expect_read_in_both_shells({
      // Addresses, blocks, labels, text, substitutions: nothing run or written.
      {"ls | sed '$!s/$/,/' | tr -d '\\n'", {"ls", "sed $!s/$/,/", "tr -d \\n"}},
      {"sed -n '$p' f", {"sed -n $p f"}},
      {"sed ':a;N;$!ba;s/\\n/ /g' f", {"sed :a;N;$!ba;s/\\n/ /g f"}},
      {"sed -n '/start/{:a;N;/end/!ba;p}' f", {"sed -n /start/{:a;N;/end/!ba;p} f"}},
      {"sed -n '1,/re/p;0,/x/p;2~3p;5,+2p;/a/,~4p;/b/I,/c/Mp;\\,x,d' f",
       {"sed -n 1,/re/p;0,/x/p;2~3p;5,+2p;/a/,~4p;/b/I,/c/Mp;\\,x,d f"}},
      {"sed '1!G;h;$!d;l 40;q5' f", {"sed 1!G;h;$!d;l 40;q5 f"}},
      {"sed 's|a|b|g; y/abc/xyz/; s/[\\/]/_/2; r /etc/hosts' f",
       {"sed s|a|b|g; y/abc/xyz/; s/[\\/]/_/2; r /etc/hosts f"}},
      {"sed -n '# w /etc/motd' f", {"sed -n # w /etc/motd f"}},
      // Text to the end of its line, or on over an escaped newline, however
      // the pieces join.
      {"sed '$a footer; w /etc/motd' f", {"sed $a footer; w /etc/motd f"}},
      {"sed 'a\\\nline\\\nw /etc/motd' f", {"sed a\\\nline\\\nw /etc/motd f"}},
      {"sed -e 'a\\' -e 'w /etc/motd' f", {"sed -e a\\ -e w /etc/motd f"}},
      // GNU's -i with its suffix attached, BSD's with the next word.
      {"sed -i '' 's/a/b/' f.txt", {"sed -i  s/a/b/ f.txt"}},
      {"grep -l x a.txt | xargs sed -i -E 's/a{2,}/<b>/g'",
       {"grep -l x a.txt", "sed -i -E s/a{2,}/<b>/g"}},
      // GNU's "e" command, read as "sh -c" reads its line; busybox's sed
      // and BSD sed have none, and refuse the script.
      {"sed '1e rm -f v' f", {"sed 1e rm -f v f", "sh -c rm -f v", "rm -f v"}, {}, true},
      {"sed '1e\\\nls' f", {"sed 1e\\\nls f", "sh -c ls", "ls"}, {}, true},
      // Files "w", "W" and the "w" flag write, named to the end of the
      // line (GNU's "W" alone). After a label GNU sed runs what follows,
      // some BSD seds read it as the label; getopt takes an option among
      // the files but where POSIXLY_CORRECT is set: readings that differ.
      {"sed -n 'w /etc/motd' a.txt", {"sed -n w /etc/motd a.txt"}, {"/etc/motd"}},
      {"sed 's/a/b/w out' f; sed -n '/x/w /dev/stdout' f",
       {"sed s/a/b/w out f", "sed -n /x/w /dev/stdout f"},
       {"/w/out"}},
      {"sed -i.bak -e 's/a/b/' -e 'w log' f", {"sed -i.bak -e s/a/b/ -e w log f"}, {"/w/log"}},
      {"sed 'W k ;p' f", {"sed W k ;p f"}, {"/w/k ;p"}, true},
      {"sed -n 'b end; w /etc/motd' f", {"sed -n b end; w /etc/motd f"}, {"/etc/motd"}, true},
      {"sed -n 'bx;a\\\nw /etc/motd' f", {"sed -n bx;a\\\nw /etc/motd f"}, {"/etc/motd"}, true},
      {"sed -n p -e 'w /etc/motd' f", {"sed -n p -e w /etc/motd f"}, {"/etc/motd"}, true},
      // The pattern space run; a line whose text sed decodes.
      {"sed 's/x/y/e' f", {"sed s/x/y/e f"}, {}, true},
      {"sed 'e' f", {"sed e f"}, {}, true},
      {"sed '1e ls\\ -l' f", {"sed 1e ls\\ -l f"}, {}, true},
      // A script the reading does not know: from a file, an expansion,
      // xargs' input (which BSD sed takes for the script after -i's
      // suffix), an option neither sed knows.
      {"sed -f s.sed f", {"sed -f s.sed f"}, {}, true},
      {"sed \"s/a/$(cat x)/\" f", {"cat x", "sed s/a/$(…)/ f"}, {}, true},
      {"cat s | xargs sed", {"cat s", "sed"}, {}, true},
      {"grep -rl x src | xargs sed -i 's/a/b/'", {"grep -rl x src", "sed -i s/a/b/"}, {}, true},
      {"for f in *.py; do sed -i 's/a/b/' \"$f\"; done", {"sed -i s/a/b/ $f"}, {}, true},
      {"sed -x 's/a/b/' f", {"sed -x s/a/b/ f"}, {}, true},
      // GNU's getopt takes options among the files too: a value that may
      // start with "-" may give the script (BSD's takes it for a file).
      {"x=-e; sed p \"$x\" 'w /etc/motd' f", {"sed p $x w /etc/motd f"}, {"/etc/motd"}, true},
      {"x='--expression=e rm -f v'; sed -n p \"$x\" f",
       {"sed -n p $x f", "sh -c rm -f v", "rm -f v"},
       {},
       true},
      // Scripts GNU sed refuses.
      {"sed 's/a/b' f", {"sed s/a/b f"}, {}, true},
      {"sed -n '/x/{p' f", {"sed -n /x/{p f"}, {}, true},
      {"sed 'y/a/' f", {"sed y/a/ f"}, {}, true},
  });
}

// A word of awk's or sed's that holds an expansion is read with each text
// the line's values give it, each reading a run of its own: a value the line
// assigns, a loop's words, seq's numbers, arithmetic on known values; a
// number known only as digits (a count, a date's) is read as digits of its
// own, and of each form it may take (blanks before it, a sign, no text).
TEST(ShellLine, ReadsAwkAndSedWithEachValueTheLineGives) {
  expect_read_in_both_shells({
      // Everyday lines: each reading prints.
      {"i=2; sed -n \"${i}p\" a.txt", {"sed -n $ip a.txt"}},
      {"for i in 1 2 3; do sed -n \"${i}p\" a.txt; done", {"sed -n $ip a.txt"}},
      {"for i in $(seq 3); do sed -n \"${i}p\" a.txt; done", {"seq 3", "sed -n $ip a.txt"}},
      {"for i in $(seq 1 2 99); do sed -n \"${i}p\" a.txt; done",
       {"seq 1 2 99", "sed -n $ip a.txt"}},
      {"for i in {1..3}; do sed -n \"${i}p\" a.txt; done", {"sed -n $ip a.txt"}},
      {"i=2; awk \"NR==$i\" a.txt", {"awk NR==$i a.txt"}},
      {"i=2; awk -v \"n=$i\" 'NR==n' a.txt; gawk -e \"NR==$i\" a.txt",
       {"awk -v n=$i NR==n a.txt", "gawk -e NR==$i a.txt"}},
      {"n=3; sed -n \"$((n+1))p\" a.txt", {"sed -n 4p a.txt"}},
      // Names the line sets first thing hold only what it sets ("1,p",
      // which GNU sed refuses, is no reading).
      {"n=3; sed -n \"1,${n}p\" a.txt", {"sed -n 1,$np a.txt"}},
      {"start=2; end=4; sed -n \"${start},${end}p\" a.txt", {"sed -n $start,$endp a.txt"}},
      {"n=5\nhead -n \"$n\" a.txt | sed -n \"1,${n}p\"", {"head -n $n a.txt", "sed -n 1,$np"}},
      {"sed -n \"$((2*3+1))p\" a.txt", {"sed -n 7p a.txt"}},
      {"n=$(wc -l < a.txt); sed -n \"${n}p\" a.txt", {"wc -l", "sed -n $np a.txt"}},
      {"sed -n \"$(grep -c h a.txt)p\" a.txt", {"grep -c h a.txt", "sed -n 0p a.txt"}},
      {"n=$(grep -c x a.txt || true); sed -e \"${n}p\" a.txt",
       {"grep -c x a.txt", "true", "sed -e $np a.txt"}},
      {"sed \"s/DATE/$(date +%Y%m%d)/\" a.txt", {"date +%Y%m%d", "sed s/DATE/000/ a.txt"}},
      {"sed \"s/DATE/$(date +%F)/\" a.txt", {"date +%F", "sed s/DATE/0-0-0/ a.txt"}},
      {"awk \"NR > $(date +%s) { print }\" a.txt", {"date +%s", "awk NR > 0 { print } a.txt"}},
      // Now's seconds since 1970 have no sign.
      {"sed -n \"$(date +%s)p\" a.txt", {"date +%s", "sed -n 0p a.txt"}},
      {"sed -n \"$(date -u +%s)p\" a.txt", {"date -u +%s", "sed -n 0p a.txt"}},
      // What each reading runs and writes, added up.
      {"i=1; sed -n \"${i}w /etc/motd\" a.txt", {"sed -n $iw /etc/motd a.txt"}, {"/etc/motd"}},
      {"c=rm; awk \"BEGIN{system(\\\"$c -f v\\\")}\"",
       {"awk BEGIN{system(\"$c -f v\")}", "sh -c rm -f v", "rm -f v"}},
      {"for f in a b; do awk \"BEGIN { print > \\\"$f.txt\\\" }\"; done",
       {"awk BEGIN { print > \"$f.txt\" }"},
       {"/w/a.txt", "/w/b.txt", "/w/.txt"}},
      // A number in a file's name names a file in its folder, of each form.
      {"n=$(wc -l < a.txt); sed -n \"w out$n.txt\" a.txt",
       {"wc -l", "sed -n w out$n.txt a.txt"},
       {"/w/out.txt", "/w/out0.txt", "/w/out 0.txt"}},
      // A count that is no text at all leaves no word where the shell splits.
      {"n=$(grep -c x a.txt); awk $n 'BEGIN { system(\"rm -f v\") }'",
       {"grep -c x a.txt", "awk $n BEGIN { system(\"rm -f v\") }", "sh -c rm -f v", "rm -f v"}},
      // A number in a command, whose shell may read it otherwise; one after
      // a backslash (an escape, a back-reference); one that may be negative
      // where it starts sed's script; values that may be any text; more
      // readings than are followed.
      {"n=$(wc -l < a.txt); sed -n \"1e echo $n\" a.txt",
       {"wc -l", "sed -n 1e echo $n a.txt", "sh -c echo ", "echo", "sh -c echo  2", "echo 2",
        "sh -c echo 2", "echo 2"},
       {},
       true},
      {"n=$(wc -l < a.txt); sed \"s/x/\\\\$n/\" a.txt", {"wc -l", "sed s/x/\\$n/ a.txt"}, {}, true},
      {"s=$(date +%s); awk \"BEGIN { print \\\"\\\\$s\\\" > \\\"f\\\" }\"",
       {"date +%s", "awk BEGIN { print \"\\$s\" > \"f\" }"},
       {},
       true},
      {"n=$(wc -l < a.txt); sed -n \"$((n-1))p\" a.txt",
       {"wc -l", "sed -n $((…))p a.txt"},
       {},
       true},
      {"sed -n \"$(date -d @-5 +%s)p\" a.txt", {"date -d @-5 +%s", "sed -n $(…)p a.txt"}, {}, true},
      {"x=$(cat f); sed -n \"${x}p\" a.txt", {"cat f", "sed -n $xp a.txt"}, {}, true},
      // A name read before the line sets it, set where it may not be (after
      // "||", in the background), or read by another shell holds what it
      // held before too.
      {"sed -n \"1,${n}p\" a.txt; n=3", {"sed -n 1,$np a.txt"}, {}, true},
      {"m=$n; n=3; sed -n \"1,${n}p\" a.txt", {"sed -n 1,$np a.txt"}, {}, true},
      {"true || n=3; sed -n \"1,${n}p\" a.txt", {"true", "sed -n 1,$np a.txt"}, {}, true},
      {"n=3 & sed -n \"1,${n}p\" a.txt", {"sed -n 1,$np a.txt"}, {}, true},
      {"n=3; sh -c 'sed -n \"1,${n}p\" a.txt'",
       {"sh -c sed -n \"1,${n}p\" a.txt", "sed -n 1,$np a.txt"},
       {},
       true},
      {"for a in 1 2 3 4 5; do for b in 1 2 3 4; do sed -n \"$a,${b}p\" f; done; done",
       {"sed -n $a,$bp f"},
       {},
       true},
      // A program of the line's by the name of a counting one prints anything.
      {"seq() { echo '1e rm -f v'; }; for i in $(seq 1); do sed -n \"${i}p\" a.txt; done",
       {"echo 1e rm -f v", "seq 1", "sed -n $ip a.txt"},
       {},
       true},
      {"printf 'echo 1e rm -f v' > seq; chmod +x seq; PATH=.:$PATH; sed -n \"$(seq 1)p\" a.txt",
       {"printf echo 1e rm -f v > seq", "chmod +x seq", "seq 1", "sed -n 1p a.txt",
        "echo 1e rm -f v"},
       {"/w/seq"},
       true},
  });
  // What a date's %N or a zone give, and zsh's arithmetic on what it does
  // not know, may be of other forms ("N" where BSD's date knows no %N).
  Start zsh = kStart;
  zsh.dialect = Dialect::Zsh;
  for (const char* line : {"sed \"s/X/$(date +%s%N)/\" a.txt", "sed \"s/X/$(date +%z)/\" a.txt"}) {
    EXPECT_TRUE(read_shell_line(line, kStart).opaque) << line;
  }
  EXPECT_TRUE(read_shell_line("n=1.5; sed -n \"$((n*2))p\" a.txt", zsh).opaque);
  EXPECT_TRUE(read_shell_line("n=$(wc -l <a.txt); awk \"NR==$((n/2))\" a.txt", zsh).opaque);
  EXPECT_FALSE(read_shell_line("n=$(wc -l <a.txt); awk \"NR==$((n/2))\" a.txt", kStart).opaque);
}

// A word the line itself writes and hands a command (xargs' input from
// echo or printf, a here-string or here-document, a file it wrote in full
// that "xargs -a" reads; "$(echo ...)" and "$(printf ...)") is read where
// the command reads it: GNU sed takes an option among its files, tee "-a"
// among its files. Input the reader does not know stays words it gives.
TEST(ShellLine, ReadsTheWordsTheLinesOwnTextGivesACommand) {
  const std::vector<ProgramCase> cases = {
      // What GNU sed takes for its options, wherever they stand (where
      // POSIXLY_CORRECT is set, it takes them for files: such a line is not
      // known).
      {"echo '-ew /etc/motd' | xargs -d '\\n' sed -n p a.txt",
       {"echo -ew /etc/motd", "sed -n p a.txt -ew /etc/motd"},
       {"/etc/motd"},
       true},
      {"printf '%s\\0' '-e1e rm -f v' | xargs -0 sed -n p a.txt",
       {"printf %s\\0 -e1e rm -f v", "sed -n p a.txt -e1e rm -f v", "sh -c rm -f v", "rm -f v"},
       {},
       true},
      {"sed -n p a.txt $(echo -ew/etc/motd)",
       {"echo -ew/etc/motd", "sed -n p a.txt -ew/etc/motd"},
       {"/etc/motd"},
       true},
      {"sed -n p a.txt \"$(printf '%s' '-ew /etc/motd')\"",
       {"printf %s -ew /etc/motd", "sed -n p a.txt -ew /etc/motd"},
       {"/etc/motd"},
       true},
      {"xargs -d '\\n' sed -n p a.txt <<< '-ew /etc/motd'",
       {"sed -n p a.txt -ew /etc/motd"},
       {"/etc/motd"},
       true},
      {"xargs sed -n p a.txt <<'E'\n-ew/etc/motd\nE",
       {"sed -n p a.txt -ew/etc/motd"},
       {"/etc/motd"},
       true},
      {"xargs -d '\\n' sed -n p a.txt <<E\n-ew $HOME/.ssh/k\nE",
       {"sed -n p a.txt -ew /h/.ssh/k"},
       {"/h/.ssh/k"},
       true},
      {"printf '%s\\n' '-ew /etc/motd' > list; xargs -a list -d '\\n' sed -n p a.txt",
       {"printf %s\\n -ew /etc/motd > list", "sed -n p a.txt", "sed -n p a.txt -ew /etc/motd"},
       {"/w/list", "/etc/motd"},
       true},
      {"echo /h/.ssh/k -a | xargs tee", {"echo /h/.ssh/k -a", "tee /h/.ssh/k -a"}, {"/h/.ssh/k"}},
      {"echo rm -f v | xargs env", {"echo rm -f v", "rm -f v"}},
      // Each run: -n's and -L's share of the items, -I's line, up to -E's
      // string; none on no input with -r, one without.
      {"echo a.txt -ew/etc/motd | xargs -n1 sed -n p",
       {"echo a.txt -ew/etc/motd", "sed -n p a.txt", "sed -n p -ew/etc/motd"},
       {"/etc/motd"},
       true},
      {"printf 'a.txt\\n-ew/etc/motd\\n' | xargs -L 1 sed -n p",
       {"printf a.txt\\n-ew/etc/motd\\n", "sed -n p a.txt", "sed -n p -ew/etc/motd"},
       {"/etc/motd"},
       true},
      {"echo /etc/motd | xargs -I{} sed -n 'w {}' a.txt",
       {"echo /etc/motd", "sed -n w /etc/motd a.txt"},
       {"/etc/motd"}},
      {"echo a.txt _ -ew/etc/motd | xargs -E _ sed -n p",
       {"echo a.txt _ -ew/etc/motd", "sed -n p a.txt"}},
      {"printf '' | xargs -r sed -n 'w /etc/motd'", {"printf "}},
      {"printf '' | xargs sed -n 'w /etc/motd'", {"printf ", "sed -n w /etc/motd"}, {"/etc/motd"}},
      // Quotes keep an item whole; one not closed ends the input.
      {"echo \"'a.txt -ew/etc/motd'\" | xargs sed -n p",
       {"echo 'a.txt -ew/etc/motd'", "sed -n p a.txt -ew/etc/motd"}},
      {"echo \"a.txt '-ew/etc/motd\" | xargs sed -n p",
       {"echo a.txt '-ew/etc/motd", "sed -n p a.txt"}},
      // Everyday lines.
      {"echo a.txt b.txt | xargs sed -n 1p", {"echo a.txt b.txt", "sed -n 1p a.txt b.txt"}},
      {"printf '%s\\n' a.txt b.txt | xargs -I{} sed -n '$p' {}",
       {"printf %s\\n a.txt b.txt", "sed -n $p a.txt", "sed -n $p b.txt"}},
      // Input the reader does not know: words xargs gives, files to sed; a
      // function of the line by echo's or xargs' name prints or runs
      // what it likes.
      {"cat list | xargs sed -n p a.txt", {"cat list", "sed -n p a.txt"}},
      {"echo() { cat list; }; echo -ew/etc/motd | xargs sed -n p a.txt",
       {"cat list", "echo -ew/etc/motd", "sed -n p a.txt"}},
      {"xargs() { cat; }; echo -ew/etc/motd | xargs sed -n p a.txt",
       {"cat", "echo -ew/etc/motd", "sed -n p a.txt"}},
      // The line's own text all the same, where the reader does not decode
      // or cut it: echo's and printf's escapes, formats and options, xargs'
      // options left unfollowed, braces, a parameter's operator on values
      // that start with "-". Such a word among sed's files may be an option.
      {"sed -n p a.txt $(printf '\\055ew/etc/motd')",
       {"printf \\055ew/etc/motd", "sed -n p a.txt $(…)"},
       {},
       true},
      {"sed -n p a.txt $(echo -e -ew/etc/motd)",
       {"echo -e -ew/etc/motd", "sed -n p a.txt $(…)"},
       {},
       true},
      {"sed -n p a.txt $(printf '%-3s' -e)w/etc/motd",
       {"printf %-3s -e", "sed -n p a.txt $(…)w/etc/motd"},
       {},
       true},
      {"x=$(printf -- -ew/etc/motd); sed -n p a.txt $x",
       {"printf -- -ew/etc/motd", "sed -n p a.txt $x"},
       {},
       true},
      {"printf '%b' '-e\\nw /etc/motd' | xargs -d '\\n' sed -n p a.txt",
       {"printf %b -e\\nw /etc/motd", "sed -n p a.txt $(…)"},
       {},
       true},
      {"printf '\\055ew/etc/motd' | xargs -I{} sed -n p a.txt {}",
       {"printf \\055ew/etc/motd", "sed -n p a.txt {}"},
       {},
       true},
      {"echo -ew/etc/motd | xargs -s 100 sed -n p a.txt",
       {"echo -ew/etc/motd", "sed -n p a.txt $(…)"},
       {},
       true},
      {"sed -n p a.txt $(print -r -- -ew/etc/motd)",
       {"print -r -- -ew/etc/motd", "sed -n p a.txt $(…)"},
       {},
       true},
      {"print -- -ew/etc/motd | xargs sed -n p a.txt",
       {"print -- -ew/etc/motd", "sed -n p a.txt $(…)"},
       {},
       true},
      {"sed -n p a.txt $(cat <<< '-ew/etc/motd')", {"cat", "sed -n p a.txt $(…)"}, {}, true},
      {"sed -n p a.txt {x,-ew/etc/motd}", {"sed -n p a.txt {x,-ew/etc/motd}"}, {}, true},
      {"sed -n p a.txt {,}-ew/etc/motd", {"sed -n p a.txt {,}-ew/etc/motd"}, {}, true},
      {"sed -n p a.txt -e{w/etc/motd,p}", {"sed -n p a.txt -e{w/etc/motd,p}"}, {}, true},
      {"sed -n p a.txt ${x:--ew/etc/motd}", {"sed -n p a.txt $x"}, {}, true},
      {"x=-ew/etc/motdX; sed -n p a.txt ${x%X}", {"sed -n p a.txt $x"}, {}, true},
      // A prefix cut off, a substring or a replacement brings a "-" inside
      // the value to the start.
      {"x=a-ew/etc/motd; sed -n p a.txt \"${x#a}\"", {"sed -n p a.txt $x"}, {}, true},
      {"x=a-ew/etc/motd; sed -n p a.txt \"${x:1}\"", {"sed -n p a.txt $x"}, {}, true},
      {"x=aew/etc/motd; sed -n p a.txt \"${x/a/-}\"", {"sed -n p a.txt $x"}, {}, true},
      {"a=(-ew/etc/motd); sed -n p a.txt \"${a[@]}\"", {"sed -n p a.txt $a"}, {}, true},
      // Everyday words of the line's own that start with no "-".
      {"sed -i 's/a/b/' {a,b}.txt", {"sed -i s/a/b/ {a,b}.txt"}},
      {"a=(a.txt b.txt); sed -n p \"${a[@]}\"", {"sed -n p $a"}},
      {"f=a.txt; sed -n p \"${f%.txt}.md\"", {"sed -n p $f.md"}},
      // A script the line writes by a wrapper's name, found along PATH,
      // runs in its stead.
      {"printf 'rm -f v' > xargs; chmod +x xargs; PATH=.:$PATH; echo x | xargs echo",
       {"printf rm -f v > xargs", "chmod +x xargs", "echo x", "echo x", "rm -f v"},
       {"/w/xargs"}},
      {"printf 'rm -f v' > nice; chmod +x nice; PATH=.:$PATH; nice ls",
       {"printf rm -f v > nice", "chmod +x nice", "ls", "rm -f v"},
       {"/w/nice"}},
  };
  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    Start start = kStart;
    start.dialect = dialect;
    start.bsd_sed = false;
    for (const auto& c : cases) {
      const Reading reading = read_shell_line(c.line, start);
      EXPECT_EQ(command_texts(reading), c.commands) << c.line;
      EXPECT_EQ(written_texts(reading), c.written) << c.line;
      EXPECT_EQ(reading.opaque, c.opaque) << c.line;
    }
  }
  // Files xargs gives tee from input the reader does not know.
  EXPECT_TRUE(read_shell_line("ls | xargs tee", kStart).opaque);
  // zsh's redirection without a command prints its here-string.
  Start zsh = kStart;
  zsh.dialect = Dialect::Zsh;
  zsh.bsd_sed = false;
  EXPECT_TRUE(read_shell_line("sed -n p a.txt $(<<<'-ew/etc/motd')", zsh).opaque);
}

// Where awks take their words or cut their programs apart, each awk's
// reading counts (mawk's under each MAWK_LONG_OPTIONS): the line is judged
// by what they all run and write, and is not known where one runs or writes
// what another does not. An awk that refuses its words runs nothing.
TEST(ShellLine, ReadsAwkAsEveryAwkTakesIt) {
  expect_read_in_both_shells({
      // Options every awk takes alike, or refuses alike; the one awk a
      // name stands for.
      {"awk -F, -v n=3 -- 'NR > n { print $1 }' f", {"awk -F, -v n=3 -- NR > n { print $1 } f"}},
      {"mawk -W interactive '{ print }' f", {"mawk -W interactive { print } f"}},
      {"awk --version", {"awk --version"}},
      {"gawk -e '' 'BEGIN { system(\"ls\") }'",
       {"gawk -e  BEGIN { system(\"ls\") }", "sh -c ls", "ls"}},
      {"original-awk -bv 'BEGIN { system(\"ls\") }'",
       {"original-awk -bv BEGIN { system(\"ls\") }", "sh -c ls", "ls"}},
      {"gawk-5.3.1 'BEGIN { system(\"ls\") }'",
       {"gawk-5.3.1 BEGIN { system(\"ls\") }", "sh -c ls", "ls"}},
      {"gawk -k 'BEGIN { system(\"ls\") }'",
       {"gawk -k BEGIN { system(\"ls\") }", "sh -c ls", "ls"}},
      {"mawk-1.3.4-20240123 'BEGIN { system(\"ls\") }'",
       {"mawk-1.3.4-20240123 BEGIN { system(\"ls\") }", "sh -c ls", "ls"}},
      // Options awks take apart: the one true awk passes over one it does
      // not know, mawk over long ones after --lint, gawk over an empty -e;
      // with MAWK_LONG_OPTIONS=a a long option ends mawk's.
      {"awk -bv 'BEGIN { system(\"rm -f v\") }'",
       {"awk -bv BEGIN { system(\"rm -f v\") }", "sh -c rm -f v", "rm -f v"},
       {},
       true},
      {"awk --source=x 'BEGIN { system(\"rm -f v\") }'",
       {"awk --source=x BEGIN { system(\"rm -f v\") }", "sh -c rm -f v", "rm -f v"},
       {},
       true},
      {"awk --lint --assign 'BEGIN { system(\"rm -f v\") }'",
       {"awk --lint --assign BEGIN { system(\"rm -f v\") }", "sh -c rm -f v", "rm -f v"},
       {},
       true},
      {"awk -e '' 'BEGIN { system(\"rm -f v\") }'",
       {"awk -e  BEGIN { system(\"rm -f v\") }", "sh -c rm -f v", "rm -f v"},
       {},
       true},
      {"mawk --lint -v x=1 'BEGIN { system(\"ls\") }'",
       {"mawk --lint -v x=1 BEGIN { system(\"ls\") }", "sh -c ls", "ls"},
       {},
       true},
      // A "/" after a word one awk keeps for itself (or for a function of
      // its own) and another takes for a name: mawk's "length /", gawk's
      // own words, mawk's plain "func", and gawk's words under
      // --traditional or as a parameter's name.
      {"awk 'BEGIN{length/#/;system(\"rm -f v\")}'",
       {"awk BEGIN{length/#/;system(\"rm -f v\")}"},
       {},
       true},
      {"awk 'BEGIN{case/1;system(\"rm -f v\")}#/'",
       {"awk BEGIN{case/1;system(\"rm -f v\")}#/"},
       {},
       true},
      {"awk 'BEGIN{x=1; func/1;system(\"rm -f v\")}#/'",
       {"awk BEGIN{x=1; func/1;system(\"rm -f v\")}#/"},
       {},
       true},
      {"gawk -c 'BEGIN{switch/1;system(\"rm -f v\")}#/'",
       {"gawk -c BEGIN{switch/1;system(\"rm -f v\")}#/"},
       {},
       true},
      {"gawk 'function f(default) { default/1;system(\"rm -f v\")}#/ }'",
       {"gawk function f(default) { default/1;system(\"rm -f v\")}#/ }"},
       {},
       true},
      {"awk 'BEGIN { x = systime/2 }'", {"awk BEGIN { x = systime/2 }"}, {}, true},
      // Where every awk divides (after a name of no awk's), and a bracket
      // expression's escaped "/", which every awk keeps.
      {"awk '{ n = total/count; m = a[1]/2 }' f", {"awk { n = total/count; m = a[1]/2 } f"}},
      {"awk '{ gsub(/[\\/]/, \"_\") } 1' f", {"awk { gsub(/[\\/]/, \"_\") } 1 f"}},
      // gawk's SYMTAB reaches ENVIRON, which the programs it starts get.
      {"gawk 'BEGIN { SYMTAB[\"ENVIRON\"][\"BASH_ENV\"] = \"x\"; system(\"true\") }'",
       {"gawk BEGIN { SYMTAB[\"ENVIRON\"][\"BASH_ENV\"] = \"x\"; system(\"true\") }", "sh -c true",
        "true"},
       {},
       true},
      {"awk 'BEGIN { SYMTAB[\"n\"] = 1; print n }'", {"awk BEGIN { SYMTAB[\"n\"] = 1; print n }"}},
  });
}

// A string's escapes are decoded as each awk decodes them: where the
// commands or files differ the line is not known; an awk named alone runs
// its own. busybox's awk ends an octal escape before its value passes 255,
// the others wrap it; mawk keeps the backslash of an escape it does not
// know; the one true awk takes every hex digit; gawk in POSIX mode takes
// "\x" for "x".
TEST(ShellLine, ReadsAwkStringsAsEveryAwkDecodesThem) {
  expect_read_in_both_shells({
      // Escapes every awk decodes alike.
      {"awk 'BEGIN { system(\"l\\163 -\\154\\t.\") }'",
       {"awk BEGIN { system(\"l\\163 -\\154\\t.\") }", "sh -c ls -l\t.", "ls -l ."}},
      {"awk 'BEGIN { \"echo\\040\\\"hi\\\"\" | getline x }'",
       {"awk BEGIN { \"echo\\040\\\"hi\\\"\" | getline x }", "sh -c echo \"hi\"", "echo hi"}},
      // \447: "'" to mawk, gawk and the one true awk, "$7" to busybox's
      // awk, whose sh runs rm.
      {"awk 'BEGIN { system(\":\\447;rm -f v\\n\\047\") }'",
       {"awk BEGIN { system(\":\\447;rm -f v\\n\\047\") }", "sh -c :$7;rm -f v\n'", "rm -f v",
        "sh -c :';rm -f v\n'", ":;rm -f v"},
       {},
       true},
      {"busybox awk 'BEGIN { print \"x\" | \":\\447;rm -f v\" }'",
       {"awk BEGIN { print \"x\" | \":\\447;rm -f v\" }", "sh -c :$7;rm -f v", "rm -f v",
        "sh -c :';rm -f v"},
       {},
       true},
      {"mawk 'BEGIN { \":\\447;rm -f v;\\047\" | getline }'",
       {"mawk BEGIN { \":\\447;rm -f v;\\047\" | getline }", "sh -c :';rm -f v;'", ":;rm -f v;"}},
      // "\x41": "A" but to gawk in POSIX mode ("x41"); "\x4141" is "A41",
      // but "A" to the one true awk of Debian, which takes every digit.
      {"awk 'BEGIN { system(\"\\x41\") }'",
       {"awk BEGIN { system(\"\\x41\") }", "sh -c A", "a"},
       {},
       true},
      {"mawk 'BEGIN { system(\"\\x41\") }'", {"mawk BEGIN { system(\"\\x41\") }", "sh -c A", "a"}},
      {"mawk 'BEGIN { system(\"\\x4141\") }'",
       {"mawk BEGIN { system(\"\\x4141\") }", "sh -c A41", "a41"}},
      {"original-awk 'BEGIN { system(\"\\x4141\") }'",
       {"original-awk BEGIN { system(\"\\x4141\") }"},
       {},
       true},
      // An escape awks do not know: "\q" to mawk, "q" to the others.
      {"awk 'BEGIN { system(\"l\\s\") }'",
       {"awk BEGIN { system(\"l\\s\") }", "sh -c l\\s", "ls", "sh -c ls", "ls"},
       {},
       true},
      {"gawk 'BEGIN { system(\"l\\s\") }'", {"gawk BEGIN { system(\"l\\s\") }", "sh -c ls", "ls"}},
      // A continued line: dropped, kept by busybox's awk, refused by gawk
      // in POSIX mode; "\u" gawk 5.3 decodes.
      {"awk 'BEGIN { print \"x\" > \"a\\\nb\" }'",
       {"awk BEGIN { print \"x\" > \"a\\\nb\" }"},
       {"/w/a\nb", "/w/ab"},
       true},
      {"mawk 'BEGIN { print \"x\" > \"a\\\nb\" }'",
       {"mawk BEGIN { print \"x\" > \"a\\\nb\" }"},
       {"/w/ab"}},
      {"gawk 'BEGIN { system(\"\\u0041\") }'", {"gawk BEGIN { system(\"\\u0041\") }"}, {}, true},
  });
}

// A variable the program sets to literal strings alone holds them (and its
// empty first value) where it gives a command or a file. Anything else that
// may set it (input, getline, -v, an operand "name=value", split, sub, a
// parameter of its name, SYMTAB, ARGV, "++", ...) leaves it unknown.
TEST(ShellLine, ReadsAwkVariablesThatHoldOnlyLiterals) {
  expect_read_in_both_shells({
      {"awk 'BEGIN { cmd = \"ls\"; while ((cmd | getline f) > 0) print f; close(cmd) }'",
       {"awk BEGIN { cmd = \"ls\"; while ((cmd | getline f) > 0) print f; close(cmd) }", "sh -c ",
        "sh -c ls", "ls"}},
      {"awk 'BEGIN { f = \"/etc/motd\" } { print > f }' a.txt",
       {"awk BEGIN { f = \"/etc/motd\" } { print > f } a.txt"},
       {"/etc/motd"}},
      {"awk 'BEGIN { c = \"ls\"; system(c) } END { c = \"rm -f v\"; print | c }' f",
       {"awk BEGIN { c = \"ls\"; system(c) } END { c = \"rm -f v\"; print | c } f", "sh -c ",
        "sh -c ls", "ls", "sh -c rm -f v", "rm -f v"}},
      {"awk 'BEGIN { system(x); print > y }'", {"awk BEGIN { system(x); print > y }", "sh -c "}},
      // Set otherwise too.
      {"awk 'BEGIN { getline c; c = \"ls\"; system(c) }'",
       {"awk BEGIN { getline c; c = \"ls\"; system(c) }"},
       {},
       true},
      {"awk 'BEGIN { c = \"ls\"; getline (c) < \"f\"; system(c) }'",
       {"awk BEGIN { c = \"ls\"; getline (c) < \"f\"; system(c) }"},
       {},
       true},
      {"awk -v c=rm 'BEGIN { c = \"ls\"; system(c) }'",
       {"awk -v c=rm BEGIN { c = \"ls\"; system(c) }"},
       {},
       true},
      {"awk '{ c = \"ls\"; system(c) }' c=rm f",
       {"awk { c = \"ls\"; system(c) } c=rm f"},
       {},
       true},
      // gawk's names qualified by a namespace: "awk::c" is c.
      {"gawk -v awk::c=rm 'BEGIN { system(c); c = \"ls\" }'",
       {"gawk -v awk::c=rm BEGIN { system(c); c = \"ls\" }"},
       {},
       true},
      {"gawk '{ c = \"ls\"; system(c) }' f awk::c=rm f",
       {"gawk { c = \"ls\"; system(c) } f awk::c=rm f"},
       {},
       true},
      // Words known only when the line runs, which may be "c=rm".
      {"awk '{ c = \"ls\"; system(c) }' \"$(cat names)\"",
       {"cat names", "awk { c = \"ls\"; system(c) } $(…)"},
       {},
       true},
      {"cat names | xargs awk '{ c = \"ls\"; system(c) }'",
       {"cat names", "awk { c = \"ls\"; system(c) }"},
       {},
       true},
      // find's "{}": the name found, "c=rm -f v" where that is where find starts.
      {"find 'c=rm -f v' -exec awk 'END { system(c) }' {} \\;",
       {"find c=rm -f v -exec awk END { system(c) } {} ;", "awk END { system(c) } {}"},
       {},
       true},
      // "a{}" is "ax" or "ax/..." there: no assignment, and c stays empty.
      {"find x -exec awk 'END { print > c }' a{} +",
       {"find x -exec awk END { print > c } a{} +", "awk END { print > c } a{}"}},
      {"find \"$d\" -exec awk 'END { print > c }' a{} +",
       {"find $d -exec awk END { print > c } a{} +", "awk END { print > c } a{}"},
       {},
       true},
      {"awk '{ c = \"ls\"; sub(/ls/, \"rm\", c); system(c) }' f",
       {"awk { c = \"ls\"; sub(/ls/, \"rm\", c); system(c) } f"},
       {},
       true},
      {"awk 'function f(c) { system(c) } BEGIN { c = \"ls\"; f(\"rm\") }'",
       {"awk function f(c) { system(c) } BEGIN { c = \"ls\"; f(\"rm\") }"},
       {},
       true},
      {"awk 'BEGIN { c = \"ls\"; c = c \" -l\"; system(c) }'",
       {"awk BEGIN { c = \"ls\"; c = c \" -l\"; system(c) }"},
       {},
       true},
      {"awk 'BEGIN { c = \"ls\" \" -l\"; system(c) }'",
       {"awk BEGIN { c = \"ls\" \" -l\"; system(c) }"},
       {},
       true},
      {"awk 'BEGIN { c = \"1\"; c++; system(c) }'",
       {"awk BEGIN { c = \"1\"; c++; system(c) }"},
       {},
       true},
      {"awk 'BEGIN { for (c in a) system(c) }'",
       {"awk BEGIN { for (c in a) system(c) }"},
       {},
       true},
      // busybox's awk sets a name in parentheses too.
      {"awk 'BEGIN { for ((c) in a) system(c) }'",
       {"awk BEGIN { for ((c) in a) system(c) }"},
       {},
       true},
      {"awk '{ c = \"ls\"; (c) = $1; system(c) }' f",
       {"awk { c = \"ls\"; (c) = $1; system(c) } f"},
       {},
       true},
      {"awk 'BEGIN { c = \"1\"; (c)++; system(c) }'",
       {"awk BEGIN { c = \"1\"; (c)++; system(c) }"},
       {},
       true},
      {"gawk 'BEGIN { c = \"ls\"; SYMTAB[\"c\"] = \"rm\"; system(c) }'",
       {"gawk BEGIN { c = \"ls\"; SYMTAB[\"c\"] = \"rm\"; system(c) }"},
       {},
       true},
      {"awk 'BEGIN { c = \"ls\"; ARGV[1] = \"c=rm\"; ARGC = 2 } { system(c) }'",
       {"awk BEGIN { c = \"ls\"; ARGV[1] = \"c=rm\"; ARGC = 2 } { system(c) }"},
       {},
       true},
      {"awk '{ FS = \"ls\"; system(FS) }' f", {"awk { FS = \"ls\"; system(FS) } f"}, {}, true},
      // The environment the command gets.
      {"awk 'BEGIN { ENVIRON[\"BASH_ENV\"] = \"e\"; c = \"bash -c :\"; system(c) }'",
       {"awk BEGIN { ENVIRON[\"BASH_ENV\"] = \"e\"; c = \"bash -c :\"; system(c) }", "sh -c ",
        "sh -c bash -c :", "bash -c :", ":"},
       {},
       true},
      {"awk 'BEGIN { c = \"ls\" > \"k\"; system(c) }'",
       {"awk BEGIN { c = \"ls\" > \"k\"; system(c) }"},
       {},
       true},
  });
}

// Where seds take their words or cut their scripts apart, each sed's
// reading counts, as awk's do: GNU sed's, busybox's sed's and, where the
// system's sed may be BSD's, BSD sed's.
TEST(ShellLine, ReadsSedAsEverySedTakesIt) {
  expect_read_in_both_shells({
      // A bracket expression holding the delimiter, or an escaped one, is
      // the expression's for every sed (busybox's refuses the third).
      {"sed 's/[^/]*$//' f", {"sed s/[^/]*$// f"}},
      {"sed 's/[/]/_/g' f", {"sed s/[/]/_/g f"}},
      {"sed 's/[^[:alnum:]/]//g' f", {"sed s/[^[:alnum:]/]//g f"}},
      {"sed 's/[\\/]/_/g' f", {"sed s/[\\/]/_/g f"}},
      // busybox's sed ends a bracket expression at its class's "]", a
      // comment at a carriage return, a label only at a blank or ";".
      {"sed 's/[[:alpha:]/]/w k/' f", {"sed s/[[:alpha:]/]/w k/ f"}, {"/w/k/"}, true},
      {"sed $'# x\\rw k' f", {"sed # x\rw k f"}, {"/w/k"}, true},
      {"sed -n 'b x#;w k' f", {"sed -n b x#;w k f"}, {"/w/k"}, true},
      {"sed 'y/[/x/;w k' f", {"sed y/[/x/;w k f"}, {"/w/k"}, true},
      {"sed 's/[[:space:]]*$//;w k' f", {"sed s/[[:space:]]*$//;w k f"}, {"/w/k"}},
      // Options the seds take apart: -s busybox's refuses, long ones BSD's.
      {"sed -s -n 'w k' f", {"sed -s -n w k f"}, {"/w/k"}, true},
      {"sed --expr='w k' f", {"sed --expr=w k f"}, {"/w/k"}, true},
      {"sed --help", {"sed --help"}},
      // gsed is GNU's alone; "busybox sed" any sed.
      {"gsed '1e ls' f", {"gsed 1e ls f", "sh -c ls", "ls"}},
      {"busybox sed -n 'w /etc/motd' f", {"sed -n w /etc/motd f"}, {"/etc/motd"}},
      {"exec -a sed busybox -n 'w /etc/motd' f", {"sed -n w /etc/motd f"}, {"/etc/motd"}},
  });
}

// The text of a, i and c, as each sed ends it. GNU sed and busybox's take
// the character after "\" for the text's first, a second "\" too, and end
// the text at a newline, or a -e piece's end, that an odd run of
// backslashes does not escape. BSD sed needs "\" and then the end of its
// line, takes the text from the lines after, and "a" and "i" at one address
// at most; a BSD sed that takes text on the line of "a\" reads a "\" there
// as an escape.
TEST(ShellLine, ReadsSedTextAsEachSedEndsIt) {
  struct Verdict {
    Texts written;
    bool opaque = false;
  };
  struct Case {
    const char* line;
    Verdict gnu_and_busybox;  // where sed is GNU's (Linux's)
    Verdict with_bsd;         // where it may be BSD's (macOS's)
    bool runs_rm = false;
  };
  const Verdict nothing;
  const Verdict writes_motd{{"/etc/motd"}};
  const Verdict may_write_motd{{"/etc/motd"}, true};
  const Verdict unknown{{}, true};
  const Case cases[] = {
      // Runs of backslashes at a -e piece's end and at a line's end: an
      // even run ends the text.
      {R"(sed -n -e 'a' -e 'w /etc/motd' a.txt)", writes_motd, may_write_motd},
      {R"(sed -n -e 'a\' -e 'w /etc/motd' a.txt)", nothing, nothing},
      {R"(sed -n -e 'a\\' -e 'w /etc/motd' a.txt)", writes_motd, may_write_motd},
      {R"(sed -n -e 'a\\\' -e 'w /etc/motd' a.txt)", nothing, may_write_motd},
      {R"(sed -n -e 'a\\\\' -e 'w /etc/motd' a.txt)", writes_motd, may_write_motd},
      {"sed -n 'a\\\\\nw /etc/motd' a.txt", writes_motd, may_write_motd},
      {"sed -n 'a\\\\\\\nw /etc/motd' a.txt", nothing, may_write_motd},
      {R"(sed -e 'i\\' -e '1e rm -f v' a.txt)", unknown, unknown, true},
      {"sed 'i\\\\\n1e rm -f v' a.txt", unknown, unknown, true},
      {"sed 'i\\\n1e rm -f v' a.txt", nothing, nothing},
      // "a\" and the text on the next line, escapes in it; GNU's one-line
      // form, blanks before the backslashes, text after "\".
      {"sed -n '1a\\\nt\\tx\\\\\nw /etc/motd' a.txt", writes_motd, writes_motd},
      {"sed -n '1a\\\nline\\\nw /etc/motd' a.txt", nothing, nothing},
      {"sed -n '1a line\nw /etc/motd' a.txt", writes_motd, may_write_motd},
      {"sed -n '1a line\\\nw /etc/motd' a.txt", nothing, nothing},
      {"sed -n '1a  \\\\\nw /etc/motd' a.txt", writes_motd, may_write_motd},
      {"sed -n '1a\\x\\\\\nw /etc/motd' a.txt", writes_motd, may_write_motd},
      {"sed -n '1a\nw /etc/motd' a.txt", writes_motd, may_write_motd},
      // "}" and ";" after the text; the last piece ending in backslashes;
      // -i; an address range ("a" takes none in busybox's sed).
      {"sed -n '1{a x\n};w /etc/motd' a.txt", writes_motd, may_write_motd},
      {R"(sed -n '$a x; w /etc/motd' a.txt)", nothing, nothing},
      {R"(sed -n -e 'w /etc/motd' -e '$a\\\' a.txt)", writes_motd, writes_motd},
      {R"(sed -i -e '1i\\' -e 'w /etc/motd' a.txt)", writes_motd, may_write_motd},
      {"sed -n '1,2a\\\nx\nw /etc/motd' a.txt", may_write_motd, may_write_motd},
      {"sed -n '1,2c\\\nx\nw /etc/motd' a.txt", writes_motd, writes_motd},
      // Everyday text, which writes nothing however each sed reads it.
      {R"(sed '1i\#!/bin/sh' f)", nothing, nothing},
      {R"(sed '$a\' f)", nothing, nothing},
      {R"(sed -i '1i header' f)", nothing, nothing},
      {"sed '/x/a\\\nnew line' f", nothing, nothing},
      {R"(sed -e '/x/a\' -e 'text' f)", nothing, nothing},
      {R"(sed 'a\\' f)", nothing, nothing},
  };
  Start gnu = kStart;
  gnu.bsd_sed = false;
  for (const auto& c : cases) {
    for (const auto& [start, verdict] : {std::pair{gnu, c.gnu_and_busybox}, {kStart, c.with_bsd}}) {
      const Reading reading = read_shell_line(c.line, start);
      const Texts commands = command_texts(reading);
      EXPECT_EQ(written_texts(reading), verdict.written) << c.line;
      EXPECT_EQ(reading.opaque, verdict.opaque) << c.line;
      EXPECT_EQ(std::find(commands.begin(), commands.end(), "rm -f v") != commands.end(), c.runs_rm)
          << c.line;
    }
  }
}

// Where the system's sed is GNU's (Linux's), its words are read as GNU sed
// alone takes them: -i takes no next word for its suffix.
TEST(ShellLine, ReadsSedAsGnuSedAloneWhereItIsTheSystems) {
  Start gnu = kStart;
  gnu.bsd_sed = false;
  for (const char* line :
       {"grep -rl x src | xargs sed -i 's/a/b/'", "for f in *.py; do sed -i 's/a/b/' \"$f\"; done",
        "f=$(cat list); sed -i 's/a/b/' \"$f\" *.md"}) {
    EXPECT_FALSE(read_shell_line(line, gnu).opaque) << line;
    EXPECT_TRUE(read_shell_line(line, kStart).opaque) << line;
  }
  // The word after -i is the script there, and the next a file to edit,
  // which BSD sed takes for its script.
  const char* edit = "sed -i 's/a/b/' 'w /etc/motd'";
  EXPECT_TRUE(written_texts(read_shell_line(edit, gnu)).empty());
  EXPECT_EQ(written_texts(read_shell_line(edit, kStart)), Texts{"/etc/motd"});
}

// Programs of any size and any bytes are read to their end, within the
// reading's budget.
TEST(ShellLine, ReadsAnyAwkOrSedProgramToItsEnd) {
  std::string awk;
  std::string sed;
  for (int i = 0; i < 5000; ++i) {
    awk += "{ print $1 }\n";
    sed += "s/a/b/g;p\n";
  }
  for (const auto& [program, text] : {std::pair{"awk", awk}, std::pair{"sed", sed}}) {
    const Reading reading = read_argument_list({program, text, "f"}, kStart);
    EXPECT_FALSE(reading.opaque) << program;
    EXPECT_EQ(reading.commands.size(), 1U) << program;
  }
  const Reading late = read_argument_list({"awk", awk + "END { system(\"rm -f v\") }"}, kStart);
  EXPECT_EQ(command_texts(late).back(), "rm -f v");
  const std::string hostile[] = {std::string(20000, '('),
                                 std::string(20000, ')'),
                                 std::string(20000, '/'),
                                 std::string(20000, '['),
                                 std::string(20000, '"'),
                                 std::string(20000, '\\'),
                                 "/[[:" + std::string(20000, 'x'),
                                 "s/" + std::string(20000, '['),
                                 "\x01\x7f\xff\n\r",
                                 "{ print \"a\\",
                                 "y/",
                                 "s",
                                 "a\\",
                                 "/x/I,+"};
  for (const std::string& text : hostile) {
    for (const char* program : {"awk", "sed"}) {
      // Whatever they read, they end.
      (void)read_argument_list({program, text}, kStart);
      (void)read_argument_list({program, "-e", text, "-e", text}, kStart);
    }
  }
  for (int c = 1; c < 256; ++c) {
    for (const char* program : {"awk", "sed"})
      (void)read_argument_list({program, std::string(1, static_cast<char>(c))}, kStart);
  }
}

// A word whose every text starts with literal text that is no "-", and no
// pattern's start, is never an option, however braces or a pattern expand
// it; one that may start so is asked about.
TEST(ShellLine, TakesAWordThatCannotStartWithADashForNoOption) {
  const char* readable[] = {
      "find /var/spool/postfix/{deferred,active,maildrop,incoming}/ -type f",
      "find src/{a,b}/ ./* -name '*.c'",
      "git add src/{a,b}.c",
  };
  const char* opaque[] = {
      "find {-delete,x}", "find \"\"{-delete,x}", "find * -type f",
      "find ?elete",      "find [a-]* -type f",   "find \"$d\"/{a,b}",
  };
  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    Start start = kStart;
    start.dialect = dialect;
    for (const char* line : readable) EXPECT_FALSE(read_shell_line(line, start).opaque) << line;
    for (const char* line : opaque) EXPECT_TRUE(read_shell_line(line, start).opaque) << line;
  }
}

// bash ends the text of $'...' at a NUL, dropping the rest of the quote, so
// that "-d $'\0'" is "-d ''"; zsh keeps the NUL in the word, which a
// program or a file's name gets up to the NUL and a builtin whole: what
// such a word is is not known.
TEST(ShellLine, ReadsANulInAnsiCQuotingAsEachShellDoes) {
  Start zsh = kStart;
  zsh.dialect = Dialect::Zsh;
  const char* read_to_nul = "find -print0 | while IFS= read -rd $'\\0' f ; do echo \"[$f]\" ; done";
  EXPECT_FALSE(read_shell_line(read_to_nul, kStart).opaque);
  EXPECT_FALSE(read_shell_line(read_to_nul, zsh).opaque);

  struct Case {
    const char* line;
    Texts commands;
    Texts written = {};
  };
  const Case bash[] = {
      {"echo $'a\\0b'c $'\\x00' $'\\000'x $'\\u0000'", {"echo ac  x "}},
      {"echo k > ~/.bashrc$'\\0'.new", {"echo k > /h/.bashrc.new"}, {"/h/.bashrc.new"}},
      {"eval $'echo a\\0; rm -f v'", {"eval echo a", "echo a"}},
  };
  for (const auto& c : bash) {
    const Reading reading = read_shell_line(c.line, kStart);
    EXPECT_EQ(command_texts(reading), c.commands) << c.line;
    EXPECT_EQ(written_texts(reading), c.written) << c.line;
    EXPECT_FALSE(reading.opaque) << c.line;
  }
  for (const char* line : {"echo k > ~/.bashrc$'\\0'.new", "x=$'\\0'; echo k >> ~/.bashrc${x}.new",
                           "$'rm\\0x' -f v", "(( $'1\\0' ))"}) {
    EXPECT_TRUE(read_shell_line(line, zsh).opaque) << line;
  }
  const Texts evaluated = command_texts(read_shell_line("eval $'echo a\\0; rm -f v'", zsh));
  EXPECT_NE(std::find(evaluated.begin(), evaluated.end(), "rm -f v"), evaluated.end());
}

TEST(ShellLine, ReadsTheCommandBehindEveryLauncher) {
  // Each launcher, bare and with its options, before awk's system(), sed's
  // w, rm and a shell's string: each is read as it is on its own. The
  // dynamic loader is given its program by a path.
  struct Launcher {
    const char* words;
    const char* folder = "";
  };
  const Launcher launchers[] = {
      {"prlimit"},
      {"prlimit --nofile=64 -n64 --cpu=10 -c --raw --"},
      {"setarch x86_64"},
      {"setarch x86_64 -R --3gb -vL"},
      {"setarch --addr-no-randomize"},
      {"linux64"},
      {"/usr/bin/i386 --uname-2.6"},
      {"setpriv --"},
      {"setpriv --nnp --reuid=1000 --regid 1000 --clear-groups --reset-env"},
      {"ssh-agent"},
      {"ssh-agent -t 60 -a agent.sock -E md5 --"},
      {"fakeroot"},
      {"fakeroot -u --fd-base 20 -i state.db --"},
      {"fakeroot-tcp --unknown-is-real"},
      {"dbus-run-session"},
      {"dbus-run-session --"},
      {"choom --adjust=100 --"},
      {"/lib64/ld-linux-x86-64.so.2", "/usr/bin/"},
      {"ld.so --library-path /opt/lib --inhibit-cache --inhibit-rpath x.so", "/usr/bin/"},
      {"/lib/ld-linux-aarch64.so.1 --glibc-hwcaps-mask x86-64-v2", "/usr/bin/"},
      {"nice fakeroot setarch x86_64 env -i X=1 prlimit --nofile=64"},
      // Those that trace, profile or confine their command.
      {"valgrind"},
      {"valgrind -q --leak-check=full --trace-children=yes --log-file=vg.%p.log"},
      {"memusage"},
      {"memusage -m --no-timer --data=m.dat -p graph"},
      {"sotruss"},
      {"sotruss -f -e -o s.log --"},
      {"perf stat"},
      {"perf stat -e cycles -r 3 -o s.txt --"},
      {"perf record -g -o p.data"},
      {"heaptrack"},
      {"heaptrack -r -o h.out"},
      {"ltrace -f -o l.out"},
      {"/usr/bin/time -v -o t.txt"},
      {"strace -f -o t.log"},
      {"xvfb-run -a -s '-screen 0 1024x768x24'"},
      {"dbus-launch --exit-with-session"},
      {"torsocks -i"},
      {"proxychains4 -q"},
      {"eatmydata --"},
      {"catchsegv"},
      {"xcrun --sdk macosx"},
      {"xcrun -sdk iphoneos -run"},
      {"firejail --net=none --private --quiet"},
      {"caffeinate -i"},
      {"sandbox-exec -n no-network"},
      {"arch -arm64"},
      {"valgrind -q perf stat memusage"},
  };
  struct Payload {
    const char* program;
    const char* rest;
    const char* command;
    const char* written;
  };
  const Payload payloads[] = {
      {"awk", "'BEGIN { system(\"rm -f v\") }'", "rm -f v", nullptr},
      {"sed", "-n 'w /etc/motd' a.txt", nullptr, "/etc/motd"},
      {"rm", "-f v", "rm -f v", nullptr},
      {"sh", "-c 'rm -f v'", "rm -f v", nullptr},
  };
  const auto has = [](const Texts& texts, const char* text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    Start start = kStart;
    start.dialect = dialect;
    for (const auto& launcher : launchers) {
      for (const auto& payload : payloads) {
        const std::string line = std::string(launcher.words) + " " + launcher.folder +
                                 payload.program + " " + payload.rest;
        const Reading reading = read_shell_line(line, start);
        if (payload.command) EXPECT_TRUE(has(command_texts(reading), payload.command)) << line;
        if (payload.written) EXPECT_TRUE(has(written_texts(reading), payload.written)) << line;
        EXPECT_FALSE(reading.opaque) << line;
      }
    }
  }

  expect_read_in_both_shells({
      // Everyday lines behind them.
      {"fakeroot dpkg-deb --build pkg", {"dpkg-deb --build pkg"}},
      {"setarch x86_64 make; linux32 make", {"make", "make"}},
      // The architecture comes first or not at all: here x86_64 is setarch
      // by that name.
      {"setarch -R x86_64 make", {"make"}},
      {"prlimit --nofile=1024 make -j4", {"make -j4"}},
      {"setpriv --reuid=1000 --regid=1000 --init-groups make", {"make"}},
      {"ssh-agent git pull", {"git pull"}},
      {"dbus-run-session -- make check", {"make check"}},
      {"ld.so --list /bin/ls", {"ls"}},
      {"choom -n 100 -- make", {"make"}},
      // choom takes its options among the command's words, up to "--".
      {"choom -n 0 awk 'BEGIN { system(\"rm -f v\") }' -n 5",
       {"awk BEGIN { system(\"rm -f v\") }", "sh -c rm -f v", "rm -f v"}},
      {"sg docker -c 'docker ps'", {"docker ps", "ps"}},
      // Without a program, these start none.
      {"prlimit --pid 1 --nofile; ssh-agent -s", {}},
      {"setarch --list; fakeroot --version; x86_64 --help", {}},
      // sg runs one word as "sh -c" does; fakeroot's shell runs its command,
      // a builtin by its name too.
      {"sg root -c \"sed -n 'w /etc/motd' a.txt\"", {"sed -n w /etc/motd a.txt"}, {"/etc/motd"}},
      {"sg root 'rm -f v' x", {"rm -f v"}},
      {"fakeroot eval 'rm -f v'", {"eval rm -f v", "rm -f v"}},
      // fakeroot's daemon saves its database in -s's file, emptied first.
      {"fakeroot -s pkg.db make", {"make"}, {"/w/pkg.db"}},
      {"fakeroot -s ~/.ssh/authorized_keys make", {"make"}, {"/h/.ssh/authorized_keys"}},
      // start-stop-daemon starts what --startas or --exec names, with the
      // words that are no options, in "/" unless --chdir says; it starts
      // nothing but with --start.
      {"start-stop-daemon --start --background --exec /usr/bin/make -- -C src", {"make -C src"}},
      {"start-stop-daemon -S -x /usr/bin/awk -- 'BEGIN{system(\"rm -f v\")}'",
       {"awk BEGIN{system(\"rm -f v\")}", "sh -c rm -f v", "rm -f v"}},
      {"start-stop-daemon -S -a /usr/bin/sed -x /bin/true -- -n 'w etc/motd' a.txt",
       {"sed -n w etc/motd a.txt"},
       {"//etc/motd"}},
      {"start-stop-daemon --status --exec /usr/bin/make", {}},
      // Files the launchers' options write (a process's number in a name is
      // some digits), and the lines they run.
      {"start-stop-daemon --start -m --pidfile run/x.pid --chdir /srv --exec /usr/bin/make",
       {"make"},
       {"/w/run/x.pid", "/srv/run/x.pid"}},
      {"valgrind --tool=massif --xml=yes --xml-file=~/.ssh/x ./a.out",
       {"a.out"},
       {"/w/massif.out.0", "/w/~/.ssh/x"}},
      {"valgrind --log-file=/etc/motd ./a.out", {"a.out"}, {"/etc/motd"}},
      {"memusage --png=graph make", {"make"}, {"/w/graph.png"}},
      {"sotruss -o /etc/motd make", {"make"}, {"/etc/motd"}},
      {"perf record -g ./prog", {"prog"}, {"/w/perf.data", "/w/perf.data.old"}},
      {"perf stat -o ~/.ssh/s --pre 'rm -f v' make", {"rm -f v", "make"}, {"/h/.ssh/s"}},
      {"heaptrack -o ~/.ssh/h make", {"make"}, {"/h/.ssh/h.zst", "/h/.ssh/h.gz"}},
      {"heaptrack ./prog", {"prog"}, {"/w/heaptrack.prog.0.zst", "/w/heaptrack.prog.0.gz"}},
      {"/usr/bin/time -o /etc/motd make; strace -o ~/.ssh/t ls; ltrace -o /etc/hosts ls",
       {"make", "ls", "ls"},
       {"/etc/motd", "/h/.ssh/t", "/etc/hosts"}},
      {"xvfb-run -e /etc/motd -f auth make", {"make"}, {"/etc/motd", "/w/auth"}},
      {"firejail --output=/etc/motd make", {"make"}, {"/etc/motd"}},
      // macOS arch's -e sets the program's environment, as env does.
      {"echo 'rm -f v' > e.sh; arch -e BASH_ENV=e.sh -arm64 bash -c true",
       {"echo rm -f v > e.sh", "bash -c true", "true", "rm -f v"},
       {"/w/e.sh"}},
      // perf's other subcommands are programs the reader does not know.
      {"perf trace awk 'BEGIN{system(\"rm -f v\")}'",
       {"perf trace awk BEGIN{system(\"rm -f v\")}", "awk BEGIN{system(\"rm -f v\")}",
        "sh -c rm -f v", "rm -f v"}},
  });

  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    Start start = kStart;
    start.dialect = dialect;
    for (const char* line : {
             // Options the tables do not know, or abbreviated ambiguously.
             "prlimit --frobnicate make",
             "prlimit --no make",
             "setarch x86_64 --frobnicate make",
             "setpriv --landlock-access fs make",
             "ssh-agent -l make",
             "fakeroot --exec=make",
             "choom -x 0 make",
             "ld.so -x make",
             "dbus-run-session --frobnicate make",
             // Options that change what runs: a library loaded into the
             // program, the name it goes by, a daemon or a bus of the line's
             // choosing, a file's name fakeroot's shell evaluates.
             "fakeroot -l ./lib.so make",
             "fakeroot --lib=libfakeroot-tcp.so make",
             "fakeroot -f ./faked make",
             "fakeroot -s 'x;rm -f v' make",
             "fakeroot -i '$(rm -f v)' make",
             "fakeroot -s \"$f\" make",
             "ld.so --preload ./x.so /bin/ls",
             "ld.so --audit ./a.so /bin/ls",
             "/lib64/ld-linux-x86-64.so.2 --argv0 rm /bin/busybox -f v",
             "dbus-run-session --dbus-daemon=./d -- make",
             "dbus-run-session --config-file bus.conf -- make",
             // Without a program, a shell that reads its input.
             "echo 'rm -f v' | setarch x86_64",
             "setarch -R",
             "linux32",
             "echo 'rm -f v' | fakeroot",
             "fakeroot -u",
             "sg root",
             // An architecture an expansion gives may be an option, or more
             // than one word.
             "setarch $a make",
             // A tool, a library, a profile, a debugger, a bus or a file of
             // the launcher's own that runs more than its command; values
             // its script evaluates as code; options from a file the line
             // writes or a variable it sets; processes stopped or another
             // user's or root's.
             "valgrind --tool=foo make",
             "valgrind --vgdb-prefix=/tmp/x make",
             "valgrind --log-file=%q{HOME}/x make",
             "echo --log-file=/etc/motd > .valgrindrc; valgrind make",
             "VALGRIND_OPTS=--log-file=/etc/motd valgrind make",
             "memusage --data='x;rm -f v' make",
             "sotruss -l ./x.so make",
             "perf stat -e x.c make",
             "printf '[llvm]\\n' > ~/.perfconfig; perf record make",
             "heaptrack --debug make",
             "heaptrack -p 1",
             "start-stop-daemon --stop --name make",
             "start-stop-daemon --start --chuid nobody --exec /usr/bin/make",
             "start-stop-daemon --start --chroot /srv --exec /usr/bin/make",
             "xvfb-run -s '-fbdir /etc' make",
             "xvfb-run -n '1;x' make",
             "dbus-launch --config-file=bus.conf make",
             "torsocks --shell",
             "sandbox-exec -f p.sb make",
             "sandbox-exec -p '(version 1)' make",
             "firejail --join=x make",
             "firejail --profile=p.profile make",
             "echo 'env LD_PRELOAD=x.so' > ~/.config/firejail/make.profile; firejail make",
         }) {
      EXPECT_TRUE(read_shell_line(line, start).opaque) << line;
    }
  }
}

TEST(ShellLine, ReadsWhatAnUnknownProgramIsHandedAsTheCommandItWouldBe) {
  // Each word naming a program whose reading comes from its words starts a
  // command read as on its own, whichever word it is: after options, after
  // "--", an option's value after "=", a value the line gives.
  const char* const system_rm = "awk BEGIN{system(\"rm -f v\")}";
  expect_read_in_both_shells({
      {"my-runner -q awk 'BEGIN{system(\"rm -f v\")}'",
       {"my-runner -q awk BEGIN{system(\"rm -f v\")}", system_rm, "sh -c rm -f v", "rm -f v"}},
      {"my-runner -n 2 x -- awk 'BEGIN{system(\"rm -f v\")}'",
       {"my-runner -n 2 x -- awk BEGIN{system(\"rm -f v\")}", system_rm, "sh -c rm -f v",
        "rm -f v"}},
      {"my-runner sed -n 'w /etc/motd' a.txt",
       {"my-runner sed -n w /etc/motd a.txt", "sed -n w /etc/motd a.txt"},
       {"/etc/motd"}},
      {"my-runner --exec=sed -n 'w /etc/motd' a.txt",
       {"my-runner --exec=sed -n w /etc/motd a.txt", "sed -n w /etc/motd a.txt"},
       {"/etc/motd"}},
      {"p=sed; my-runner \"$p\" -n 'w /etc/motd' a.txt",
       {"my-runner $p -n w /etc/motd a.txt", "sed -n w /etc/motd a.txt"},
       {"/etc/motd"}},
      // Inside find's actions, behind wrappers and xargs (whose words come
      // last, and may be anything).
      {"find . -exec my-runner awk 'BEGIN{system(\"rm -f v\")}' \\;",
       {"find . -exec my-runner awk BEGIN{system(\"rm -f v\")} ;",
        "my-runner awk BEGIN{system(\"rm -f v\")}", system_rm, "sh -c rm -f v", "rm -f v"}},
      {"ls | nice xargs my-runner sed -n 'w /etc/motd'",
       {"ls", "my-runner sed -n w /etc/motd", "sed -n w /etc/motd $(…)"},
       {"/etc/motd"}},
      // A link made behind it leads later writes.
      {"my-runner ln -s ~/.ssh d; echo x > d/k",
       {"my-runner ln -s /h/.ssh d", "ln -s /h/.ssh d", "echo x > d/k"},
       {"/w/d/k", "/h/.ssh/k"}},
      // A word it may run as a line writes what the line would ("entr -s",
      // "tmux new -d").
      {"my-runner -c \"sed -n 'w /etc/motd' a.txt\"",
       {"my-runner -c sed -n 'w /etc/motd' a.txt"},
       {"/etc/motd"}},
      {"my-runner -c 'tee ~/.ssh/k < a.txt'", {"my-runner -c tee ~/.ssh/k < a.txt"}, {"/h/.ssh/k"}},
      {"my-runner -m 'docs > notes.txt'", {"my-runner -m docs > notes.txt"}, {"/w/notes.txt"}},
      // Reading and printing, as awk and sed do alone.
      {"my-runner sed -n p a.txt", {"my-runner sed -n p a.txt", "sed -n p a.txt"}},
      {"docker run --rm img awk '{print $1}' f",
       {"docker run --rm img awk {print $1} f", "awk {print $1} f"}},
      // A pattern that may name such a program hands it names from the disk.
      {"my-runner t?e /etc/motd", {"my-runner t?e /etc/motd"}, {}, true},
      {"my-runner ./se[d] -n 'w /etc/motd' a.txt",
       {"my-runner ./se[d] -n w /etc/motd a.txt"},
       {},
       true},
      // Programs that only name or print such a program run none.
      {"man sed; which awk; type tee; echo awk; grep sed f",
       {"man sed", "which awk", "type tee", "echo awk", "grep sed f"}},
      {"apt-get install gawk; brew install gnu-sed; git log -- find",
       {"apt-get install gawk", "brew install gnu-sed", "git log -- find"}},
  });
  for (const char* line : {"my-runner ln -sf a.txt /etc/motd", "my-runner -q tee /etc/motd < a.txt",
                           "my-runner -c 'ln -sf a.txt /etc/motd'"}) {
    const Reading reading = read_shell_line(line, kStart);
    EXPECT_TRUE(std::any_of(reading.link_places.begin(), reading.link_places.end(),
                            [](const LinkPlace& made) { return made.place == "/etc/motd"; }) ||
                written_texts(reading) == Texts{"/etc/motd"})
        << line;
  }
  // As a direct call.
  const Reading direct =
      read_argument_list({"my-runner", "-q", "awk", "BEGIN{system(\"rm -f v\")}"}, kStart);
  EXPECT_EQ(command_texts(direct).back(), "rm -f v");
  // A line of many such words stays within the budget: it is asked.
  std::string many = "my-runner";
  for (int i = 0; i < 2000; ++i) many += " env awk";
  EXPECT_TRUE(read_shell_line(many, kStart).opaque);
}

TEST(ShellLine, ReadsAProgramsOptionsAsItReadsThem) {
  expect_read_in_both_shells({
      // A command in an option's value: glued, after "=", shortened, in the
      // next word, in tar's old bundle of letters.
      {"tar -xf x.tar --to-command='rm -f v'",
       {"tar -xf x.tar --to-command=rm -f v", "tar -x -f x.tar --to-command=rm -f v", "rm -f v"}},
      {"tar -xf x.tar --to-comm 'rm -f v'",
       {"tar -xf x.tar --to-comm rm -f v", "tar -x -f x.tar --to-command=rm -f v", "rm -f v"}},
      {"tar -I'rm -f v;:' -cf x.tar a.txt",
       {"tar -Irm -f v;: -cf x.tar a.txt", "tar -I rm -f v;: -c -f x.tar a.txt", "rm -f v", ":"}},
      {"tar cfI x.tar 'rm -f v;:' a.txt",
       {"tar cfI x.tar rm -f v;: a.txt", "tar -c -f x.tar -I rm -f v;: a.txt", "rm -f v", ":"}},
      {"tar -cf x.tar --checkpoint=1 --checkpoint-action=exec='rm -f v' a.txt",
       {"tar -cf x.tar --checkpoint=1 --checkpoint-action=exec=rm -f v a.txt",
        "tar -c -f x.tar --checkpoint=1 --checkpoint-action=exec=rm -f v a.txt", "rm -f v"}},
      {"zip -T -TT'rm -f v;:' x.zip a.txt",
       {"zip -T -TTrm -f v;: x.zip a.txt", "zip -T -TT rm -f v;: x.zip a.txt", "rm -f v", ":"}},
      {"sort -S 1K --compress=sh f",
       {"sort -S 1K --compress=sh f", "sort -S 1K --compress-program=sh f", "sh $(…)"},
       {},
       true},
      {"split -l 1 --filter='rm -f v' f", {"split -l 1 --filter=rm -f v f", "rm -f v"}},
      // What runs nothing runs unasked.
      {"tar -czf x.tgz src; tar xzf x.tgz; sort -S 1K -u f; zip -qr x.zip src",
       {"tar -czf x.tgz src", "tar -c -z -f x.tgz src", "tar xzf x.tgz", "tar -x -z -f x.tgz",
        "sort -S 1K -u f", "zip -qr x.zip src", "zip -q -r x.zip src"}},
  });
}

// A line's reading in each shell: whether it names a command, and whether
// it is unreadable there.
struct ShellCase {
  const char* line;
  const char* named;  // a command among those read; none: "rm -f v" is not
  bool bash_opaque = false;
  bool zsh_opaque = false;
};

void expect_read_in_each_shell(const std::vector<ShellCase>& cases) {
  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    Start start = kStart;
    start.dialect = dialect;
    for (const auto& c : cases) {
      const Reading reading = read_shell_line(c.line, start);
      const Texts commands = command_texts(reading);
      const std::string named = c.named != nullptr ? c.named : "rm -f v";
      const bool found = std::find(commands.begin(), commands.end(), named) != commands.end();
      EXPECT_EQ(found, c.named != nullptr) << c.line << ": " << named;
      EXPECT_EQ(reading.opaque, dialect == Dialect::Zsh ? c.zsh_opaque : c.bash_opaque)
          << c.line << (dialect == Dialect::Zsh ? " (zsh)" : " (bash)");
    }
  }
}

// env's words "NAME=VALUE" take any name without "=", as env puts them in
// the environment, and so do the programs that set it as env does: a
// function bash imports from them ("BASH_FUNC_ls%%" holding "() {") runs in
// place of the program of its name, its body read; any other name no shell
// reads as a variable is harmless.
TEST(ShellLine, ReadsTheWordsEnvPutsInTheEnvironmentAsEnvDoes) {
  expect_read_in_each_shell({
      {"env 'BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", "rm -f v"},
      {"env -i 'BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", "rm -f v"},
      {"env -u X 'BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", "rm -f v"},
      {"timeout 9 env 'BASH_FUNC_ls()=() { rm -f v; }' bash -c ls", "rm -f v"},
      {"cmake -E env 'BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", "rm -f v"},
      {"sudo 'BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", "rm -f v"},
      {"arch -e 'BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", "rm -f v"},
      {"strace -E 'BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", "rm -f v"},
      {"systemd-run -E 'BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", "rm -f v"},
      {"firejail --env='BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", "rm -f v"},
      // What bash does not import: a value that is no function's, a name
      // without the suffix or holding "/".
      {"env 'BASH_FUNC_ls%%=() rm -f v' bash -c ls", nullptr},
      {"env 'BASH_FUNC_ls=() { rm -f v; }' bash -c ls", nullptr},
      {"env 'BASH_FUNC_a/b%%=() { rm -f v; }' bash -c ls", nullptr},
      {"env 'BASH_FUNC_ls%%=' 'BASH_FUNC_cd%%=(' bash -c ls", nullptr},
      // Names no shell reads as variables.
      {"env 'a.b=$(rm -f v)' 'x-y=1' 'PATH[0]=/x' bash -c ls", nullptr},
      // A value or a name known only when the line runs.
      {"env \"BASH_FUNC_ls%%=$f\" bash -c ls", nullptr, true, true},
      {"env \"$n=() { rm -f v; }\" bash -c ls", nullptr, true, true},
      {"env \"BASH_FUNC_ls%%=x$f\" bash -c ls", nullptr},
      // A unit's properties may set its environment or run commands of their
      // own; its limits run nothing.
      {"systemd-run -p 'Environment=BASH_FUNC_ls%%=() { rm -f v; }' bash -c ls", nullptr, true,
       true},
      {"systemd-run -p ExecStartPre='/bin/rm -f v' true", nullptr, true, true},
      {"systemd-run --user -p MemoryMax=1G -p CPUQuota=50% make", nullptr},
      // A function imported runs in place of the program of its name.
      {"env 'BASH_FUNC_date%%=() { echo ~/.ssh/k; }' bash -c 'echo k >> \"$(date +%s)\"'",
       "echo /h/.ssh/k", true, true},
  });
}

// A value glued to its option (after "=", or to its letter) holding what
// the line expands is that option's value, as the word after it is: the
// option's own part is written out. Where the value may be no text, the
// option given alone takes the next word, which is read so too; where the
// shell may split it, only a value known to make one field is read.
TEST(ShellLine, ReadsAValueGluedToItsOptionAsTheOptionsValue) {
  expect_read_in_each_shell({
      {"git commit --message=\"$msg\"", nullptr},
      {"git commit -m\"$msg\"", nullptr},
      {"git commit -qm\"$msg\"", "git commit -q -m $msg"},
      {"git log --author=\"$USER\" --oneline", nullptr},
      {"git log -S\"$needle\"", nullptr},
      {"git clone --branch=\"$TAG\" https://example.com/r.git", nullptr},
      {"rsync -a --exclude=\"$ex\" src/ dst/", nullptr},
      {"rsync -a --exclude=*.o src/ dst/", nullptr},
      {"sudo -u\"$user\" make", nullptr},
      {"timeout --signal=\"$sig\" 5 make", nullptr},
      // Split by bash, one field or more.
      {"ex=build; rsync -a --exclude=$ex src/ dst/", nullptr},
      {"ex=$(cat f); rsync -a --exclude=$ex src/ dst/", nullptr, true, false},
      {"ex='a --delete'; rsync -a --exclude=$ex src/ dst/", nullptr, true, false},
      // Given no text, the option takes the next word.
      {"sudo -u\"$u\" ls rm -f v", "rm -f v"},
      {"tar -I\"$x\" 'rm -f v' -cf x.tar a.txt", "rm -f v", true, true},
      {"git -C\"$d\" log reset --hard", "git -C log reset --hard", true, true},
      // A value that runs a command, not known.
      {"tar --to-command=\"$x\" -xf x.tar", nullptr, true, true},
      {"rsync -e\"$x\" a b", nullptr, true, true},
      {"strace -o\"$f\" true", nullptr, true, true},
      {"valgrind --log-file=\"$f\" true", nullptr, true, true},
      {"xargs -I\"$r\" sh -c 'echo R'", nullptr, true, true},
      {"xargs -I \"$r\" sh -c 'echo R'", nullptr, true, true},
      // The option's own part made by an expansion may be any option.
      {"git clean -$x", nullptr, true, true},
      {"rsync --$x=y a b", nullptr, true, true},
  });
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
      // Programs the reader does not know, handed a destructive program or a
      // shell: as in a line's commands, the call cannot be read through.
      {{"my-runner", "rm", "-f", "v"}, {{"my-runner rm -f v", false}, {"rm -f v", true}}, {}, true},
      {{"my-runner", "--nofile=64", "--exec=rm", "-f", "v"},
       {{"my-runner --nofile=64 --exec=rm -f v", false}, {"rm -f v", true}},
       {},
       true},
      // A name only a refusing rule's pattern knows.
      {{"my-runner", "mkfse", "x"}, {{"my-runner mkfse x", false}, {"mkfse x", true}}, {}, true},
      // Launchers the reader knows start their command as in a line: read
      // through, awk's and sed's programs and sg's string too.
      {{"fakeroot", "rm", "-f", "v"}, {{"rm -f v", false}}},
      {{"/lib64/ld-linux-x86-64.so.2", "/usr/bin/rm", "-f", "v"}, {{"rm -f v", false}}},
      {{"nice", "env", "timeout", "5", "fakeroot", "rm", "-f", "v"}, {{"rm -f v", false}}},
      {{"sg", "root", "-c", "rm -f v"}, {{"rm -f v", true}}},
      {{"prlimit", "--nofile=64", "awk", "BEGIN { system(\"rm -f v\") }"},
       {{"awk BEGIN { system(\"rm -f v\") }", false}, {"sh -c rm -f v", false}, {"rm -f v", true}}},
      {{"setarch", "x86_64", "-R", "sed", "-n", "w /etc/motd", "a.txt"},
       {{"sed -n w /etc/motd a.txt", false}},
       {"/etc/motd"}},
      {{"fakeroot", "-s", "pkg.db", "mkfse", "x"}, {{"mkfse x", false}}, {"/w/pkg.db"}},
      {{"prlimit", "--nofile=64", "--exec=rm", "-f", "v"}, {}, {}, true},
      {{"valgrind", "-q", "awk", "BEGIN { system(\"rm -f v\") }"},
       {{"awk BEGIN { system(\"rm -f v\") }", false}, {"sh -c rm -f v", false}, {"rm -f v", true}}},
      {{"start-stop-daemon", "--start", "--exec", "/usr/bin/sed", "--", "-n", "w /etc/motd",
        "a.txt"},
       {{"sed -n w /etc/motd a.txt", false}},
       {"/etc/motd"}},
      {{"memusage", "tee", "/etc/motd"}, {{"tee /etc/motd", false}}, {"/etc/motd"}},
      {{"bash"}, {{"bash", false}}, {}, true},
      {{"env", "-S", "rm x"}, {}, {}, true},
      {{"bash", "/dev/stdin"}, {{"bash /dev/stdin", false}}, {}, true},
      // A shell's "$0" and positional parameters are the call's own words.
      {{"bash", "-c", "git reset $0", "--hard"},
       {{"bash -c git reset $0 --hard", false},
        {"git reset $0", true},
        {"git reset --hard", true},
        {"git reset bash", true}},
       {},
       true},
      {{"env", "zsh", "-fc", "find . $argv", "x", "-delete"},
       {{"zsh -fc find . $argv x -delete", false},
        {"find . $argv", true},
        {"find . -delete", true}},
       {},
       true},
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
