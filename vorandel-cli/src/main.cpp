// The `vorandel` executable: parse the command line, then either serve a host
// over stdio or run one request and print what comes back.

#include <malloc.h>

#include <type_traits>
#include <variant>

#include "cli.h"
#include "commands.h"
#include "dispatch.h"
#include "vorandel_cli_core/runtime/stdio.h"

namespace vorandel {
namespace {

// The server lives as long as its host and runs each request on a thread of its own. With
// glibc's defaults, threads that overlap get heaps of their own and large transient buffers
// (a conversation's request body, a loaded session) raise the heap's high-water mark for
// good, so its resident size creeps up turn after turn. One heap, and large buffers handed
// back to the system as soon as they are freed, keep it flat; the server's few threads
// rarely contend for it.
void tune_allocator_for_server() {
  constexpr int kLargeBuffer = 64 * 1024;
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, kLargeBuffer);
}

void run_stdio() {
  tune_allocator_for_server();
  vorandel_cli_core::runtime::stdio::StdioOptions options;
  options.app_name = "vorandel";
  options.lock_env_var = "VORANDEL_LOCK_FILE";
  options.lock_file_name = "vorandel.lock";
  options.acquire_lock = true;
  options.start_backup_gc = true;
  options.profile = vorandel_cli_core::handler::profile::RuntimeProfile::Local;
  vorandel_cli_core::runtime::stdio::run_stdio_with_options(options);
  // Requests that outlived the shutdown drain may still hold threads.
  end_process(kExitSuccess);
}

void run(const Cli& cli) {
  std::visit(
      [](const auto& command) {
        using Command = std::decay_t<decltype(command)>;
        if constexpr (std::is_same_v<Command, commands::Stdio>) {
          run_stdio();
        } else if constexpr (std::is_same_v<Command, commands::Version>) {
          dispatch("version", nullptr);
        } else if constexpr (std::is_same_v<Command, commands::Ping>) {
          dispatch("ping", nullptr);
        } else if constexpr (std::is_same_v<Command, commands::Config>) {
          run_config(command.action);
        } else if constexpr (std::is_same_v<Command, commands::Session>) {
          run_session(command.action);
        } else if constexpr (std::is_same_v<Command, commands::Skills>) {
          run_skills(command.action);
        } else {
          run_agent(command.action);
        }
      },
      cli.command);
}

}  // namespace
}  // namespace vorandel

int main(int argc, char** argv) {
  vorandel::run(vorandel::parse_cli(argc, argv));
  vorandel::end_process(vorandel::kExitSuccess);
}
