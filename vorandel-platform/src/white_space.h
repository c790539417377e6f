#pragma once

// The code points with the Unicode White_Space property (stable since Unicode
// 6.3), as inclusive ranges. Shared by the text trimming and the regex class
// rewriting so that both agree on what white space is.

#include <array>
#include <utility>

namespace vorandel_platform::detail {

inline constexpr std::array<std::pair<char32_t, char32_t>, 10> kWhiteSpaceRanges{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

}  // namespace vorandel_platform::detail
