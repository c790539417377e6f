#pragma once

// The walk over the session files of a sessions directory, which the listing and the prompt
// history both make.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "vorandel_session/session_error.h"

namespace vorandel_session::store::detail {

// One "*.jsonl" file of the sessions directory.
struct SessionFile {
  std::string name;  // the file name, lossy UTF-8, without its ".jsonl" ending(s)
  std::filesystem::path path;
  struct stat status;
};

// Visits the session files of `dir` in directory order, each with its status (`stat` when
// `follow_links`, else `lstat`), and stops at the first failure of `visit`. A file deleted
// before its status is read is skipped: a deletion running beside the walk must not fail it.
// So is, with a warning, an entry that is no regular file (nor, without `follow_links`, a
// symbolic link, which the visitor opens): a FIFO or directory is no session, and neither is,
// with `follow_links`, a link that leads to no file. A missing directory has no files.
SessionResult<void> for_each_session_file(
    const std::filesystem::path& dir, bool follow_links,
    const std::function<SessionResult<void>(SessionFile)>& visit);

}  // namespace vorandel_session::store::detail
