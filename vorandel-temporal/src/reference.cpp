#include "vorandel_temporal/reference.h"

#include <fmt/format.h>

#include "zone_file.h"

namespace vorandel_temporal {
namespace {

using vorandel_platform::Failure;
using vorandel_platform::Result;

inline constexpr std::string_view kPrematureEnd = "premature end of input";
inline constexpr std::string_view kInvalidCharacters = "input contains invalid characters";
inline constexpr std::string_view kTrailingInput = "trailing input";
inline constexpr std::string_view kOutOfRange = "input is out of range";

// Reads "%Y-%m-%dT%H:%M:%S" with every field at its full width, nothing before or
// after; the error describes the first fault.
class LocalDateTimeReader {
 public:
  explicit LocalDateTimeReader(std::string_view text) : text_(text) {}

  Result<LocalDateTime, std::string_view> read() {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (auto fault = number(4, year); !fault.empty()) return Failure{fault};
    if (auto fault = separator('-'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, month); !fault.empty()) return Failure{fault};
    if (auto fault = separator('-'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, day); !fault.empty()) return Failure{fault};
    if (auto fault = separator('T'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, hour); !fault.empty()) return Failure{fault};
    if (auto fault = separator(':'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, minute); !fault.empty()) return Failure{fault};
    if (auto fault = separator(':'); !fault.empty()) return Failure{fault};
    if (auto fault = number(2, second); !fault.empty()) return Failure{fault};
    if (pos_ != text_.size()) return Failure{kTrailingInput};

    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return Failure{kOutOfRange};
    return std::chrono::local_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
  }

 private:
  std::string_view number(int width, int& out) {
    out = 0;
    for (int i = 0; i < width; ++i, ++pos_) {
      if (pos_ >= text_.size()) return kPrematureEnd;
      const char c = text_[pos_];
      if (c < '0' || c > '9') return kInvalidCharacters;
      out = out * 10 + (c - '0');
    }
    return {};
  }

  std::string_view separator(char expected) {
    if (pos_ >= text_.size()) return kPrematureEnd;
    if (text_[pos_] != expected) return kInvalidCharacters;
    ++pos_;
    return {};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<FixedOffsetDateTime> fixed_offset_datetime(std::string_view timezone,
                                                  std::string_view reference_time) {
  // The name is checked before it becomes a path, and only names a zone file there.
  auto zone = zone::load_zone(timezone);
  if (!zone) return Failure{fmt::format(kInvalidTimezone, timezone, zone.error())};

  auto local = LocalDateTimeReader(reference_time).read();
  if (!local) return Failure{fmt::format(kInvalidDatetime, reference_time, local.error())};

  const zone::LocalOffset offset = zone->offset_for_local(*local);
  if (offset.kind != zone::LocalOffset::Kind::Unique) {
    return Failure{fmt::format(kAmbiguousLocalDatetime, reference_time, timezone)};
  }
  return FixedOffsetDateTime{*local, offset.offset};
}

TemporalLanguage parse_locale_hint(const std::optional<std::string>& hint) {
  if (!hint) return TemporalLanguage::Unknown;
  if (*hint == "en") return TemporalLanguage::En;
  if (*hint == "zh-Hans") return TemporalLanguage::ZhHans;
  if (*hint == "zh-Hant") return TemporalLanguage::ZhHant;
  return TemporalLanguage::Unknown;
}

}  // namespace vorandel_temporal
