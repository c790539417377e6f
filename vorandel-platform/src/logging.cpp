/*
 * Writes log events as single lines to stderr, letting through those admitted by a filter read
 * from an environment variable. install_logging builds the logger and filter and stores both in
 * one process-wide state guarded by a mutex; until it has run, log_enabled answers false and
 * log_event drops what it is given. log_event checks the filter itself, so callers need
 * log_enabled only to skip costly preparation.
 */
#include "vorandel_platform/logging.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "vorandel_platform/text.h"

namespace vorandel_platform {
namespace {

std::optional<LevelFilter> parse_level(std::string_view text) {
  const std::string lower = to_lower_ascii(text);
  if (lower == "off") return LevelFilter::Off;
  if (lower == "error") return LevelFilter::Error;
  if (lower == "warn") return LevelFilter::Warn;
  if (lower == "info") return LevelFilter::Info;
  if (lower == "debug") return LevelFilter::Debug;
  if (lower == "trace") return LevelFilter::Trace;
  return std::nullopt;
}

bool is_valid_target(std::string_view target) {
  if (target.empty()) return false;
  for (char c : target) {
    const bool ok = is_ascii_alnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The + 1 steps over Off, which has no LogLevel counterpart; both enums must keep the same order
// of levels for this to hold.
bool passes(LevelFilter filter, LogLevel level) {
  // LevelFilter lists Off first, so a filter lets an event through when it is
  // at least as verbose as the event's level.
  return static_cast<int>(filter) >= static_cast<int>(level) + 1;
}

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Trace: return "TRACE";
  }
  return "INFO";
}

spdlog::level::level_enum spdlog_level(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return spdlog::level::err;
    case LogLevel::Warn: return spdlog::level::warn;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Trace: return spdlog::level::trace;
  }
  return spdlog::level::info;
}

// Keeps every event on one line whatever its message or field values hold.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
}

struct Installed {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;  // null until install_logging
  LogFilter filter;
};

// A function-local static is built on first use, and concurrent first calls wait for it, so code
// that logs during static initialization finds it ready.
Installed& installed() {
  static Installed state;
  return state;
}

}  // namespace

// The longest directive that prefixes the target decides, and of equally long ones the later. With
// "net=warn,net::http=debug", target "net::http::pool" gets Debug and "net::dns" gets Warn. The
// match is plain text, so "net" covers "network" too.
bool LogFilter::enabled(LogLevel level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& directive : directives) {
    if (target.substr(0, directive.target.size()) != directive.target) continue;
    if (best == nullptr || directive.target.size() >= best->target.size()) best = &directive;
  }
  return passes(best != nullptr ? best->level : default_level, level);
}

// "warn, net=debug, db" yields default Warn, net at Debug and db at Trace. Empty pieces are
// skipped, but one bad piece discards everything, and text with no piece at all also gives
// nullopt.
std::optional<LogFilter> parse_log_filter(std::string_view text) {
  LogFilter filter;
  bool any = false;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = trim_ascii(text.substr(0, comma));
    if (!piece.empty()) {
      any = true;
      const std::size_t equals = piece.find('=');
      if (equals != std::string_view::npos) {
        const std::string_view target = trim_ascii(piece.substr(0, equals));
        const std::optional<LevelFilter> level = parse_level(trim_ascii(piece.substr(equals + 1)));
        if (!is_valid_target(target) || !level) return std::nullopt;
        filter.directives.push_back({std::string(target), *level});
      } else if (const std::optional<LevelFilter> level = parse_level(piece)) {
        // Levels are tried before targets, so a bare "debug" sets the default and cannot name a
        // target.
        filter.default_level = *level;
      } else if (is_valid_target(piece)) {
        filter.directives.push_back({std::string(piece), LevelFilter::Trace});
      } else {
        return std::nullopt;
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (!any) return std::nullopt;
  return filter;
}

void install_logging() {
  const char* env = std::getenv(kLogFilterEnvVar);
  std::optional<LogFilter> filter = env != nullptr ? parse_log_filter(env) : std::nullopt;
  // An unset variable and a rejected one end alike: Info for every target.
  if (!filter) filter = LogFilter{LevelFilter::Info, {}};

  auto logger = std::make_shared<spdlog::logger>(
      "vorandel", std::make_shared<spdlog::sinks::stderr_sink_mt>());
  // The Z is literal text and holds only because the time is formatted as UTC.
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %v", spdlog::pattern_time_type::utc);
  logger->set_level(spdlog::level::trace);  // filtering happens in log_enabled
  logger->flush_on(spdlog::level::trace);

  Installed& state = installed();
  std::lock_guard lock(state.mutex);
  state.logger = std::move(logger);
  state.filter = std::move(*filter);
}

bool log_enabled(LogLevel level, std::string_view target) {
  Installed& state = installed();
  std::lock_guard lock(state.mutex);
  return state.logger != nullptr && state.filter.enabled(level, target);
}

void log_event(LogLevel level, std::string_view target, std::string_view message,
               const std::vector<LogField>& fields) {
  std::shared_ptr<spdlog::logger> logger;
  {
    Installed& state = installed();
    std::lock_guard lock(state.mutex);
    if (state.logger == nullptr || !state.filter.enabled(level, target)) return;
    // The copied pointer keeps this logger alive if install_logging replaces it meanwhile, and
    // lets formatting and output run without holding the mutex.
    logger = state.logger;
  }
  std::string line = fmt::format("{:>5} ", level_name(level));
  append_escaped(line, message);
  for (const LogField& field : fields) {
    line += ' ';
    append_escaped(line, field.key);
    line += '=';
    append_escaped(line, field.value);
  }
  // The finished line goes in as an argument, not as the format, so braces in a message are
  // printed as they are.
  logger->log(spdlog_level(level), "{}", line);
}

}  // namespace vorandel_platform
