#include "vorandel_tools/python/toolchain.h"

#include "vorandel_platform/text.h"

namespace vorandel_tools::python_runtime {

std::string normalize_runtime_version(std::string_view version) {
  while (version.starts_with('v')) version.remove_prefix(1);
  return std::string(vorandel_platform::trim(version));
}

}  // namespace vorandel_tools::python_runtime
