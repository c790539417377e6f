/*
 * Checks how log filters are parsed, how the installed filter decides what reaches stderr, and how
 * repeated warnings about one file are held back. The parser is tested on its own; the rest goes
 * through install_logging, the environment variable and captured stderr. The installed filter
 * belongs to the whole process, so order matters: the silent check must run before anything
 * installs logging, and the filter is installed again after each change to the variable.
 */
#include "vorandel_platform/logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vorandel_platform/file_warnings.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_platform {
namespace {

TEST(Logging, ParsesDirectives) {
  struct Probe {
    LogLevel level;
    std::string target;
    bool enabled;
  };
  struct Case {
    std::string text;
    std::vector<Probe> probes;
  };
  // A bare level is the default for all targets, and without one an unnamed target is off even for
  // errors. A named target also covers what lies below it after "::", and the more specific entry
  // wins: vorandel_ai::sse stays off under vorandel_ai=trace. A target without a level lets
  // everything through.
  const Case cases[] = {
      {"debug", {{LogLevel::Debug, "x", true}, {LogLevel::Trace, "x", false}}},
      {"WARN", {{LogLevel::Warn, "x", true}, {LogLevel::Info, "x", false}}},
      {"off", {{LogLevel::Error, "x", false}}},
      {"vorandel_ai=debug",
       {{LogLevel::Debug, "vorandel_ai::provider", true}, {LogLevel::Error, "vorandel_tools", false}}},
      {"info, vorandel_ai=trace , vorandel_ai::sse=off",
       {{LogLevel::Trace, "vorandel_ai", true},
        {LogLevel::Error, "vorandel_ai::sse", false},
        {LogLevel::Info, "vorandel_cli_core", true},
        {LogLevel::Debug, "vorandel_cli_core", false}}},
      {"vorandel_tools", {{LogLevel::Trace, "vorandel_tools::grep", true}}},
      {"error,", {{LogLevel::Error, "x", true}, {LogLevel::Warn, "x", false}}},
  };
  for (const auto& c : cases) {
    auto filter = parse_log_filter(c.text);
    ASSERT_TRUE(filter) << c.text;
    for (const auto& probe : c.probes) {
      EXPECT_EQ(filter->enabled(probe.level, probe.target), probe.enabled)
          << c.text << " / " << probe.target;
    }
  }
}

TEST(Logging, RejectsUnparsableFilters) {
  // A list needs at least one directive, so "" and " , " fail although "error," passes. The others
  // have an unknown level, no target, a span, or a second "=".
  for (const char* text : {"", " , ", "a=loud", "=debug", "a[span]=debug", "info=debug=x"}) {
    EXPECT_FALSE(parse_log_filter(text)) << text;
  }
}

TEST(Logging, SilentUntilInstalledThenFilteredByEnvironment) {
  // Error is the most severe level, so a false here means nothing at all is let through yet.
  EXPECT_FALSE(log_enabled(LogLevel::Error, "vorandel"));

  ::setenv(kLogFilterEnvVar, "not a filter!", 1);
  install_logging();
  EXPECT_TRUE(log_enabled(LogLevel::Info, "vorandel"));  // falls back to info
  EXPECT_FALSE(log_enabled(LogLevel::Debug, "vorandel"));

  ::setenv(kLogFilterEnvVar, "warn,vorandel_ai=debug", 1);
  // A second call replaces the filter: Info for "vorandel" was on a moment ago and the new default
  // of warn turns it off.
  install_logging();
  EXPECT_FALSE(log_enabled(LogLevel::Info, "vorandel"));
  EXPECT_TRUE(log_enabled(LogLevel::Debug, "vorandel_ai::provider"));

  ::testing::internal::CaptureStderr();
  // The line break in the message must come out as a backslash and an "n", or one record would
  // spread over two lines.
  log_warn("vorandel", "stdin read error: bad\nline", {{"method", "ping"}, {"id", "1"}});
  log_info("vorandel", "filtered out");
  const std::string output = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(output.find(" WARN stdin read error: bad\\nline method=ping id=1\n"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("filtered out"), std::string::npos);
  EXPECT_EQ(output.find("vorandel "), std::string::npos);  // the target is not printed
  EXPECT_EQ(output.back(), '\n');
  EXPECT_EQ(output.find('\n'), output.size() - 1);  // one line
  // The date takes 10 characters, "T" one, the time 8 and the fraction with its point 7, which
  // puts the "Z" at index 26.
  EXPECT_EQ(output.substr(26, 2), "Z ");             // 2024-05-01T12:34:56.789012Z

  ::unsetenv(kLogFilterEnvVar);
  install_logging();
  EXPECT_TRUE(log_enabled(LogLevel::Info, "anything"));
}

// After the test above: it needs a process that has logged nothing yet.
TEST(Logging, WarnsAboutAFileOncePerState) {
  install_logging();
  testing::TempDir temp("vorandel-log-test");
  const std::filesystem::path file = temp.path() / "damaged.json";
  testing::write_bytes(file, "{");
  // Returns how many lines reached stderr over the given number of calls; a warning fills one
  // line, so this counts the warnings printed.
  auto warnings = [&](std::string_view message, int times) {
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < times; ++i) warn_once_per_file_state("vorandel", file, message);
    const std::string output = ::testing::internal::GetCapturedStderr();
    return std::count(output.begin(), output.end(), '\n');
  };

  EXPECT_EQ(warnings("damaged.json passed over", 3), 1);
  EXPECT_EQ(warnings("damaged.json passed over", 2), 0);  // nothing changed since
  // The message is part of what is remembered, so a new reason is reported even though the file is
  // the same.
  EXPECT_EQ(warnings("damaged.json passed over for another reason", 2), 1);
  // Growing from one byte to two makes this a new state by size as well as by time, so the first
  // message is due again.
  testing::write_bytes(file, "{{");
  EXPECT_EQ(warnings("damaged.json passed over", 2), 1);
  std::filesystem::remove(file);
  // The link points to its own name, so following it fails. A path that cannot be resolved still
  // counts as a state of its own and is reported once, not on every call.
  std::filesystem::create_symlink("damaged.json", file);  // a loop in its place
  EXPECT_EQ(warnings("damaged.json passed over", 2), 1);
}

}  // namespace
}  // namespace vorandel_platform
