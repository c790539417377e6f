#pragma once

// FIFOs for tests of code that must never wait on one. The test itself only makes them; it
// never opens one in a way that could block.
//
//   make_fifo(dir / "s.jsonl");
//   auto listed = without_waiting_on({dir / "s.jsonl"}, [&] { return store.list(); });

#include <chrono>
#include <filesystem>
#include <future>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vorandel_platform::testing {

// Far longer than any call under test takes, even on a loaded machine: only a call that waits
// on a FIFO runs into it.
inline constexpr std::chrono::seconds kFifoPatience{20};

// Makes a FIFO (mode 0600) at `path`; a failure fails the test.
void make_fifo(const std::filesystem::path& path);

// Opens each FIFO from both ends without blocking, drains what was written into it and closes
// it again: a call waiting to open one sees its peer come and go, a read sees the end of the
// data, a write finds room.
void release_fifos(const std::vector<std::filesystem::path>& fifos);

// Runs `call` on a thread of its own and returns what it returns. A call still running after
// `patience` is waiting on one of `fifos`, the fault such a test looks for: the test fails, and
// the FIFOs are released again and again until the call returns, so that the test ends.
template <class F>
std::invoke_result_t<F> without_waiting_on(const std::vector<std::filesystem::path>& fifos,
                                           F&& call,
                                           std::chrono::milliseconds patience = kFifoPatience) {
  auto result = std::async(std::launch::async, std::forward<F>(call));
  if (result.wait_for(patience) != std::future_status::ready) {
    ADD_FAILURE() << "the call still waits after " << patience.count()
                  << " ms: it is blocked on a FIFO";
    do {
      release_fifos(fifos);
    } while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
  }
  return result.get();
}

}  // namespace vorandel_platform::testing
