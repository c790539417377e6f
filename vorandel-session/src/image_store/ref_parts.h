#pragma once

#include <string_view>

namespace vorandel_session::image_store::detail {

// Splits "vorandel-image://{conversation}/{file}" at the first "/" after the prefix. True when
// both parts are non-empty, made only of ASCII letters, digits, ".", "_" and "-", and neither
// is "." or "..". `ref` must carry the prefix.
bool split_image_ref(std::string_view ref, std::string_view& conversation, std::string_view& file);

}  // namespace vorandel_session::image_store::detail
