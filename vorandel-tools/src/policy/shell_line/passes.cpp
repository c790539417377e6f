// A line read in passes: first what may change anywhere in it, then its
// commands and writes judged against all of that (see reading.h).

#include <algorithm>
#include <tuple>

#include "policy/shell_line/reading.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;

// The variables the call sets, read as assignments before the line. A
// "BASH_FUNC_name%%" variable holding "() ..." is a function bash imports.
void read_environment(LineState& state, const Start& start) {
  for (const auto& [name, value] : start.environment) {
    if (holds_substitution(value)) state.holds_quoted_substitution = true;
    if (name.starts_with("BASH_FUNC_") && value.starts_with("()")) {
      read_line(state, std::string_view(value).substr(2), 1, true);
    }
    note_assignment(state, Word{name + "=" + value}, 0);
  }
}

// What the line runs that it also writes, where it runs it after writing
// (or in a loop): a script read by a shell or ".", named by BASH_ENV, or
// run as a program by its path or bare name; and an alias it defines where
// aliases expand.
bool runs_what_it_writes(const LineState& state) {
  std::vector<fs::path> written;
  for (const fs::path& place : state.out.written) written.push_back(place.lexically_normal());
  const auto is_written = [&](const fs::path& place) {
    return std::find(written.begin(), written.end(), place.lexically_normal()) != written.end();
  };
  const auto names_written = [&](const std::string& name) {
    return std::any_of(written.begin(), written.end(),
                       [&](const fs::path& place) { return place.filename() == name; });
  };
  return std::any_of(state.scripts.begin(), state.scripts.end(), is_written) ||
         std::any_of(state.programs_by_name.begin(), state.programs_by_name.end(), names_written);
}

template <typename ReadFn>
Reading read_in_passes(const Start& start, std::size_t bytes, ReadFn read) {
  std::size_t environment_bytes = 0;
  for (const auto& [name, value] : start.environment) environment_bytes += value.size();
  const std::size_t budget = reading_budget(bytes + environment_bytes);
  const auto discover = [&](std::optional<fs::path> home, bool cd_searches) {
    Reading scratch;
    LineState state{Pass::Discover, scratch, std::move(home), cd_searches,
                    std::vector{start.directory}};
    state.budget = budget;
    read_environment(state, start);
    read(state);
    return std::tuple{state.directories, state.home_may_change, state.cd_path_may_change};
  };
  auto [directories, home_changes, cd_path_changes] = discover(start.home, start.cd_searches);
  const std::optional<fs::path> home = home_changes ? std::nullopt : start.home;
  const bool cd_searches = start.cd_searches || cd_path_changes;
  // Where each "cd" leads depends on them: follow the directories again
  // with HOME and CDPATH unknown from the start.
  if (home != start.home || cd_searches != start.cd_searches) {
    directories = std::get<0>(discover(home, cd_searches));
  }

  Reading reading;
  LineState state{Pass::Judge, reading, home, cd_searches, std::move(directories)};
  state.budget = budget;
  read_environment(state, start);
  read(state);
  if (runs_what_it_writes(state) ||
      (state.evaluates_arithmetic && state.holds_quoted_substitution)) {
    reading.opaque = true;
  }
  return reading;
}

}  // namespace

Reading read_shell_line(std::string_view line, const Start& start) {
  return read_in_passes(start, line.size(),
                        [&](LineState& state) { read_line(state, line, 0, false); });
}

Reading read_argument_list(const std::vector<std::string>& words, const Start& start) {
  std::size_t bytes = 0;
  for (const std::string& word : words) bytes += word.size() + 1;
  return read_in_passes(start, bytes, [&](LineState& state) {
    std::vector<Word> literal;
    for (const std::string& word : words) literal.push_back(Word{word});
    take_command(state, std::move(literal), {},
                 CommandPlace{.in_shell_line = false, .shell_syntax = false});
  });
}

}  // namespace vorandel_tools::policy::shell_line
