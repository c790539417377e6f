#pragma once

// What the write and edit tools need of a checkpoint manager: record a file's
// state before it is changed, so that the turn can be rolled back. The
// per-workspace checkpoint manager implements it; the tools hold it optionally.

#include <filesystem>
#include <memory>

#include "vorandel_platform/result.h"

namespace vorandel_tools::backup {

class WriteCheckpoint {
 public:
  virtual ~WriteCheckpoint() = default;
  // Called with the resolved path before the file is written. A failure is
  // logged by the tool and never stops the write.
  virtual vorandel_platform::Status save_before_write(const std::filesystem::path& path) = 0;
};

using WriteCheckpointHandle = std::shared_ptr<WriteCheckpoint>;

}  // namespace vorandel_tools::backup
