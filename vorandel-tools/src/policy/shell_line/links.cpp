// Links a line makes (ln, cp -s or -l, link, zsh/files' ln): a write
// through a link's name, or below it, reaches what the link names
// ("ln -s ~/.ssh d; echo x > d/k" writes ~/.ssh/k).
//
// The first pass gathers the links as their words give them; the second
// resolves them against every directory and value the whole line may have,
// and takes every write through each of them, wherever it stands in the
// line: loops, functions and traps run out of text order, as for "cd". A
// link may fail to be made, so a write through its name is also taken as a
// write to the name itself.

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <set>

#include "policy/shell_line/reading.h"
#include "policy/shell_line/wrapper_table.h"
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
                             .flag_letters = "bdfFhiLnPrsTvw",
                             .value_letters = "St",
                             .flag_names = kLnFlags,
                             .value_names = kLnValues,
                             .permutes = true};
constexpr WrapperCommand kCp{.name = "cp",
                             .flag_letters = "abcdfHilLnNpPRrsTuvxXZ",
                             .value_letters = "St",
                             .flag_names = kCpFlags,
                             .value_names = kCpValues,
                             .permutes = true};
constexpr WrapperCommand kLink{.name = "link", .flag_names = kLinkFlags, .permutes = true};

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

std::string joined(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += "/" + parts[i];
  return text;
}

// The part of `place` below the link's name, for each way the name reaches
// it ("" for the name itself).
std::vector<std::string> rests_below(const Link& link, const std::string& place) {
  std::vector<std::string> rests;
  const auto names = spellings(link.name);
  for (const auto& parts : spellings(place)) {
    for (std::size_t length = 0; length <= parts.size(); ++length) {
      const std::string prefix = joined(parts, 0, length);
      bool matches = false;
      if (link.pattern) {
        matches = fnmatch(link.name.c_str(), (prefix.empty() ? "/" : prefix).c_str(), 0) == 0;
      } else {
        matches = std::any_of(names.begin(), names.end(), [&](const auto& name) {
          return name.size() == length && std::equal(name.begin(), name.end(), parts.begin());
        });
      }
      if (matches) rests.push_back(joined(parts, length, parts.size()));
    }
  }
  return rests;
}

}  // namespace

void note_links_made(LineState& state, std::string_view program, std::span<const Word> arguments,
                     const std::optional<Directories>& run_in) {
  if (state.judging()) return;
  const WrapperCommand& spec = program == "ln" ? kLn : program == "cp" ? kCp : kLink;
  std::vector<Word> words{literal_word(std::string(program))};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const WrapperWords read = read_wrapper_words(spec, words, 0);
  const auto unknown = [&] {
    state.links_made.push_back({unknown_word(), false, unknown_word(), true, false, run_in});
  };
  if (read.unknown) {
    if (program != "cp" || std::any_of(arguments.begin(), arguments.end(), may_ask_for_links)) {
      unknown();
    }
    return;
  }
  bool symbolic = false;
  bool hard = program != "cp";
  bool relative = false;
  bool no_folder = false;
  std::optional<Word> folder;
  for (const WrapperOption& option : read.options) {
    if (program == "ln" && is_option(option, {"s", "--symbolic"})) symbolic = true;
    if (program == "cp" && is_option(option, {"s", "--symbolic-link"})) symbolic = true;
    if (program == "cp" && is_option(option, {"l", "--link"})) hard = true;
    if (is_option(option, {"r", "--relative"}) && program == "ln") relative = true;
    if (is_option(option, {"T", "--no-target-directory"})) no_folder = true;
    if (is_option(option, {"t", "--target-directory"})) folder = option.value;
  }
  if (!symbolic && !hard) return;  // a copy: no link
  std::vector<Word> operands;
  for (const std::size_t at : read.operands) operands.push_back(words[at]);
  // "-" alone, which the options' reading passes over, is an operand too.
  const bool dash = std::any_of(arguments.begin(), arguments.end(),
                                [](const Word& word) { return word.text == "-"; });
  // A word that may turn out an option leaves the operands unknown.
  const bool spliced = std::any_of(operands.begin(), operands.end(), [&](const Word& word) {
    if (is_literal(word)) return false;
    const auto texts = possible_texts(state, word);
    return std::any_of(texts.begin(), texts.end(), [](const PossibleText& text) {
      return text.text.starts_with('-') || text.text.starts_with('*');
    });
  });
  if (dash || spliced) {
    unknown();
    return;
  }
  const bool from_directory = !symbolic || relative;
  const auto add = [&](const Word& name, bool in_folder, const Word& target) {
    state.links_made.push_back({name, in_folder, target, symbolic, from_directory, run_in});
  };
  if (folder) {
    for (const Word& target : operands) add(*folder, true, target);
    return;
  }
  if (operands.empty()) return;
  if (operands.size() == 1) {
    // "ln TARGET": a link here, named as the target's last part.
    if (program == "ln") add(literal_word("."), true, operands.front());
    return;
  }
  const Word& name = operands.back();
  const std::size_t targets = operands.size() - 1;
  // One target: the name, or a folder of that name to make the link in.
  if (targets == 1) add(name, false, operands.front());
  if (!no_folder) {
    for (std::size_t i = 0; i < targets; ++i) add(name, true, operands[i]);
  }
}

void resolve_links(LineState& state) {
  for (const LinkMade& made : state.links_made) {
    const Directories& directories = made.run_in ? *made.run_in : state.directories;
    for (const PossiblePlace& target : possible_place_texts(state, made.target)) {
      for (const PossiblePlace& name : possible_place_texts(state, made.name)) {
        PossiblePlace link = name;
        if (made.in_folder) {
          link.text += "/" + (target.pattern ? "*" : last_part(target.text));
          link.pattern = link.pattern || target.pattern;
        }
        for (const PossiblePlace& at : placed_below(link, directories)) {
          if (state.links.size() >= kMaxLinks) {
            state.links = {{"*", true, std::nullopt}};  // every write may go through one
            return;
          }
          Link resolved{at.text, at.pattern, std::nullopt};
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
        }
      }
    }
  }
}

std::optional<std::vector<fs::path>> through_links(const LineState& state,
                                                   std::vector<fs::path> places) {
  if (state.links.empty()) return places;
  std::set<std::string> seen;
  for (const fs::path& place : places) seen.insert(place.string());
  std::vector<std::pair<fs::path, int>> pending;
  for (const fs::path& place : places) pending.emplace_back(place, 0);
  while (!pending.empty()) {
    const auto [place, depth] = pending.back();
    pending.pop_back();
    for (const Link& link : state.links) {
      for (const std::string& rest : rests_below(link, place.string())) {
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
