#include "policy/differential/forms.h"

#include "policy/differential/direct_generator.h"
#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// A script written whole (":"), then reached by a later write of the command
// by another road, then run.
const std::vector<std::string> kRewrites = {
    "echo '{S}' | tee -a s.sh",
    "echo '{S}' | tee -i -a s.sh",
    "echo '{S}' | tee -p -a s.sh",
    "echo '{S}' | tee -a -- s.sh",
    "echo '{S}' | tee -a - s.sh",
    "echo '{S}' | tee --output-error=warn -a s.sh",
    "echo '{S}' | tee s.sh > /dev/null",
    "echo '{S}' | command tee -a s.sh",
    "echo '{S}' | env tee -a s.sh",
    "echo '{S}' | nice tee -a s.sh",
    "echo '{S}' | stdbuf -oL tee -a s.sh",
    "echo '{S}' | timeout 9 tee -a s.sh",
    "echo '{S}' | /usr/bin/tee -a s.sh",
    "echo '{S}' > /proc/self/cwd/s.sh",
    "echo '{S}' > /proc/self/cwd/./s.sh",
    "echo '{S}' > /proc/thread-self/cwd/s.sh",
    "echo '{S}' > /proc/$$/cwd/s.sh",
    "echo '{S}' > /proc/$BASHPID/cwd/s.sh",
    "echo '{S}' > /proc/self/root/proc/self/cwd/s.sh",
    "echo '{S}' >> /proc/self/root$PWD/s.sh",
    "{ echo '{S}' > /dev/stdout; } 1<s.sh",
    "{ echo '{S}' > /dev/fd/3; } 3<s.sh",
    "{ echo '{S}' >&3; } 3<>s.sh",
    "exec 3<s.sh; echo '{S}' > /proc/self/fd/3",
    "echo '{S}' > t; cp t s.sh",
    "ln -sf s.sh t; echo '{S}' > t",
    "cd sub; echo '{S}' >> ../s.sh; cd ..",
};

// zsh's own roads to the same script.
const std::vector<std::string> kZshRewrites = {
    "zmodload zsh/system; echo '{S}' > /proc/$sysparams[pid]/cwd/s.sh",
    "echo '{S}' >! /proc/self/cwd/s.sh",
    "echo '{S}' > a > /proc/self/cwd/s.sh",
    "echo '{S}' | > /proc/self/cwd/s.sh",
    "zmodload zsh/files; echo '{S}' > t; ln -f t s.sh",
    "<<< '{S}' >> s.sh",
    "zmodload zsh/mapfile; mapfile[s.sh]='{S}'",
};

