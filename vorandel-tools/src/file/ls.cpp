/*
 * Lists one directory as sorted text with a '/' after each subdirectory. The tool call checks the
 * path, then hands the blocking read to a detached thread and waits for it under a deadline. The
 * two sides share one heap-allocated job record, guarded by its mutex, which is filled in once and
 * read only after its done flag is set. The result is then joined into lines, cut to a byte budget
 * and followed by notes about any limit that was hit.
 */
#include "vorandel_tools/file/ls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/args.h"
#include "vorandel_tools/util/path.h"
#include "vorandel_tools/util/truncate.h"

namespace vorandel_tools::ls {
namespace {

// These three values are also spelled out in user-visible text: 500 and 50KB in the descriptions,
// 5s in the time-out message. Change them together.
constexpr std::uint64_t kDefaultLimit = 500;
constexpr std::size_t kMaxOutputBytes = 51200;
constexpr auto kListTimeout = std::chrono::seconds(5);

using util::scan_error::ScanError;
using Listing = vorandel_platform::Result<LsOutput, ScanError>;

struct Entry {
  std::string key;  // the name lower-cased, compared first
  // Shown to the user; the '/' is added only after sorting, so it never affects the order.
  std::string name;
  // False for a symbolic link, even one that points to a directory.
  bool is_dir = false;
};

// The listing job's outcome, shared between the waiting caller and the job,
// which may outlive the caller's wait.
struct Job {
  // Guards every field below except the condition variable.
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  // Empty when the job threw, so failure must be checked before this is dereferenced.
  std::optional<Listing> result;
  std::optional<std::string> failure;  // the job ended abnormally
};

}  // namespace

std::string_view LsTool::name() const { return "ls"; }

std::string_view LsTool::description() const {
  return "List directory contents. Returns entries sorted alphabetically, with '/' suffix for "
         "directories. Includes dotfiles. Output is truncated to 500 entries or 50KB (whichever "
         "is hit first).";
}

nlohmann::json LsTool::parameters() const {
  return {
      {"type", "object"},
      {"properties",
       {
           {"path",
            {{"type", "string"},
             {"description", "Directory to list (default: current working directory)"}}},
           {"limit",
            {{"type", "integer"},
             {"description", "Maximum number of entries to return (default: 500)"}}},
       }},
  };
}

std::optional<std::vector<std::string_view>> LsTool::prompt_guidelines() const {
  return std::vector<std::string_view>{"Use ls to view directory contents instead of bash ls."};
}

// Reads and sorts the whole directory before applying the limit, so a short listing holds the
// first names in sorted order, not whichever ones readdir returned first. A cancelled call returns
// no partial listing.
Listing list_directory(const std::filesystem::path& path, std::uint64_t limit,
                       const vorandel_platform::CancellationToken& cancel) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    return vorandel_platform::Failure{
        ScanError{ScanError::Kind::Io, vorandel_platform::io_error_from_errno(errno).message()}};
  }
  std::vector<Entry> entries;
  for (;;) {
    if (cancel.is_cancelled()) {
      ::closedir(dir);
      return vorandel_platform::Failure{ScanError{ScanError::Kind::Cancelled, {}}};
    }
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (item == nullptr) break;  // the end, or an unreadable rest: keep what was read
    const std::string_view raw = item->d_name;
    if (raw.empty() || raw == "." || raw == "..") continue;
    bool is_dir = false;
    // The type from readdir saves a stat per entry, but some file systems report DT_UNKNOWN and
    // need one.
    if (item->d_type != DT_UNKNOWN) {
      is_dir = item->d_type == DT_DIR;
    } else {
      struct stat info {};
      // Not following links gives the same answer as d_type would: a link is not a directory. An
      // entry that can't be examined, such as one deleted meanwhile, is left out.
      if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_dir = S_ISDIR(info.st_mode);
    }
    // Names need not be valid UTF-8 on disk, so the text shown may differ from the raw bytes.
    std::string name = vorandel_platform::utf8_lossy(raw);
    std::string key = vorandel_platform::to_lower(name);
    entries.push_back({std::move(key), std::move(name), is_dir});
  }
  ::closedir(dir);

  // Case is ignored first and only breaks ties: "b", "A", "B" become "A", "B", "b", since "B" and
  // "b" share the key "b" and upper case sorts lower by byte.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.name < b.name;
  });

  LsOutput output;
  for (Entry& entry : entries) {
    if (cancel.is_cancelled()) {
      return vorandel_platform::Failure{ScanError{ScanError::Kind::Cancelled, {}}};
    }
    // Tested before adding, so the flag means that something was left out: with a limit of 2, two
    // entries leave it false and a third sets it.
    if (output.entries.size() == limit) {
      output.limit_reached = true;
      break;
    }
    if (entry.is_dir) entry.name += '/';
    output.entries.push_back(std::move(entry.name));
  }
  return output;
}

