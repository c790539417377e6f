#pragma once

// The names of a disk that folds them, as macOS's APFS does by default: a
// name is found however its letters are cased and its accents composed
// (vorandel_platform::caseless_form), and kept as it was first written.
// This kernel's own folding (casefolded ext4 or tmpfs folders) cannot be
// mounted here, so the tracer looks names up itself (see tracee_view.h).

#include <optional>
#include <string>
#include <string_view>

namespace vorandel_tools::policy::differential {

// The name in the folder open on descriptor `folder` (O_PATH will do) that
// folds as `name` does, the first in byte order where several do; none
// where none does or the folder cannot be read. A folder the run cannot
// have changed is read once (see the .cpp).
std::optional<std::string> entry_folded_alike(int folder, std::string_view name);

}  // namespace vorandel_tools::policy::differential
