#pragma once

// The Chinese grammar, simplified and traditional characters alike: days (明天, 下周五,
// 3月15日, 下个月5号), periods (下周, 本月, 明年), times of day (下午三点半, 15点30分, 晚上8点),
// offsets (三天后, 两小时前), their combinations (明天下午3点) and ranges (周一到周五,
// 下午3点到5点, 周五之前). Numbers are ASCII digits or Chinese numerals below a hundred.

#include <optional>
#include <string_view>

#include "extract/expression.h"

namespace vorandel_temporal::extract::chinese {

// The longest expression that starts at `pos`, or nothing.
std::optional<ParseResult> parse_at(std::string_view text, std::size_t pos);

// Whether an expression may start with this character right after `before` (not in
// the middle of a number).
bool may_start_between(char32_t before, char32_t current);

}  // namespace vorandel_temporal::extract::chinese
