#pragma once

// How a directory scan of the file tools (ls, glob) fails: stopped by its token,
// or a directory that could not be read. Callers branch on the kind; the text is
// what the tool shows.

#include <string>

#include "vorandel_tools/types.h"

namespace vorandel_tools::util::scan_error {

struct ScanError {
  enum class Kind { Cancelled, Io };

  Kind kind;
  std::string detail;  // Io: what could not be read, and the system's reason

  // types::kAborted when cancelled, else the detail.
  std::string message() const {
    return kind == Kind::Cancelled ? std::string(types::kAborted) : detail;
  }
};

}  // namespace vorandel_tools::util::scan_error
