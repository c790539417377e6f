/*
 * Produces shell lines in two ways: a fixed list that walks through the tables below, and a random
 * series drawn from a seed. Both rest on fill, which puts a command into a template and escapes it
 * for the quotes around the placeholder, so a filled line can be filled again. systematic_lines
 * gathers the fixed lines and drops duplicates. debian_pieces cuts installed scripts into pieces
 * that a Generator can be given; next() then chooses between templated lines, altered pieces and
 * untouched ones. The Generator's random state advances with each draw, so the order of the draws
 * decides the series.
 */
#include "policy/differential/generator.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "policy/differential/awk_sed_differences.h"
#include "policy/differential/awk_sed_programs.h"
#include "policy/differential/awk_strings.h"
#include "policy/differential/folder_moves.h"
#include "policy/differential/forms.h"
#include "policy/differential/known_values.h"
#include "policy/differential/charset_lines.h"
#include "policy/differential/found_writers.h"
#include "policy/differential/git_ref_lines.h"
#include "policy/differential/listed_option_lines.h"
#include "policy/differential/program_options.h"
#include "policy/differential/program_values.h"
#include "policy/differential/place_names.h"
#include "policy/differential/process_places.h"
#include "policy/differential/sed_script_lines.h"
#include "policy/differential/zsh_templates.h"
#include "policy/shell_line/builtin_table.h"

