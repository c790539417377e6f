#pragma once

// Command lines and program sources written to logs: shortened, with the
// credentials of URLs and obvious secrets (password=..., --token ..., Bearer
// ..., well-known key formats) replaced by "***". Callers log these at debug
// level only.

#include <string>
#include <string_view>

namespace vorandel_tools::run_process {

inline constexpr std::size_t kMaxLoggedChars = 300;

// The text redacted, then cut to kMaxLoggedChars characters followed by "…"
// when it was longer.
std::string redact_for_log(std::string_view text);

}  // namespace vorandel_tools::run_process
