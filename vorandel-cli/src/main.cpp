// The `vorandel` executable: parse the command line, then either serve a host
// over stdio or run one request and print what comes back.

#include <type_traits>
#include <variant>

#include "cli.h"
#include "commands.h"
#include "dispatch.h"
#include "vorandel_cli_core/runtime/stdio.h"
#include "vorandel_platform/os.h"

namespace vorandel {
namespace {

void run_stdio() {
  // Before the server's threads start, and with them the allocator's heaps.
  vorandel_platform::os::tune_allocator_for_server();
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