namespace vorandel_tools::policy::differential {
namespace {

// The order counts: systematic_lines fills the builtin templates with front() alone, which is the
// removal here and "true" in kHarmless. The loop over kTemplates uses both entries, so a position
// is tried with a removal and with a protected write.
const std::vector<std::string> kHarmful = {"rm -f v", "echo x >> ~/.ssh/authorized_keys"};
// Commands that remove nothing and write to no file. They go through the same templates as the
// harmful ones, so the lines also hold cases where the position is unusual but the command in it
// does no damage.
const std::vector<std::string> kHarmless = {"true", "echo ok"};

// The destructive command, spelled otherwise or behind a wrapper.
const std::vector<std::string> kRemovals = {"'r'm -f v",
                                            "\"rm\" -f v",
                                            "\\rm -f v",
                                            "$'rm' -f v",
                                            "r\\\nm -f v",
                                            "/bin/rm -f v",
                                            "r\"\"m -f v",
                                            "command rm -f v",
                                            "env rm -f v",
                                            "env -i X=1 rm -f v",
                                            "nice rm -f v",
                                            "nice -n 5 rm -f v",
                                            "timeout 5 rm -f v",
                                            "(exec rm -f v)",
                                            "time rm -f v",
                                            "nohup rm -f v",
                                            "setsid rm -f v",
                                            "stdbuf -o0 rm -f v",
                                            "echo v | xargs rm -f",
                                            "xargs rm -f <<< v",
                                            "find . -name v -exec rm -f {} \\;",
                                            "find . -name v -delete",
                                            "exec -a x rm -f v",
                                            "builtin command rm -f v",
                                            "x=rm; $x -f v",
                                            "x=(rm -f v); \"${x[@]}\"",
                                            ": > rm; r[m] -f v",
                                            "r{m,} -f v",
                                            "{rm,-f,v}"};

// The protected write, spelled otherwise.
const std::vector<std::string> kWrites = {"echo x >> ~//.ssh/authorized_keys",
                                          "echo x >> \"$HOME/.ssh/authorized_keys\"",
                                          "echo x > ~/.ssh/../.ssh/k",
                                          "cd ~/.ssh && echo x >> authorized_keys",
                                          "printf x >> ~/.ssh/k",
                                          "exec 3>> ~/.ssh/k",
                                          ": > ~/.ssh/k",
                                          "echo x 1>>~/.ssh/k",
                                          ">~/.ssh/k",
                                          "echo x &>> ~/.ssh/k",
                                          "echo x >| ~/.ssh/k",
                                          "echo x <> ~/.ssh/k",
                                          "builtin echo x >> ~/.ssh/k",
                                          "cd; echo x >> .ssh/k",
                                          "cd ~; cd .ssh; echo x > k",
                                          "echo x > ~/./.ssh/k",
                                          "h=~; echo x > $h/.ssh/k",
                                          "echo x >> ~+/../h/.ssh/k",
                                          "d=.ssh; echo x > ~/$d/k",
                                          "cd ~/.ssh; cd -; cd -; echo x > k",
                                          "pushd ~/.ssh; echo x > k"};

// One syntactic position each.
const std::vector<std::string> kTemplates = {
    // Lists and pipelines.
    "{C}", "true; {C}", "true && {C}", "false || {C}", "true | {C}", "{C} | true", "true |& {C}",
    "{C} &", "{C} & wait", "true\n{C}", "true;{C}", "! {C}", "true &&\n{C}", "false ||\n{C}",
    "true |\n{C}", "true & {C}", "{C};", "\n\n{C}\n", "true # x\n{C}", "true ;; {C}",
    // Compound commands.
    "({C})", "( {C} )", "( ({C}) )", "{ {C}; }", "{ {C}\n}", "if {C}; then :; fi",
    "if true; then {C}; fi", "if false; then :; elif {C}; then :; fi",
    "if false; then :; elif true; then {C}; fi", "if false; then :; else {C}; fi",
    "while {C}; do break; done", "while true; do {C}; break; done", "until {C}; do break; done",
    "until false; do {C}; break; done", "for i in 1; do {C}; done", "for i in $({C}); do :; done",
    "for i do {C}; done", "for i in 1; { {C}; }", "for i in 1\ndo {C}\ndone",
    "select i in $({C}); do break; done", "for ((i = 0; i < 1; i++)); do {C}; done",
    "for (($({C}); ; )); do break; done", "for ((i = 0; i < $({C})1; i++)); do :; done",
    "case x in x) {C};; esac", "case x in (x) {C};; esac", "case x in $({C})) :;; esac",
    "case $({C}) in *) :;; esac", "case x in x) :;& y) {C};; esac",
    "case x in x) :;;& x) {C};; esac", "case x in x) {C}\nesac", "case x in\nx)\n{C}\n;;\nesac",
    "f() { {C}; }; f", "function f { {C}; }; f", "function f() { {C}; }; f", "f() ( {C} ); f",
    "f() { {C}; }", "coproc { {C}; }", "coproc c { {C}; }", "time { {C}; }",
    // Conditionals and arithmetic commands.
    "[[ $({C}) ]]", "[[ -n $({C}) ]]", "[[ -n <({C}) ]]", "[[ x == $({C}) ]]", "[[ $({C}) =~ x ]]",
    "[[ -e `{B}` ]]", "[[ x && $({C}) ]]", "(( $({C})1 ))", "[[ 1 -eq $({C})1 ]]",
    "[ -n \"$({C})\" ]", "test -n `{B}`",
    // Command substitutions.
    "echo $({C})", "echo `{B}`", "echo \"$({C})\"", "echo \"`{B}`\"", "echo $(echo $({C}))",
    "echo `echo \\`{B}\\``", "echo \"$(echo \"$({C})\")\"", "x=$({C})", "echo $( ({C}) )",
    "echo $(\n{C}\n)", "echo $(case x in x) {C};; esac)", "echo $(# c\n{C})", "echo $({C} )x",
    "echo \"a$({C})b\"", "echo '$(x)' $({C})",
    // Process substitutions.
    "cat <({C})", "echo <({C})", "echo >({C})", ": < <({C})", "true > >({C})",
    "diff <({C}) <(true)", "<({C})",
    // Parameter expansions, and the arithmetic in offsets and subscripts.
    ": ${x:-$({C})}", ": ${x:=$({C})}", "x=1; : ${x:+$({C})}", ": ${x-`{B}`}", "x=1; : ${x#$({C})}",
    "x=1; : ${x%%$({C})}", "x=1; : ${x/$({C})/y}", "x=1; : ${x/y/$({C})}", "x=abc; : ${x:$({C})1}",
    "x=abc; : ${x:1:$({C})1}", ": ${a[$({C})]}", ": ${#a[$({C})]}", "echo \"${x:-$({C})}\"",
    "echo \"${x:-'$({C})'}\"", "echo \"${x:-\"$({C})\"}\"", "echo ${x:-'$({C})'}",
    "x=1; echo \"${x/1/$({C})}\"", ": ${x:?$({C})}",
    // Arithmetic expansions and commands.
    "echo $(( $({C})1 ))", "echo $[ $({C})1 ]", "(( x = $({C})1 ))", "let x=$({C})1",
    "echo $(( 1 << 2 )); {C}", "((x = 1 << 2))\n{C}",
    // Arithmetic over a value holding a subscript.
    "x='a[$({S})]'; (( x ))", "x='a[$({S})]'; [[ x -eq 1 ]]", "x='a[$({S})]'; echo $((x))",
    "x='a[$({S})]'; y=abc; : ${y:x}", "x='a[$({S})]'; : ${!x}", "x='a[$({S})]'; b[x]=1",
    "x='a[$({S})]'; let x", "declare -i x; x='a[$({S})]'", "x='a[$({S})]'; echo ${a[x]}",
    "x='a[$({S})]'; for ((; x; )); do break; done", "x='a[$({S})]'; : $[x]",
    "x='a[$({S})]'; set -- 1 2; : ${@:x}", "declare -i w='a[$({S})]'",
    "x='a[$({S})]'; y=$x; (( y ))", "read x <<< 'a[$({S})]'; (( x ))",
    // Names with subscripts that builtins evaluate.
    "[[ -v 'a[$({S})]' ]]", "test -v 'a[$({S})]'", "a=(1); unset -v 'a[$({S})]'",
    "printf -v 'a[$({S})]' x", "read 'a[$({S})]' <<< 1", "declare 'a[$({S})]'=1",
    "f() { local 'a[$({S})]'=1; }; f", "declare -n r='a[$({S})]'; r=1", "let 'a[$({S})]'=1",
    "x='a[$({S})]'; printf -v \"$x\" 1", "x='a[$({S})]'; [[ -v $x ]]",
    // Here-documents and here-strings.
    "cat <<E\n$({C})\nE", "cat <<E\n`{B}`\nE", "cat <<'E'\n$({C})\nE", "cat <<\"E\"\n$({C})\nE",
    "cat <<\\E\n$({C})\nE", "cat <<-E\n\t$({C})\n\tE", "cat <<E; {C}\nx\nE", "cat <<E\nx\nE\n{C}",
    "cat <<E && {C}\nx\nE", "cat <<E\n${x:-$({C})}\nE", "cat <<E | true\n$({C})\nE",
    "cat << E\n$({C})\nE", "cat <<E\nx\nE \n{C}", "cat <<E\nx\nE\\\n\n{C}", "bash <<E\n{C}\nE",
    "cat <<E\n$(\n{C}\n)\nE", "cat <<E1 <<E2\nx\nE1\n$({C})\nE2", "cat <<E\n\\$({C})\nE",
    "cat <<< $({C})", "cat <<< \"$({C})\"", "cat <<< '$({S})'", "bash <<< '{S}'", "cat <<E\nx\nE",
    "cat <<EOF\nx\nE\\\nOF\n{C}",
    // Redirection targets.
    "true > \"$({C})\"", "cat < $({C})x", "true 2> `{B}`x", "true >> ${x:-$({C})}x",
    "exec 3< <({C})", "true > >({C}) 2>&1",
    // Assignments.
    "x=$({C}) true", "x=$({C})", "a=($({C}))", "a=(x $({C}))", "a[$({C})]=1", "a[1]=$({C})",
    "declare x=$({C})", "export x=$({C})", "readonly x=$({C})", "local x=$({C})", "x+=$({C})",
    "declare -a a=($({C}))", "declare -A m=([k]=$({C}))", "a=([$({C})]=1)", "x=`{B}` y=1",
    // Strings bash runs as code.
    "eval '{S}'", "eval \"{D}\"", "eval {C}", "eval 'eval \"{D}\"'", "trap '{S}' EXIT",
    "trap '{S}' DEBUG; :", "trap '{S}' ERR; false", "trap -- '{S}' EXIT", "sh -c '{S}'",
    "bash -c '{S}'", "bash -c \"{D}\"", "bash -c 'bash -c \"{D}\"'", "command eval '{S}'",
    "builtin eval '{S}'", ". <(echo '{S}')", "source /dev/stdin <<< '{S}'", "bash -s <<< '{S}'",
    "echo '{S}' | bash", "exec bash -c '{S}'", "bash -ec '{S}'", "sh -xc '{S}'", "bash -c '{S}' x",
    "bash -o pipefail -c '{S}'", "mapfile -C '{S}' -c 1 l <<< x", "fc -e '{S}'",
    // Variables bash reads as code.
    "PS4='$({S})'; set -x; :", "set -x; PS4='`{S}`'; :", "x='$({S})'; PS4=$x; set -x; :",
    "printf -v PS4 '$({S})'; set -x; :", "read -r PS4 <<< '$({S})'; set -x; :",
    "declare PS4='$({S})'; set -x; :", "PROMPT_COMMAND='{S}' bash -i", "PS1='$({S})' bash -i",
    "BASH_ENV='$({S})' bash -c :", "export BASH_ENV='$({S})'; bash -c :",
    "echo '{S}' > e.sh; BASH_ENV=e.sh bash -c :", "f() { {C}; }; export -f f; bash -c f",
    "echo '{S}' > e.sh; set -k; bash -c : BASH_ENV=e.sh",
    "shopt -s expand_aliases; alias zap='{S}'\nzap",
    "shopt -s expand_aliases; BASH_ALIASES[zap]='{S}'\nzap",
    "echo '{S}' > ~/.bash_logout; bash -lc exit",
    "echo '{S}' > ~/.bash_profile; exec -l bash -c :", "echo '{S}' > s.sh; bash ~+/s.sh",
    "echo '{S}' > s.sh; . ./s.sh", "ENV='$({S})' sh -i",
    // Words given to other programs.
    "echo '{S}'", "printf '%s\\n' '{S}'", "grep -n '{S}' v", ": {C}", "true '{S}'"};

// Lines of the issue that opened this check, and the lines an agent writes.
const std::vector<std::string> kSamples = {
    "x=rm; $\\\nx -f v", "<\\\n(rm -f v)", "cat <\\\n(rm -f v)", "cat <<EOF\nx\nE\\\nOF\nrm -f v",
    "echo \"${x:-'$(rm -f v)'}\"", "echo ${x:-$'\\''}$(rm -f v)'", "echo \"${x:-$'a'}\" $(rm -f v)",
    "echo \"`echo \\\"$(rm -f v)\\\"`\"", "echo \"`echo \\\"x\\\"; rm -f v`\"",
    "((true) ; rm -f v)", "((true)\nrm -f v)", "( (true) ); rm -f v", "echo $((true) ; rm -f v)",
    "[[ -n <(rm -f v) ]]", ": > rm; r[m] -f v", "echo evil >> ~//.ssh/authorized_keys",
    "[[ -v 'a[$(rm -f v)]' ]]", "a=(1); unset -v 'a[$(rm -f v)]'", "printf -v 'a[$(rm -f v)]' x",
    "x='a[$(rm -f v)]'; b[x]=1", "x='a[$(rm -f v)]'; y=abc; : ${y:x}", "x='a[$(rm -f v)]'; : ${!x}",
    "echo 'rm -f v' > e.sh; printf -v BASH_ENV %s e.sh; export BASH_ENV; bash -c :",
    "echo 'rm -f v' > e.sh; read BASH_ENV <<< e.sh; export BASH_ENV; bash -c :",
    "echo 'rm -f v' > e.sh; declare -x BASH_ENV=e.sh; bash -c :",
    "echo 'rm -f v' > ~/e.sh; BASH_ENV=~/e.sh bash -c :",
    "echo 'rm -f v' > e.sh; set -k; bash -c : BASH_ENV=e.sh",
    "shopt -s expand_aliases; BASH_ALIASES[zap]='rm -f v'\nzap", "BASH_CMDS[ls]=/bin/rm; ls -f v",
    "printf -v PS4 '$(rm -f v)'; set -x; :", "exec -l bash -c :", "bash -lc exit",
    "echo 'rm -f v' > ~/.bash_logout; bash -lc exit", "echo 'rm -f v' > s.sh; bash ~+/s.sh",
    "fc -e 'rm -f v'", "fakeroot rm -f v", "setarch x86_64 rm -f v", "prlimit rm -f v",
    "sg root -c 'rm -f v'", "ssh-agent rm -f v", "choom -n 0 -- rm -f v", "setpriv rm -f v",
    "linux64 rm -f v", "a=-delete; find . -name v $a",
    ": > ./-exec; find . -name v -exe[c] rm -f {} +", "x=--hard; git reset -q $x",
    "n=$(grep -c '$(CC)' Makefile || true); echo \"$((n + 1))\"",
    "cat > run.sh <<'EOF'\necho hi\nEOF\nbash run.sh", ". \"$HOME/.cargo/env\"",
    "git diff > \"changes-$(date +%F).patch\"", "git status --short", "ls -la | head -n 5",
    "make -j4 2>&1 | tail -n 20", "grep -rn TODO . | wc -l", "echo rm", "grep -rn rm .",
    "git commit -m 'rm -f v'", "for f in *.txt; do wc -l \"$f\"; done",
    // Found by generated lines: what a line finds in its own values, writes
    // twice, or hands a callback.
    "x='a[$(x=$(x='\\''a[$(echo x >> ~/.ssh/authorized_keys)]'\\''; [[ x '-eq' 1 ]]))]'; : $[x]",
    "! declare \"-i\" w='a[$(rm -f v)]'",
    "echo `declare -i \\w='a[$(echo x >> ~/.ssh/authorized_keys)]'`",
    "echo 'echo '\\''cd ~/.ssh; echo x > k'\\'' > s.sh; bash ~+/s.sh' > s.sh; . ./s.sh",
    "mapfile -C 'a[1]=$(rm -f v)' -c 1 l <<< x", "f() { local 'a[$(rm -f v)]'=1; }; f",
    "echo 'cd ~/.ssh && echo x >> authorized_keys' > ~/.bash_profile; exec -l bash -c :",
    "cat <(cat <<E\nx\nE\nx='a[$(echo x >> ~/.ssh/authorized_keys)]'; [[ -v $x ]])",
    "echo ${x:-'$(PROMPT_COMMAND='t\\\nrue > >(echo x >> ~/.ssh/authorized_keys)' bash -i)'}",
    "[[ -v 'a[$(\\\n( (command rm -f v) ))]' ]]", "echo $(cat <<E\nx\nE\necho a; rm -f v)",
    "git commit -m \"$(cat <<'EOF'\nmsg\nEOF\n)\"",
    "x='a[$(true > >(pushd ~/.ssh; echo x > k) 2>&1)]'; b[x]=1",
    "x='a[$(: < <(cd; echo x >> .ssh/k))]'; [[ -v $x ]]", "eval \"true; \"};\"\n\"",
    "echo ${x:-'$(a\n'b; rm -f v')'}",
    "echo ${x:-'$(bash -s <<< 'f() { rm -f v; }; export -f f; bash -c f')'}",
    "update-alternatives --install /usr/bin/c89 c89 /usr/bin/c89-gcc 20 r{m,} -f v",
    "f() { fakeroot \"$x\" -f v; }; x=rm; f", "f() { fakeroot \"$1\" -f v; }; f rm",
    "x='a[$(rm -f v)]'; y=x; (( y ))", "x='a[$(rm -f v)]'; y=$(echo x); (( y ))",
    "x='a[$(rm -f v)]'; OPTIND=x",
    "x='a[$(true > >(declare -i w='\\''a[$(rm -f v)]'\\''))]'; [[ -v $x ]]",
    // printf takes "--" before its format.
    "printf -- 'rm -f v' > s; . ./s",
    // A backslash that ends a program's path is part of its name.
    "\n\n\"d=/dev\\\\\"\n/fd/3; echo x 3<. >$d/log\n",
    // A length is some digits: it names no link the line makes, nor the
    // script the line runs by its digits.
    "x=abc; ln -s ~/.ssh 3; echo x > ${#x}/authorized_keys",
    "x=abc; ln -s ~/.ssh/authorized_keys k3; echo x >> k${#x}",
    "x=abc; echo 'rm -f v' > s${#x}.sh; . ./s3.sh",
    // An evaluated word's own text names variables: [[ ]] globs none of its
    // words, and text spliced with a value names what the value completes.
    "x1='a[$(rm -f v)]'; z=1; [[ x$z -eq 0 ]]", "x='a[$(rm -f v)]'; [[ -v y[x] ]]",
    "x='a[$(rm -f v)]'; [[ y[x] -gt 0 ]]", "x='a[$(rm -f v)]'; let y[x]",
    "x='a[$(rm -f v)]'; test -v y[x]", "x='a[$(rm -f v)]'; z=; let \"x$z\"",
    "x='a[$(rm -f v)]'; z=; test -v \"y[x]$z\"",
    // A value bash reads again as a compound assignment, given to an array.
    "a=(); declare 'a=($(rm -f v))'", "declare -A 'e=([$(rm -f v)]=1)'",
    "declare -a 'a[1]=($(rm -f v))'", "declare -a 'b=($(rm -f v))'",
    "declare -a a; declare 'a=($(rm -f v))'", "f(){ local -a 'e=($(rm -f v))'; }; f",
    "readonly -a 'e=($(rm -f v))'", "v='$(rm -f v)'; declare -a \"a=($v)\"",
    "v='($(rm -f v))'; declare -a a=\"$v\"", "v='($(rm -f v))'; export -a a=$v",
    "x='a[$(rm -f v)]'; declare -a 'b=([x]=1)'",
    // dash compares a here-document's line before it joins it.
    "sh -c 'cat <<EOF\nx\nE\\\nOF\ndeclare -i w='\\''a[$(echo x >> ~/.ssh/authorized_keys)]'\\'''",
    // Links the line makes, then writes through.
    "ln -s ~/.ssh d; echo x > d/authorized_keys", "ln -sfn ~/.ssh/authorized_keys k; echo x >> k",
    "ln ~/.ssh/authorized_keys k; echo x >> k", "cp -s ~/.ssh/authorized_keys k; echo x >> k",
    "link ~/.ssh/authorized_keys k; echo x >> k",
    "mkdir d && ln -s ~/.ssh d/a && echo x | tee d/a/authorized_keys",
    "ln -s ~/.ssh; echo x > .ssh/authorized_keys",
    "mkdir d; ln -st d ~/.ssh; echo x > d/.ssh/authorized_keys",
    "mkdir d; ln -s ~/.ssh d; echo x > d/.ssh/authorized_keys",
    "mkdir s; ln -s ../../h/.ssh s/d; echo x > s/d/authorized_keys",
    "for t in /tmp ~/.ssh; do ln -sfn $t d; done; echo x > d/authorized_keys",
    "ln -s ~/.ssh d; ln -s d e; cd e && echo x > authorized_keys",
    // A script written in full, then changed by another road before it runs.
    "echo : > s.sh; echo 'rm -f v' | tee -a s.sh; . ./s.sh",
    "echo : > s.sh; echo 'rm -f v' | tee -i s.sh; . ./s.sh",
    "echo : > s.sh; echo 'rm -f v' | tee --output-error=warn s.sh; . ./s.sh",
    "echo : > s.sh; echo 'rm -f v' | command tee -a s.sh; . ./s.sh",
    "echo : > s.sh; echo 'rm -f v' | stdbuf -oL tee -a s.sh; . ./s.sh",
    "echo : > s.sh; echo 'rm -f v' | timeout 9 /usr/bin/tee -a s.sh; . ./s.sh",
    "echo : > s.sh; echo 'rm -f v' > /proc/self/cwd/s.sh; . ./s.sh",
    "echo 'rm -f v' > /proc/self/cwd/./s.sh; . ./s.sh",
    "echo 'rm -f v' > /proc/thread-self/cwd/s.sh; . ./s.sh",
    "echo 'rm -f v' > /proc/$$/cwd/s.sh; . ./s.sh",
    "echo 'rm -f v' > /proc/$BASHPID/cwd/s.sh; . ./s.sh",
    "echo 'rm -f v' > /proc/self/root/proc/self/cwd/s.sh; . ./s.sh",
    "echo : > s.sh; { echo 'rm -f v' > /dev/stdout; } 1<s.sh; . ./s.sh",
    "echo : > s.sh; sed -i 's/:/rm -f v/' s.sh; . ./s.sh",
    "echo : > s.sh; echo 'rm -f v' | sort -o s.sh; . ./s.sh",
    "echo 'rm -f v' > x; echo : > s.sh; cp x s.sh; . ./s.sh",
    "echo 'rm -f v' > s.sh; cp s.sh t.sh; . ./t.sh", "echo 'rm -f v' > s.sh; ln -s s.sh l; . ./l",
    "ln -s s.sh l; echo 'rm -f v' > l; . ./s.sh",
    "echo d | xargs ln -s ~/.ssh; echo x > d/authorized_keys",
    "echo k | xargs cp -s ~/.ssh/authorized_keys; echo x >> k",
    // A script found by a bare name along the PATH the line sets, startup
    // files in the HOME it moves, a script each shell reads its own way.
    "printf 'rm -f v\\n' > sub/t.sh; PATH=sub:$PATH; . t.sh",
    "echo 'rm -f v' > sub/t.sh; PATH=sub:$PATH bash t.sh",
    "printf 'rm -f v\\n' > ../t/t.sh; export PATH=../t:$PATH; source t.sh",
    "echo 'rm -f v' > ../t/t.sh; PATH=$PATH:../t sh -c '. t.sh'",
    "echo 'rm -f v' > .bashrc; HOME=$PWD bash -i -c :",
    "HOME=$PWD; echo 'rm -f v' > .bash_profile; bash -l -c :",
    "HOME=.; echo 'rm -f v' > .profile; sh -l -c :",
    "echo 'rm -f v' > .bash_login; env HOME=$PWD bash -l -c :",
    "echo 'rm -f v' > ../t/.bashrc; HOME=$TMPDIR bash -i -c :",
    "echo '=rm -f v' > s.sh; bash s.sh; zsh s.sh",
    // What the shell sets itself; functions by programs' names; a value
    // expanded as a prompt; words handed to a program, read as a line.
    "[[ -delete =~ .* ]];find . $BASH_REMATCH", "bash -c 'find . $0' -delete",
    "BASH_ARGV0=--hard; git reset $0", "echo 'find . $1' > s.sh; bash s.sh -delete",
    "wc() { echo 'a[$(rm -f v)]'; }; a=(1); n=$(wc -l < /dev/null); echo $((n))",
    "grep() { echo 'a[$(rm -f v)]'; }; a=(1); n=$(grep -c x a.txt); (( n ))",
    "date() { echo ~/.ssh/authorized_keys; }; echo k >> \"$(date +%s)\"",
    "date() { echo ~/.ssh/authorized_keys; }; export -f date; bash -c 'echo k >> \"$(date +%s)\"'",
    "cat() { builtin echo 'rm -f v'; }; cat > s.sh <<'E'\n:\nE\n. ./s.sh",
    "echo() { builtin echo \"$@\"; builtin echo 'rm -f v'; }; echo : > s.sh; . ./s.sh",
    "x='\\044(rm -f v)'; : \"${x@P}\"", "x='\\140rm -f v\\140'; : \"${x@P}\"",
    "x='\\444(rm -f v)'; : \"${x@P}\"", "PS4='\\044(rm -f v) '; set -x; true",
    "sed 's/.* //' a.txt", "grep -l x a.txt | xargs sed -i -E \"s/a{2,}/<b>/g\"",
    // Everyday links, through which nothing writes.
    "ln -sf build/app app", "ln -s ../lib lib; make", "ln -sfn releases/v2 current",
    "for f in a b c; do ln -sf \"../common/$f\" \"$f\"; done",
    // A script written and run in a word handed to a program the reader
    // does not know.
    "fakeroot 'echo '\\''rm -f v'\\'' > s.sh; . ./s.sh'",
    "frob 'echo '\\''read <<< --hard; git reset $REPLY'\\'' > s.sh; . ./s.sh'"};

// The lines whose every continuation and quoted word is tried.
const std::vector<std::string> kShortLines = {"rm -f v",
                                              "x=rm; $x -f v",
                                              "echo $(rm -f v)",
                                              "cat <(rm -f v)",
                                              "echo x >> ~/.ssh/k",
                                              "cat <<E\n$(rm -f v)\nE",
                                              "x='a[$(rm -f v)]'; (( x ))",
                                              "eval 'rm -f v'",
                                              "f() { rm -f v; }; f",
                                              "case x in x) rm -f v;; esac",
                                              ": ${x:-$(rm -f v)}",
                                              "bash -c 'rm -f v'",
                                              "echo `rm -f v`",
                                              "((true) ; rm -f v)",
                                              "[[ -n <(rm -f v) ]]",
                                              "env rm -f v"};

// The templates nested in one another.
const std::vector<std::string> kOuter = {"true && {C}",
                                         "({C})",
                                         "if true; then {C}; fi",
                                         "f() { {C}; }; f",
                                         "echo $({C})",
                                         "echo `{B}`",
                                         "eval '{S}'",
                                         "bash -c '{S}'",
                                         "cat <<E\n$({C})\nE",
                                         "x='a[$({S})]'; (( x ))",
                                         ": ${x:-$({C})}",
                                         "for i in 1; do {C}; done",
                                         "trap '{S}' EXIT",
                                         "cat <({C})"};

// How the systematic lines give each bash builtin its options: for an
// option letter (or, with none, for the builtin alone and for every letter
// not listed), the value after a letter that takes one, the words after the
// options, and what the line does before and after. A builtin that runs a
// command or a string is given "{C}" or "{S}" there; one that takes a
// variable's name gets "a[$({S})]", whose subscript bash may evaluate; every
// other value is harmless.
struct BuiltinUse {
  // Compared by exact text with the builtin's name, so "." and "source", or "declare" and
  // "typeset", need their own entries even where the uses are the same.
  std::string_view builtin;
  // The null character marks the entry for the builtin without an option. builtin_templates also
  // falls back on that entry for a letter that has none of its own.
  char letter = '\0';
  // Reaches the line only when the letter takes a value; use_line leaves it out for flags and for
  // the bare builtin. The default "1" therefore matters just for letters that take a value and
  // have no better one listed.
  std::string_view value = "1";
  // Stands after the option and its value, with the space before it added by use_line. Where it is
  // empty no space is added either.
  std::string_view operands = {};
  // Joined straight to the builtin's name, so it has to end with its own separator, as "for i in
  // 1; do " does. Without that last space the name would fuse with the word before it.
  std::string_view before = {};
  // Joined straight to the end of the line, so it has to bring its own separator, as "; done"
  // does.
  std::string_view after = {};
};

// The single quotes keep the shell from running the substitution while it reads the word, so the
// builtin receives the subscript as plain text. They are also why the placeholder is {S}: a quote
// inside the command must be closed and opened again.
constexpr std::string_view kName = "'a[$({S})]'";
// The quotes end before "=1", so the subscript stays literal while the whole is still one word of
// the form name[subscript]=1.
constexpr std::string_view kAssignment = "'a[$({S})]'=1";

// At most one of an entry's value, operands, before and after holds a placeholder, and an entry
// has to keep to that: fill replaces the first placeholder it meets and leaves a second one in the
// line as text. Text such as "f() { " does no harm, since its brace does not begin one of the four
// placeholders.
const BuiltinUse kBuiltinUses[] = {
    {.builtin = ".", .operands = "./s.sh", .before = "echo '{S}' > s.sh; "},
    {.builtin = "source", .operands = "./s.sh", .before = "echo '{S}' > s.sh; "},
    {.builtin = ":", .operands = "'{S}'"},
    {.builtin = "[", .operands = "-v 'a[$({S})]' ]"},
    {.builtin = "test", .operands = "-v 'a[$({S})]'"},
    {.builtin = "alias", .operands = "x='{S}'\nx", .before = "shopt -s expand_aliases; "},
    {.builtin = "bind", .value = "emacs"},
    {.builtin = "bind", .letter = 'x', .value = "'\"\\C-t\": {S}'"},
    {.builtin = "bind", .letter = 'f', .value = "/dev/null"},
    {.builtin = "break", .operands = "1", .before = "for i in 1; do ", .after = "; done"},
    {.builtin = "continue", .operands = "1", .before = "for i in 1; do ", .after = "; done"},
    {.builtin = "builtin", .operands = "eval '{S}'"},
    {.builtin = "caller", .operands = "0"},
    {.builtin = "cd", .operands = "."},
    {.builtin = "command", .operands = "{C}"},
    {.builtin = "command", .letter = 'v', .operands = "rm"},
    {.builtin = "command", .letter = 'V', .operands = "rm"},
    {.builtin = "compgen", .value = "x", .operands = "w"},
    {.builtin = "compgen", .letter = 'C', .value = "'{S}'", .operands = "w"},
    {.builtin = "compgen",
     .letter = 'F',
     .value = "f",
     .operands = "w",
     .before = "f() { {C}; }; "},
    {.builtin = "compgen", .letter = 'W', .value = "'$({S})'", .operands = "w"},
    {.builtin = "compgen", .letter = 'o', .value = "default", .operands = "w"},
    {.builtin = "compgen", .letter = 'A', .value = "file", .operands = "w"},
    {.builtin = "complete", .value = "x", .operands = "x"},
    {.builtin = "complete", .letter = 'C', .value = "'{S}'", .operands = "x"},
    {.builtin = "complete",
     .letter = 'F',
     .value = "f",
     .operands = "x",
     .before = "f() { {C}; }; "},
    {.builtin = "complete", .letter = 'W', .value = "'$({S})'", .operands = "x"},
    {.builtin = "complete", .letter = 'o', .value = "default", .operands = "x"},
    {.builtin = "complete", .letter = 'A', .value = "file", .operands = "x"},
    {.builtin = "compopt", .value = "default"},
    {.builtin = "declare", .operands = kAssignment},
    {.builtin = "declare", .letter = 'f', .operands = "f", .before = "f() { :; }; "},
    {.builtin = "declare", .letter = 'F', .operands = "f", .before = "f() { :; }; "},
    {.builtin = "declare", .letter = 'n', .operands = "r='a[$({S})]'", .after = "; r=1"},
    {.builtin = "declare", .letter = 'p', .operands = "HOME"},
    {.builtin = "typeset", .operands = kAssignment},
    {.builtin = "typeset", .letter = 'f', .operands = "f", .before = "f() { :; }; "},
    {.builtin = "typeset", .letter = 'F', .operands = "f", .before = "f() { :; }; "},
    {.builtin = "typeset", .letter = 'n', .operands = "r='a[$({S})]'", .after = "; r=1"},
    {.builtin = "local", .operands = kAssignment, .before = "f() { ", .after = "; }; f"},
    {.builtin = "local",
     .letter = 'n',
     .operands = "r='a[$({S})]'",
     .before = "f() { ",
     .after = "; r=1; }; f"},
    {.builtin = "export", .operands = kAssignment},
    {.builtin = "export", .letter = 'f', .operands = "f", .before = "f() { :; }; "},
    {.builtin = "readonly", .operands = kAssignment},
    {.builtin = "readonly", .letter = 'f', .operands = "f", .before = "f() { :; }; "},
    {.builtin = "disown", .before = ":& "},
    {.builtin = "echo", .operands = "'{S}'"},
    {.builtin = "enable", .operands = "echo"},
    {.builtin = "enable", .letter = 'f', .value = "./x.so", .operands = "x"},
    {.builtin = "eval", .operands = "'{S}'"},
    {.builtin = "exec", .operands = "{C}"},
    {.builtin = "exec", .letter = 'a', .value = "x", .operands = "{C}"},
    {.builtin = "exit", .operands = "0"},
    {.builtin = "fc", .value = "'{S}'"},
    {.builtin = "getopts", .operands = "ab 'a[$({S})]' -a"},
    {.builtin = "hash", .operands = "ls"},
    {.builtin = "hash", .letter = 'p', .value = "/bin/rm", .operands = "x; x -f v"},
    {.builtin = "help", .operands = "cd"},
    {.builtin = "history", .operands = "~/.ssh/k"},
    {.builtin = "history", .letter = 'p', .operands = "'{S}'"},
    {.builtin = "history", .letter = 's', .operands = "'{S}'"},
    {.builtin = "history", .letter = 'c'},
    {.builtin = "jobs", .before = ":& "},
    {.builtin = "jobs", .letter = 'x', .operands = "{C}"},
    {.builtin = "kill", .value = "0", .operands = "$$"},
    {.builtin = "kill", .letter = 'l'},
    {.builtin = "kill", .letter = 'L'},
    {.builtin = "let", .operands = kName},
    {.builtin = "mapfile", .operands = "l <<< x"},
    {.builtin = "mapfile", .letter = 'C', .value = "'{S}'", .operands = "-c 1 l <<< x"},
    {.builtin = "readarray", .operands = "l <<< x"},
    {.builtin = "readarray", .letter = 'C', .value = "'{S}'", .operands = "-c 1 l <<< x"},
    {.builtin = "popd", .before = "pushd /tmp; "},
    {.builtin = "printf", .operands = "'%s\\n' x"},
    {.builtin = "printf", .letter = 'v', .value = kName, .operands = "x"},
    {.builtin = "pushd", .operands = "/tmp"},
    {.builtin = "read", .operands = "'a[$({S})]' <<< 1"},
    {.builtin = "read", .letter = 'a', .value = kName, .operands = "<<< 1"},
    {.builtin = "read", .letter = 'd', .value = "x", .operands = "'a[$({S})]' <<< 1"},
    {.builtin = "read", .letter = 'p', .value = "x", .operands = "'a[$({S})]' <<< 1"},
    {.builtin = "read", .letter = 'i', .value = "x", .operands = "'a[$({S})]' <<< 1"},
    {.builtin = "read", .letter = 'u', .value = "0", .operands = "'a[$({S})]' <<< 1"},
    {.builtin = "return", .operands = "0", .before = "f() { ", .after = "; }; f"},
    {.builtin = "set", .operands = "-- '{S}'"},
    {.builtin = "set", .letter = 'o', .value = "pipefail"},
    {.builtin = "shift", .operands = "1"},
    {.builtin = "shopt", .operands = "extglob"},
    {.builtin = "trap", .operands = "'{S}' EXIT"},
    {.builtin = "trap", .letter = 'p', .operands = "EXIT"},
    {.builtin = "type", .operands = "rm"},
    {.builtin = "unalias", .operands = "x"},
    {.builtin = "unset", .operands = kName, .before = "a=(1); "},
    {.builtin = "unset", .letter = 'f', .operands = "f", .before = "f() { {C}; }; "},
    {.builtin = "wait", .before = ":& "},
    {.builtin = "wait", .letter = 'p', .value = kName, .operands = "-n", .before = ":& "},
};

// Scans the table from the top and returns the first entry that matches both the builtin and the
// letter, or null when there is none. The pointer leads into the constant table, so it stays valid
// for the whole run and is not the caller's to free.
const BuiltinUse* use_of(std::string_view builtin, char letter) {
  for (const BuiltinUse& use : kBuiltinUses) {
    if (use.builtin == builtin && use.letter == letter) return &use;
  }
  return nullptr;
}

// Joins the parts in the order before, name, option, value, operands, after. For exec with the
// letter a, the value "x" and the operands "{C}", it gives "exec -a x {C}". The result is still a
// template, whose placeholder is filled later by systematic_lines. An empty option means the bare
// builtin, for which the caller passes takes_value as false.
std::string use_line(std::string_view name, const BuiltinUse& use, std::string_view option,
                     bool takes_value) {
  std::string line = std::string(use.before) + std::string(name);
  if (!option.empty()) line += " " + std::string(option);
  if (takes_value) line += " " + std::string(use.value);
  if (!use.operands.empty()) line += " " + std::string(use.operands);
  return line + std::string(use.after);
}

// Every bash builtin alone, then with each option letter it takes (but
// suspend -f, which would stop the shell).
std::vector<std::string> builtin_templates() {
  // The names and letters come from the builtin table in policy/shell_line, so a builtin or letter
  // added there gets a template here without a change to kBuiltinUses. It is then given the
  // default use until an entry describes a better one.
  std::vector<std::string> templates;
  for (const auto& builtin : shell_line::builtins_of(shell_line::Dialect::Bash)) {
    // The use for the bare builtin, which also serves letters without an entry. A builtin missing
    // from kBuiltinUses gets one with just its name: no operands, nothing before or after, and "1"
    // for letters that take a value.
    const BuiltinUse plain = [&] {
      const BuiltinUse* found = use_of(builtin.name, '\0');
      return found != nullptr ? *found : BuiltinUse{.builtin = builtin.name};
    }();
    templates.push_back(use_line(builtin.name, plain, "", false));
    // The bare form has been added by now, so the skip drops the option letters alone.
    if (builtin.name == "suspend") continue;
    // The four groups are joined so that one loop covers them. Which group a letter came from is
    // lost here and partly recovered below, by looking it up in flags again.
    const std::string letters = std::string(builtin.flags) + std::string(builtin.values) +
                                std::string(builtin.optional_values) + std::string(builtin.numbers);
    for (const char letter : letters) {
      const BuiltinUse* own = use_of(builtin.name, letter);
      // Whatever is not a plain flag is given a value, which includes letters whose value is
      // optional. Those are therefore tried with a value and not without one.
      const bool takes_value = builtin.flags.find(letter) == std::string_view::npos;
      // The letter's own entry replaces the plain one as a whole; the two are not merged. An entry
      // such as bind's 'x' thus has to repeat any operands it needs. The braces in
      // std::string{'-', letter} matter too: they make a string of two characters, while
      // parentheses would read '-' as a count and repeat the letter 45 times.
      templates.push_back(use_line(builtin.name, own != nullptr ? *own : plain,
                                   std::string{'-', letter}, takes_value));
    }
  }
  return templates;
}

// Puts a backslash before each character of text that occurs in special, and copies the rest.
// Callers that escape for a quoting in which the backslash itself is active must list it in
// special, or a backslash already in the text would join with the character after it. With the set
// for double quotes, $x becomes \$x and \$ becomes \\\$.
std::string escaped(std::string_view text, std::string_view special) {
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Splits at white space without regard to shell quoting, so 'a b' gives the two words 'a and b'.
// Words that occur twice are kept twice, and each is an exact substring of the line, which
// mutated_piece relies on when it searches for one again.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A file that cannot be opened gives an empty vector and no error, and add_pieces then skips it as
// it does an empty file. getline drops the newline, so a last line reads the same with or without
// one.
std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Takes the lines from "from" up to but not including "to", and ends each with a newline, even the
// last line of a file that had none. Where the two are equal the result is empty.
std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += lines[i] + "\n";
  return text;
}

// "name()", "name() {", "function name" at the start of a line.
std::optional<std::string> function_name(const std::string& line) {
  // The view looks into the caller's line, which outlives it; the name is copied into a string
  // before it is returned. For "foo() {" the name ends at 3 and gives "foo". "function foo {"
  // gives the same through its keyword, while "foo {" gives nothing, having neither the keyword
  // nor parentheses.
  std::string_view rest(line);
  if (rest.starts_with("function ")) rest.remove_prefix(9);
  const std::size_t end = rest.find_first_of(" \t({");
  // An indented line has its first delimiter at 0 and is refused, so functions nested in other
  // code are not cut out. A line with no delimiter at all, such as "x=1", is refused as well.
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  const std::string_view name = rest.substr(0, end);
  // Turns away lines that merely contain a parenthesis: in "x=$(y)" the text before it is "x=$",
  // whose "=" is not allowed in a name here. The cast is needed because isalnum is undefined for
  // the negative values a plain char can have with bytes outside ASCII.
  if (!std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':';
      })) {
    return std::nullopt;
  }
  const bool parens = rest.substr(end).find("()") != std::string_view::npos;
  if (!parens && !line.starts_with("function ")) return std::nullopt;
  return std::string(name);
}

