#pragma once

// A value or an error, never an exception across module boundaries.
//
//   Result<Config> load(...);            // returns a Config or Failure{"IO error: ..."}
//   if (!r) return Failure{r.error()};   // pass the error on
//   use(*r);
//
// `Status` is the value-less form.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>

#include "vorandel_platform/variant.h"

namespace vorandel_platform {

// Wraps an error so that Result<T, E> can be built from it even when T and E
// are the same type (Result<std::string, std::string>).
template <class E>
struct Failure {
  E error;
};
template <class E>
Failure(E) -> Failure<E>;
Failure(const char*) -> Failure<std::string>;

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<E, U>>>
  Result(Failure<U> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& { assert(!ok()); return std::get<1>(state_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  // A copy that runs out of memory (a huge text) throws and leaves nothing half-built.
  CopySafeVariant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using error_type = E;

  Result() = default;
  template <class U, class = std::enable_if_t<std::is_constructible_v<E, U>>>
  Result(Failure<U> failure) : error_(std::move(failure.error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { assert(failed_); return error_; }
  E&& error() && { assert(failed_); return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void, std::string>;

}  // namespace vorandel_platform
