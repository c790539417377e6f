#pragma once

// Values the session store's tests write and look for.

#include <string>

#include "vorandel_ai/types.h"

namespace vorandel_session {

// "hello" in Base64, and the SHA-256 of "hello" (an image stored from it is named by it).
inline constexpr const char* kHelloBase64 = "aGVsbG8=";
inline constexpr const char* kHelloSha =
    "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

inline vorandel_ai::types::Message user_text(const std::string& text) {
  using vorandel_ai::types::Message;
  using vorandel_ai::types::UserContent;
  return Message{Message::User{UserContent{UserContent::Text(text)}}};
}

}  // namespace vorandel_session