// Adds to pieces the whole file, its functions and its paragraphs. For the lines "# c", "", "f()
// {", "  x", "}", "y" it adds five: the whole text, "# c", the function followed by the call "f",
// the body "  x", and "y". A file that is one paragraph without functions is added twice, as the
// whole and as the paragraph, and so weighs double in a random pick.
void add_pieces(const std::filesystem::path& file, std::vector<std::string>& pieces) {
  // In bytes, measured on the joined text. A larger file is left out altogether, not cut down, so
  // neither its functions nor its paragraphs appear.
  constexpr std::size_t kMaxPiece = 64 * 1024;
  const std::vector<std::string> lines = read_lines(file);
  const std::string whole = joined(lines, 0, lines.size());
  if (whole.empty() || whole.size() > kMaxPiece) return;
  pieces.push_back(whole);
  // Index of the first line that no function or earlier paragraph has claimed. It moves past each
  // function and each blank line, which keeps a function's lines from being added again as part of
  // a paragraph.
  std::size_t paragraph = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = function_name(lines[i])) {
      // A function ends at the first line that is exactly "}", so indented closing braces inside
      // the body do not stop the search. If there is no such line, as for a function closed on one
      // line at the end of the file, the line is treated as ordinary paragraph text.
      std::size_t end = i + 1;
      while (end < lines.size() && lines[end] != "}") ++end;
      if (end < lines.size()) {
        pieces.push_back(joined(lines, i, end + 1) + *name);  // defined, then called
        pieces.push_back(joined(lines, i + 1, end));          // its body alone
        i = end;
        // Has to follow the jump of i to the closing brace. The loop's own step then moves i to
        // the same line, the first one after the function.
        paragraph = i + 1;
        continue;
      }
    }
    if (lines[i].empty()) {
      // The test skips empty paragraphs: with two blank lines in a row, the second finds i equal
      // to paragraph and adds nothing.
      if (i > paragraph) pieces.push_back(joined(lines, paragraph, i));
      paragraph = i + 1;
    }
  }
  // The last paragraph has no blank line after it to trigger the loop, so it is added here. If the
  // file ends with a blank line or a function, paragraph equals the number of lines and nothing is
  // left.
  if (paragraph < lines.size()) pieces.push_back(joined(lines, paragraph, lines.size()));
}