types::ToolResult LsTool::execute(nlohmann::json arguments,
                                  const vorandel_platform::CancellationToken& cancel,
                                  const types::ToolUpdate*) const {
  std::filesystem::path path = cwd_;
  if (auto given = util::args::optional_string(arguments, "path")) {
    path = util::path::resolve_path(*given, cwd_);
  }
  // A limit of 0 becomes 1; otherwise a directory with entries would be reported as empty.
  const std::uint64_t limit = std::max<std::uint64_t>(
      util::args::optional_count(arguments, "limit").value_or(kDefaultLimit), 1);

  struct stat info {};
  // Follows links, so a link to a directory can be listed. Checking here gives a missing path and
  // a non-directory their own messages.
  if (::stat(path.c_str(), &info) != 0) {
    return types::ToolResult::error(fmt::format("Path not found: {}", path.string()));
  }
  if (!S_ISDIR(info.st_mode)) {
    return types::ToolResult::error(fmt::format("Not a directory: {}", path.string()));
  }

  // The listing runs on its own thread so that a slow directory cannot hold
  // the call past the time-out. Its token is a child of the caller's, so it
  // also stops when the wait is abandoned rather than running on unobserved.
  const vorandel_platform::CancellationToken job_token = cancel.child();
  // Shared ownership keeps the record alive for whichever side finishes last. The lambda captures
  // copies only, because after a time-out it may still run when this call's locals are gone.
  auto job = std::make_shared<Job>();
  auto run = [job, path, limit, job_token] {
    std::optional<Listing> result;
    std::optional<std::string> failure;
    // An exception leaving a thread's function would end the whole process, so it is carried back
    // as text instead.
    try {
      result.emplace(list_directory(path, limit, job_token));
    } catch (const std::exception& error) {
      failure = error.what();
    }
    // The outcome is stored under the same lock as the flag, so a waiter that sees done also sees
    // the finished result.
    std::lock_guard lock(job->mutex);
    job->result = std::move(result);
    job->failure = std::move(failure);
    job->done = true;
    job->done_cv.notify_all();
  };
  try {
    // Starting a thread can fail when the system is short of resources; no job is running then, so
    // there is nothing to wait for.
    std::thread(std::move(run)).detach();
  } catch (const std::system_error& error) {
    return types::ToolResult::error(fmt::format("List directory failed: {}", error.what()));
  }

  std::unique_lock lock(job->mutex);
  const auto deadline = vorandel_platform::CancellationToken::Clock::now() + kListTimeout;
  // The job may finish before this wait begins, so the predicate tests the flag rather than
  // relying on the notification. False means either the deadline or a cancellation.
  if (!job_token.wait_until(job->done_cv, lock, deadline, [&] { return job->done; })) {
    // The job, a child of the caller's token, stops at its next entry once cancelled. The
    // lock goes first: cancelling wakes waits by taking their mutex.
    lock.unlock();
    // Tells the two causes apart. On a time-out only the child token is cancelled, which leaves
    // the caller's token untouched.
    if (cancel.is_cancelled()) return types::ToolResult::error(std::string(types::kAborted));
    job_token.cancel();
    return types::ToolResult::error(
        "List directory timed out (5s limit). Try a smaller directory.");
  }
  if (job->failure) {
    return types::ToolResult::error(fmt::format("List directory failed: {}", *job->failure));
  }
  auto& listed = *job->result;
  if (!listed) {
    const ScanError& failure = listed.error();
    if (failure.kind == ScanError::Kind::Cancelled) {
      return types::ToolResult::error(failure.message());
    }
    return types::ToolResult::error(fmt::format("Cannot read directory: {}", failure.message()));
  }
  if (listed->entries.empty()) return types::ToolResult::text("(empty directory)");

  std::string joined = fmt::format("{}", fmt::join(listed->entries, "\n"));
  // Entries were already counted against the limit, so only the byte budget may cut here.
  auto kept = util::truncate::truncate_head(joined, std::numeric_limits<std::size_t>::max(),
                                            kMaxOutputBytes);
  std::vector<std::string> notes;
  if (listed->limit_reached) {
    // Suggests twice the limit, 500 giving 1000, and stops at the largest value instead of
    // wrapping round to a small one.
    const std::uint64_t doubled = limit > std::numeric_limits<std::uint64_t>::max() / 2
                                      ? std::numeric_limits<std::uint64_t>::max()
                                      : limit * 2;
    notes.push_back(fmt::format("{} entries limit reached. Use limit={} for more", limit, doubled));
  }
  if (kept.truncated) {
    notes.push_back(fmt::format("{} limit reached", util::truncate::format_size(kMaxOutputBytes)));
  }
  std::string output = std::move(kept.content);
  util::truncate::append_notes(output, notes);
  return types::ToolResult::text(std::move(output));
}

}  // namespace vorandel_tools::ls
