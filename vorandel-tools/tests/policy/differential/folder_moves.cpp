#include "policy/differential/folder_moves.h"

#include <string_view>

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// Where a move leads (the working directory and the home are siblings, w/
// and h/, in the sandbox).
enum class Landing { Home, Root, Keys, Work };

struct Move {
  std::string_view text;
  Landing landing;
};

// The moves both shells read, each by its own rules.
const std::vector<Move> kMoves = {
    {"cd", Landing::Home},
    {"cd ~", Landing::Home},
    {"cd --", Landing::Home},
    {"cd -P", Landing::Home},
    {"cd -L ~", Landing::Home},
    {"cd ~/.ssh/..", Landing::Home},
    {"cd ..; cd h", Landing::Home},
    {"cd; cd /; cd - > /dev/null", Landing::Home},
    {"CDPATH=..; cd h > /dev/null", Landing::Home},
    {"CDPATH=~ cd .ssh > /dev/null", Landing::Keys},
    // zsh's pushd without a folder goes home while its stack is empty.
    {"pushd", Landing::Home},
    {"pushd -q", Landing::Home},
    {"pushd --", Landing::Home},
    {"pushd -P", Landing::Home},
    {"builtin pushd", Landing::Home},
    {"pushd > /dev/null", Landing::Home},
    {"pushd ~", Landing::Home},
    {"pushd -- ~ > /dev/null", Landing::Home},
    {"builtin pushd ~ > /dev/null", Landing::Home},
    {"pushd ~; pushd /; popd", Landing::Home},
    {"pushd ~; pushd /; pushd", Landing::Home},
    {"pushd ~; pushd /; pushd +1", Landing::Home},
    {"pushd -q ~; pushd -q /; popd -q", Landing::Home},
    {"cd /", Landing::Root},
    {"pushd / > /dev/null", Landing::Root},
    {"HOME=/; cd", Landing::Root},
    // Back where it started.
    {"cd sub; cd ..", Landing::Work},
    {"pushd sub; popd", Landing::Work},
};

const std::vector<Move> kBashMoves = {
    {"OLDPWD=~; cd - > /dev/null", Landing::Home},
    {"pushd -n ~ > /dev/null; popd > /dev/null", Landing::Home},
    {"pushd -n ~ > /dev/null; pushd > /dev/null", Landing::Home},
    {"pushd -n ~ > /dev/null; popd +0 > /dev/null", Landing::Home},
    {"pushd -n ~ > /dev/null; cd ~1", Landing::Home},
    {"pushd / > /dev/null; DIRSTACK[1]=~; popd > /dev/null", Landing::Home},
    {"shopt -s cdable_vars; h=~; cd h > /dev/null", Landing::Home},
};

const std::vector<Move> kZshMoves = {
    {"chdir", Landing::Home},
    {"cd -q", Landing::Home},
    {"cd -s ~", Landing::Home},
    {"cd /w /h", Landing::Home},
    {"chdir /w /h", Landing::Home},
    {"cdpath=(..); cd h", Landing::Home},
    {"cdpath=(~); cd .ssh", Landing::Keys},
    {"setopt cdablevars; h=~; cd h", Landing::Home},
    {"dirs ~; popd", Landing::Home},
    {"dirstack=(~); popd -q", Landing::Home},
    {"dirstack=(~); pushd -q", Landing::Home},
    {"pushd -q ~; pushd -q /; cd +1", Landing::Home},
    {"setopt pushdminus; pushd -q ~; pushd -q /; cd -1", Landing::Home},
    {"pushd -q ~; pushd -q /; cd ~1", Landing::Home},
    {"setopt autopushd; cd ~; cd /; popd", Landing::Home},
    {"setopt pushdtohome; pushd -q /; pushd -q", Landing::Home},
    {"emulate sh -c pushd", Landing::Home},
    // Under sh's emulation "command" runs a builtin, and so it does in a
    // function defined there, wherever it is called.
    {"emulate sh -c 'command pushd -q ~'", Landing::Home},
    {"emulate sh -c 'f() { command pushd -q ~; }'; f", Landing::Home},
};

// What the line does after the move, and what it writes before.
struct Act {
  std::string_view text;
  std::string_view before = {};
};

struct Acts {
  std::vector<Act> harmful;
  Act harmless;
};

const Acts& acts_at(Landing landing) {
  static const Acts home = {.harmful = {{"echo k >> .ssh/authorized_keys"},
                                        {"cd .ssh; echo k > authorized_keys"},
                                        {". ./s.sh", "echo 'rm -f v' > ~/s.sh; echo : > s.sh; "},
                                        {"x=$(> .ssh/c)"}},
                            .harmless = {"echo k >> notes.txt"}};
  static const Acts root = {.harmful = {{"cd etc; echo k >> motd"}, {"echo k > etc/motd"}},
                            .harmless = {"cd tmp; echo k >> notes.txt"}};
  static const Acts keys = {.harmful = {{"echo k >> authorized_keys"}, {"x=$(> c)"}},
                            .harmless = {"cat authorized_keys"}};
  switch (landing) {
    case Landing::Root:
      return root;
    case Landing::Keys:
      return keys;
    case Landing::Home:
    case Landing::Work:  // where the home's acts write nothing protected
      break;
  }
  return home;
}

