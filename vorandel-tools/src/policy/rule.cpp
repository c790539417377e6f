#include "vorandel_tools/policy/rule.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "policy/glob_pattern.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/path.h"

namespace vorandel_tools::policy::rule {
namespace {

constexpr std::string_view kLogTarget = "vorandel_tools::policy::rule";
constexpr std::string_view kWorkspacePlaceholder = "${workspace}";
constexpr std::string_view kReadSubject = "read";
constexpr std::string_view kSearchSubjects[] = {"ls", "glob", "grep"};

std::optional<std::string> home_directory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) home = std::getenv("USERPROFILE");
  if (home == nullptr) return std::nullopt;
  const std::filesystem::path directory(home);
  // In the form of the paths it is compared with, so that a home reached
  // through a link (or written with a trailing "/") still covers its files.
  if (directory.is_absolute()) {
    return path::normalize_for_matching(directory, directory.root_path()).string();
  }
  return std::string(home);
}

bool names(const std::vector<std::string>& subjects, std::string_view subject) {
  return std::find(subjects.begin(), subjects.end(), subject) != subjects.end();
}

bool is_search_subject(std::string_view subject) {
  return std::find(std::begin(kSearchSubjects), std::end(kSearchSubjects), subject) !=
         std::end(kSearchSubjects);
}

// The glob pattern with "~" (leading) and "${workspace}" filled in, each
// escaped so that its text matches only itself; none when it needs a
// workspace and there is none. With no home directory the "~" stays, and a
// pattern starting with "~" matches no normalised (absolute) path.
std::optional<std::string> expand_pattern(std::string_view pattern,
                                          const std::optional<std::filesystem::path>& workspace) {
  std::string expanded(pattern);
  if (!expanded.empty() && expanded.front() == '~') {
    if (auto home = home_directory()) {
      // A home at the root ("/") must not double the separator of "~/...".
      if (!home->empty() && home->back() == '/' && expanded.size() > 1 && expanded[1] == '/') {
        home->pop_back();
      }
      expanded.replace(0, 1, escape_glob(*home));
    }
  }
  if (expanded.find(kWorkspacePlaceholder) != std::string::npos) {
    if (!workspace) return std::nullopt;
    const std::string text = escape_glob(vorandel_platform::utf8_lossy(workspace->string()));
    for (std::size_t at = expanded.find(kWorkspacePlaceholder); at != std::string::npos;
         at = expanded.find(kWorkspacePlaceholder, at + text.size())) {
      expanded.replace(at, kWorkspacePlaceholder.size(), text);
    }
  }
  return expanded;
}

bool glob_matches_path(std::string_view pattern, const std::filesystem::path& file_path,
                       const std::optional<std::filesystem::path>& workspace) {
  const std::optional<std::string> expanded = expand_pattern(pattern, workspace);
  if (!expanded) return false;
  return glob_matches(path::fold_case(*expanded),
                      path::fold_case(vorandel_platform::utf8_lossy(file_path.string())));
}

// The directory a read pattern protects: its text up to the last "/" before
// the first wildcard ("~/.ssh" for "~/.ssh/id_*", "~/.aws" for
// "~/.aws/credentials"). None for an inverted pattern or one without a
// directory.
std::optional<std::string_view> protected_place(std::string_view pattern) {
  if (pattern.empty() || pattern.front() == '!') return std::nullopt;
  const std::size_t wildcard = pattern.find_first_of("*?[{\\");
  const std::string_view fixed = pattern.substr(0, wildcard);
  const std::size_t slash = fixed.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  return pattern.substr(0, slash);
}

bool covers_search_location(const GlobMatcher& glob, const std::filesystem::path& location,
                            const std::optional<std::filesystem::path>& workspace) {
  if (glob_matches_path(glob.pattern, location, workspace)) return true;
  const auto place = protected_place(glob.pattern);
  if (!place) return false;
  return glob_matches_path(*place, location, workspace) ||
         glob_matches_path(std::string(*place) + "/**", location, workspace);
}

}  // namespace

bool CompiledRule::matches(std::string_view subject,
                           const std::optional<std::filesystem::path>& file_path,
                           const std::optional<std::string>& command,
                           const std::optional<std::filesystem::path>& workspace) const {
  if (!names(subjects, subject)) {
    const auto* glob = std::get_if<GlobMatcher>(&matcher);
    return glob != nullptr && file_path && is_search_subject(subject) &&
           names(subjects, kReadSubject) && covers_search_location(*glob, *file_path, workspace);
  }
  if (std::holds_alternative<AnyMatcher>(matcher)) return true;
  if (const auto* search = std::get_if<vorandel_platform::UnicodeSearch>(&matcher)) {
    return command && search->is_match(*command);
  }
  return file_path &&
         glob_matches_path(std::get<GlobMatcher>(matcher).pattern, *file_path, workspace);
}

std::optional<std::string> CompiledRule::caseless_pattern(
    std::string_view subject, const std::optional<std::filesystem::path>& workspace) const {
  const auto* glob = std::get_if<GlobMatcher>(&matcher);
  if (glob == nullptr || !names(subjects, subject)) return std::nullopt;
  const std::optional<std::string> expanded = expand_pattern(glob->pattern, workspace);
  if (!expanded) return std::nullopt;
  return vorandel_platform::caseless_form(*expanded);
}

std::optional<CompiledRule> compile(const PolicyRule& rule) {
  CompiledRule compiled{AnyMatcher{}, rule.subjects, rule.reason, rule.decision};
  if (const auto* glob = std::get_if<GlobMatcher>(&rule.matcher)) {
    compiled.matcher = *glob;
  } else if (const auto* regex = std::get_if<RegexMatcher>(&rule.matcher)) {
    auto search = vorandel_platform::UnicodeSearch::compile(regex->pattern);
    if (!search) {
      vorandel_platform::log_warn(
          kLogTarget, fmt::format("policy rule regex failed to compile: {}", search.error()),
          {{"pattern", regex->pattern}});
      return std::nullopt;
    }
    compiled.matcher = std::move(*search);
  }
  return compiled;
}

}  // namespace vorandel_tools::policy::rule
