// Links a line makes (ln, cp -s or -l, link, zsh/files' ln): a write
// through a link's name, or below it, reaches what the link names
// ("ln -s ~/.ssh d; echo x > d/k" writes ~/.ssh/k).
//
// The first pass gathers the links as their words give them; the second
// resolves them against every directory and value the whole line may have,
// and takes every write through each of them, wherever it stands in the
// line: loops, functions and traps run out of text order, as for "cd". A
// link may fail to be made, so a write through its name is also taken as a
// write to the name itself. A disk that folds names (macOS's, by default)
// takes a write to "D/k" through a link made as "d".
//
// The place a link is made under is written too ("ln -sf n
// ~/.ssh/authorized_keys" replaces the keys), and judged as a redirection's
// place is, but for a link already standing there, which is replaced, not
// written through (Reading::link_places).

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <set>

#include "policy/shell_line/reading.h"
#include "policy/shell_line/wrapper_table.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;
using util::is_one_of;

// Past this many links resolved, or places reached through them, a write
// is not followed: it is unreadable.
constexpr std::size_t kMaxLinks = 256;
constexpr std::size_t kMaxPlacesThroughLinks = 256;
// A link to a link to ...: deeper than this is not followed.
constexpr int kMaxLinksInARow = 8;

// The options of the programs that make links, read as a wrapper's are:
// GNU's, and the letters BSD's ln and zsh/files' ln add (-h, -w).
constexpr std::string_view kLnFlags[] = {
    "--backup",         "--directory", "--force",    "--interactive", "--logical",
    "--no-dereference", "--physical",  "--relative", "--symbolic",    "--no-target-directory",
    "--verbose",        "--help",      "--version"};
constexpr std::string_view kCpFlags[] = {"--archive",
                                         "--attributes-only",
                                         "--backup",
                                         "--copy-contents",
                                         "--debug",
                                         "--dereference",
                                         "--force",
                                         "--interactive",
                                         "--link",
                                         "--no-clobber",
                                         "--no-dereference",
                                         "--preserve",
                                         "--parents",
                                         "--recursive",
                                         "--reflink",
                                         "--remove-destination",
                                         "--strip-trailing-slashes",
                                         "--symbolic-link",
                                         "--no-target-directory",
                                         "--update",
                                         "--verbose",
                                         "--one-file-system",
                                         "--context",
                                         "--keep-directory-symlink",
                                         "--help",
                                         "--version"};
constexpr std::string_view kCpValues[] = {"--no-preserve", "--sparse", "--suffix",
                                          "--target-directory"};
constexpr std::string_view kLnValues[] = {"--suffix", "--target-directory"};
constexpr std::string_view kLinkFlags[] = {"--help", "--version"};

constexpr WrapperCommand kLn{.name = "ln",
                             .options = {.flag_letters = "bdfFhiLnPrsTvw",
                                         .value_letters = "St",
                                         .flag_names = kLnFlags,
                                         .value_names = kLnValues,
                                         .permutes = true}};
constexpr WrapperCommand kCp{.name = "cp",
                             .options = {.flag_letters = "abcdfHilLnNpPRrsTuvxXZ",
                                         .value_letters = "St",
                                         .flag_names = kCpFlags,
                                         .value_names = kCpValues,
                                         .permutes = true}};
constexpr WrapperCommand kLink{.name = "link",
                               .options = {.flag_names = kLinkFlags, .permutes = true}};

// Whether an option word cp could not read may ask for links: a letter
// "s" or "l" in a group, a long option starting so, or text known only
// when the line runs.
bool may_ask_for_links(const Word& word) {
  const std::string& text = word.text;
  if (!is_literal(word)) return true;
  if (text.starts_with("--")) return text.starts_with("--s") || text.starts_with("--l");
  return text.starts_with('-') && text.find_first_of("sl") != std::string::npos;
}

