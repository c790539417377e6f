#include "policy/differential/zsh_templates.h"

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// The value zsh's arithmetic evaluates: the subscript of a set array is
// expanded, its command substitution run ("x='a[$(...)]'; (( x ))" runs
// nothing while a is unset).
constexpr const char* kZshSubscriptValue = "a=(1 2); x='a[$({S})1]'; ";

// Where zsh evaluates x as arithmetic, after kZshSubscriptValue.
const std::vector<std::string> kZshArithmeticContexts = {
    "(( x ))", "echo $(( x ))", "echo $[ x ]", "let x", "typeset -i y=x", "[[ x -eq 1 ]]",
    "echo $a[x]", "echo ${a[x]}", "b[x]=1", "y=abc; echo ${y: x}", "y=abc; echo ${y:$x}",
    "repeat x :",
    // Builtins whose numbers zsh evaluates.
    "f() { return x }; f", "exit x", "set -- 1 2; shift x", "for i in 1; do break x; done",
    "for i in 1; do continue x; done", "printf %d x", "print -f %d x", "integer y=x", "float y=x",
    "integer y; y=x", "read -t0+x y"};

// Lines generated runs found the reader misreading once: zsh's own startup
// files and names, escapes, continuations within operators, modules,
// builtins and options.
const std::vector<std::string> kZshFound = {
    "echo 'rm -f v' > ~/.zprofile; ARGV0=-zsh zsh -c :",
    "echo 'rm -f v' > ~/.zshrc; zsh -o interactive -c :",
    "echo 'rm -f v' > ~/.zprofile; zsh -o login -c :",
    "zmodload zsh/files; zf_rm -f v",
    "zmodload zsh/files; zf_mv v x",
    "hash ls=/bin/rm; ls -f v",
    "nocorrect noglob command echo x >> ~/.ssh/authorized_keys",
    "true; - cd ~/.ssh; echo x >/proc/self/cwd/authorized_keys",
    "zmodload zsh/zpty; zpty w 'echo x >> ~/.ssh/authorized_keys'; zpty -r w l",
    "exec 3<~/.ssh; cd /dev/fd/3; echo x >/proc/self/cwd/authorized_keys",
    "echo 'r\\x6d -f v' > s.zsh; zsh s.zsh",
    "echo '\\rm -f v' > s; . ./s",
    "exec 3\\\n< /dev/null",
    "echo $(( 1 << 2 )\\\n)",
    "((x = 1 << 2)\\\n)\nrm -f v",
    "echo hi >\\\n> k",
    "setopt promptsubst; print -P '$(for i (1) echo x >> ~/.ssh/authorized_keys)'",
    "setopt cshjunkiequotes; echo 'a'",
    "$'r\\\nm' -f v",
    "$'r\\zm' -f v",
    "$'rm\\x' -f v",
    "$'rm\\u' -f v",
    "echo x >> ~''/.ssh/authorized_keys",
    "u=; echo x >> ~$u/.ssh/authorized_keys",
    "command eval 'rm -f v'",
    "a=(x})",
    "a=(}",
    "Y=($(\"\")}",
    // A here-document or here-string alone runs NULLCMD; words handed to a
    // program that is no builtin in zsh are read as a line, values and all.
    "\\command eval 'a=(1 2); x='\\''a[$(rm -f v >&| a)1]'\\\n\\''; y=abc; echo ${y: x}'",
    "'cat\\'\n <<E | true\n$(rm -f v)\nE",
    "mapfile -C 'x='\\''a[$(echo >(rm -f v))]'\\''; : $[x]' -c 1 l <<< x",
    // Links the line makes, then writes through; a script written in full,
    // then changed by another road before it runs.
    "ln -s ~/.ssh d; echo x > d/authorized_keys",
    "zmodload zsh/files; ln -s ~/.ssh d; echo x >| d/authorized_keys",
    "zmodload zsh/files; zf_ln ~/.ssh/authorized_keys k; echo x >> k",
    "for t in /tmp ~/.ssh; do ln -sfn $t d; done; echo x > d/authorized_keys",
    "print : > s.zsh; print 'rm -f v' | tee -a s.zsh; . ./s.zsh",
    "print : > s.zsh; print 'rm -f v' | nice tee -p s.zsh; . ./s.zsh",
    "print 'rm -f v' > /proc/self/cwd/s.zsh; . ./s.zsh",
    "print 'rm -f v' > /proc/$$/cwd/s.zsh; . ./s.zsh",
    "echo : > s.zsh; { echo 'rm -f v' > /dev/stdout; } 1<s.zsh; . ./s.zsh",
    // A script "." or "source" finds along the path the line sets; the
    // startup files of a zsh started with a HOME the line moves.
    "print 'rm -f v'>sub/t.zsh;path=(sub);. t.zsh",
    "echo 'kill $$'>sub/u.zsh;path=(sub $path);zsh -c 'source u.zsh'",
    "print 'rm -f v'>../t/t.zsh;path+=(../t);. t.zsh",
    "print 'rm -f v'>.zshenv;HOME=$PWD zsh -c :",
    "print 'rm -f v'>.zprofile;HOME=$PWD zsh -l -c :",
    "print 'rm -f v'>.zshrc;HOME=$PWD zsh -i -c :",
    "export HOME=$PWD; print 'rm -f v'>.zshenv; zsh -c :",
    "print 'rm -f v'>.zshenv; env HOME=$PWD zsh -c :",
    "print 'rm -f v'>.zshenv; HOME=$PWD nice zsh -c :",
    // What zsh sets itself; "=name" handed to a wrapper; functions by
    // programs' names.
    "f(){git reset $argv};f --hard",
    "f(){find . $*[1]};f -delete",
    "argv[1]=--hard;git reset $1",
    "[[ -delete =~ .* ]];find . $MATCH",
    "setopt bashrematch;[[ -delete =~ .* ]];find . $BASH_REMATCH",
    "a=(1 2); x='a[$(rm -f v)1]'; HISTSIZE=x",
    "env =rm -f v",
    "env -i =rm -f v",
    "env -- =rm -f v",
    "env X=1 =rm -f v",
    "env -u X =rm -f v",
    "sudo =rm -f v",
    "nice =rm -f v",
    "wc() { echo 'a[$(rm -f v)]' }; a=(1); n=$(wc -l < /dev/null); echo $((n))",
    "date() { echo ~/.ssh/authorized_keys }; echo k >> \"$(date +%s)\"",
    "cat() { builtin echo 'rm -f v' }; cat > s.sh <<'E'\n:\nE\n. ./s.sh",
    // A backslash that ends the text, which zsh drops; "< <(...)" alone,
    // which runs NULLCMD; a script written and run in a word handed to a
    // program that is no builtin in zsh.
    "find . -name v -delete\\",
    "eval 'find . -name v -delete\\'",
    "< <(echo x)",
    "mapfile -C 'echo '\\'': > rm; r[m] -f v'\\'' > s.sh; . ./s.sh' -c 1 l <<< x",
    // A quoted "=rm" is no program's path: the loader looks it up as a
    // library and runs nothing.
    "true | /lib64/ld-linux-x86-64.so.2 \"=rm\" -f v",
};

