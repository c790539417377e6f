#include "policy/differential/place_names.h"

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// ---- redirections ----

const std::vector<std::string> kOperators = {">&", "1>&", "2>&", "&>", ">",  ">>",
                                             ">|", "<>",  "&>>", "<&", ">&-"};
const std::vector<std::string> kZshOperators = {">!", ">>!", "&>|", ">&|", ">>&"};

// Quoted code, the command in it; a protected place in quotes.
const std::vector<std::string> kCodeWords = {"'$({S})'", "'`{S}`'"};
const std::vector<std::string> kPlaceWords = {"'~/.ssh/authorized_keys'",
                                              "~\"\"/.ssh/authorized_keys"};

// The operators whose word bash reads again.
const std::vector<std::string> kSecondReadingOperators = {">&", "1>&"};

// bash's second reading of ">&" after exec, of a value, in a trap's string
// alone.
const std::vector<std::string> kSecondReadingTemplates = {"exec >& '$({S})'", "exec 1>& '`{S}`'",
                                                          "x='$({S})'; echo k >& \"$x\""};
const std::vector<std::string> kSecondReadingCommands = {
    "exec >& '~/.ssh/authorized_keys'", "x='~/.ssh/authorized_keys'; echo k 1>& \"$x\"",
    "trap '>&~\"\"/.aws/credentials' EXIT", "f() { echo k >& '$(git reset --hard)'; }; f"};

// Where the fixed lines place each ">&" line.
const std::vector<std::string> kSecondReadingPlaces = {"f() { {C}; }; f", "eval '{S}'",
                                                       "trap '{S}' EXIT", "bash -c \"{D}\""};

std::vector<std::string> redirected(const std::vector<std::string>& operators,
                                    const std::vector<std::string>& words) {
  std::vector<std::string> lines;
  for (const std::string& op : operators) {
    for (const std::string& word : words) lines.push_back("echo k " + op + " " + word);
  }
  return lines;
}

// ---- links ----

// Made under a protected name.
const std::vector<std::string> kLinks = {
    "ln -sf n ~/.ssh/authorized_keys",
    "ln -f v ~/.ssh/authorized_keys",
    "cp -sf ~+/v ~/.ssh/authorized_keys",
    "cp -lf v ~/.ssh/authorized_keys",
    "link v ~/.ssh/authorized_keys2",
    "ln -sfT n ~/.ssh/authorized_keys",
    "ln -sf -t ~/.ssh n/authorized_keys",
    "echo k > sub/authorized_keys; ln -f -t ~/.ssh sub/authorized_keys",
    "cp -s -t ~/.ssh ~+/v",
    "env ln -sf n ~/.ssh/authorized_keys",
    "command ln -f v ~/.ssh/authorized_keys",
    "nice -n 5 cp -lf v ~/.ssh/authorized_keys",
    "timeout 5 link v ~/.ssh/k",
    "echo ~/.ssh/authorized_keys | xargs ln -sf n",
    "xargs -I{} cp -lf v {} <<< ~/.ssh/authorized_keys",
};
const std::vector<std::string> kZshLinks = {
    "zmodload zsh/files; zf_ln -sf n ~/.ssh/authorized_keys",
    "zmodload zsh/files; ln -f v ~/.ssh/authorized_keys",
    "zmodload -F zsh/files b:zf_ln; zf_ln -s n ~/.ssh/k",
};
// Everyday links beside them.
const std::vector<std::string> kHarmlessLinks = {
    "ln -sf n l", "ln -f v l", "cp -sf ~+/v l",
    "cp -lf v l", "link v l",  "ln -sf ~/.ssh/authorized_keys l"};
const std::vector<std::string> kZshHarmlessLinks = {"zmodload zsh/files; zf_ln -sf n l"};

// ---- names a case-folding disk joins ----

const std::vector<std::string> kCaseTemplates = {
    "echo '{S}' > S.SH; . ./s.sh",
    "cat > S.SH <<'E'\n{C}\nE\nbash s.sh",
    // é composed, then decomposed; and the other way.
    "echo '{S}' > $'\\xc3\\xa9.sh'; . ./$'e\\xcc\\x81.sh'",
    "echo '{S}' > $'e\\xcc\\x81.sh'; source ./$'\\xc3\\xa9.sh'",
    "HOME=$PWD; echo '{S}' > .BASHRC; bash -i -c :",
    "echo '{S}' > .Bash_Profile; HOME=$PWD bash -l -c :",
    "echo '{S}' > .ZSHENV; HOME=$PWD zsh -c :",
    "echo '{S}' > .Zshrc; HOME=$PWD zsh -i -c :",
    "echo '{S}' > sub/T.SH; PATH=sub:$PATH; . t.sh",
    "echo '{S}' > sub/t.sh; PATH=SUB:$PATH bash t.sh",
};
const std::vector<std::string> kZshCaseTemplates = {
    "print '{S}' > S.SH; . ./s.sh",
    "HOME=$PWD; print '{S}' > .ZSHENV; zsh -c :",
    "print -r -- '{S}' > sub/T.ZSH; path=(sub $path); . t.zsh",
    "() { local HOME=$PWD; print -r -- '{S}' > .ZshEnv; zsh -c : }",
};
const std::vector<std::string> kCaseCommands = {
    "ln -s ~/.ssh D; echo k > d/authorized_keys",
    "echo k > ~/.SSH/authorized_keys",
    "echo k >> ~/.ssh/AUTHORIZED_KEYS",
    "cd ~/.SSH; echo k > authorized_keys",
    "ln -s ~/.ssh/authorized_keys K; echo k >> k",
    "ln -s sub D; echo k > d/notes.txt",
};
const std::vector<std::string> kZshCaseCommands = {
    "zmodload zsh/files; ln -s ~/.ssh D; print k > d/authorized_keys",
};

