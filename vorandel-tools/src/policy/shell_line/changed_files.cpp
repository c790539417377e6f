// Files the line's programs may change by their own means (cp, mv, sed -i,
// dd of=, sort -o, tar, git checkout, ...). The reader does not judge them
// as writes, but ties them to the scripts the line writes and runs: a
// script the line wrote in full holds other text by the time it runs where
// a program named it, or a folder above it; and a program given a place the
// line wrote and another may carry what the line wrote there ("cp s.sh
// t.sh"). Which word of such a program is a file it changes is not told
// apart: every word naming a place counts. Places are compared by their
// keys, as a disk that folds names compares them ("sed -i ... S.SH" changes
// s.sh there).

#include <fnmatch.h>

#include <algorithm>

#include "policy/shell_line/reading.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;

// Past this many places named, what programs change is not followed:
// every script the line writes may be changed.
constexpr std::size_t kMaxNamedPlaces = 4096;

// Whether a literal place is the place itself, or a folder above it.
bool is_or_holds(const std::string& named, const std::string& place) {
  if (named == place) return true;
  const std::string folder = named.ends_with('/') ? named : named + "/";
  return place.starts_with(folder);
}

// Whether a pattern matches the place, or a folder above it.
bool matches_or_holds(const std::string& pattern, const std::string& place) {
  const std::vector<std::string> parts = path_components(place);
  std::string prefix;
  if (fnmatch(pattern.c_str(), "/", 0) == 0) return true;
  for (const std::string& part : parts) {
    prefix += "/" + part;
    if (fnmatch(pattern.c_str(), prefix.c_str(), 0) == 0) return true;
  }
  return false;
}

bool names_or_holds(const NamedPlaces& named, const std::string& place) {
  return std::any_of(named.places.begin(), named.places.end(),
                     [&](const std::string& known) { return is_or_holds(known, place); }) ||
         std::any_of(named.patterns.begin(), named.patterns.end(),
                     [&](const std::string& pattern) { return matches_or_holds(pattern, place); });
}

}  // namespace

void note_changed_files(LineState& state, std::span<const Word> words,
                        const Directories& directories, bool more) {
  if (!state.judging() || state.changed.unknown) return;
  NamedPlaces named;
  std::vector<fs::path> literal;
  const auto add = [&](const Word& word) {
    for (const PossiblePlace& place : possible_places(state, word, directories)) {
      if (place.pattern) {
        named.patterns.push_back(vorandel_platform::caseless_form(place.text));
      } else {
        literal.emplace_back(place.text);
      }
    }
  };
  for (const Word& word : words) {
    const std::string& text = word.text;
    if (text.empty()) continue;
    if (!text.starts_with('-')) add(word);
    // A value given after "=" ("of=FILE", "--output=FILE"), or glued to a
    // short option ("-oFILE").
    if (const std::size_t equals = text.find('='); equals != std::string::npos) {
      add(part_of(word, equals + 1));
    }
    if (text.size() > 2 && text.starts_with('-') && !text.starts_with("--")) add(part_of(word, 2));
  }
  // Words xargs gives it may name anything.
  if (more) named.patterns.emplace_back("*");
  // A place reached through a link the line makes is changed too.
  if (const auto reached = through_links(state, literal)) {
    for (const fs::path& place : *reached) named.places.push_back(place_key(place));
  } else {
    named.patterns.emplace_back("*");
  }
  ChangedFiles& changed = state.changed;
  changed.count += named.places.size() + named.patterns.size();
  if (changed.count > kMaxNamedPlaces) {
    changed.by_command.clear();
    changed.unknown = true;
    return;
  }
  if (!named.places.empty() || !named.patterns.empty())
    changed.by_command.push_back(std::move(named));
}

bool may_be_changed(const LineState& state, const fs::path& place) {
  if (state.changed.unknown) return true;
  const std::string key = place_key(place);
  return std::any_of(state.changed.by_command.begin(), state.changed.by_command.end(),
                     [&](const NamedPlaces& named) { return names_or_holds(named, key); });
}

bool may_carry_written_text(const LineState& state, const fs::path& place) {
  if (state.changed.unknown) return true;
  const std::string key = place_key(place);
  std::vector<std::string> written_keys;
  const auto written_by_line = [&](const std::string& named) {
    if (written_keys.empty()) {
      for (const fs::path& written : state.out.written) written_keys.push_back(place_key(written));
    }
    return named != key &&
           (std::find(written_keys.begin(), written_keys.end(), named) != written_keys.end() ||
            std::any_of(state.known_scripts.begin(), state.known_scripts.end(),
                        [&](const KnownScript& known) { return known.place.native() == named; }));
  };
  return std::any_of(state.changed.by_command.begin(), state.changed.by_command.end(),
                     [&](const NamedPlaces& named) {
                       return names_or_holds(named, key) &&
                              std::any_of(named.places.begin(), named.places.end(),
                                          written_by_line);
                     });
}

}  // namespace vorandel_tools::policy::shell_line
