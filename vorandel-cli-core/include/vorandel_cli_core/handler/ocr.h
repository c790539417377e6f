#pragma once

// "ocr.status", "ocr.check", "ocr.install" and "ocr.recognize" (the dispatcher has
// checked the name and, for recognize, the "path" member).

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::ocr {

protocol::Response handle(const protocol::Request& request, OptionalToken token);

}  // namespace vorandel_cli_core::handler::ocr
