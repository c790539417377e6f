#pragma once

// The failure of a checkpoint operation. Callers show `message()`; they branch
// on `kind` (a missing turn, a host id that was refused, a manifest that cannot
// be trusted, or a file-system error passed on unchanged).

#include <string>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/result.h"

namespace vorandel_tools::backup {

struct BackupError {
  enum class Kind {
    NotFound,      // no home directory, or no such turn
    InvalidInput,  // no turn has begun, or a turn id that cannot name a folder
    InvalidData,   // a manifest that does not parse or points where it must not
    Io,            // a file operation failed; `os_code` holds its errno
  };

  Kind kind = Kind::Io;
  std::string detail;  // the whole text
  int os_code = 0;

  std::string message() const { return detail; }
};

template <class T>
using BackupResult = vorandel_platform::Result<T, BackupError>;
using BackupStatus = vorandel_platform::Result<void, BackupError>;

inline BackupError backup_error(BackupError::Kind kind, std::string detail) {
  return BackupError{kind, std::move(detail), 0};
}

inline BackupError from_io(vorandel_platform::IoError error) {
  return BackupError{BackupError::Kind::Io, std::move(error.detail), error.code};
}

}  // namespace vorandel_tools::backup