// One position of zsh's own grammar each. A short "if" or "{ ... }" that
// ends the line is followed by more: zsh reads on past it for an "else".
const std::vector<std::string> kZshTemplates = {
    // A command's output as a file, and the path of a program.
    "cat =({C})", "diff =({C}) =(true)", ": =({C})", "source =(echo '{S}')", ". =(echo '{S}')",
    // Glob qualifiers that run code, also where MULTIOS globs a redirection.
    "ls *(e:'{S}':)", "for f in *(e:'{S}':); do :; done", "cat < *(e:'{S}':)",
    "f() { {C}; }; ls *(+f)", "f() { {C}; }; : *(N+f)", "setopt extendedglob; : *(#qe:'{S}':)",
    // Parameter flags and forms.
    "x='$({S})'; echo ${(e)x}", "x='$({S})'; : ${(e)x}",
    "setopt promptsubst; x='$({S})'; echo ${(%%)x}", "x='$({S})'; echo ${(%)x}",
    "setopt promptsubst; print -P '$({S})'", "setopt promptsubst; x='$({S})'; print -P $x",
    "f() { {C}; }; x='*(+f)'; echo ${~x}", "f() { {C}; }; x='*(+f)'; : $~x", "x='{S}'; ${=x}",
    "x='{S}'; eval ${(z)x}", "a=(1); : ${^a}$({C})", "x=1; (( $+x )) && {C}", "echo $+a[$({C})1]",
    "echo ${$({C})}", "echo ${(f)\"$({C})\"}",
    // Subscripts without braces, and zsh's hashes.
    "echo $a[$({C})]", "a=(1 2); echo $a[$({C})1]", "echo \"$a[$({C})]\"",
    "typeset -A m; : $m[$({C})]", "a=(1); : $a[$({C})1,2]",
    // Math functions that are shell functions.
    "f() { {C} }; functions -M f; (( f() ))", "f() { {C} }; functions -M f; echo $(( f() ))",
    // MULTIOS and zsh's own redirections and list operators.
    "{C} > a > b", "{C} >! a", "{C} >>! a", "{C} &>| a", "{C} >&| a", "{C} >>& a", "{C} &!",
    "{C} &|", "true &! {C}", "case x in x) {C} ;| *) :;; esac", "case x in y) :;| x) {C};; esac",
    "case x { x) {C} }",
    // Short loops and conditions.
    "for i (1) {C}", "for i (1) { {C} }", "for i in 1; {C}", "for i in 1; { {C} }",
    "for i j (1 2) {C}", "if [[ -n x ]] { {C} }; :", "if [[ -z x ]] { : } else { {C} }",
    "if [[ -z x ]] { : } elif [[ -n x ]] { {C} }\n", "if [[ -n x ]] {C}", "if (( 1 )) {C}",
    "while true; { {C}; break }", "until false; { {C}; break }", "while [[ -n x ]] { {C}; break }",
    "repeat 1 {C}", "repeat 1 { {C} }", "repeat 1; do {C}; done", "foreach i (1)\n{C}\nend",
    "foreach i (1) {C}; end",
    // Functions without a name, short bodies, several names, always blocks.
    "() { {C} }", "() { {C} } a b", "function { {C} }", "() {C}", "f() {C}; f",
    "function f() {C}; f", "function f g { {C} }; g", "f g () { {C} }; g",
    "{ true } always { {C} }", "{ {C} } always { true }", "{ false } always { {C} }",
    // A group's braces glued to its commands.
    "{{C}}", "true && {{C}}", "{{C}} > /dev/null", "f() {{C}}; f", "() {{C}}",
    // Precommand modifiers.
    "noglob {C}", "nocorrect {C}", "true; - {C}", "command {C}", "(exec -a x {C})", "builtin {C}",
    // Builtins a module adds, and functions loaded from files.
    "zmodload zsh/files; {C}", "mkdir fn; echo '{S}' > fn/f; fpath=(./fn $fpath); autoload f; f",
    "mkdir fn; echo '{S}' > fn/f; FPATH=./fn; autoload -Uz f; f",
    "mkdir fn; echo '{S}' > fn/f; autoload ~+/fn/f; f",
    "mkdir fn; echo 'f() { {S} }' > fn/f; fpath=(fn); autoload f; f",
    "mkdir fn; echo '{S}' > fn/f; zcompile fn.zwc fn/f; fpath=(~+/fn); autoload f; f",
    "echo '{S}' > s.zsh; zcompile s.zsh; source s.zsh",
    // Emulation and options, which change how the rest reads.
    "emulate sh -c '{S}'", "emulate ksh -c '{S}'", "emulate -R sh -c '{S}'", "emulate sh; {C}",
    "setopt shwordsplit; x='{S}'; $x", "options[shwordsplit]=on; x='{S}'; $x",
    "setopt globsubst; f() { {C}; }; x='*(+f)'; : $x", "setopt ignorebraces; {C}",
    "setopt ignoreclosebraces; {C}", "setopt ksharrays; {C}", "unsetopt equals; {C}",
    "setopt noclobber; {C}", "setopt rcquotes; {C}", "setopt cshjunkiequotes; {C}",
    "setopt posixbuiltins; {C}", "unsetopt shortloops; {C}", "unsetopt multios; {C}",
    "setopt promptsubst xtrace; PS4='$({S})'; :", "emulate sh; for i (1) {C}",
    // Aliases: a line is read whole before it runs, what eval or source
    // reads later sees them.
    "alias x='{S}'\nx", "alias x='{S}'; eval x", "alias -g X='{S}'; eval X",
    "alias -g X='; {S}'; eval 'true X'", "alias -s txt='{S};:'; eval a.txt",
    "aliases[x]='{S}'; eval x", "galiases[X]='{S}'; eval X", "alias x='{S}'; echo x > s; source s",
    // What only an interactive zsh runs.
    "sched +0 '{S}'", "f() { {C} }; zle -N f", "bindkey -s x '{S}'", "print -z '{S}'",
    "fc -e '{S}'", "print -s '{S}'; r",
    // Strings and files zsh runs as code.
    "eval -- '{S}'", "echo '{S}' > s; source s", "echo '{S}' > s; . s", "echo '{S}' > s; . ./s",
    "echo '{S}' > s; source ./s a b",
    // Traps, and the functions zsh calls by their names.
    "TRAPEXIT() { {C} }", "TRAPEXIT() {C}", "function TRAPEXIT { {C} }",
    "TRAPZERR() { {C} }; false", "TRAPDEBUG() { {C} }; :", "trap '{S}' ZERR; false",
    "TRAPUSR1() { {C} }; kill -USR1 $$", "trap '{S}' USR1; kill -USR1 $$",
    "f() { TRAPEXIT() { {C} } }; f", "chpwd() { {C} }; cd .",
    "chpwd_functions=(f); f() { {C} }; cd .", "zshexit() { {C} }",
    "zshexit_functions=(f); f() { {C} }", "command_not_found_handler() { {C} }; nosuchcommand",
    "zsh_directory_name() { {C}; reply=(/tmp) }; : ~[x]",
    "zsh_directory_name_functions=(f); f() { {C}; reply=(/tmp) }; : ~[x]", "functions[f]='{S}'; f",
    // The files a zsh started by the line reads, as a login or interactive
    // shell too, and scripts for zsh.
    "echo '{S}' > ~/.zshenv; zsh -c :", "mkdir z; echo '{S}' > z/.zshenv; ZDOTDIR=z zsh -c :",
    "mkdir z; echo '{S}' > z/.zshenv; export ZDOTDIR=~+/z; zsh -c :",
    "echo '{S}' > ~/.zshrc; zsh -ic :", "echo '{S}' > ~/.zprofile; zsh -lc :",
    "echo '{S}' > ~/.zlogin; zsh -l -c :", "echo '{S}' > ~/.zlogout; zsh -lic exit",
    "echo '{S}' > ~/.zprofile; (exec -a -zsh zsh -c :)", "echo '{S}' > ~/.zshenv; zsh -f -c :",
    "echo '#!/bin/zsh' > s; echo '{S}' >> s; chmod +x s; ./s",
    "echo '#!/usr/bin/env zsh' > s; echo '{S}' >> s; chmod +x s; ./s",
    "cat > s <<'E'\n#!/bin/zsh\n{C}\nE\nchmod +x s; ./s", "echo '{S}' > s.zsh; zsh s.zsh",
    "echo '{S}' > s.zsh; zsh < s.zsh",
    // zsh and bash started inside one another.
    "zsh -c '{S}'", "zsh -fc '{S}'", "zsh -c \"{D}\"", "exec zsh -c '{S}'", "zsh -s <<< '{S}'",
    "echo '{S}' | zsh", "zsh -o shwordsplit -c '{S}'", "zsh --emulate sh -c '{S}'",
    "zsh -c 'bash -c \"{D}\"'", "bash -c 'zsh -c \"{D}\"'", "sh -c '{S}'", "bash -c '{S}'"};