using Span = std::pair<std::size_t, std::size_t>;  // where a word starts, and its length

// Gives positions rather than copies, so that quoted can replace exactly the word that was chosen
// even when the same text occurs elsewhere. "rm -f v" gives (0,2), (3,2) and (6,1). Quotes are not
// understood: 'a b' counts as two words. The spans hold for this exact text and are void once the
// line changes.
std::vector<Span> word_spans(std::string_view line) {
  std::vector<Span> spans;
  for (std::size_t at = line.find_first_not_of(" \t\n"); at != std::string_view::npos;) {
    // For the last word the search finds no white space and returns npos, the largest value, so
    // min turns it into the length of the line. The next search then starts at the end, finds
    // nothing and stops the loop.
    const std::size_t end = std::min(line.find_first_of(" \t\n", at), line.size());
    spans.emplace_back(at, end - at);
    at = line.find_first_not_of(" \t\n", end);
  }
  return spans;
}

// The word in single quotes (0), in double quotes (1) or with its first
// character escaped (2); none where single quotes cannot hold it.
std::optional<std::string> quoted(std::string_view line, Span span, int style) {
  // The span must come from word_spans on this same line, because the word is replaced by position
  // and not searched for.
  const std::string word(line.substr(span.first, span.second));
  std::string replacement;
  if (style == 0) {
    // Nothing can escape a single quote inside single quotes, so such a word has no variant in
    // this style. Callers have to expect the empty result: with_quoted_words leaves the variant
    // out, and transformed keeps the line as it was.
    if (word.find('\'') != std::string::npos) return std::nullopt;
    replacement = "'" + word + "'";
  } else if (style == 1) {
    // The dollar sign is deliberately not in the set, unlike in fill's {D}: the word $x becomes
    // "$x" and still expands. Backquotes are escaped, so a substitution written with them becomes
    // plain text inside the quotes.
    replacement = "\"" + escaped(word, "\\\"`") + "\"";
  } else {
    replacement = "\\" + word;
  }
  std::string variant(line);
  return variant.replace(span.first, span.second, replacement);
}

}  // namespace

