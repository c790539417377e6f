// What git's commands do to refs by roads other than their options and
// operands: the refspecs and prune settings a push or a fetch is given
// (remote.NAME.push, .mirror, .fetch, .prune, .pruneTags, fetch.prune,
// fetch.pruneTags, by every road git takes a setting), what git remote add
// --mirror stores, and the refs update-ref and send-pack read on their
// input. Each is spelled out for the rules as the options that do the same:
// a ref deleted as "--delete" (update-ref's as "-d"), one forced as
// "--force".

#include <algorithm>

#include "policy/shell_line/programs/git.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// A setting of refs as git_setting_runs hands it on: "section.sub.name=VALUE",
// the section and the name in lower case, or "KEY" alone.
struct RefSetting {
  std::string section;
  std::optional<std::string> subsection;
  std::string name;
  // None for "KEY" alone, which git takes for true.
  std::optional<std::string> value;
  // The value is known only when the line runs.
  bool unknown = false;
};

std::optional<RefSetting> read_setting(const Word& word) {
  const std::string_view text = word.text;
  const std::size_t equals = text.find('=');
  const std::string_view key = text.substr(0, equals);
  const std::size_t first = key.find('.');
  const std::size_t last = key.rfind('.');
  if (first == std::string_view::npos) return std::nullopt;
  RefSetting setting{std::string(key.substr(0, first)), std::nullopt,
                     std::string(key.substr(last + 1))};
  if (last != first) setting.subsection = std::string(key.substr(first + 1, last - first - 1));
  if (!is_literal(word)) {
    setting.unknown = true;
  } else if (equals != std::string_view::npos) {
    setting.value = std::string(text.substr(equals + 1));
  }
  return setting;
}

// Whether git takes a boolean setting for true: "KEY" alone, "true", "yes",
// "on", a number but 0 (with a unit, "0k" too). A value known only when the
// line runs may be true, and so may one git refuses as no boolean.
bool is_true(const RefSetting& setting) {
  if (setting.unknown || !setting.value) return true;
  std::string lowered = vorandel_platform::to_lower_ascii(*setting.value);
  if (lowered.empty() || lowered == "false" || lowered == "no" || lowered == "off") return false;
  if (lowered.starts_with('-')) lowered.erase(0, 1);
  if (!lowered.empty() && contains("kmg", lowered.back())) lowered.pop_back();
  return lowered.empty() ||
         !std::all_of(lowered.begin(), lowered.end(), [](char c) { return c == '0'; });
}

void add_once(std::vector<std::string>& options, std::string_view option) {
  if (std::find(options.begin(), options.end(), option) == options.end()) {
    options.emplace_back(option);
  }
}

// A push refspec: "+" forces, an empty source deletes ("+:x" both).
void add_push_refspec(std::string_view refspec, std::vector<std::string>& options) {
  if (refspec.starts_with('+')) {
    add_once(options, "--force");
    refspec.remove_prefix(1);
  }
  if (refspec.size() > 1 && refspec.front() == ':') add_once(options, "--delete");
}

// Whether a fetch refspec's destination may hold branches or tags, which
// a prune by it deletes where the remote lacks them: below refs/heads or
// refs/tags, a pattern whose fixed start may reach there ("refs/*"), or a
// name git takes for a branch's or a tag's ("x", "tags/x"). The
// remote-tracking refs ("refs/remotes/...", "remotes/x") are git's
// bookkeeping, the other refs below refs/ no branch or tag. A negative
// refspec ("^x") and one without a destination store nothing.
bool destination_holds_branches(std::string_view refspec) {
  if (refspec.starts_with('^')) return false;
  if (refspec.starts_with('+')) refspec.remove_prefix(1);
  const std::size_t colon = refspec.find(':');
  if (colon == std::string_view::npos || colon + 1 == refspec.size()) return false;
  const std::string_view destination = refspec.substr(colon + 1);
  const std::size_t star = destination.find('*');
  const std::string_view fixed = destination.substr(0, star);
  const auto reaches = [&](std::string_view place) {
    return fixed.starts_with(place) || (star != std::string_view::npos && place.starts_with(fixed));
  };
  if (reaches("refs/heads/") || reaches("refs/tags/")) return true;
  return !fixed.starts_with("refs/") && !fixed.starts_with("remotes/");
}

