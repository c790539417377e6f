#pragma once

// Calls a held checkpoint before a file is changed; a failure only warns.

#include <filesystem>

#include "vorandel_tools/backup/write_checkpoint.h"

namespace vorandel_tools::backup {

void save_before_write_or_warn(const WriteCheckpointHandle& backup,
                               const std::filesystem::path& path);

}  // namespace vorandel_tools::backup
