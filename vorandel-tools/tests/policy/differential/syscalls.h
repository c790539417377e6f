#pragma once

// The calls the differential check traces that the C library's headers do
// not name yet.

namespace vorandel_tools::policy::differential {

// fchmodat2 (Linux 6.6): fchmodat with flags (AT_SYMLINK_NOFOLLOW).
inline constexpr long kSysFchmodat2 = 452;

}  // namespace vorandel_tools::policy::differential