// The last part of a path, trailing "/" aside.
std::string last_part(std::string text) {
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  const std::size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The folder of a place ("/" for a place at the root), trailing "/" aside.
std::string folder_of(std::string place) {
  while (place.size() > 1 && place.ends_with('/')) place.pop_back();
  const std::size_t slash = place.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : place.substr(0, slash);
}

// A path's parts as written and with ".." taken back lexically: a link's
// name may be reached either way.
std::array<std::vector<std::string>, 2> spellings(const std::string& text) {
  return {path_components(text), path_components(fs::path(text).lexically_normal().string())};
}

// A place written, spelled both ways, with its parts as written and in
// their caseless forms, which are compared with the links' names.
struct Spelling {
  std::vector<std::string> parts;
  std::vector<std::string> caseless;
};

std::array<Spelling, 2> caseless_spellings(const std::string& place) {
  std::array<Spelling, 2> spelled;
  const auto both = spellings(place);
  for (std::size_t way = 0; way < both.size(); ++way) {
    spelled[way].parts = both[way];
    for (const std::string& part : both[way])
      spelled[way].caseless.push_back(vorandel_platform::caseless_form(part));
  }
  return spelled;
}

std::string joined_parts(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += "/" + parts[i];
  return text;
}

// The part of a place below the link's name, as the place spells it, for
// each way the name reaches it ("" for the name itself).
std::vector<std::string> rests_below(const Link& link, const std::array<Spelling, 2>& place) {
  std::vector<std::string> rests;
  const auto names = spellings(link.name);
  for (const Spelling& spelling : place) {
    const std::vector<std::string>& parts = spelling.caseless;
    for (std::size_t length = 0; length <= parts.size(); ++length) {
      bool matches = false;
      if (link.pattern) {
        const std::string prefix = joined_parts(parts, 0, length);
        matches = fnmatch(link.name.c_str(), (prefix.empty() ? "/" : prefix).c_str(), 0) == 0;
      } else {
        matches = std::any_of(names.begin(), names.end(), [&](const auto& name) {
          return name.size() == length && std::equal(name.begin(), name.end(), parts.begin());
        });
      }
      if (matches) rests.push_back(joined_parts(spelling.parts, length, parts.size()));
    }
  }
  return rests;
}

// The links ln, link, or cp with -s or -l make with these arguments.
std::vector<LinkMade> links_made_by(const LineState& state, std::string_view program,
                                    std::span<const Word> arguments,
                                    const std::optional<Directories>& run_in) {
  std::vector<LinkMade> made;
  const WrapperCommand& spec = program == "ln" ? kLn : program == "cp" ? kCp : kLink;
  std::vector<Word> words{literal_word(std::string(program))};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const WrapperWords read = read_wrapper_words(spec, words, 0);
  const auto unknown = [&] {
    made.push_back({unknown_word(), false, unknown_word(), true, false, run_in});
  };
  if (read.unknown) {
    if (program != "cp" || std::any_of(arguments.begin(), arguments.end(), may_ask_for_links)) {
      unknown();
    }
    return made;
  }
  bool symbolic = false;
  bool hard = program != "cp";
  bool relative = false;
  bool no_folder = false;
  bool replaces_link = false;
  std::optional<Word> folder;
  for (const WrapperOption& option : read.options) {
    if (program == "ln" && is_option(option, {"s", "--symbolic"})) symbolic = true;
    if (program == "cp" && is_option(option, {"s", "--symbolic-link"})) symbolic = true;
    if (program == "cp" && is_option(option, {"l", "--link"})) hard = true;
    if (is_option(option, {"r", "--relative"}) && program == "ln") relative = true;
    if (is_option(option, {"T", "--no-target-directory"})) no_folder = true;
    // BSD's and zsh/files' ln spell it "-h" too.
    if (program == "ln" && is_option(option, {"n", "h", "--no-dereference"})) replaces_link = true;
    if (is_option(option, {"t", "--target-directory"})) folder = option.value;
  }
  if (!symbolic && !hard) return made;  // a copy: no link
  std::vector<Word> operands;
  for (const std::size_t at : read.operands) operands.push_back(words[at]);
  // "-" alone, which the options' reading passes over, is an operand too.
  const bool dash = std::any_of(arguments.begin(), arguments.end(),
                                [](const Word& word) { return word.text == "-"; });
  // A word that may turn out an option, or more words than one or none,
  // leaves the operands unknown.
  const auto splits = [&](const Word& word) { return !always_one_field(state, word); };
  const bool spliced =
      (folder && splits(*folder)) ||
      std::any_of(operands.begin(), operands.end(), [&](const Word& word) {
        if (is_literal(word)) return false;
        if (splits(word)) return true;
        const auto texts = possible_texts(state, word);
        return std::any_of(texts.begin(), texts.end(), [](const PossibleText& text) {
          return text.text.starts_with('-') || text.text.starts_with('*');
        });
      });
  if (dash || spliced) {
    unknown();
    return made;
  }
  const bool from_directory = !symbolic || relative;
  const auto add = [&](const Word& name, bool in_folder, const Word& target) {
    made.push_back({name, in_folder, target, symbolic, from_directory, run_in, replaces_link});
  };
  if (folder) {
    for (const Word& target : operands) add(*folder, true, target);
    return made;
  }
  if (operands.empty()) return made;
  if (operands.size() == 1) {
    // "ln TARGET": a link here, named as the target's last part.
    if (program == "ln") add(literal_word("."), true, operands.front());
    return made;
  }
  const Word& name = operands.back();
  const std::size_t targets = operands.size() - 1;
  // One target: the name, or a folder of that name to make the link in.
  if (targets == 1) add(name, false, operands.front());
  if (!no_folder) {
    for (std::size_t i = 0; i < targets; ++i) add(name, true, operands[i]);
  }
  return made;
}

// Each place a link may be made at (a pattern where some part of it may be
// any text), with each target it may be given, as far as the values of the
// line's variables can be listed; stops where `visit` says.
template <typename Visit>
bool for_each_link_place(const LineState& state, const LinkMade& made,
                         const Directories& directories, Visit visit) {
  for (const PossiblePlace& target : possible_place_texts(state, made.target)) {
    for (const PossiblePlace& name : possible_place_texts(state, made.name)) {
      PossiblePlace link = name;
      if (made.in_folder) {
        link.text += "/" + (target.pattern ? "*" : last_part(target.text));
        link.pattern = link.pattern || target.pattern;
      }
      for (const PossiblePlace& at : placed_below(link, directories)) {
        if (!visit(at, target)) return false;
      }
    }
  }
  return true;
}

// Whether two links are made by the same words.
bool same_words(const LinkMade& a, const LinkMade& b) {
  return a.name.text == b.name.text && a.in_folder == b.in_folder &&
         a.target.text == b.target.text && a.symbolic == b.symbolic &&
         a.target_from_directory == b.target_from_directory && a.run_in == b.run_in &&
         a.replaces_link == b.replaces_link;
}

// The places the links of one command are made under, written there
// (second pass). A link replaces what stands at its name: the folders above
// the name lead through the line's links and a process's own names, the
// name itself does not (nor, with "ln -n", the folder named to make it in).
// The command's own links stand only once it has run, so they lead nowhere
// for it, unless the line makes the same link elsewhere too, or the command
// may run again (in a loop, a function, a trap) under the same name (one
// whose text may differ each time is taken to be made once: "for f in a b;
// do ln -s ../$f $f; done").
void note_link_places(LineState& state, const std::vector<LinkMade>& made,
                      const CommandPlace& place) {
  std::vector<std::size_t> own;
  for (const LinkMade& link : made) {
    std::vector<std::size_t> alike;
    for (std::size_t at = 0; at < state.links_made.size(); ++at) {
      if (same_words(state.links_made[at], link)) alike.push_back(at);
    }
    const bool again = place.repeats && possible_place_texts(state, link.name).size() == 1;
    if (!again && alike.size() == 1) own.push_back(alike.front());
  }
  for (const LinkMade& link : made) {
    const Directories& directories = link.run_in ? *link.run_in : state.directories;
    const bool known =
        for_each_link_place(state, link, directories, [&](const PossiblePlace& at, const auto&) {
          if (at.pattern) return false;
          std::string folder = folder_of(at.text);
          std::string name = "/" + last_part(at.text);
          const bool folder_not_followed = link.in_folder && link.replaces_link;
          if (folder_not_followed) {
            name = "/" + last_part(folder) + name;
            folder = folder_of(folder);
          }
          const auto folders = files_reached(state, {fs::path(folder)}, directories, own);
          if (!folders) return false;
          for (const fs::path& reached : *folders) {
            add_place(state, state.out.link_places,
                      LinkPlace{reached.string() + name, folder_not_followed});
          }
          return true;
        });
    if (!known) {
      state.opaque();
      return;
    }
  }
}

}  // namespace

