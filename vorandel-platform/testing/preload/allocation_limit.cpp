// Preloaded into a program under test (LD_PRELOAD): every `operator new` of more than
// VORANDEL_TEST_ALLOCATION_LIMIT bytes throws std::bad_alloc, as it does when memory
// runs out, and smaller ones go to the allocator the program would have used. The
// sanitizers' allocator cannot be told to do this: under AddressSanitizer a `new` that
// finds no memory ends the process.

#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace {

using OperatorNew = void* (*)(std::size_t);

std::size_t allocation_limit() {
  static const std::size_t limit = [] {
    const char* text = std::getenv("VORANDEL_TEST_ALLOCATION_LIMIT");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : static_cast<std::size_t>(-1);
  }();
  return limit;
}

}  // namespace

void* operator new(std::size_t size) {
  // The definition this one hides: the sanitizer's, or the C++ library's.
  static const auto next = reinterpret_cast<OperatorNew>(::dlsym(RTLD_NEXT, "_Znwm"));
  if (size > allocation_limit()) throw std::bad_alloc();
  return next(size);
}