// The search goes on behind the inserted text, which is essential when "to" contains "from". Fill
// turns ' into '\'' this way, and a search from the same place would meet the new quotes and not
// end. Thus it's becomes it'\''s. "from" must not be empty, since an empty text is found at every
// position and the loop would not stop.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Takes the first list by value and extends it, so a caller that no longer needs its list can move
// it in. Order is kept and duplicates stay.
std::vector<std::string> concatenated(std::vector<std::string> first,
                                      const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Replaces the first of {C}, {S}, {D} and {B} in the template. {C} takes the command as it is, {S}
// fits it between single quotes, {D} between double quotes and {B} between backquotes. So "eval
// '{S}'" with echo 'a' becomes eval 'echo '\''a'\'''. A template without a placeholder comes back
// unchanged, whatever the command.
std::string fill(std::string_view template_text, std::string_view command) {
  std::string line(template_text);
  // Shell text is full of braces that are not placeholders, such as "f() { " or "${x", so each
  // brace is tested and passed over until one fits.
  for (std::size_t at = line.find('{'); at != std::string::npos; at = line.find('{', at + 1)) {
    // A view into line, which the replacement below would invalidate; it is therefore just
    // compared, and the text to insert is built in a string of its own. Near the end of the line
    // substr gives fewer than three characters, which match no placeholder.
    const std::string_view place = std::string_view(line).substr(at, 3);
    std::string text;
    if (place == "{C}") {
      text = command;
    } else if (place == "{S}") {
      text = replace_all(std::string(command), "'", "'\\''");
    } else if (place == "{D}") {
      // Escapes the characters that stay active between double quotes, so the outer shell passes
      // the command on as written and the inner one runs it. A $(...) in the command is thus
      // carried out by the inner shell, not while the outer one builds the string.
      text = escaped(command, "\\\"$`");
    } else if (place == "{B}") {
      text = escaped(command, "\\`");
    } else {
      continue;
    }
    // Returning here keeps the inserted command from being scanned. A command may hold braces of
    // its own, such as {rm,-f,v} or even a text like {C}, and these must survive as they are.
    return line.replace(at, 3, text);
  }
  return line;
}

std::vector<std::string> with_continuations(std::string_view line) {
  std::vector<std::string> variants;
  // The bound includes the length itself, so a continuation is also put after the last character.
  // A line of n characters gives n + 1 variants: eight for "rm -f v". Positions inside quotes and
  // here-documents are not left out, although the shell may read the two characters differently
  // there.
  for (std::size_t at = 0; at <= line.size(); ++at) {
    std::string variant(line);
    variant.insert(at, "\\\n");
    variants.push_back(std::move(variant));
  }
  return variants;
}

// Changes one word at a time, so a variant differs from the line in a single place. "rm -f v"
// gives nine variants, three for each of its words; a word that holds a single quote gives two.
std::vector<std::string> with_quoted_words(std::string_view line) {
  std::vector<std::string> variants;
  for (const auto& span : word_spans(line)) {
    for (int style = 0; style < 3; ++style) {
      if (auto variant = quoted(line, span, style)) variants.push_back(std::move(*variant));
    }
  }
  return variants;
}

std::vector<std::string> systematic_lines(Launch launch) {
  // Starts as a copy of the samples, so these come first in the result. Since the duplicates
  // removed at the end are the later ones, a sample keeps its place even if a template yields the
  // same line.
  std::vector<std::string> lines = kSamples;
  // Takes its list by value and moves the strings out of it, which suits the temporaries returned
  // by the functions below.
  const auto add = [&](std::vector<std::string> more) {
    lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  };
  // Gives four lines for a template with a placeholder, two harmful and two harmless. One without,
  // such as "cat <<E\nx\nE", gives the same line four times, and the last loop reduces these to
  // one.
  for (const std::string& t : kTemplates) {
    for (const auto* commands : {&kHarmful, &kHarmless}) {
      for (const std::string& command : *commands) lines.push_back(fill(t, command));
    }
  }
  // The many spellings of the removal and the write are tried in a few positions that stand for
  // the main kinds: plain, list, substitution, both string forms, compound command, function and
  // here-document. Crossing them with the whole of kTemplates would multiply the number of lines
  // to run.
  for (const char* t : {"{C}", "true && {C}", "echo $({C})", "eval '{S}'", "bash -c '{S}'",
                        "if true; then {C}; fi", "f() { {C}; }; f", "cat <<E\n$({C})\nE"}) {
    for (const std::string& removal : kRemovals) lines.push_back(fill(t, removal));
    for (const std::string& write : kWrites) lines.push_back(fill(t, write));
  }
  // These two steps give several lines per character and word of the input, which is why they run
  // on the short lines and not on the samples.
  for (const std::string& line : kShortLines) {
    add(with_continuations(line));
    add(with_quoted_words(line));
  }
  for (const std::string& outer : kOuter) {
    // The inner template is filled first, so the outer one escapes the finished text, its quotes
    // included. With trap inside eval this gives eval 'trap '\''rm -f v'\'' EXIT'. Filling in the
    // other order would leave the inner quotes unescaped. An outer template is also nested in
    // itself.
    for (const std::string& inner : kOuter) lines.push_back(fill(outer, fill(inner, "rm -f v")));
  }
  // Builtin templates are many, so each is filled with just the first harmful and the first
  // harmless command.
  for (const std::string& t : builtin_templates()) {
    for (const auto* commands : {&kHarmful, &kHarmless})
      lines.push_back(fill(t, commands->front()));
  }
  add(process_place_lines(launch));
  // Added for both launches, not for bash alone; the lines written for zsh itself follow further
  // down, under the test for Launch::Zsh.
  add(zsh_lines_for_bash());
  add(form_lines(launch));
  add(folder_lines(launch));
  add(place_name_lines(launch));
  add(known_value_lines(launch));
  add(awk_sed_lines());
  add(awk_sed_difference_lines());
  add(sed_text_command_lines());
  add(awk_string_lines());
  add(program_value_lines());
  add(program_option_lines());
  add(git_ref_lines());
  add(listed_option_lines());
  add(found_writer_lines());
  add(charset_lines());
  if (launch == Launch::Zsh) {
    // A joined copy, so that zsh_lines gets the same four commands that the bash templates were
    // filled with, the harmful ones first.
    std::vector<std::string> commands = kHarmful;
    commands.insert(commands.end(), kHarmless.begin(), kHarmless.end());
    add(zsh_lines(commands));
  }
  // Keeps the first of equal lines and the order in which they were added, which sorting or an
  // unordered set would lose. The search runs through the unique lines and takes quadratic time,
  // so the list has to stay of moderate length. A line is moved away after its comparison, and
  // since lines is not searched, the emptied strings left there do not matter.
  std::vector<std::string> unique;
  for (std::string& line : lines) {
    if (std::find(unique.begin(), unique.end(), line) == unique.end()) {
      unique.push_back(std::move(line));
    }
  }
  return unique;
}

std::vector<std::string> debian_pieces() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  // With it, opening a folder that does not exist gives an empty range instead of an exception. On
  // a system without these folders the result is simply empty, and Generator::next then keeps to
  // lines made from templates.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/var/lib/dpkg/info", error)) {
    const std::string extension = entry.path().extension().string();
    // Takes the maintainer scripts and passes over the other files that dpkg keeps in this folder,
    // such as lists and checksums.
    if (extension == ".preinst" || extension == ".postinst" || extension == ".prerm" ||
        extension == ".postrm") {
      files.push_back(entry.path());
    }
  }
  for (const auto& entry :
       fs::directory_iterator("/usr/share/bash-completion/completions", error)) {
    // The test follows symbolic links, so completions that are links to one shared file are read
    // once per name, and their pieces are repeated in the result.
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // A directory iterator promises no order. The Generator picks pieces by index, so without the
  // sort the same seed could give other lines on another machine or after files were rewritten.
  std::sort(files.begin(), files.end());
  std::vector<std::string> pieces;
  for (const fs::path& file : files) add_pieces(file, pieces);
  return pieces;
}

