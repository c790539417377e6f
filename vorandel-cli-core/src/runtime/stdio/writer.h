#pragma once

// The writer: the only code that writes the server's output.

#include <chrono>
#include <string>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/channel.h"

namespace vorandel_cli_core::runtime::stdio {

// After `stop`, how long the output may take no byte before the writer gives up on it.
inline constexpr std::chrono::seconds kStalledOutputLimit{3};

// Writes each line with its line feed as soon as it arrives (lines already queued
// go out together, so nothing waits for a later line). Ends when every sender is
// gone, or, once `stop` fires, refuses further lines and ends after writing those
// queued so far. Write failures are ignored. Until `stop` a host may take as long as
// it likes to read; after it, output that takes nothing for kStalledOutputLimit is
// dropped (with a warning), so a host that never reads cannot keep the server alive.
void run_writer(vorandel_platform::Receiver<std::string> lines, int fd,
                vorandel_platform::CancellationToken stop);

}  // namespace vorandel_cli_core::runtime::stdio
