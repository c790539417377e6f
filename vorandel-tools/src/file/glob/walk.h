#pragma once

// Finding the paths that a compiled glob pattern matches.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "file/glob/pattern.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"
#include "vorandel_tools/util/scan_error.h"

namespace vorandel_tools::glob {

// Up to `max_matches` matching paths (files and directories), in walk order.
// Fails with the first unreadable directory met, or as cancelled when `cancel`
// fires. A directory reached again below itself through a symbolic link is not
// entered again, so links cannot make the walk loop.
vorandel_platform::Result<std::vector<std::string>, util::scan_error::ScanError> walk_glob(
    const GlobPattern& pattern, std::size_t max_matches,
    const vorandel_platform::CancellationToken& cancel);

}  // namespace vorandel_tools::glob
