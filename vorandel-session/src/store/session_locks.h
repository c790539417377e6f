#pragma once

// Appends and whole-file rewrites of one session file are serialised within the process, so
// a rewrite (edit, delete, backfill) can never drop an append that lands between its read and
// its write. Keyed by the session file's path, so ids with one file-name form share a lock.

#include <filesystem>
#include <memory>
#include <mutex>

namespace vorandel_session::store::detail {

// Holds the lock of one session file for its lifetime; keep it for the whole
// read-modify-write.
class SessionFileLock {
 public:
  explicit SessionFileLock(const std::filesystem::path& file);

 private:
  std::shared_ptr<std::mutex> mutex_;  // declared first: outlives the lock below
  std::unique_lock<std::mutex> lock_;
};

}  // namespace vorandel_session::store::detail