void note_links_made(LineState& state, std::string_view program, std::span<const Word> arguments,
                     const std::optional<Directories>& run_in, const CommandPlace& place) {
  std::vector<LinkMade> made = links_made_by(state, program, arguments, run_in);
  if (state.judging()) {
    note_link_places(state, made, place);
    return;
  }
  state.links_made.insert(state.links_made.end(), std::make_move_iterator(made.begin()),
                          std::make_move_iterator(made.end()));
}

void resolve_links(LineState& state) {
  for (std::size_t made_at = 0; made_at < state.links_made.size(); ++made_at) {
    const LinkMade& made = state.links_made[made_at];
    const Directories& directories = made.run_in ? *made.run_in : state.directories;
    const bool resolved_all = for_each_link_place(
        state, made, directories, [&](const PossiblePlace& at, const PossiblePlace& target) {
          if (state.links.size() >= kMaxLinks) return false;
          Link resolved{vorandel_platform::caseless_form(at.text), at.pattern, std::nullopt,
                        made_at};
          if (!target.pattern) {
            // A symbolic link's relative target counts from the link's folder.
            const Directories from = made.target_from_directory
                                         ? directories
                                         : Directories(std::vector{fs::path(folder_of(at.text))});
            const bool known = !at.pattern || made.target_from_directory;
            const auto places = placed_below(target, from);
            if (known && std::none_of(places.begin(), places.end(),
                                      [](const PossiblePlace& place) { return place.pattern; })) {
              resolved.targets.emplace();
              for (const PossiblePlace& place : places) resolved.targets->push_back(place.text);
            }
          }
          state.links.push_back(std::move(resolved));
          return true;
        });
    if (!resolved_all) {
      state.links = {{"*", true, std::nullopt}};  // every write may go through one
      return;
    }
  }
}