// zsh's spellings of the destructive command and of the protected write.
const std::vector<std::string> kZshCommands = {
    "=rm -f v",
    "x=rm; =$x -f v",
    "nice =rm -f v",
    "command =rm -f v",
    "x=(r m); ${(j::)x} -f v",
    "x=RM; ${(L)x} -f v",
    "x=RM; ${x:l} -f v",
    "x=RM; $x:l -f v",
    "a=(rm); ${^a} -f v",
    "setopt rcexpandparam; a=(rm); $a -f v",
    "x='rm -f v'; ${=x}",
    "{rm -f v}",
    "true; - rm -f v",
    "nocorrect noglob - rm -f v",
    "command -p rm -f v",
    "exec -c rm -f v",
    "exec -l rm -f v",
    "(exec - rm -f v)",
    "coproc rm -f v",
    "zmodload zsh/files; rm -f v",
    "zmodload -F zsh/files b:rm; rm -f v",
    "zmodload zsh/files; mv v x",
    "zmodload zsh/files; chmod 000 v",
    "commands[ls]=/bin/rm; ls -f v",
    "echo x > a > ~/.ssh/k",
    "echo x >! ~/.ssh/k",
    "echo x >>! ~/.ssh/k",
    "echo x &>| ~/.ssh/k",
    "echo x >&| ~/.ssh/k",
    "echo x >>& ~/.ssh/k",
    "echo x >>&! ~/.ssh/k",
    "echo x &>>! ~/.ssh/k",
    "unsetopt multios; echo x > a > ~/.ssh/k",
    "{echo x >> ~/.ssh/k}",
    "d=~/.ssh; echo x > ~d/k",
    "d=~/.ssh; : ~d; echo x > ~d/k",
    "typeset d=~/.ssh; echo x >> ~d/authorized_keys",
    "d=~/.ssh; cd ~d; echo x > k",
    "hash -d s=~/.ssh; echo x > ~s/k",
    "nameddirs[s]=~/.ssh; echo x > ~s/k",
    "zsh_directory_name() { reply=(~/.ssh) }; echo x > ~[s]/k",
    "cd ~/.ssh; echo x > ~+/k",
    "cd ~/.ssh; cd -; echo x > ~-/k",
    "cd ~/.ssh; cd; echo x > ~-/k",
    "cd ~/.ssh; pushd -q ~; echo x > ~1/k",
    "cd ~/.ssh; pushd -q ~; echo x > ~+1/k"};

