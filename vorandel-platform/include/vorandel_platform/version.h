/*
 * Holds the version and description strings as inline constants shared by including files.
 */
#pragma once

namespace vorandel_platform {

inline constexpr std::string_view kVersion = "0.2.1";
inline constexpr std::string_view kDescription = "Vorandel CLI — AI agent runtime";

}  // namespace vorandel_platform
