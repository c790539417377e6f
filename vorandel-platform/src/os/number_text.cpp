#include "os/number_text.h"

#include <locale.h>
#include <stdlib.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include <cmath>
#include <cstring>
#include <string>

namespace vorandel_platform::os {
namespace {

// Made once and kept: strtod_l then reads '.' as the decimal point whatever the locale.
locale_t c_locale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::optional<double> decimal_to_double(std::string_view text) {
  // strtod reads up to a NUL, and beyond the number when what follows it could go on with it.
  char small[64];
  std::string large;
  const char* copy = small;
  if (text.size() < sizeof small) {
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
  } else {
    large.assign(text);
    copy = large.c_str();
  }
  char* stop = nullptr;
  const locale_t locale = c_locale();
  // Without memory for the locale: the process's own, which is "C" unless someone set it.
  const double value = locale != static_cast<locale_t>(0) ? ::strtod_l(copy, &stop, locale)
                                                          : std::strtod(copy, &stop);
  if (stop != copy + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace vorandel_platform::os
