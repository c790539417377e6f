// Any text as hooks.json.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "handler/hooks/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace hooks = vorandel_cli_core::handler::hooks;
  auto file =
      vorandel_platform::read_json_text(vorandel_fuzz::as_text(data, size), hooks::read_hooks_file);
  // A refusal is an expected outcome; its message is still built so that odd input runs through
  // that code too.
  if (!file) (void)file.error().message();
  return 0;
}
