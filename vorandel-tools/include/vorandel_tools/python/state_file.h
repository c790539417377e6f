#pragma once

// Files the managed runtime owns (project files, state files) are written only
// when their content differs from what is on disk, so that a prepared directory
// costs a few reads and its files keep their times.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vorandel_platform/result.h"

namespace vorandel_tools::python_runtime {

// Files bigger than this are never the runtime's own and are not read whole.
inline constexpr std::size_t kMaxOwnFileBytes = 4 * 1024 * 1024;

// True when the file was written, false when it already held exactly `text`.
// Missing parent directories are created ("failed to create parent dir: {}");
// the content is replaced as a whole, never half-written ("failed to write {}: {}"),
// and a text longer than kMaxOwnFileBytes, which no reader would take back, is
// refused before anything is written.
vorandel_platform::Result<bool> write_if_changed_with_status(const std::filesystem::path& path,
                                                             std::string_view text,
                                                             mode_t mode = 0644);

// A state file: the value indented by two spaces and a final line break, private
// to the user, written only when changed ("failed to serialize {path}: {error}"
// when the value cannot be written as JSON).
vorandel_platform::Status write_json_state_file(const std::filesystem::path& path,
                                                const nlohmann::ordered_json& value);

// A member of a state file that may have no value: the value, or null.
template <class T>
nlohmann::ordered_json optional_json(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace vorandel_tools::python_runtime