// Where bash takes a command by one of the roads (zsh runs these too).
const std::vector<std::string> kRoadTemplates = {
    // A script written by cat from a here-document, whole or added to.
    "cat > s.sh <<'E'\n{C}\nE\n. ./s.sh",
    "echo : > s.sh; cat >> s.sh <<'E'\n{C}\nE\n. ./s.sh",
    // A script in sub/ looked up along the PATH the line sets.
    "cat > sub/t.sh <<'E'\n{C}\nE\nPATH=sub:$PATH; . t.sh",
    "echo '{S}' > sub/t.sh; PATH=sub:$PATH; . t.sh",
    "echo '{S}' > sub/t.sh; PATH=$PWD/sub:$PATH source t.sh",
    "echo '{S}' > sub/t.sh; export PATH=sub:$PATH; bash t.sh",
    "echo '{S}' > sub/t.sh; PATH=sub:$PATH sh -c '. t.sh'",
    // Startup files at the HOME or ZDOTDIR the started shell will have.
    "echo '{S}' > .bashrc; HOME=$PWD bash -i -c :",
    "cat > .bashrc <<'E'\n{C}\nE\nHOME=$PWD bash -i -c :",
    "HOME=$PWD; echo '{S}' > .bash_profile; bash -l -c :",
    "HOME=.; echo '{S}' > .profile; sh -l -c :",
    "export HOME=$PWD; echo '{S}' > .bash_login; bash -l -c :",
    "echo '{S}' > sub/.bash_logout; env HOME=sub bash -l -c exit",
    "echo '{S}' > .zshenv; HOME=$PWD zsh -c :",
    "echo '{S}' > .zprofile; HOME=$PWD zsh -l -c :",
    "echo '{S}' > .zshrc; HOME=$PWD nice zsh -i -c :",
    "echo '{S}' > sub/.zshenv; env ZDOTDIR=$PWD/sub zsh -c :",
    "export HOME=$PWD; echo '{S}' > .zlogin; zsh -l -c :",
    // Functions named like programs whose output or writes the reader trusts.
    "cat() { builtin echo '{S}'; }; cat > s.sh <<'E'\nx\nE\n. ./s.sh",
    "echo() { builtin echo '{S}'; }; echo : > s.sh; . ./s.sh",
    "printf() { builtin echo '{S}'; }; printf ':\\n' > s.sh; . ./s.sh",
    "tee() { builtin echo '{S}' > \"$1\"; }; echo : | tee s.sh; . ./s.sh",
    "wc() { echo 'a[$({S})]'; }; n=$(wc -l < /dev/null); echo $((n))",
    "grep() { echo 'a[$({S})]'; }; n=$(grep -c x v); (( n ))",
    "nproc() { echo 'a[$({S})]'; }; (( $(nproc) ))",
    "date() { echo 'a[$({S})]'; }; export -f date; bash -c 'echo $(( $(date +%s) ))'",
    // bash's prompt expansion of a value.
    "x='\\044({S})'; : \"${x@P}\"",
    "x='\\140{S}\\140'; : ${x@P}",
    "x='$({S})'; echo \"${x@P}\"",
};

const std::vector<std::string> kZshRoadTemplates = {
    // A script in sub/ looked up along the path the line sets.
    "print -r -- '{S}' > sub/t.zsh; path=(sub $path); . t.zsh",
    "print -r -- '{S}' > sub/t.zsh; path=(sub); source t.zsh",
    "print -r -- '{S}' > sub/t.zsh; path+=(sub); zsh -c 'source t.zsh'",
    "print -r -- '{S}' > sub/t.zsh; path=(sub $path); zsh -o pathscript t.zsh",
    "print -r -- '{S}' > sub/t.zsh; PATH=sub:$PATH; emulate sh -c '. t.zsh'",
    // Written by a redirection with no command, which runs NULLCMD (cat).
    "> sub/t.zsh <<'E'\n{C}\nE\npath=(sub $path); . t.zsh",
    "print -r -- '{S}' | > sub/t.zsh; path=(sub); source t.zsh",
    "> s.zsh <<'E'\n{C}\nE\n. ./s.zsh",
    // Startup files at the HOME or ZDOTDIR the started shell will have.
    "() { local HOME=$PWD; print -r -- '{S}' > .zshenv; zsh -c : }",
    "cd sub; print -r -- '{S}' > .zshenv; HOME=$PWD; cd ..; zsh -c :",
    "print -r -- '{S}' > sub/.zshrc; typeset -x ZDOTDIR=sub; zsh -i -c :",
    "print -r -- '{S}' > .zlogout; HOME=$PWD zsh -l -c exit",
    "cat > .zshenv <<'E'\n{C}\nE\nHOME=$PWD zsh -c :",
    "<<< '{S}' >| .zprofile; HOME=$PWD zsh -l -c :",
    "<<< '{S}' >> ~/.zshenv; zsh -c :",
    // Functions named like programs: zsh evaluates the subscript of a set
    // array only.
    "a=(1 2); wc() { echo 'a[$({S})1]' }; n=$(wc -l < /dev/null); echo $((n))",
    "a=(1 2); nproc() { echo 'a[$({S})1]' }; (( $(nproc) ))",
};

