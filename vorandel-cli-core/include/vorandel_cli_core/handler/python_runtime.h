#pragma once

// "python-runtime.status", "python-runtime.prepare" and "python-runtime.abandon"
// (the dispatcher has checked the name).

#include "vorandel_cli_core/handler/handler.h"

namespace vorandel_cli_core::handler::python_runtime {

protocol::Response handle(const protocol::Request& request);

}  // namespace vorandel_cli_core::handler::python_runtime