// The remotes a command reaches, as far as the line tells: the ones it
// names (by their names, or by URLs, whose settings are those of the
// URL's name); every one where it names none (git takes the branch's
// remote, which the disk's settings name) or where a name is known only
// when the line runs. A group of remotes fetch takes by its name
// (remotes.GROUP) is the disk's, as the settings there are.
struct Remotes {
  bool every = false;
  std::vector<std::string> named;

  bool reach(const std::optional<std::string>& subsection) const {
    return subsection &&
           (every || std::find(named.begin(), named.end(), *subsection) != named.end());
  }
};

Remotes remotes_named(std::span<const Word> names) {
  Remotes remotes;
  remotes.every = names.empty();
  for (const Word& name : names) {
    if (is_literal(name)) {
      remotes.named.push_back(name.text);
    } else {
      remotes.every = true;
    }
  }
  return remotes;
}

// What a fetch's settings say of the remotes it reaches: whether it
// prunes, and the tags too (the command's options override them), and
// whether the remotes' own refspecs (remote.NAME.fetch), which it fetches
// by where the command gives none, store into branches or tags, which its
// prune then deletes, and force them there ("+").
struct FetchSettings {
  std::optional<bool> prune;
  std::optional<bool> tags;
  bool settings_prune = false;
  bool settings_tags = false;
  bool into_branches = false;
  bool forced_into_branches = false;

  bool prunes() const { return prune.value_or(settings_prune); }
  bool prunes_tags() const { return tags.value_or(settings_tags); }
};

void read_fetch_settings(std::span<const Word> settings, const Remotes& remotes,
                         FetchSettings& fetch) {
  for (const Word& word : settings) {
    const auto setting = read_setting(word);
    if (!setting) continue;
    const bool global = setting->section == "fetch" && !setting->subsection;
    const bool remote = setting->section == "remote" && remotes.reach(setting->subsection);
    if (!global && !remote) continue;
    if (setting->name == "prune") fetch.settings_prune = fetch.settings_prune || is_true(*setting);
    if (setting->name == "prunetags")
      fetch.settings_tags = fetch.settings_tags || is_true(*setting);
    if (remote && setting->name == "fetch") {
      const bool into =
          setting->unknown || (setting->value && destination_holds_branches(*setting->value));
      fetch.into_branches = fetch.into_branches || into;
      fetch.forced_into_branches = fetch.forced_into_branches ||
                                   (into && (setting->unknown || setting->value->starts_with('+')));
    }
  }
}

// "--delete" where the fetch deletes, "--force" where the remotes' own
// refspecs force branches or tags.
std::vector<std::string> fetch_options(bool deletes, bool forces) {
  std::vector<std::string> options;
  if (deletes) options.emplace_back("--delete");
  if (forces) options.emplace_back("--force");
  return options;
}