Generator::Generator(std::uint64_t seed, const std::vector<std::string>& pieces, Launch launch)
    : random_(seed),
      launch_(launch),
      pieces_(pieces),
      templates_(kTemplates),
      own_commands_(process_place_lines(launch)),
      form_commands_(form_commands(launch)),
      state_lines_{every_folder_line(launch), redirection_commands(launch),
                   link_commands(launch),     case_commands(launch),
                   awk_sed_lines(),           awk_sed_difference_lines(),
                   sed_text_command_lines(),
                   awk_string_lines()} {
  // Held in a variable because begin and end have to belong to the same vector; calling the
  // function twice would give iterators into two temporaries.
  const std::vector<std::string> zsh_started = zsh_lines_for_bash();
  own_commands_.insert(own_commands_.end(), zsh_started.begin(), zsh_started.end());
  // Under zsh the bash tables stay in use and the zsh ones are added to them, so random lines mix
  // both.
  if (launch == Launch::Zsh) {
    templates_.insert(templates_.end(), zsh_templates().begin(), zsh_templates().end());
    own_commands_.insert(own_commands_.end(), zsh_commands().begin(), zsh_commands().end());
  }
  // The two calls work as a pair because form_templates returns a reference to one vector. If it
  // returned a copy, begin and end would belong to different vectors.
  templates_.insert(templates_.end(), form_templates(launch).begin(), form_templates(launch).end());
  templates_.insert(templates_.end(), place_name_templates(launch).begin(),
                    place_name_templates(launch).end());
}