std::optional<std::vector<fs::path>> through_links(const LineState& state,
                                                   std::vector<fs::path> places,
                                                   std::span<const std::size_t> not_followed) {
  if (state.links.empty()) return places;
  std::set<std::string> seen;
  for (const fs::path& place : places) seen.insert(place.string());
  std::vector<std::pair<fs::path, int>> pending;
  for (const fs::path& place : places) pending.emplace_back(place, 0);
  while (!pending.empty()) {
    const auto [place, depth] = pending.back();
    pending.pop_back();
    const auto spelled = caseless_spellings(place.string());
    for (const Link& link : state.links) {
      if (link.made &&
          std::find(not_followed.begin(), not_followed.end(), *link.made) != not_followed.end()) {
        continue;
      }
      for (const std::string& rest : rests_below(link, spelled)) {
        if (!link.targets || depth >= kMaxLinksInARow) return std::nullopt;
        for (const std::string& target : *link.targets) {
          std::string reached = target + rest;
          if (!seen.insert(reached).second) continue;
          if (seen.size() > kMaxPlacesThroughLinks) return std::nullopt;
          places.emplace_back(reached);
          pending.emplace_back(std::move(reached), depth + 1);
        }
      }
    }
  }
  return places;
}

}  // namespace vorandel_tools::policy::shell_line
