// A time expression resolved against a reference moment. The first byte picks the language
// hint and the reference; an input of the form "{reference time}\t{zone}\t{text}" gives its
// own reference instead, as a host may.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "vorandel_temporal/reference.h"
#include "vorandel_temporal/resolve.h"

namespace {

struct Reference {
  std::string_view zone;
  std::string_view time;
};

constexpr Reference kReferences[] = {{"Asia/Shanghai", "2024-01-17T10:30:00"},
                                     {"America/New_York", "2024-03-10T01:59:59"},
                                     {"UTC", "2023-12-31T23:59:59"},
                                     {"Australia/Lord_Howe", "2024-02-29T00:00:00"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorandel_temporal::TemporalLanguage;
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  std::string_view text = vorandel_fuzz::as_text(data + 1, size - 1);
  Reference reference = kReferences[choice % 4];
  const size_t first_tab = text.find('\t');
  const size_t second_tab =
      first_tab == std::string_view::npos ? first_tab : text.find('\t', first_tab + 1);
  if (second_tab != std::string_view::npos) {
    reference = {text.substr(first_tab + 1, second_tab - first_tab - 1), text.substr(0, first_tab)};
    text.remove_prefix(second_tab + 1);
  }
  auto moment = vorandel_temporal::fixed_offset_datetime(reference.zone, reference.time);
  if (!moment) return 0;
  constexpr TemporalLanguage kLanguages[] = {TemporalLanguage::Unknown, TemporalLanguage::En,
                                             TemporalLanguage::ZhHans, TemporalLanguage::ZhHant};
  (void)vorandel_temporal::resolve_temporal(text, *moment, reference.zone,
                                            kLanguages[(choice / 4) % 4]);
  return 0;
}
