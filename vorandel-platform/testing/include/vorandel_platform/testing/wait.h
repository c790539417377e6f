#pragma once

// Waiting for a condition rather than for a time: a condition polled until it holds, a pid
// that a script writes, a process that must end. The waits are long, since only a failing
// test reaches their end: a busy machine may take its time over anything, a start above all.
//
//   // the script ran `sleep 30 & echo $! > child.pid`
//   ASSERT_TRUE(eventually([&] { return pid_in(dir / "child.pid").has_value(); }));
//   EXPECT_TRUE(eventually([&] { return process_ended(*pid_in(dir / "child.pid")); }));

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace vorandel_platform::testing {

// Far longer than anything a test waits for takes, even on a busy machine.
inline constexpr std::chrono::seconds kPatience{60};

// Polls `done` until it holds; false when it still does not after `patience`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

// The process id that `text` holds as one whole line ("123\n", as `echo` writes it); none
// for anything else, a line not yet ended among them.
std::optional<int> pid_line(std::string_view text);

// pid_line of the file: none while the file is missing, empty or half written.
std::optional<int> pid_in(const std::filesystem::path& file);

// Whether the process no longer runs: gone, or a zombie waiting for its reaper.
bool process_ended(int pid);

}  // namespace vorandel_platform::testing
