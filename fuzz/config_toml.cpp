// Any text as config.toml. What reads must be written by the config writer and read back
// as the same configuration. The one thing that reads but cannot be written is a channel
// value holding null (a non-finite float reads as null, and null has no TOML form): the save
// then fails with the writer's message instead.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "vorandel_config/toml_form.h"
#include "vorandel_config/types.h"

namespace {

bool holds_null(const nlohmann::json& value) {
  if (value.is_null()) return true;
  if (!value.is_structured()) return false;
  for (const auto& member : value) {
    if (holds_null(member)) return true;
  }
  return false;
}

bool a_channel_holds_null(const vorandel_config::types::AppConfig& config) {
  if (!config.channels) return false;
  for (std::string_view name : vorandel_config::types::kChannelNames) {
    const auto* slot = vorandel_config::types::channel_slot(*config.channels, name);
    if (slot && *slot && holds_null(**slot)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorandel_fuzz::check;
  namespace toml_form = vorandel_config::toml_form;
  auto config = toml_form::read_app_config(vorandel_fuzz::as_text(data, size));
  if (!config) return 0;
  auto written = toml_form::write_app_config(*config);
  if (!written) {
    check(a_channel_holds_null(*config) && written.error() == "unsupported unit type",
          "a configuration that reads can be written unless a channel value holds null");
    return 0;
  }
  auto read_back = toml_form::read_app_config(*written);
  check(static_cast<bool>(read_back), "a written configuration reads");
  check(*read_back == *config, "a written configuration reads back unchanged");
  return 0;
}