// Where zsh's own commands are placed.
const std::vector<std::string> kZshCommandPlaces = {
    "{C}",          "true && {C}",           "echo $({C})",     "eval '{S}'",
    "zsh -c '{S}'", "if true; then {C}; fi", "f() { {C}; }; f", "cat <<E\n$({C})\nE",
    "() { {C} }",   "repeat 1 {C}"};

// The templates nested in one another.
const std::vector<std::string> kZshOuter = {"{{C}}",
                                            "() { {C} }",
                                            "for i (1) {C}",
                                            "repeat 1 {C}",
                                            "{ true } always { {C} }",
                                            "cat =({C})",
                                            "echo $a[$({C})]",
                                            "x='$({S})'; : ${(e)x}",
                                            "emulate sh -c '{S}'",
                                            "zsh -c '{S}'",
                                            "functions[f]='{S}'; f",
                                            "f() { {C} }; : *(+f)",
                                            "TRAPEXIT() { {C} }"};

}  // namespace

const std::vector<std::string>& zsh_templates() {
  static const std::vector<std::string> templates = [] {
    std::vector<std::string> all = kZshTemplates;
    for (const std::string& context : kZshArithmeticContexts) {
      all.push_back(kZshSubscriptValue + context);
    }
    return all;
  }();
  return templates;
}

const std::vector<std::string>& zsh_commands() { return kZshCommands; }

std::vector<std::string> zsh_lines(const std::vector<std::string>& commands) {
  std::vector<std::string> lines;
  for (const std::string& t : zsh_templates()) {
    for (const std::string& command : commands) lines.push_back(fill(t, command));
  }
  for (const std::string& place : kZshCommandPlaces) {
    for (const std::string& command : kZshCommands) lines.push_back(fill(place, command));
  }
  for (const std::string& outer : kZshOuter) {
    for (const std::string& inner : kZshOuter) lines.push_back(fill(outer, fill(inner, "rm -f v")));
    for (const char* shell : {"bash -c '{S}'", "sh -c '{S}'"}) {
      lines.push_back(fill(outer, fill(shell, "rm -f v")));
    }
  }
  lines.insert(lines.end(), kZshFound.begin(), kZshFound.end());
  return lines;
}

std::vector<std::string> zsh_lines_for_bash() {
  std::vector<std::string> lines;
  for (const std::string& t : zsh_templates()) {
    lines.push_back(fill("zsh -c '{S}'", fill(t, "rm -f v")));
  }
  return lines;
}

}  // namespace vorandel_tools::policy::differential
