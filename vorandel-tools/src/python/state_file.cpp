/*
 * Writes small files only when their content would change and tells the caller whether it did. The
 * JSON writer turns its value into text and goes through the same path.
 */
#include "vorandel_tools/python/state_file.h"

#include <fmt/format.h>

#include "vorandel_platform/fs.h"

namespace vorandel_tools::python_runtime {

namespace fs = std::filesystem;
using vorandel_platform::Failure;

vorandel_platform::Result<bool> write_if_changed_with_status(const fs::path& path,
                                                             std::string_view text, mode_t mode) {
  // A failed read, a missing file included, falls through to the write. When the content is equal
  // the file is left alone, so a different mode is not applied.
  if (auto current = vorandel_platform::read_file(path, kMaxOwnFileBytes);
      current && *current == text) {
    return false;
  }
  if (path.has_parent_path()) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
      return Failure{fmt::format("failed to create parent dir: {}",
                                 vorandel_platform::io_error_from_errno(error.value()).message())};
  }
  if (auto written = vorandel_platform::atomic_write_file(path, text, mode, kMaxOwnFileBytes);
      !written) {
    return Failure{fmt::format("failed to write {}: {}", path.string(), written.error().message())};
  }
  return true;
}

vorandel_platform::Status write_json_state_file(const fs::path& path,
                                                const nlohmann::ordered_json& value) {
  std::string text;
  // dump throws on strings that are not valid UTF-8; the exception becomes a Failure like the
  // other errors.
  try {
    text = value.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return Failure{fmt::format("failed to serialize {}: {}", path.string(), error.what())};
  }
  text += '\n';
  // 0600 lets only the owner read or write the state.
  auto written = write_if_changed_with_status(path, text, 0600);
  if (!written) return Failure{written.error()};
  return {};
}

}  // namespace vorandel_tools::python_runtime
