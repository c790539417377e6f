// Preloaded into a program under test (LD_PRELOAD) to make its memory run out, as
// std::bad_alloc from `operator new`, in one of two ways:
// - VORANDEL_TEST_ALLOCATION_LIMIT: every `new` of more than this many bytes throws;
// - VORANDEL_TEST_ALLOCATION_BUDGET: allocations of 1 MiB or more count while they live, and
//   one that would take their sum past this many bytes throws, as when the address space is
//   full. Unlike a limit, a budget can fail the copy of a large value that was itself made.
// Other allocations go to the allocator the program would have used. The sanitizers'
// allocator cannot be told to do this: under AddressSanitizer a `new` that finds no memory
// ends the process.

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

using OperatorNew = void* (*)(std::size_t);
using OperatorDelete = void (*)(void*);
using SizedOperatorDelete = void (*)(void*, std::size_t);

constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);
constexpr std::size_t kCountedSize = std::size_t{1} << 20;
// More large blocks than a test keeps alive at once; past it, new ones are refused.
constexpr std::size_t kMaxCounted = 256;

std::size_t size_from_env(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoull(text, nullptr, 10) : kUnlimited;
}

std::size_t allocation_limit() {
  static const std::size_t limit = size_from_env("VORANDEL_TEST_ALLOCATION_LIMIT");
  return limit;
}

std::size_t allocation_budget() {
  static const std::size_t budget = size_from_env("VORANDEL_TEST_ALLOCATION_BUDGET");
  return budget;
}

// The large blocks alive, under a spin lock, which is ready however early the first
// allocation comes.
struct Counted {
  void* block;
  std::size_t size;
};
Counted counted[kMaxCounted];
std::size_t counted_blocks = 0;
std::size_t counted_bytes = 0;
std::atomic<std::size_t> live_blocks{0};  // read without the lock by every delete
std::atomic_flag counted_lock = ATOMIC_FLAG_INIT;

class CountedGuard {
 public:
  CountedGuard() {
    while (counted_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~CountedGuard() { counted_lock.clear(std::memory_order_release); }
  CountedGuard(const CountedGuard&) = delete;
  CountedGuard& operator=(const CountedGuard&) = delete;
};

// Stops counting a block before it is freed (so its address cannot come back meanwhile).
void forget(void* block) {
  if (block == nullptr || live_blocks.load(std::memory_order_acquire) == 0) return;
  CountedGuard guard;
  for (std::size_t i = 0; i < counted_blocks; ++i) {
    if (counted[i].block != block) continue;
    counted_bytes -= counted[i].size;
    counted[i] = counted[--counted_blocks];
    live_blocks.store(counted_blocks, std::memory_order_release);
    return;
  }
}

}  // namespace

// The definitions these hide are the sanitizer's, or the C++ library's.

void* operator new(std::size_t size) {
  static const auto next = reinterpret_cast<OperatorNew>(::dlsym(RTLD_NEXT, "_Znwm"));
  if (size > allocation_limit()) throw std::bad_alloc();
  if (size < kCountedSize || allocation_budget() == kUnlimited) return next(size);
  CountedGuard guard;
  if (counted_blocks == kMaxCounted || size > allocation_budget() - counted_bytes) {
    throw std::bad_alloc();
  }
  void* block = next(size);
  counted[counted_blocks++] = {block, size};
  counted_bytes += size;
  live_blocks.store(counted_blocks, std::memory_order_release);
  return block;
}

void operator delete(void* block) noexcept {
  static const auto next = reinterpret_cast<OperatorDelete>(::dlsym(RTLD_NEXT, "_ZdlPv"));
  forget(block);
  next(block);
}

void operator delete(void* block, std::size_t size) noexcept {
  static const auto next = reinterpret_cast<SizedOperatorDelete>(::dlsym(RTLD_NEXT, "_ZdlPvm"));
  forget(block);
  next(block, size);
}
