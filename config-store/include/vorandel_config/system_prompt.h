#pragma once

// The runtime's built-in system prompt, used byte for byte as the base of every
// configuration's prompt, as the reply to "config.get-default-system-prompt"
// and as the chat handler's fallback when the configuration cannot be loaded.

#include <string_view>

namespace vorandel_config::system_prompt {

// 38 lines separated by line feeds, no line feed at the end.
extern const std::string_view kDefaultSystemPrompt;

}  // namespace vorandel_config::system_prompt
