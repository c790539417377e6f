#pragma once

// Structured logging to stderr. Nothing is written until install_logging() is
// called, which only `vorandel stdio` does: every other subcommand stays
// silent on stderr.
//
//   log_info("vorandel_cli_core::runtime", "stdio starting",
//            {{"runtime", "vorandel"}, {"version", "0.2.1"}});
//
// writes one line: time stamp, level, message and fields, e.g.
//   2024-05-01T12:34:56.789012Z  INFO stdio starting runtime=vorandel version=0.2.1
// The target decides filtering only; it is not printed.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorandel_platform {

enum class LogLevel { Error, Warn, Info, Debug, Trace };

// The most verbose level a filter lets through; `Off` lets nothing through.
enum class LevelFilter { Off, Error, Warn, Info, Debug, Trace };

// A filter in directive syntax: comma-separated directives, each a level
// ("debug"), a target ("vorandel_ai", meaning trace) or "target=level". Level
// names are error, warn, info, debug, trace and off, in any case. A target
// directive applies to its target and every target below it
// ("vorandel_ai" covers "vorandel_ai::provider"); the longest matching target
// wins, the bare level covers the rest, and without a bare level the rest is
// off.
struct LogFilter {
  struct Directive {
    std::string target;
    LevelFilter level = LevelFilter::Trace;
  };
  LevelFilter default_level = LevelFilter::Off;
  std::vector<Directive> directives;

  bool enabled(LogLevel level, std::string_view target) const;
};

// Nothing when the text is empty or any directive does not parse.
std::optional<LogFilter> parse_log_filter(std::string_view text);

// A C string, as getenv and setenv take it.
inline constexpr const char* kLogFilterEnvVar = "VORANDEL_LOG";

// Installs the stderr logger with the filter from VORANDEL_LOG ("info" when
// unset or unparsable). Calling it again replaces the filter.
void install_logging();

struct LogField {
  std::string key;
  std::string value;
};

// True when an event of this level and target would be written (false before
// install_logging). Lets callers skip building expensive fields.
bool log_enabled(LogLevel level, std::string_view target);

void log_event(LogLevel level, std::string_view target, std::string_view message,
               const std::vector<LogField>& fields = {});

inline void log_error(std::string_view target, std::string_view message,
                      const std::vector<LogField>& fields = {}) {
  log_event(LogLevel::Error, target, message, fields);
}
inline void log_warn(std::string_view target, std::string_view message,
                     const std::vector<LogField>& fields = {}) {
  log_event(LogLevel::Warn, target, message, fields);
}
inline void log_info(std::string_view target, std::string_view message,
                     const std::vector<LogField>& fields = {}) {
  log_event(LogLevel::Info, target, message, fields);
}
inline void log_debug(std::string_view target, std::string_view message,
                      const std::vector<LogField>& fields = {}) {
  log_event(LogLevel::Debug, target, message, fields);
}
inline void log_trace(std::string_view target, std::string_view message,
                      const std::vector<LogField>& fields = {}) {
  log_event(LogLevel::Trace, target, message, fields);
}

}  // namespace vorandel_platform
