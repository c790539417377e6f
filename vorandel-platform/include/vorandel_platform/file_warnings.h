#pragma once

// Warnings about files that a walk over a directory passes over: a FIFO named like a stored
// file, a symbolic link that leads to no file, a damaged record. Every request walks the same
// directories again, and a damaged file that nobody mends would repeat its warning on each.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorandel_platform {

// Logs `message` at WARN for `target`, once for each state of `file`: the same message about
// the file is written again only after the file changed (another inode, size, modification or
// status-change time, of a link or of what it leads to), or the message did. What was warned
// about is remembered process-wide for a bounded number of files; a file past the bound gets no
// line of its own, but counts towards the summary of the walk it was met in (FileWarningSweep),
// or, outside any, is warned about each time it is met.
void warn_once_per_file_state(std::string_view target, const std::filesystem::path& file,
                              std::string_view message);

// One walk over a directory, for the warnings above: while it lives, the files this thread
// meets past the bound are counted, and it ends with one line that says how many there were and
// what the first one was. Walks nest: the innermost one counts.
class FileWarningSweep {
 public:
  explicit FileWarningSweep(std::string_view target);
  ~FileWarningSweep();
  FileWarningSweep(const FileWarningSweep&) = delete;
  FileWarningSweep& operator=(const FileWarningSweep&) = delete;

 private:
  friend void warn_once_per_file_state(std::string_view, const std::filesystem::path&,
                                       std::string_view);
  // A file met past the bound, with the warning it would have had.
  void count_unnamed(std::string_view message);

  std::string target_;
  FileWarningSweep* outer_;
  std::size_t unnamed_ = 0;
  std::string first_unnamed_;
};

}  // namespace vorandel_platform
