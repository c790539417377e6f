// Where the files a line writes land, and the directories it may be in.

#include <algorithm>

#include "policy/shell_line/reading.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;

// More directories than this, and the places below them are not followed.
constexpr std::size_t kMaxDirectories = 16;
// A line writing more distinct places than this is not judged place by place.
constexpr std::size_t kMaxWrittenPlaces = 64;

// Adds the places to the directories the line may be in.
void add_directories(const std::optional<std::vector<fs::path>>& places, Directories& directories) {
  if (!places || !directories) {
    directories.reset();
    return;
  }
  for (const fs::path& place : *places) {
    if (std::find(directories->begin(), directories->end(), place) == directories->end()) {
      directories->push_back(place);
    }
  }
  if (directories->size() > kMaxDirectories) directories.reset();
}

bool same_text(const fs::path& a, const fs::path& b) { return a.native() == b.native(); }
bool same_text(const LinkPlace& a, const LinkPlace& b) {
  return same_text(a.place, b.place) && a.folder_not_followed == b.folder_not_followed;
}

// Adds a place not there yet; too many to judge one by one, and the line
// is unreadable.
template <typename Place>
void add_once(LineState& state, std::vector<Place>& places, const Place& place) {
  if (std::any_of(places.begin(), places.end(),
                  [&](const Place& known) { return same_text(known, place); })) {
    return;
  }
  if (places.size() >= kMaxWrittenPlaces) {
    state.opaque();
    return;
  }
  places.push_back(place);
}

// The devices a write leaves no file in.
bool is_stream_device(const fs::path& place) {
  // Every place written asks: most name no "dev" folder, and need no normalizing.
  if (place.native().find("/dev") == std::string::npos) return false;
  return util::is_one_of(place.lexically_normal().string(),
                         {"/dev/null", "/dev/tty", "/dev/zero", "/dev/full"});
}

