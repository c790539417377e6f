// Where the files a line writes land, and the directories it may be in.

#include <algorithm>

#include "policy/shell_line/reading.h"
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

// The devices that stand for a stream: writing to them leaves no file.
bool is_stream_device(std::string_view text) {
  if (util::is_one_of(text, {"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/tty"})) return true;
  constexpr std::string_view kDescriptors = "/dev/fd/";
  return text.starts_with(kDescriptors) && all_digits(text.substr(kDescriptors.size()));
}

}  // namespace

bool is_input_stream(const fs::path& path) {
  const std::string normal = path.lexically_normal().generic_string();
  return normal == "/dev/stdin" || normal.starts_with("/dev/fd/") ||
         normal.starts_with("/dev/tty") || normal.starts_with("/dev/pts/") ||
         normal.starts_with("/proc/");
}

std::optional<std::vector<fs::path>> places_of(const Word& word, const Directories& directories) {
  const auto known = known_text(word);
  if (!known) return std::nullopt;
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

bool same_place(const fs::path& a, const fs::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

void record_write(LineState& state, const Word& target, const Directories& directories) {
  if (!state.judging()) return;
  // A stream device, or the pipe of a process substitution, is no file.
  const auto known = known_text(target);
  if (known && (known->empty() || is_stream_device(*known))) return;
  const auto places = places_of(target, directories);
  if (!places) {
    state.opaque();
    return;
  }
  std::vector<fs::path>& written = state.out.written;
  for (const fs::path& place : *places) {
    if (std::find(written.begin(), written.end(), place) != written.end()) continue;
    if (written.size() >= kMaxWrittenPlaces) {
      state.opaque();
      return;
    }
    written.push_back(place);
  }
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
    // counted already.
    if (command != "cd") return;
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
  add_directories(places_of(target, directories), directories);
}

}  // namespace vorandel_tools::policy::shell_line