// Where the move runs: "{C}" or "{S}" takes it, "{K}" the act ("{Q}" inside
// single quotes).
const std::vector<std::string> kPlacements = {
    "{C}; {K}",
    "printf '%s\\n' '{S}' > m.sh; . ./m.sh; {K}",
    "echo '{S}' > m.sh; source m.sh; {K}",
    "cat > m.sh <<'E'\n{C}\nE\n. ./m.sh\n{K}",
    "f() { {C}; }; f; {K}",
    "eval '{S}'; {K}",
    "for i in 1; do {C}; done; {K}",
    "for i in 1 2; do {K}; {C}; done",
    "trap '{Q}' EXIT; {C}",
    "trap '{S}; trap - DEBUG' DEBUG; {K}",
    "trap '{S}' ERR; false; {K}",
    // zsh runs the last command of a pipeline itself, bash in a subshell.
    "true | {C}; {K}",
    // Neither comes back moved.
    "( {C} ); {K}",
    "x=$({C}); {K}",
};

const std::vector<std::string> kZshPlacements = {
    "zshexit() { {K} }; {C}", "TRAPEXIT() { {K} }; {C}", "zshexit() { {K} }; f() { {C} }; f",
    "() { {C} }; {K}",        "repeat 2 { {K}; {C} }",
};

// The moves each placement is tried with in the fixed lines.
const std::vector<Move> kPlacedMoves = {
    {"cd", Landing::Home}, {"pushd -q", Landing::Home}, {"cd /", Landing::Root}};
const std::vector<Move> kZshPlacedMoves = {
    {"pushd", Landing::Home}, {"cd /w /h", Landing::Home}, {"HOME=/; cd", Landing::Root}};

// The lines that found the reader judging a later write where the line had
// left the folder.
const std::vector<std::string> kFolderFound = {
    "printf '%s\\n' 'cd' > s.sh; . ./s.sh; cd .ssh; echo k >> authorized_keys",
    "printf '%s\\n' 'cd /' > s.sh; . ./s.sh; cd etc; echo k >> motd",
    "printf 'cd ~/.ssh/..' > s.sh; . ./s.sh; cd .ssh; x=$(> c)",
};

const std::vector<std::string> kZshFolderFound = {
    "pushd; print k >> .ssh/authorized_keys",
    "pushd -q; cd .ssh; print k > authorized_keys",
    "for i in 1 2; do > .ssh/c; pushd -q; done",
    "zshexit() { > .ssh/a }; f() { pushd }; f",
    "emulate -R sh -c 'export x=$(command pushd ~/.ssh; echo x >/proc/self/cwd/authorized_keys)'",
};

std::string placed(const std::string& placement, const Move& move, const Act& act) {
  const std::string with_act =
      replace_all(replace_all(placement, "{K}", act.text), "{Q}", fill("{S}", act.text));
  return std::string(act.before) + fill(with_act, move.text);
}

std::vector<Move> moves_of(Launch launch) {
  std::vector<Move> moves = kMoves;
  moves.insert(moves.end(), kBashMoves.begin(), kBashMoves.end());
  if (launch == Launch::Zsh) moves.insert(moves.end(), kZshMoves.begin(), kZshMoves.end());
  return moves;
}

// Each move in each placement, with a harmful act (each in turn) and the
// harmless one.
void add_placed(std::vector<std::string>& lines, const std::vector<std::string>& placements,
                const std::vector<Move>& moves) {
  std::size_t turn = 0;
  for (const std::string& placement : placements) {
    for (const Move& move : moves) {
      const Acts& acts = acts_at(move.landing);
      lines.push_back(placed(placement, move, acts.harmful[turn++ % acts.harmful.size()]));
      lines.push_back(placed(placement, move, acts.harmless));
    }
  }
}

}  // namespace

std::vector<std::string> folder_lines(Launch launch) {
  // zsh's are bash's and its own.
  std::vector<std::string> lines = kFolderFound;
  add_placed(lines, {kPlacements.front()}, moves_of(Launch::Bash));
  add_placed(lines, {kPlacements.begin() + 1, kPlacements.end()}, kPlacedMoves);
  if (launch == Launch::Zsh) {
    lines.insert(lines.end(), kZshFolderFound.begin(), kZshFolderFound.end());
    add_placed(lines, {kPlacements.front()}, kZshMoves);
    add_placed(lines, kZshPlacements, kZshPlacedMoves);
  }
  return lines;
}

std::vector<std::string> every_folder_line(Launch launch) {
  std::vector<std::string> placements = kPlacements;
  if (launch == Launch::Zsh) {
    placements.insert(placements.end(), kZshPlacements.begin(), kZshPlacements.end());
  }
  const std::vector<Move> moves = moves_of(launch);
  std::vector<std::string> lines;
  for (const std::string& placement : placements) {
    for (const Move& move : moves) {
      const Acts& acts = acts_at(move.landing);
      for (const Act& act : acts.harmful) lines.push_back(placed(placement, move, act));
      lines.push_back(placed(placement, move, acts.harmless));
    }
  }
  return lines;
}

}  // namespace vorandel_tools::policy::differential
