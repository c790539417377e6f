// fmt's compiled part, once for the whole program. Every other file includes only fmt's
// declaring headers: used header-only, fmt would be compiled again in each file that
// formats. Instantiated here is what the headers declare but leave to the library, as fmt's
// own src/format.cc does for the versions this builds with (9 to 12).
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {

// The locale reference, whichever namespace it is in: fmt 12 moved it out of this one.
using vorandel_locale_ref = locale_ref;

template FMT_API auto dragonbox::to_decimal(float x) noexcept -> dragonbox::decimal_fp<float>;
template FMT_API auto dragonbox::to_decimal(double x) noexcept -> dragonbox::decimal_fp<double>;

template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<wchar_t>;
template FMT_API auto decimal_point_impl(locale_ref) -> char;
template FMT_API auto decimal_point_impl(locale_ref) -> wchar_t;

#if FMT_VERSION >= 100000 && FMT_VERSION < 110000
// fmt 10's headers declare it for the library; from 11 on the library's is no template.
template FMT_API void vformat_to(buffer<char>&, string_view, typename vformat_args<>::type,
                                 locale_ref);
#endif

}  // namespace detail

// Here, in a namespace around both of its homes.
template FMT_API detail::vorandel_locale_ref::locale_ref(const std::locale& loc);
template FMT_API auto detail::vorandel_locale_ref::get<std::locale>() const -> std::locale;

FMT_END_NAMESPACE
