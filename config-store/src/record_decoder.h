#pragma once

// Turns a JSON value model into configuration records. Both the TOML reader
// (after converting the document) and the JSON readers go through here, so the
// two forms share defaults, positional arrays and reader messages.

#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_config/types.h"
#include "vorandel_platform/result.h"

namespace vorandel_config::record_decoder {

struct DecodeError {
  std::string message;  // "missing field `id`", "invalid type: ...", ...
  std::string pointer;  // JSON pointer of the value the message is about
};

// Facts of the source form that the JSON value model cannot carry.
struct SourceFacts {
  // JSON pointers of TOML date-times, which arrive here as their TOML text.
  const std::unordered_set<std::string>* date_times = nullptr;
};

template <class T>
using DecodeResult = vorandel_platform::Result<T, DecodeError>;

DecodeResult<types::AppConfig> app_config(const nlohmann::json& value, SourceFacts facts = {});
DecodeResult<types::ProviderConfig> provider_config(const nlohmann::json& value);
DecodeResult<std::vector<types::ModelConfig>> models(const nlohmann::json& value);

}  // namespace vorandel_config::record_decoder