// A field of an update-ref --stdin line, as git reads it: a string in C's
// quotes, else the text up to the next blank; none where a quote is left
// open or an escape is none of C's.
std::optional<std::string> next_field(std::string_view& rest) {
  std::string field;
  if (!rest.starts_with('"')) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
  }
  std::size_t at = 1;
  while (at < rest.size() && rest[at] != '"') {
    if (rest[at] != '\\') {
      field += rest[at++];
      continue;
    }
    if (++at == rest.size()) return std::nullopt;
    const char escaped = rest[at++];
    if (escaped >= '0' && escaped <= '3') {
      // Three octal digits.
      if (at + 2 > rest.size() || rest[at] < '0' || rest[at] > '7' || rest[at + 1] < '0' ||
          rest[at + 1] > '7') {
        return std::nullopt;
      }
      field += static_cast<char>(((escaped - '0') << 6) | ((rest[at] - '0') << 3) |
                                 (rest[at + 1] - '0'));
      at += 2;
      continue;
    }
    constexpr std::string_view kEscapes = "abfnrtv";
    constexpr std::string_view kCharacters = "\a\b\f\n\r\t\v";
    const std::size_t known = kEscapes.find(escaped);
    if (known != std::string_view::npos) {
      field += kCharacters[known];
    } else if (escaped == '"' || escaped == '\\') {
      field += escaped;
    } else {
      return std::nullopt;
    }
  }
  if (at == rest.size()) return std::nullopt;
  rest.remove_prefix(at + 1);
  return field;
}

// An object name of zeros, as update-ref writes the value that deletes.
bool is_null_object(std::string_view value) {
  return (value.size() == 40 || value.size() == 64) &&
         std::all_of(value.begin(), value.end(), [](char c) { return c == '0'; });
}

ValueRun deletion(std::string_view ref) {
  return {Use::SpelledOut, literal_word("git update-ref -d " + std::string(ref))};
}

// update-ref --stdin's commands, one a line: "delete REF [OLD]" deletes
// REF, and so does "update REF NEW [OLD]" with NEW empty or of zeros; the
// others ("create", "verify", "option", "start", "prepare", "commit",
// "abort") delete none. A line whose fields git cannot read stops it; its
// deletion is taken all the same.
std::vector<ValueRun> updates_by_line(const Word& text) {
  std::vector<ValueRun> runs;
  std::string_view rest = text.text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const bool deletes = line.starts_with("delete ");
    if (!deletes && !line.starts_with("update ")) continue;
    line.remove_prefix(7);
    const std::string_view ref_text = line;
    const auto ref = next_field(line);
    if (!ref) {
      runs.push_back(deletion(ref_text));
      continue;
    }
    if (deletes) {
      runs.push_back(deletion(*ref));
      continue;
    }
    // Without a blank after REF git finds no new value, and stops.
    if (!line.starts_with(' ')) continue;
    line.remove_prefix(1);
    const auto value = next_field(line);
    if (!value || value->empty() || is_null_object(*value)) runs.push_back(deletion(*ref));
  }
  return runs;
}

// The same with -z: each command and each of its values ended by a NUL
// ("update REF\0NEW\0OLD\0", "delete REF\0OLD\0"), an empty NEW a
// deletion.
std::vector<ValueRun> updates_by_nul(const Word& text) {
  std::vector<std::string_view> fields;
  std::string_view rest = text.text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  std::vector<ValueRun> runs;
  for (std::size_t i = 0; i < fields.size();) {
    const std::string_view command = fields[i++];
    const std::string_view ref = command.substr(std::min<std::size_t>(7, command.size()));
    if (command.starts_with("delete ")) {
      runs.push_back(deletion(ref));
      ++i;
    } else if (command.starts_with("update ")) {
      if (i >= fields.size() || fields[i].empty() || is_null_object(fields[i])) {
        runs.push_back(deletion(ref));
      }
      i += 2;
    } else if (command.starts_with("create ") || command.starts_with("verify ")) {
      ++i;
    }
  }
  return runs;
}

// send-pack --stdin's refspecs, one a line, read as its operands are.
std::vector<ValueRun> pushed_refspecs(const Word& text) {
  std::vector<ValueRun> runs;
  std::string_view rest = text.text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string> options;
    add_push_refspec(line, options);
    for (const std::string& option : options) {
      runs.push_back(
          {Use::SpelledOut, literal_word("git send-pack " + option + " " + std::string(line))});
    }
  }
  return runs;
}

// With --stateless-rpc they come in git's packet lines, which the reader
// does not take apart.
std::vector<ValueRun> packet_refspecs(const Word& text) {
  if (text.text.empty()) return {};
  return {{Use::Unreadable, text}};
}

