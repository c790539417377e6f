#pragma once

// Stops a program under test at one point of its work, for end-to-end tests of what it does
// when the file system changes right then (a library preloaded into it does this). A program
// started with env() stops right after it first opens `file` (through any path, links
// included) and goes on when the test calls resume().
//
//   OpenPause pause(dir / "a.toml", dir / "pause");  // env.insert(..., pause.env())
//   send the request that opens a.toml
//   ASSERT_TRUE(pause.wait_stopped());
//   change the file system, then pause.resume();

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "vorandel_platform/testing/preload.h"

namespace vorandel_platform::testing {

class OpenPause {
 public:
  // Makes `dir` with the two FIFOs the program meets the test at.
  OpenPause(std::filesystem::path file, std::filesystem::path dir);
  // Lets a program that is still stopped go.
  ~OpenPause();
  OpenPause(const OpenPause&) = delete;
  OpenPause& operator=(const OpenPause&) = delete;

  std::vector<std::pair<std::string, std::string>> env() const;

  // True once the program has stopped there; false when it has not after `patience`.
  bool wait_stopped(std::chrono::seconds patience = std::chrono::seconds(60));
  // Lets the stopped program go on.
  void resume();

 private:
  std::filesystem::path file_;
  std::filesystem::path dir_;
  int stopped_ = -1;  // read end, open from the start: the program never waits to write
  bool waiting_ = false;
};

}  // namespace vorandel_platform::testing
