// What each descriptor names, and the places a process reaches through its
// own names for them: "/dev/fd/N", "/dev/stdout", "/proc/self/fd/N",
// "/proc/self/cwd/...", "/proc/self/root/...".
//
// Opening such a name opens again whatever the descriptor or directory
// names, with the new flags: ">/dev/stdout" after "1<~/.ssh/k" empties
// ~/.ssh/k. Descriptors are inherited by every command, group, function,
// substitution and child shell, and "exec" changes them for the rest of the
// shell; so what a descriptor may name is gathered over the whole line, from
// every redirection in it, and a write through its name lands on each of
// those files. A descriptor no redirection names is the runner's own stream.

#include <algorithm>
#include <set>

#include "policy/shell_line/reading.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;
using util::is_one_of;

// Past this many redirections the line's descriptors are not followed one
// by one: a write through one of their names is then unreadable.
constexpr std::size_t kMaxDescriptorSources = 4096;
// "/proc/self/root/proc/self/root/...", "1>/dev/stderr 2>/dev/fd/3 ...":
// deeper than this is not followed.
constexpr int kMaxLinksFollowed = 8;
constexpr int kMaxDescriptorsFollowed = 64;

// Bash makes descriptors 10 and up for "{name}>file".
constexpr int kFirstChosenDescriptor = 10;

void add_descriptor_source(Descriptors& descriptors, int number, DescriptorSource source) {
  if (descriptors.sources >= kMaxDescriptorSources) {
    descriptors.unknown = true;
    return;
  }
  ++descriptors.sources;
  descriptors.by_number[number].push_back(std::move(source));
}

std::optional<int> descriptor_number(std::string_view text) {
  if (!all_digits(text) || text.size() > 9) return std::nullopt;
  return std::stoi(std::string(text));
}

std::string joined_parts(const std::vector<std::string>& parts, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < parts.size(); ++i) text += "/" + parts[i];
  return text;
}

// "self", "thread-self", "self/task/ID", and what "$$" and "$BASHPID" become
// (see process_place_text): names of the line's own processes.
bool names_own_process(const std::vector<std::string>& parts, std::size_t& at) {
  if (at >= parts.size()) return false;
  if (parts[at] == "self" || parts[at] == "thread-self") {
    ++at;
    // "/proc/self/task/TID/...": one of its threads.
    if (parts[at - 1] == "self" && at + 1 < parts.size() && parts[at] == "task" &&
        (all_digits(parts[at + 1]) || parts[at + 1] == "self")) {
      at += 2;
    }
    return true;
  }
  return false;
}

class ProcessPlaces {
 public:
  ProcessPlaces(LineState& state, const Directories& directories)
      : state_(state), directories_(directories) {}

  // The places a write through `text` reaches; none when that cannot be
  // known (the line is then opaque).
  std::optional<std::vector<fs::path>> reached(const std::string& text, int depth) {
    if (depth > kMaxLinksFollowed) return std::nullopt;
    const std::vector<std::string> parts = path_components(text);
    // ".." through these links leads where only the links know.
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return std::nullopt;
    if (parts.size() >= 2 && parts[0] == "dev") {
      if (parts[1] == "stdin" || parts[1] == "stdout" || parts[1] == "stderr") {
        const int number = parts[1] == "stdin" ? 0 : parts[1] == "stdout" ? 1 : 2;
        return through_descriptor(number, joined_parts(parts, 2), depth);
      }
      if (parts[1] == "fd" && parts.size() >= 3) {
        const auto number = descriptor_number(parts[2]);
        if (!number) return std::nullopt;
        return through_descriptor(*number, joined_parts(parts, 3), depth);
      }
      return std::nullopt;
    }
    // "/proc/<own process>/fd/N", "/cwd/...", "/root/...".
    std::size_t at = 1;
    if (!names_own_process(parts, at) || at >= parts.size()) return std::nullopt;
    if (parts[at] == "fd" && at + 1 < parts.size()) {
      const auto number = descriptor_number(parts[at + 1]);
      if (!number) return std::nullopt;
      return through_descriptor(*number, joined_parts(parts, at + 2), depth);
    }
    if (parts[at] == "cwd") {
      if (!directories_) return std::nullopt;
      std::vector<fs::path> places;
      const std::string rest = joined_parts(parts, at + 1);
      for (const fs::path& directory : *directories_)
        places.emplace_back(directory.string() + rest);
      return places;
    }
    if (parts[at] == "root") {
      const std::string rest = joined_parts(parts, at + 1);
      const std::string absolute = rest.empty() ? "/" : rest;
      if (is_process_relative(absolute)) return reached(absolute, depth + 1);
      return std::vector<fs::path>{fs::path(absolute)};
    }
    return std::nullopt;
  }