// The text of a place a word names, where "$$" and "$BASHPID" right after
// "/proc/" name the line's own process ("/proc/$$/fd/1"); none when some
// part of it is known only when the line runs, or the shell may split it
// (a process's number splits only where the line sets IFS).
std::optional<std::string> place_text(const LineState& state, const Word& word) {
  if (!may_split(word)) {
    if (const auto known = known_text(word)) return known;
  }
  if (word.globs || word.pieces.empty()) return std::nullopt;
  std::string text;
  for (const Piece& piece : word.pieces) {
    const bool own_process =
        piece.kind == Piece::Kind::Variable && (piece.text == "$" || piece.text == "BASHPID") &&
        text.ends_with("/proc/") && (!piece.split || !state.variables.contains("IFS"));
    if (own_process) {
      text += "self";
    } else if (piece.kind == Piece::Kind::Literal && !piece.split) {
      text += piece.text;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

// Every text a word naming a place may have, as possible_place_texts
// gives them, but with the digits of a number the line computes left as
// kDigitsMark.
std::vector<PossiblePlace> place_texts_with_digits(const LineState& state, const Word& word) {
  // Literal text that stands for what a program fills in when it runs
  // (find's and xargs' "{}") may be any name.
  const bool filled_in =
      word.any_output && !word.globs &&
      std::all_of(word.pieces.begin(), word.pieces.end(),
                  [](const Piece& piece) { return piece.kind == Piece::Kind::Literal; });
  if (filled_in) return {{"*", true}};
  std::vector<PossiblePlace> texts;
  for (const PossibleText& text : possible_texts(state, word)) {
    // A value a glob found stands as its pattern ("for d in ~/.ss*"); one
    // holding a glob's characters globs again where the shell splits it
    // (quoted, or in zsh, it is its text).
    const bool globbed = may_split(word) && text.text.find_first_of("*?[") != std::string::npos;
    if (!text.text.empty()) texts.push_back({text.text, text.any_part || word.globs || globbed});
  }
  return texts;
}

// Every name a word may give a place written (an empty one names none):
// its text, or each text the line's values may give it where they can all
// be listed and none is a pattern; a number the line computes stays
// kDigitsMark. None when they cannot be known.
std::optional<std::vector<std::string>> place_names(const LineState& state, const Word& word) {
  if (const auto text = place_text(state, word)) {
    if (text->empty()) return std::vector<std::string>{};
    return std::vector{*text};
  }
  std::vector<std::string> names;
  for (const PossiblePlace& name : place_texts_with_digits(state, word)) {
    if (name.pattern) return std::nullopt;
    if (std::find(names.begin(), names.end(), name.text) == names.end()) names.push_back(name.text);
  }
  return names;
}

// Notes the files a name made with a number the line computes may be, as
// patterns of their place_keys (its other characters stand for themselves).
void note_digits_named_write(LineState& state, const std::string& name,
                             const Directories& directories) {
  const auto pattern_of = [](std::string_view text) {
    std::string pattern;
    for (const char c : text) {
      if (c == kDigitsMark) {
        pattern += '*';
        continue;
      }
      if (contains("*?[\\", c)) pattern += '\\';
      pattern += c;
    }
    return pattern;
  };
  const auto note = [&](const std::string& place) {
    state.digits_named_writes.push_back(pattern_of(place_key(fs::path(place))));
  };
  if (name.starts_with('/')) {
    note(name);
  } else if (directories) {
    for (const fs::path& directory : *directories) note(directory.string() + "/" + name);
  }
}

}  // namespace

std::optional<std::vector<fs::path>> files_reached(
    LineState& state, const std::vector<fs::path>& places, const Directories& directories,
    std::span<const std::size_t> links_not_followed) {
  constexpr int kMaxRounds = 4;
  std::vector<fs::path> reached;
  std::vector<fs::path> pending = places;
  for (int round = 0; !pending.empty(); ++round) {
    if (round == kMaxRounds) return std::nullopt;
    std::vector<fs::path> named;
    for (fs::path& place : pending) {
      if (!is_process_relative(place.native())) {
        named.push_back(std::move(place));
        continue;
      }
      // Opened again through the process's own name for it.
      const auto through = process_relative_places(state, place.native(), directories);
      if (!through) return std::nullopt;
      named.insert(named.end(), through->begin(), through->end());
    }
    auto linked = through_links(state, std::move(named), links_not_followed);
    if (!linked) return std::nullopt;
    pending.clear();
    for (fs::path& place : *linked)
      (is_process_relative(place.native()) ? pending : reached).push_back(std::move(place));
  }
  return reached;
}

bool is_input_stream(const fs::path& path) {
  const std::string normal = path.lexically_normal().generic_string();
  return normal == "/dev/stdin" || normal.starts_with("/dev/fd/") ||
         normal.starts_with("/dev/tty") || normal.starts_with("/dev/pts/") ||
         normal.starts_with("/proc/");
}

std::optional<std::vector<fs::path>> places_of(const Word& word, const Directories& directories) {
  const auto known = known_text(word);
  // A number the line computes may name another folder, or a link.
  if (!known || known->find(kDigitsMark) != std::string::npos) return std::nullopt;
  // Joined as text: the policy normalises each place as the write tool's
  // paths are ("a//b", "a/./b", and ".." through links).
  const std::string& text = *known;
  if (text.starts_with('/')) return std::vector{fs::path(text)};
  if (!directories) return std::nullopt;
  std::vector<fs::path> places;
  for (const fs::path& directory : *directories)
    places.push_back(fs::path(directory.string() + "/" + text));
  return places;
}

std::vector<PossiblePlace> placed_below(const PossiblePlace& text, const Directories& directories) {
  if (text.text.starts_with('/')) return {text};
  std::vector<PossiblePlace> places;
  if (text.pattern && text.text.starts_with('*')) places.push_back(text);
  if (!directories) {
    places.push_back({"*/" + text.text, true});
    return places;
  }
  for (const fs::path& directory : *directories)
    places.push_back({directory.string() + "/" + text.text, text.pattern});
  return places;
}

std::vector<PossiblePlace> possible_place_texts(const LineState& state, const Word& word) {
  std::vector<PossiblePlace> texts = place_texts_with_digits(state, word);
  // A number the line computes may be any digits, and a file find finds
  // any file at or below where it starts: such a name is a pattern.
  for (PossiblePlace& text : texts) {
    if (text.text.find(kDigitsMark) == std::string::npos &&
        text.text.find(kBelowMark) == std::string::npos) {
      continue;
    }
    std::replace(text.text.begin(), text.text.end(), kDigitsMark, '*');
    std::replace(text.text.begin(), text.text.end(), kBelowMark, '*');
    text.pattern = true;
  }
  return texts;
}

std::vector<PossiblePlace> possible_places(const LineState& state, const Word& word,
                                           const Directories& directories) {
  std::vector<PossiblePlace> places;
  for (const PossiblePlace& text : possible_place_texts(state, word)) {
    const auto below = placed_below(text, directories);
    places.insert(places.end(), below.begin(), below.end());
  }
  return places;
}

std::string place_key(const fs::path& place) {
  return vorandel_platform::caseless_form(place.lexically_normal().string());
}

std::string folder_key(const fs::path& folder) {
  std::string key = place_key(folder);
  while (key.size() > 1 && key.ends_with('/')) key.pop_back();
  return key;
}

std::vector<std::string> path_components(std::string_view text) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('/', at), text.size());
    const std::string_view part = text.substr(at, end - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  return parts;
}

namespace {

// A write to a file find finds below a place it starts from ("{}", or
// "{}.bak" beside it): that place and every file below it (below its
// folder where text follows the mark) are written. A link the line makes
// may stand anywhere below it: where the line makes one, the write is not
// followed. False where it cannot be.
bool record_write_below(LineState& state, const std::string& name, std::size_t mark,
                        const Directories& directories) {
  if (!state.links_made.empty() || name.find(kBelowMark, mark + 1) != std::string::npos) {
    return false;
  }
  const auto starts = places_of(literal_word(name.substr(0, mark)), directories);
  if (!starts) return false;
  if (!state.judging()) return true;
  const bool beside = mark + 1 < name.size();
  for (const fs::path& start : *starts) {
    const fs::path below = beside ? start.parent_path() : start;
    if (!beside) add_place(state, state.out.written, start);
    add_once(state, state.out.written_below, below);
  }
  return true;
}

}  // namespace

void record_write(LineState& state, const Word& target, const Directories& directories,
                  const std::optional<std::string>& text) {
  if (is_process_substitution(target)) return;
  // The first pass only keeps the scripts written: what it cannot follow
  // the second finds again.
  const auto unreadable = [&] {
    if (state.judging()) state.opaque();
  };
  const auto names = place_names(state, target);
  if (!names) {
    unreadable();
    return;
  }
  std::vector<fs::path> places;
  bool digits_named = false;
  for (std::string name : *names) {
    if (const std::size_t mark = name.find(kBelowMark); mark != std::string::npos) {
      if (!record_write_below(state, name, mark, directories)) {
        unreadable();
        return;
      }
      continue;
    }
    if (name.find(kDigitsMark) != std::string::npos) {
      digits_named = true;
      // A file named with a number the line computes ("log-$(date +%F).txt")
      // is some file in its folder, where no link the line makes may stand
      // at it: a write there is judged as a write to the folder's "log-0.txt".
      if (name.find('/', name.find(kDigitsMark)) != std::string::npos ||
          !state.links_made.empty()) {
        unreadable();
        return;
      }
      note_digits_named_write(state, name, directories);
      std::replace(name.begin(), name.end(), kDigitsMark, '0');
    }
    const auto below = places_of(literal_word(name), directories);
    // (A descriptor's number may be any: "/dev/fd/${#x}".)
    if (!below ||
        (digits_named && std::any_of(below->begin(), below->end(), [](const fs::path& place) {
           return is_process_relative(place.native());
         }))) {
      unreadable();
      return;
    }
    places.insert(places.end(), below->begin(), below->end());
  }
  if (places.empty()) return;
  const auto reached = files_reached(state, places, directories);
  if (!reached) {
    unreadable();
    return;
  }
  for (const fs::path& place : *reached) {
    if (is_stream_device(place)) continue;
    // Under a name the line computes, its text is some file's the reader
    // does not name.
    if (!digits_named) record_known_script(state, place, text);
    if (state.judging()) add_place(state, state.out.written, place);
  }
}

void add_place(LineState& state, std::vector<fs::path>& places, const fs::path& place) {
  add_once(state, places, place);
}

void add_place(LineState& state, std::vector<LinkPlace>& places, const LinkPlace& place) {
  add_once(state, places, place);
}

void add_directory(LineState& state, const Word& target, const Directories& from) {
  if (state.judging()) return;
  const auto places = places_of(target, from);
  if (!places) {
    state.directories.reset();
    return;
  }
  add_directories(places, state.directories);
}

void change_directory(LineState& state, const std::vector<Word>& words, std::size_t operand,
                      std::string_view command, const CommandPlace& place) {
  if (state.judging()) return;
  Directories& directories = state.directories;
  // zsh's cd takes the stack's "+N" and "-N" too.
  const bool stack = command != "cd" || place.dialect == Dialect::Zsh;
  // popd goes back to a directory pushd counted, unless the stack was set
  // by hand (DIRSTACK).
  if (command == "popd") {
    if (state.cd_path_may_change) directories.reset();
    return;
  }
  if (operand >= words.size()) {
    // pushd alone swaps the two directories on top of the stack, both
    // counted already unless the stack was set by hand; zsh's goes home
    // while the stack is empty, as cd does.
    if (command != "cd" && state.cd_path_may_change) {
      directories.reset();
      return;
    }
    if (command != "cd" && place.dialect != Dialect::Zsh) return;
    add_directories(state.home ? std::optional(std::vector{*state.home}) : std::nullopt,
                    directories);
    return;
  }
  const Word& target = words[operand];
  const std::string& text = target.text;
  // A cd to a name known only when the line runs leads anywhere.
  if (!is_literal(target)) {
    directories.reset();
    return;
  }
  // pushd's "+N" and "-N" rotate the stack of directories counted already,
  // unless the stack was set by hand.
  if (stack && text.size() > 1 && contains("+-", text.front()) &&
      all_digits(std::string_view(text).substr(1))) {
    if (state.cd_path_may_change) directories.reset();
    return;
  }
  if (text == "." && is_literal(target)) return;
  const bool relative = !text.starts_with('/');
  // Only a path that starts at "/", "." or ".." is taken as it is.
  const bool searched = state.cd_searches && relative && text != ".." && !text.starts_with("./") &&
                        !text.starts_with("../");
  // "-" goes back to a directory the line may have inherited; a relative
  // step that repeats leads further each time.
  if (text == "-" || searched || (relative && place.repeats)) {
    directories.reset();
    return;
  }
  // A cd through a process's own names ("cd /dev/fd/3") leads where they
  // lead, which is not followed.
  const auto places = places_of(target, directories);
  if (places && std::any_of(places->begin(), places->end(), [](const fs::path& place) {
        return is_process_relative(place.string());
      })) {
    directories.reset();
    return;
  }
  add_directories(places, directories);
}

}  // namespace vorandel_tools::policy::shell_line
