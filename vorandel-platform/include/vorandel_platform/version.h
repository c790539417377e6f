#pragma once

namespace vorandel_platform {

inline constexpr const char* kVersion = "0.2.1";
inline constexpr const char* kDescription = "Vorandel CLI — AI agent runtime";

}  // namespace vorandel_platform
