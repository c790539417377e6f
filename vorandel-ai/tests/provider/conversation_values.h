#pragma once

// Short makers of the conversation values the provider tests build and compare with. They
// live in the providers' parent namespace, so each provider's tests see them unqualified.

#include <string>
#include <utility>

#include "vorandel_ai/stream.h"
#include "vorandel_ai/types.h"

namespace vorandel_ai::providers {

inline types::ContentBlock text(std::string t) { return {types::ContentBlock::Text{std::move(t)}}; }

inline types::StreamEvent text_delta(std::string t) {
  return {types::StreamEvent::TextDelta{std::move(t)}};
}

}  // namespace vorandel_ai::providers