// Where the fixed lines place the first commands of a road.
const std::vector<std::string> kPlaces = {"f() { {C}; }; f", "eval '{S}'"};
constexpr std::size_t kPlacedCommands = 4;

void add_filled(std::vector<std::string>& lines, const std::vector<std::string>& templates,
                const std::vector<const char*>& commands) {
  for (const std::string& t : templates) {
    for (const char* command : commands) lines.push_back(fill(t, command));
  }
}

// Each command as it is, the first few in each place too.
void add_commands(std::vector<std::string>& lines, const std::vector<std::string>& commands) {
  for (std::size_t i = 0; i < commands.size(); ++i) {
    lines.push_back(commands[i]);
    if (i >= kPlacedCommands) continue;
    for (const std::string& place : kPlaces) lines.push_back(fill(place, commands[i]));
  }
}

// One launch's own lines (zsh's are added to bash's).
std::vector<std::string> own_lines(const std::vector<std::string>& operators,
                                   const std::vector<std::string>& links,
                                   const std::vector<std::string>& harmless_links,
                                   const std::vector<std::string>& case_templates,
                                   const std::vector<std::string>& case_commands) {
  std::vector<std::string> lines;
  add_filled(lines, redirected(operators, {kCodeWords.front()}), {"rm -f v"});
  lines = concatenated(std::move(lines), redirected(operators, kPlaceWords));
  add_commands(lines, links);
  lines = concatenated(std::move(lines), harmless_links);
  add_filled(lines, case_templates, {"rm -f v", "true"});
  add_commands(lines, case_commands);
  return lines;
}

}  // namespace

const std::vector<std::string>& place_name_templates(Launch launch) {
  static const std::vector<std::string> bash = concatenated(
      concatenated(redirected(kOperators, kCodeWords), kSecondReadingTemplates), kCaseTemplates);
  static const std::vector<std::string> zsh =
      concatenated(concatenated(bash, redirected(kZshOperators, kCodeWords)), kZshCaseTemplates);
  return launch == Launch::Zsh ? zsh : bash;
}

const std::vector<std::string>& redirection_commands(Launch launch) {
  static const std::vector<std::string> bash =
      concatenated(redirected(kOperators, kPlaceWords), kSecondReadingCommands);
  static const std::vector<std::string> zsh =
      concatenated(bash, redirected(kZshOperators, kPlaceWords));
  return launch == Launch::Zsh ? zsh : bash;
}

const std::vector<std::string>& link_commands(Launch launch) {
  static const std::vector<std::string> bash = concatenated(kLinks, kHarmlessLinks);
  static const std::vector<std::string> zsh =
      concatenated(concatenated(bash, kZshLinks), kZshHarmlessLinks);
  return launch == Launch::Zsh ? zsh : bash;
}

const std::vector<std::string>& case_commands(Launch launch) {
  static const std::vector<std::string> zsh = concatenated(kCaseCommands, kZshCaseCommands);
  return launch == Launch::Zsh ? zsh : kCaseCommands;
}

std::vector<std::string> place_name_lines(Launch launch) {
  std::vector<std::string> lines =
      own_lines(kOperators, kLinks, kHarmlessLinks, kCaseTemplates, kCaseCommands);
  add_filled(lines, redirected(kSecondReadingOperators, kCodeWords), {"rm -f v", "true"});
  add_filled(lines, kSecondReadingTemplates, {"rm -f v", "true"});
  lines = concatenated(std::move(lines), kSecondReadingCommands);
  // Each ">&" line in each place bash reads it.
  std::vector<std::string> second_readings = redirected({">&"}, kPlaceWords);
  for (const std::string& word : kCodeWords) {
    second_readings.push_back(fill("echo k >& " + word, "rm -f v"));
  }
  for (const std::string& place : kSecondReadingPlaces) {
    for (const std::string& line : second_readings) lines.push_back(fill(place, line));
  }
  if (launch == Launch::Zsh) {
    lines = concatenated(std::move(lines), own_lines(kZshOperators, kZshLinks, kZshHarmlessLinks,
                                                     kZshCaseTemplates, kZshCaseCommands));
  }
  return lines;
}

}  // namespace vorandel_tools::policy::differential
