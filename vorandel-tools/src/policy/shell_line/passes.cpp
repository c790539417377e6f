// A line read in passes: first what may change anywhere in it, then its
// commands and writes judged against all of that (see reading.h).

#include <fnmatch.h>

#include <algorithm>
#include <map>
#include <set>

#include "policy/shell_line/reading.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;

// The variables the call sets, as assignments before the line (a
// "BASH_FUNC_name%%" variable holding "() ..." is a function bash imports).
void read_environment(LineState& state, const Start& start, const CommandPlace& place) {
  for (const auto& [name, value] : start.environment) {
    Word text = literal_word(value);
    text.holds_code = holds_expansion(value);
    set_environment_variable(state, name, text, place);
  }
}

// What the line runs that it also writes, with no text it gave in full: a
// script read by a shell or ".", named by BASH_ENV, run as a program by its
// path or bare name, or loaded as it is. A name a folding disk joins with
// the one written ("S.SH" for "s.sh") runs what was written there too.
bool runs_what_it_writes(const LineState& state) {
  const auto in_settings_folder = [&](const fs::path& written) {
    const std::string key = place_key(written);
    return std::any_of(state.settings_folders.begin(), state.settings_folders.end(),
                       [&](const std::string& folder) { return key.starts_with(folder + "/"); });
  };
  if (std::any_of(state.out.written.begin(), state.out.written.end(), in_settings_folder)) {
    return true;
  }
  if (state.scripts.empty() && state.runs_by_name.empty()) return false;
  // A line that writes nothing, and whose programs change nothing, runs
  // nothing it wrote.
  if (writes_nothing(state)) return false;
  // A script a program may have changed since holds other text.
  const auto read_in_full = [&](const fs::path& place) {
    const std::string key = place_key(place);
    return !may_be_changed(state, place) &&
           std::any_of(state.known_scripts.begin(), state.known_scripts.end(),
                       [&](const KnownScript& known) {
                         return !known.read_as.empty() && known.place.native() == key;
                       });
  };
  std::set<std::string, std::less<>> written_keys;
  for (const fs::path& written : state.out.written) written_keys.insert(place_key(written));
  const auto digits_named = [&](const std::string& key) {
    return std::any_of(
        state.digits_named_writes.begin(), state.digits_named_writes.end(),
        [&](const std::string& pattern) { return fnmatch(pattern.c_str(), key.c_str(), 0) == 0; });
  };
  // A file find found and handed a writer may be any file below where it
  // started.
  std::vector<std::string> below_keys;
  for (const fs::path& below : state.out.written_below) below_keys.push_back(place_key(below));
  const auto written_below = [&](const std::string& key) {
    return std::any_of(below_keys.begin(), below_keys.end(), [&](const std::string& below) {
      return key == below || key.starts_with(below.ends_with('/') ? below : below + "/");
    });
  };
  const auto is_written = [&](const fs::path& place) {
    const std::string key = place_key(place);
    return written_keys.contains(key) || digits_named(key) || written_below(key) ||
           may_carry_written_text(state, place);
  };
  const bool runs_script =
      std::any_of(state.scripts.begin(), state.scripts.end(), [&](const ScriptRun& run) {
        return is_written(run.place) &&
               (run.kind == ScriptRun::Kind::AsIs || !read_in_full(run.place));
      });
  // What the line wrote, and where a program may have carried it.
  std::vector<fs::path> carried;
  for (const NamedPlaces& named : state.changed.by_command) {
    for (const std::string& place : named.places) {
      if (may_carry_written_text(state, place)) carried.emplace_back(place);
    }
  }
  std::map<std::string, std::vector<const fs::path*>, std::less<>> written_by_name;
  for (const auto* places : {&state.out.written, &carried}) {
    for (const fs::path& place : *places) {
      written_by_name[vorandel_platform::caseless_form(place.filename().string())].push_back(
          &place);
    }
  }
  const auto digits_named_as = [&](const std::string& name) {
    return std::any_of(state.digits_named_writes.begin(), state.digits_named_writes.end(),
                       [&](const std::string& pattern) {
                         const std::string last = pattern.substr(pattern.rfind('/') + 1);
                         return fnmatch(last.c_str(), name.c_str(), 0) == 0;
                       });
  };
  const bool runs_named =
      std::any_of(state.runs_by_name.begin(), state.runs_by_name.end(), [&](const NamedRun& run) {
        const std::string name = vorandel_platform::caseless_form(run.name);
        if (digits_named_as(name)) return true;
        const auto found = written_by_name.find(name);
        return found != written_by_name.end() &&
               std::any_of(found->second.begin(), found->second.end(), [&](const fs::path* place) {
                 return run.kind == ScriptRun::Kind::AsIs || !read_in_full(*place);
               });
      });
  return runs_script || runs_named;
}