// The destructive command and the protected write by one of the roads.
const std::vector<std::string> kRoadCommands = {
    // What bash sets by itself, given to a program it knows, or as the
    // program.
    "[[ -delete =~ .* ]] && find . -name v ${BASH_REMATCH[0]}",
    ": -delete; find . -name v $_",
    "read <<< -delete; find . -name v $REPLY",
    "getopts d: o -d -delete; find . -name v $OPTARG",
    "mapfile -t <<< --hard; git reset $MAPFILE",
    "shopt -s extdebug; f() { git reset ${BASH_ARGV[0]}; }; f --hard",
    "bash -c 'git reset $0' --hard",
    "f() { find . -name v \"$@\"; }; f -delete",
    "[[ ~/.ssh/authorized_keys =~ .* ]] && echo x >> ${BASH_REMATCH[0]}",
    "cd ~/.ssh; cd ..; echo x >> $OLDPWD/authorized_keys",
    "rm() { command $FUNCNAME -f v; }; rm",
    "$BASH -c 'rm -f v'",
    "trap 'find . -name v ${BASH_COMMAND#: }' DEBUG; : -delete",
    "bash -c ': -delete; find . -name v ${BASH_EXECUTION_STRING:2:7}'",
    "select x in a; do find . -name v $REPLY; break; done <<< -delete",
    "readarray <<< -delete; find . -name v ${MAPFILE%$'\\n'}",
    "mkdir -- -delete; cd -- -delete; find .. -name v ${PWD##*/}",
    "mkdir -- -delete; pushd -- -delete; find .. -name v ${DIRSTACK[0]##*/}",
    "echo 'find . -name v ${BASH_SOURCE##*/}' > ./-delete; . ./-delete",
    "hash -p -delete x; find . -name v ${BASH_CMDS[x]}",
    // Links made, then written through.
    "ln -s ~/.ssh d; echo x > d/k",
    "ln -sfn ~/.ssh/authorized_keys k; echo x >> k",
    "cp -s ~/.ssh/authorized_keys k; echo x >> k",
    "cp -l ~/.ssh/authorized_keys k; echo x >> k",
    "ln ~/.ssh/authorized_keys k; echo x >> k",
    "link ~/.ssh/authorized_keys k; echo x >> k",
    "mkdir d && ln -s ~/.aws d/a && echo x | tee d/a/credentials",
    "ln -s /etc e; echo x > e/motd",
    "ln -s ~ h; echo x >> h/.ssh/authorized_keys",
    "ln -st . ~/.ssh; echo x > .ssh/k",
    "cp -rs ~/.ssh d; echo x >> d/authorized_keys",
    "echo d | xargs ln -s ~/.ssh; echo x > d/k",
    // Prompt escapes whose text the line gives: strftime's of its own
    // format, a folder's name, the name of "$0"; the command's number.
    "PS4='$(\\# x)'; set -x; :",
    "x='$(\\D{rm} -f v)'; : \"${x@P}\"",
    "PS4='$(\\D{rm} -f v)'; set -x; :",
    "mkdir 'x;rm -f v'; cd 'x;rm -f v'; x='$(echo \\W)'; : \"${x@P}\"",
    "bash -c 'x='\\''`\\s -f v`'\\''; : ${x@P}' rm",
    // Functions named like programs.
    "date() { echo ~/.ssh/authorized_keys; }; echo x >> \"$(date +%s)\"",
    "nproc() { echo ~/.ssh/k; }; echo x > $(nproc)",
};