bool has_option(const ProgramReading& reading, std::string_view name, std::string_view negated) {
  bool given = false;
  for (const ReadOption& option : reading.options) {
    if (option.name == name) given = true;
    if (option.name == negated) given = false;
  }
  return given;
}

}  // namespace

std::vector<std::string> git_push_setting_options(std::span<const Word> settings,
                                                  std::span<const ReadOption> options,
                                                  std::span<const Word> operands) {
  std::vector<std::string> implied;
  if (settings.empty()) return implied;
  // The remote is the first operand, else --repo's; refspecs, --all,
  // --mirror and --tags leave the remote's own refspecs unused.
  std::optional<Word> remote;
  if (!operands.empty()) remote = operands.front();
  bool refspecs_given = operands.size() > 1;
  for (const ReadOption& option : options) {
    if (operands.empty() && option.name == "--repo" && option.value) remote = option.value;
    if (is_option(option, {"--all", "--mirror", "--tags"})) refspecs_given = true;
  }
  const Remotes remotes =
      remotes_named(remote ? std::span<const Word>(&*remote, 1) : std::span<const Word>());
  for (const Word& word : settings) {
    const auto setting = read_setting(word);
    if (!setting || setting->section != "remote" || !remotes.reach(setting->subsection)) continue;
    if (setting->name == "mirror" && is_true(*setting)) {
      // It pushes as --mirror does: the remote's refs the repository
      // lacks deleted, the others forced.
      add_once(implied, "--delete");
      add_once(implied, "--force");
    } else if (setting->name == "push" && !refspecs_given) {
      if (setting->unknown) {
        add_once(implied, "--delete");
        add_once(implied, "--force");
      } else if (setting->value) {
        add_push_refspec(*setting->value, implied);
      }
    }
  }
  return implied;
}

std::vector<std::string> git_fetch_setting_options(std::span<const Word> settings,
                                                   std::span<const ReadOption> options,
                                                   std::span<const Word> operands) {
  FetchSettings fetch;
  bool every = false;
  bool multiple = false;
  bool from_input = false;
  bool refmap_into_branches = false;
  for (const ReadOption& option : options) {
    if (is_option(option, {"p", "--prune"})) fetch.prune = true;
    if (option.name == "--no-prune") fetch.prune = false;
    if (is_option(option, {"P", "--prune-tags"})) fetch.tags = true;
    if (option.name == "--no-prune-tags") fetch.tags = false;
    if (option.name == "--all") every = true;
    if (option.name == "--no-all") every = false;
    if (is_option(option, {"m", "--multiple"})) multiple = true;
    if (option.name == "--no-multiple") multiple = false;
    // Refspecs read on its input, which no reading follows.
    if (option.name == "--stdin") from_input = true;
    if (option.name == "--no-stdin") from_input = false;
    if (option.name == "--refmap" && option.value) {
      refmap_into_branches = refmap_into_branches || !is_literal(*option.value) ||
                             destination_holds_branches(option.value->text);
    }
  }
  // Its remotes: every one (--all), each operand (--multiple), else the
  // first operand, which its refspecs follow.
  Remotes remotes;
  std::span<const Word> refspecs;
  if (every) {
    remotes.every = true;
  } else if (multiple) {
    remotes = remotes_named(operands);
  } else {
    remotes = remotes_named(operands.first(std::min<std::size_t>(operands.size(), 1)));
    if (operands.size() > 1) refspecs = operands.subspan(1);
  }
  read_fetch_settings(settings, remotes, fetch);
  // The command's refspecs are fetched and pruned by, where it has any,
  // else each remote's; --prune-tags prunes by "refs/tags/*:refs/tags/*"
  // besides.
  const bool own_refspecs = !refspecs.empty() || from_input;
  const bool forces = !own_refspecs && fetch.forced_into_branches;
  if (!fetch.prunes()) return fetch_options(false, forces);
  const bool into_branches =
      own_refspecs ? from_input || std::any_of(refspecs.begin(), refspecs.end(),
                                               [](const Word& refspec) {
                                                 return !is_literal(refspec) ||
                                                        destination_holds_branches(refspec.text);
                                               })
                   : fetch.into_branches;
  return fetch_options(into_branches || refmap_into_branches || fetch.prunes_tags(), forces);
}