// Reads text in two passes (see reading.h), from the home, CDPATH and
// directories it starts in: each pass is set up by `set_up` (its budget, the
// variables it starts with), reads the text by `read`, then the scripts the
// text writes and runs and the code its values hold, and hands what it has
// not spent to `spent`. The first pass is read again from every directory it
// found for as long as a script the line's shell reads, read only after the
// line, leads to one the line had not reached: the line's "cd"s lead on from
// there. (The code a value holds runs in a substitution's subshell, whose
// "cd" the line does not follow.)
template <typename SetUpFn, typename ReadFn, typename SpentFn>
Reading read_in_passes(const std::optional<fs::path>& start_home, bool start_cd_searches,
                       const Directories& start_directories, const CommandPlace& place,
                       SetUpFn set_up, ReadFn read, SpentFn spent) {
  // One pass; whether a script read after the line led to a directory the
  // line had not reached.
  const auto pass = [&](LineState& state) {
    set_up(state);
    read(state);
    read_xargs_files(state);
    const bool led_on = read_known_scripts(state, place);
    // The code a value holds may cd too: both passes read it.
    judge_evaluated(state, place);
    spent(state);
    return led_on;
  };
  // What the first pass finds.
  struct Discovered {
    Directories directories;
    bool home_may_change;
    bool cd_path_may_change;
    bool posix_builtins;
    std::map<std::string, VariableSources, std::less<>> variables;
    bool integer_variables;
    std::set<std::string, std::less<>> functions;
    Descriptors descriptors;
    std::set<std::string, std::less<>> modules;
    std::vector<LinkMade> links_made;
    std::vector<GivenSetting> settings_given;
  };
  // `cd_path_changes`: the directory stack may be set by hand anywhere in
  // the line, so that a "popd" before that in the text leads anywhere too;
  // `posix_builtins`: zsh's "command" may run a builtin anywhere in it.
  const auto discover = [&](std::optional<fs::path> home, bool cd_searches, bool cd_path_changes,
                            bool posix_builtins) {
    Directories directories = start_directories;
    for (;;) {
      Reading scratch;
      LineState state{Pass::Discover, scratch, home, cd_searches, std::move(directories)};
      state.cd_path_may_change = cd_path_changes;
      state.posix_builtins = posix_builtins;
      const bool led_on = pass(state);
      if (!led_on) {
        return Discovered{
            std::move(state.directories), state.home_may_change,          state.cd_path_may_change,
            state.posix_builtins,         std::move(state.variables),     state.integer_variables,
            std::move(state.functions),   std::move(state.descriptors),   std::move(state.modules),
            std::move(state.links_made),  std::move(state.settings_given)};
      }
      directories = std::move(state.directories);
    }
  };
  Discovered found = discover(start_home, start_cd_searches, false, false);
  const std::optional<fs::path> home = found.home_may_change ? std::nullopt : start_home;
  const bool cd_searches = start_cd_searches || found.cd_path_may_change;
  // Where each "cd" leads depends on them: follow the directories again
  // with HOME, CDPATH and the directory stack unknown, and the builtins
  // zsh's "command" may run, from the start.
  if (home != start_home || found.cd_path_may_change || found.posix_builtins) {
    found = discover(home, cd_searches, found.cd_path_may_change, found.posix_builtins);
  }

  Reading reading;
  LineState state{Pass::Judge, reading, home, cd_searches, std::move(found.directories)};
  state.posix_builtins = found.posix_builtins;
  // Every value the whole line may give a variable, every function it
  // defines and every module it loads, known before any command is judged.
  state.variables = std::move(found.variables);
  state.integer_variables = found.integer_variables;
  state.functions = std::move(found.functions);
  state.descriptors = std::move(found.descriptors);
  state.modules = std::move(found.modules);
  state.links_made = std::move(found.links_made);
  state.settings_given = std::move(found.settings_given);
  resolve_links(state);
  pass(state);
  note_settings_read(state);
  if (runs_what_it_writes(state) || bash_may_read_by_locale(state)) reading.opaque = true;
  return reading;
}