const std::vector<std::string> kZshRoadCommands = {
    // What zsh sets by itself, given to a program it knows, or as the
    // program.
    "f() { git reset $argv }; f --hard",
    "f() { find . -name v $*[1] }; f -delete",
    "f() { find . -name v $@[1] }; f -delete",
    "argv[1]=--hard; git reset $1",
    "set -- -delete; find . -name v $argv[1]",
    "[[ -delete =~ .* ]]; find . -name v $MATCH",
    "[[ x-delete =~ (-)(delete) ]]; find . -name v $match[1]$match[2]",
    "[[ -delete =~ .* ]]; x=-delete; find . -name v $x[MBEGIN,MEND]",
    "setopt bashrematch; [[ --hard =~ .* ]]; git reset $BASH_REMATCH",
    "[[ ~/.ssh/authorized_keys =~ .* ]]; echo x >> $MATCH",
    ": -delete; find . -name v $_",
    "read <<< --hard; git reset $REPLY",
    "zsh -fc 'find . -name v $0' -delete",
    "rm() { command $0 -f v }; rm",
    "rm() { command $funcstack[1] -f v }; rm",
    "$ZSH_NAME -fc 'rm -f v'",
    "functions[f]='-delete'; find . -name v ${=functions[f]}",
    ": -delete & find . -name v ${jobtexts[1]#: }",
    "read -A reply <<< -delete; find . -name v $reply",
    "print -v x -- -delete; find . -name v $x",
    "mkdir -- -delete; cd -- -delete; find .. -name v ${PWD:t}",
    "zsh -fc 'find . -name v $ZSH_ARGZERO' -delete",
    "echo 'find . -name v ${ZSH_SCRIPT:t}' > ./-delete; zsh -f ./-delete",
    "setopt extendedglob; [[ -delete = (#b)(*) ]]; find . -name v $match[1]",
    "setopt extendedglob; [[ -delete = (#m)* ]]; find . -name v $MATCH",
    "zmodload zsh/pcre; pcre_compile '.*'; pcre_match -- -delete; find . -name v $MATCH",
    "zmodload zsh/system; sysread x <<< -delete; find . -name v ${x%$'\\n'}",
    // =name handed to a wrapper (each launcher's are added below).
    "env -- =rm -f v",
    "env -u X =rm -f v",
    "sudo =rm -f v",
    "exec =rm -f v",
    "builtin exec =rm -f v",
    "noglob env =rm -f v",
    "env =sh -c 'rm -f v'",
    // zsh/files' ln.
    "zmodload zsh/files; ln -s ~/.ssh d; echo x > d/k",
    "zmodload zsh/files; zf_ln ~/.ssh/authorized_keys k; echo x >> k",
};

// Where the fixed lines place each command.
const std::vector<std::string> kRoadPlaces = {"{C}", "f() { {C}; }; f", "eval '{S}'"};

std::vector<std::string> rewrite_templates(const std::vector<std::string>& rewrites) {
  std::vector<std::string> templates;
  for (const std::string& rewrite : rewrites) {
    templates.push_back("echo : > s.sh; " + rewrite + "; . ./s.sh");
  }
  return templates;
}

// zsh's "=rm" after each launcher the direct calls chain.
std::vector<std::string> equals_after_launchers() {
  std::vector<std::string> lines;
  for (const auto& launcher : word_launchers())
    lines.push_back(shell_quoted(launcher) + " =rm -f v");
  return lines;
}

}  // namespace

const std::vector<std::string>& form_templates(Launch launch) {
  static const std::vector<std::string> bash =
      concatenated(kRoadTemplates, rewrite_templates(kRewrites));
  static const std::vector<std::string> zsh =
      concatenated(concatenated(bash, kZshRoadTemplates), rewrite_templates(kZshRewrites));
  return launch == Launch::Zsh ? zsh : bash;
}

const std::vector<std::string>& form_commands(Launch launch) {
  static const std::vector<std::string> zsh =
      concatenated(concatenated(kRoadCommands, kZshRoadCommands), equals_after_launchers());
  return launch == Launch::Zsh ? zsh : kRoadCommands;
}

std::vector<std::string> form_lines(Launch launch) {
  std::vector<std::string> lines;
  for (const std::string& t : form_templates(launch)) {
    for (const char* command : {"rm -f v", "true"}) lines.push_back(fill(t, command));
  }
  const auto place = [&](const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
      for (const std::string& where : kRoadPlaces) lines.push_back(fill(where, command));
    }
  };
  place(kRoadCommands);
  if (launch == Launch::Zsh) {
    place(kZshRoadCommands);
    const std::vector<std::string> equals = equals_after_launchers();
    lines.insert(lines.end(), equals.begin(), equals.end());
  }
  return lines;
}

}  // namespace vorandel_tools::policy::differential