std::vector<std::string> git_remote_setting_options(std::span<const Word> settings,
                                                    std::span<const ReadOption> options,
                                                    std::span<const Word> operands) {
  // "git remote prune NAME..." prunes by each remote's refspecs; "git
  // remote update [-p] [GROUP|NAME...]" fetches them as "git fetch
  // --multiple" does.
  if (operands.empty() || !is_literal(operands.front())) return {};
  const std::string& action = operands.front().text;
  const bool prunes = action == "prune";
  if (!prunes && action != "update") return {};
  FetchSettings fetch;
  for (const ReadOption& option : options) {
    if (is_option(option, {"n", "--dry-run"}) && prunes) return {};
    if (is_option(option, {"p", "--prune"})) fetch.prune = true;
    if (option.name == "--no-prune") fetch.prune = false;
  }
  if (prunes) fetch.prune = true;
  const Remotes remotes = remotes_named(operands.subspan(1));
  read_fetch_settings(settings, remotes, fetch);
  // prune fetches nothing; update fetches by the remotes' refspecs.
  const bool forces = !prunes && fetch.forced_into_branches;
  if (!fetch.prunes()) return fetch_options(false, forces);
  return fetch_options(fetch.into_branches || (!prunes && fetch.prunes_tags()), forces);
}

std::vector<ValueRun> git_remote_stored_settings(std::span<const ReadOption> options,
                                                 std::span<const Word> operands) {
  // "git remote add --mirror[=fetch|=push] NAME URL" stores a fetch of
  // every ref into the same name ("+refs/*:refs/*"), which a prune then
  // deletes by, or pushes as --mirror does; --mirror alone both.
  if (operands.size() < 2 || !is_literal(operands.front()) || operands.front().text != "add") {
    return {};
  }
  std::optional<Word> mirror;
  for (const ReadOption& option : options) {
    if (option.name == "--mirror") mirror = option.value.value_or(literal_word(""));
    if (option.name == "--no-mirror") mirror.reset();
  }
  if (!mirror) return {};
  const Word& name = operands[1];
  if (!is_literal(name)) return {{Use::Unreadable, name}};
  const auto known = known_text(*mirror);
  std::vector<ValueRun> runs;
  if (!known || *known != "push") {
    runs.push_back({Use::Setting, literal_word("remote." + name.text + ".fetch=+refs/*:refs/*")});
  }
  if (!known || *known != "fetch") {
    runs.push_back({Use::Setting, literal_word("remote." + name.text + ".mirror=true")});
  }
  return runs;
}

InputReading git_update_ref_input(const ProgramReading& reading, const std::vector<Word>&) {
  if (!has_option(reading, "--stdin", "--no-stdin")) return {};
  const bool nul = std::any_of(reading.options.begin(), reading.options.end(),
                               [](const ReadOption& option) { return option.name == "z"; });
  return {nul ? updates_by_nul : updates_by_line, false, true};
}

InputReading git_send_pack_input(const ProgramReading& reading, const std::vector<Word>&) {
  if (!has_option(reading, "--stdin", "--no-stdin")) return {};
  const bool packets = has_option(reading, "--stateless-rpc", "--no-stateless-rpc");
  return {packets ? packet_refspecs : pushed_refspecs, false, true};
}

std::vector<std::string> git_update_ref_operand_options(std::span<const Word> operands) {
  // "update-ref REF NEW" with NEW of zeros deletes REF.
  if (operands.size() >= 2 && is_null_object(operands[1].text)) return {"-d"};
  return {};
}

}  // namespace vorandel_tools::policy::shell_line
