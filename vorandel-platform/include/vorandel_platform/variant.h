#pragma once

// A std::variant whose copy survives running out of memory half-way.
//
//   struct UserContent { CopySafeVariant<std::string, Blocks> value; };
//   std::visit(f, content.value);                   // std::visit, std::get, std::get_if,
//   std::holds_alternative<std::string>(content.value);  // ==: all as for std::variant
//
// libstdc++ 12 copies a variant whose alternatives it counts as never valueless (strings,
// vectors, small trivially copyable types) into storage that still says "valueless"; when
// copying the alternative throws (std::bad_alloc), the unwinding trusts the variant to hold a
// value and destroys that storage as one of the alternatives, freeing a pointer that was
// never allocated. A copy here is built whole by the variant's in-place constructor, which
// owns nothing until the alternative exists: a copy that fails throws, and nothing else
// happens. Moves and assignments are std::variant's own, which are sound.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

namespace vorandel_platform {

template <class... Ts>
class CopySafeVariant : public std::variant<Ts...> {
  using Base = std::variant<Ts...>;
  static constexpr bool kCopyable = (std::is_copy_constructible_v<Ts> && ...);

 public:
  using Base::Base;
  using Base::operator=;

  CopySafeVariant() = default;
  CopySafeVariant(const CopySafeVariant& other) requires kCopyable : Base(copy_of(other)) {}
  CopySafeVariant(CopySafeVariant&&) = default;
  CopySafeVariant& operator=(const CopySafeVariant&) = default;
  CopySafeVariant& operator=(CopySafeVariant&&) = default;

 private:
  // The alternative at `from.index()`, copied in place (std::bad_variant_access for a
  // valueless `from`).
  template <std::size_t I = 0>
  static Base copy_of(const Base& from) {
    if constexpr (I + 1 < sizeof...(Ts)) {
      if (from.index() != I) return copy_of<I + 1>(from);
    }
    return Base(std::in_place_index<I>, std::get<I>(from));
  }
};

}  // namespace vorandel_platform
