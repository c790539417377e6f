#pragma once

// The steps of the Chinese "n-th (or last) weekday of some month" computation
// (下个月的第二个星期三, 本月最后一个星期五), which the extractor does not read. Each
// gives a value, or nothing when its text or arguments do not fit.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorandel_temporal {

// One weekday character: 日 or 天 -> 0 (Sunday), 一 -> 1 ... 六 -> 6.
std::optional<std::uint32_t> parse_weekday(std::string_view text);

// ASCII digits (unsigned 32-bit), or a Chinese numeral of the forms 十, 十五, 三十,
// 二十一; any other form counts its first character alone (两个 -> 2).
std::optional<std::uint32_t> parse_chinese_number(std::string_view text);

// A month period: 本月 0, 上个月 -1, 下个月 1, 两个月前 -2, 3个月后 3.
std::optional<std::int32_t> parse_month_offset(std::string_view text);

// The ordinal-th weekday (0 Sunday ... 6 Saturday) of the month, or with ordinal -1
// the last one; nothing when the month has no such day or an argument is out of range.
std::optional<std::chrono::year_month_day> nth_weekday_of_month(std::int32_t year,
                                                                std::uint32_t month,
                                                                std::uint32_t weekday,
                                                                std::int32_t ordinal);

}  // namespace vorandel_temporal
