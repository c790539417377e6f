#pragma once

// The walk that snapshots and their comparison share.

#include <filesystem>
#include <functional>

namespace vorandel_tools::backup {

// Calls `visit` for every tracked regular file below `workspace`, depth first.
// Links below the workspace are never followed (the workspace itself may be
// one); skipped folders, the workspace's own name included, are not entered;
// entries that cannot be read are passed over.
void walk_tracked_files(const std::filesystem::path& workspace,
                        const std::function<void(const std::filesystem::path&)>& visit);

}  // namespace vorandel_tools::backup