// A line or an argument list the call starts with, each pass with the
// whole budget of its size and the variables the call sets.
template <typename ReadFn>
Reading read_call(const Start& start, std::size_t bytes, const CommandPlace& place, ReadFn read) {
  std::size_t environment_bytes = 0;
  for (const auto& [name, value] : start.environment)
    environment_bytes += name.size() + value.size();
  const std::size_t budget = reading_budget(bytes + environment_bytes);
  ParsedLines parsed_lines;
  const auto locale = locale_variables(start);
  const auto set_up = [&](LineState& state) {
    state.budget.bytes = budget;
    state.parsed_lines = &parsed_lines;
    state.sh_dialect = start.sh_dialect;
    state.bsd_sed = start.bsd_sed;
    state.locale_at_start = locale;
    read_environment(state, start, place);
  };
  return read_in_passes(start.home, start.cd_searches, Directories{std::vector{start.directory}},
                        place, set_up, read, [](const LineState&) {});
}

}  // namespace

bool writes_nothing(const LineState& state) {
  return state.out.written.empty() && state.out.written_below.empty() &&
         state.digits_named_writes.empty() && state.changed.by_command.empty() &&
         !state.changed.unknown;
}

Reading read_shell_line(std::string_view line, const Start& start) {
  if (!start.dialect) return Reading{{}, {}, {}, true};
  const CommandPlace place{.dialect = *start.dialect};
  return read_call(start, line.size(), place,
                   [&](LineState& state) { read_line(state, line, place); });
}

std::optional<Dialect> dialect_of_shell(std::string_view name, Dialect sh_dialect) {
  if (name == "bash" || name == "rbash") return Dialect::Bash;
  if (name == "zsh") return Dialect::Zsh;
  if (name == "sh") return sh_dialect;
  if (util::is_one_of(name, {"dash", "ash", "posh"})) return Dialect::Posix;
  return std::nullopt;
}

Dialect dialect_of_system_sh(std::string_view program) {
  return program.find("bash") != std::string_view::npos ? Dialect::BashPosix : Dialect::Posix;
}

Reading read_argument_list(const std::vector<std::string>& words, const Start& start) {
  std::size_t bytes = 0;
  for (const std::string& word : words) bytes += word.size() + 1;
  const CommandPlace place{.in_shell_line = false, .shell_syntax = false};
  return read_call(start, bytes, place, [&](LineState& state) {
    std::vector<Word> literal;
    // The program gets each word up to a NUL, as execve passes it.
    for (const std::string& word : words)
      literal.push_back(literal_word(word.substr(0, word.find('\0'))));
    take_command(state, std::move(literal), {}, place);
  });
}

Reading read_apart(LineState& outer, const syntax::List& list, const CommandPlace& place) {
  const auto set_up = [&](LineState& state) {
    state.budget = outer.budget;
    state.sh_dialect = outer.sh_dialect;
    state.bsd_sed = outer.bsd_sed;
    state.programs_by_pattern = true;
    state.locale_at_start = outer.locale_at_start;
  };
  // What bash reads there by its locale is judged by the line's values too.
  return read_in_passes(
      outer.home, outer.cd_searches, outer.directories, place, set_up,
      [&](LineState& state) { read_list(state, list, place); },
      [&](const LineState& state) {
        outer.budget = state.budget;
        note_text_read(outer, Dialect::Bash, state.read_by_bash);
      });
}

}  // namespace vorandel_tools::policy::shell_line