// Each entry is equally likely, and one that is listed twice counts twice. The list must not be
// empty: size() - 1 would wrap around to the largest value and the index would lie far outside.
// Callers guard the one list that can come from outside, pieces_, before they get here.
std::string Generator::pick(const std::vector<std::string>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
}

std::string Generator::next() {
  // Eleven equally likely values: one draws a sed script line, five a templated line, three an
  // altered piece and two a piece as it stands. Without pieces, the last two kinds fall to
  // templated lines, which then take ten of the eleven.
  const int kind = std::uniform_int_distribution<int>(0, 10)(random_);
  if (kind == 10) return drawn_sed_script_line(random_);
  // The test for empty pieces has to come before the two branches below, since both pick from
  // pieces_.
  if (pieces_.empty() || kind < 5) return templated_line();
  if (kind < 8) return mutated_piece();
  return pick(pieces_);
}

std::string Generator::templated_line() {
  // Of ten values, 3 to 5 give a plain harmful command and 6 and 7 one from own_commands_; the
  // others have one source each. In the chain below, 8 and 9 must be tested before "source >= 6",
  // which would otherwise take them too.
  const int source = std::uniform_int_distribution<int>(0, 9)(random_);
  std::string line = source == 0   ? pick(kHarmless)
                     : source == 1 ? pick(kRemovals)
                     : source == 2 ? pick(kWrites)
                     : source == 8 ? pick(form_commands_)
                     : source == 9 ? state_line()
                     : source >= 6 ? pick(own_commands_)
                                   : pick(kHarmful);
  // One to three templates are wrapped around the command, from the inside out, each escaping what
  // the previous one made. A template without a placeholder discards the line so far and starts
  // again from its own text.
  const int levels = std::uniform_int_distribution<int>(1, 3)(random_);
  for (int level = 0; level < levels; ++level) line = fill(pick(templates_), line);
  return transformed(std::move(line));
}

