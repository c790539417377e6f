#include "vorandel_tools/process/log_text.h"

#include <array>

#include "vorandel_platform/regex.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::run_process {
namespace {

struct Redaction {
  vorandel_platform::Regex pattern;
  // What replaces a match: its first group (when it has one), "***", then this.
  std::string_view suffix;
};

const std::vector<Redaction>& redactions() {
  static const std::vector<Redaction> list = [] {
    // A name that says its value is secret.
    const std::string secret_name =
        "[A-Za-z0-9_.-]*(?:password|passwd|secret|token|api[_-]?key|access[_-]?key|"
        "private[_-]?key|credential)[A-Za-z0-9_.-]*";
    const std::string value = R"((?:'[^']*'|"[^"]*"|[^\s"',;&|]+))";
    const std::array<std::pair<std::string, std::string_view>, 5> sources = {{
        // scheme://user:password@host
        {R"(([A-Za-z][A-Za-z0-9+.-]*://)[^/\s@]+@)", "@"},
        // NAME=value, --name=value, "name": "value"
        {"(?i)(" + secret_name + R"(["']?\s*[=:]\s*))" + value, ""},
        // --name value
        {"(?i)(--?" + secret_name + R"(\s+))" + value, ""},
        // Authorization: Bearer value
        {R"((?i)(bearer\s+)[A-Za-z0-9._~+/=-]+)", ""},
        // Key formats that are secret wherever they appear.
        {R"((?:sk-[A-Za-z0-9_-]{16,}|gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}|)"
         R"(xox[abprs]-[A-Za-z0-9-]{10,}|AKIA[0-9A-Z]{16}))",
         ""},
    }};
    std::vector<Redaction> compiled;
    for (const auto& [source, suffix] : sources) {
      compiled.push_back({std::move(*vorandel_platform::Regex::compile(source)), suffix});
    }
    return compiled;
  }();
  return list;
}

}  // namespace

std::string redact_for_log(std::string_view text) {
  std::string redacted(text);
  for (const auto& redaction : redactions()) {
    redacted =
        redaction.pattern.replace_all(redacted, [&](const vorandel_platform::RegexMatch& match) {
          std::string replacement;
          if (match.groups.size() > 1 && match.groups[1]) replacement = *match.groups[1];
          replacement += "***";
          replacement += redaction.suffix;
          return replacement;
        });
  }
  if (vorandel_platform::char_count(redacted) <= kMaxLoggedChars) return redacted;
  return std::string(vorandel_platform::first_chars(redacted, kMaxLoggedChars)) + "…";
}

}  // namespace vorandel_tools::run_process
