#pragma once

// The system's libcurl, by the name of the ABI that curl's header describes: libcurl 7.x and
// 8.x both carry version 4. A fixed name, never a path from configuration or input, so only
// the system's own library can answer it: on macOS the one in /usr/lib, which every Mac has;
// on Linux the soname, which the loader finds in the system's library directories.

namespace vorandel_platform::os {

#ifdef __APPLE__
inline constexpr char kHttpLibraryFile[] = "/usr/lib/libcurl.4.dylib";
#else
inline constexpr char kHttpLibraryFile[] = "libcurl.so.4";
#endif

}  // namespace vorandel_platform::os
