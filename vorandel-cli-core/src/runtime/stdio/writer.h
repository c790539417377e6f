#pragma once

// The writer: the only code that writes the server's output.

#include <string>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/channel.h"

namespace vorandel_cli_core::runtime::stdio {

// Writes each line with its line feed as soon as it arrives (lines already queued
// go out together in one write, so nothing waits for a later line). Ends when every
// sender is gone, or, once `stop` fires, refuses further lines and ends after
// writing those queued so far. Write failures are ignored.
void run_writer(vorandel_platform::Receiver<std::string> lines, int fd,
                vorandel_platform::CancellationToken stop);

}  // namespace vorandel_cli_core::runtime::stdio