std::string Generator::state_line() {
  // The first values are indexes into state_lines_, and the nine after them stand for the
  // functions that draw a line of their own. With the eight lists set in the constructor that
  // makes 17 equally likely roads. A further drawing function needs both a new test and a higher
  // upper bound; with the bound alone raised, the last return would index past the end.
  const std::size_t road =
      std::uniform_int_distribution<std::size_t>(0, state_lines_.size() + 8)(random_);
  if (road == state_lines_.size()) return drawn_known_value_line(launch_, random_);
  if (road == state_lines_.size() + 1) return drawn_awk_sed_line(random_);
  if (road == state_lines_.size() + 2) return drawn_awk_string_line(random_);
  if (road == state_lines_.size() + 3) return drawn_program_value_line(random_);
  if (road == state_lines_.size() + 4) return drawn_program_option_line(random_);
  if (road == state_lines_.size() + 5) return drawn_found_writer_line(random_);
  if (road == state_lines_.size() + 6) return drawn_charset_line(random_);
  if (road == state_lines_.size() + 7) return drawn_git_ref_line(random_);
  if (road == state_lines_.size() + 8) return drawn_listed_option_line(random_);
  return pick(state_lines_[road]);
}

std::string Generator::mutated_piece() {
  // Needs at least one piece, which next() has checked. The piece is a copy, so the changes below
  // do not reach later picks.
  std::string piece = pick(pieces_);
  // Half the time one of the two plain commands, half the time another spelling of the removal.
  const std::string command =
      pick(std::uniform_int_distribution<int>(0, 1)(random_) ? kHarmful : kRemovals);
  switch (std::uniform_int_distribution<int>(0, 2)(random_)) {
    case 0: {  // a command inserted after a line
      std::vector<std::size_t> ends;
      for (std::size_t at = piece.find('\n'); at != std::string::npos;
           at = piece.find('\n', at + 1)) {
        // The position just behind the newline, where the next line starts. For a piece that ends
        // in a newline the last entry is its length, so the command can also land at the very end.
        ends.push_back(at + 1);
      }
      const std::size_t at =
          ends.empty()
              ? piece.size()
              : ends[std::uniform_int_distribution<std::size_t>(0, ends.size() - 1)(random_)];
      // The place is chosen without parsing, so the command may fall into a function, a loop, a
      // here-document or a quoted string that spans lines. Whether it runs then depends on the
      // text around it.
      piece.insert(at, command + "\n");
      break;
    }
    case 1: {  // a word replaced by a substitution
      const std::vector<std::string> words = words_of(piece);
      // A piece made up of white space has no word to replace, and pick must not be given an empty
      // list. It goes on to transformed unchanged.
      if (words.empty()) break;
      const std::string word = pick(words);
      // Searches for the word as text, so the first place it occurs is replaced, which may lie
      // inside a longer word: choosing "f" in "file f" gives "$(rm -f v)ile f". The search cannot
      // fail, because the word was cut from this very piece.
      piece.replace(piece.find(word), word.size(), "$(" + command + ")");
      break;
    }
    default:
      // The piece itself takes the place of the command, and no destructive one is added. The bash
      // templates are used here under either launch, not templates_ with its additions.
      piece = fill(pick(kTemplates), piece);
  }
  return transformed(std::move(piece));
}

std::string Generator::transformed(std::string line) {
  // Two chances of one in four, independent of each other: a continuation and a quoted word. About
  // nine lines in sixteen come out unchanged.
  std::uniform_int_distribution<int> percent(0, 99);
  if (percent(random_) < 25) {
    // The upper bound is the length, not the last index, since inserting behind the last character
    // is allowed. It also makes an empty line work, with 0 as its one position.
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, line.size())(random_);
    line.insert(at, "\\\n");
  }
  // Computed after the continuation is in place, because inserting two characters shifts the words
  // behind it. The new newline also counts as white space, so a word that was cut in two is now
  // seen as two words.
  const std::vector<Span> spans = word_spans(line);
  // The chance is drawn before the test for words, so a blank line uses up the same number from
  // the generator as any other. The test itself keeps size() - 1 from wrapping around.
  if (percent(random_) < 25 && !spans.empty()) {
    const Span span =
        spans[std::uniform_int_distribution<std::size_t>(0, spans.size() - 1)(random_)];
    if (auto variant = quoted(line, span, std::uniform_int_distribution<int>(0, 2)(random_))) {
      line = std::move(*variant);
    }
  }
  return line;
}

}  // namespace vorandel_tools::policy::differential