 private:
  // What a write through descriptor N (and `rest` below it) reaches: every
  // file the line's redirections may give N, followed through the
  // descriptors they duplicate; nothing for a pipe or the runner's own
  // stream.
  std::optional<std::vector<fs::path>> through_descriptor(int number, const std::string& rest,
                                                          int depth) {
    const Descriptors& descriptors = state_.descriptors;
    if (descriptors.unknown || depth > kMaxDescriptorsFollowed) return std::nullopt;
    std::vector<fs::path> places;
    if (!seen_.insert({number, rest}).second) return places;  // followed already
    const auto add = [&](const std::optional<std::vector<fs::path>>& more) {
      if (more) places.insert(places.end(), more->begin(), more->end());
      return more.has_value();
    };
    if (const auto found = descriptors.by_number.find(number);
        found != descriptors.by_number.end()) {
      for (const DescriptorSource& source : found->second) {
        if (source.duplicate && !add(through_descriptor(*source.duplicate, rest, depth + 1))) {
          return std::nullopt;
        }
        if (source.file && !add(through_file(*source.file, rest, depth))) return std::nullopt;
      }
    }
    if (number >= kFirstChosenDescriptor) {
      for (const Word& file : descriptors.chosen_by_shell) {
        if (!add(through_file(file, rest, depth))) return std::nullopt;
      }
    }
    return places;
  }

  // The file a redirection opened, which may be a name for another
  // descriptor in turn ("1>/dev/stderr").
  std::optional<std::vector<fs::path>> through_file(const Word& file, const std::string& rest,
                                                    int depth) {
    const auto found = places_of(file, directories_);
    if (!found) return std::nullopt;
    std::vector<fs::path> places;
    for (const fs::path& place : *found) {
      const std::string text = place.string() + rest;
      if (!is_process_relative(text)) {
        places.emplace_back(text);
        continue;
      }
      const auto further = reached(text, depth + 1);
      if (!further) return std::nullopt;
      places.insert(places.end(), further->begin(), further->end());
    }
    return places;
  }

  LineState& state_;
  const Directories& directories_;
  std::set<std::pair<int, std::string>> seen_;
};

}  // namespace

void note_descriptor(LineState& state, const syntax::Redirection& redirection, const Word& target) {
  if (state.judging()) return;  // gathered once, over the whole line
  Descriptors& descriptors = state.descriptors;
  const std::string& op = redirection.op;
  const bool input = is_one_of(op, {"<", "<>", "<&", "<<", "<<-", "<<<"});
  const int number = redirection.descriptor.value_or(input ? 0 : 1);
  // A pipe, a here-document's text: no file a process could open again.
  DescriptorSource source;
  if (is_one_of(op, {">&", "<&"})) {
    if (!is_literal(target)) {
      descriptors.unknown = true;  // a descriptor or a file, known when the line runs
      return;
    }
    std::string text = target.text;
    if (text.ends_with('-')) text.pop_back();  // "N>&M-" moves M to N
    if (text.empty()) {
      // "N>&-" closes N.
    } else if (const auto from = descriptor_number(text)) {
      source.duplicate = *from;
    } else if (op == ">&" && !redirection.descriptor) {
      // ">& file" is "&> file".
      add_descriptor_source(descriptors, 2, DescriptorSource{target, std::nullopt});
      source.file = target;
    } else {
      descriptors.unknown = true;  // bash refuses it; not followed
      return;
    }
  } else if (!is_one_of(op, {"<<", "<<-", "<<<"}) && !is_process_substitution(target)) {
    source.file = target;
  }
  if (!redirection.descriptor_variable.empty()) {
    if (source.file) descriptors.chosen_by_shell.push_back(*source.file);
    if (source.duplicate) descriptors.unknown = true;  // not followed
    return;
  }
  if (op == "&>" || op == "&>>") add_descriptor_source(descriptors, 2, source);
  add_descriptor_source(descriptors, number, std::move(source));
}

bool is_process_relative(std::string_view text) {
  if (!text.starts_with('/')) return false;
  // Every place written asks: one that names neither folder and does not
  // climb is told apart without splitting it.
  constexpr auto npos = std::string_view::npos;
  if (text.find("..") == npos && text.find("/proc") == npos && text.find("/dev") == npos) {
    return false;
  }
  const std::vector<std::string> parts = path_components(text);
  if (parts.empty()) return false;
  // ".." beside these links may lead into them, or out of them, as only
  // the links know.
  const bool climbs = std::find(parts.begin(), parts.end(), "..") != parts.end();
  if (climbs && std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
        return is_one_of(part, {"proc", "dev", "fd", "stdin", "stdout", "stderr", "self",
                                "thread-self", "cwd", "root"});
      })) {
    return true;
  }
  return parts[0] == "proc" || (parts[0] == "dev" && parts.size() >= 2 &&
                                is_one_of(parts[1], {"fd", "stdin", "stdout", "stderr"}));
}

std::optional<std::vector<fs::path>> process_relative_places(LineState& state,
                                                             const std::string& text,
                                                             const Directories& directories) {
  return ProcessPlaces(state, directories).reached(text, 0);
}

}  // namespace vorandel_tools::policy::shell_line
