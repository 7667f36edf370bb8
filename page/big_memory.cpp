#include "big_memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varrowby {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define VARROWBY_PLAIN_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VARROWBY_PLAIN_ALLOCATION 1
#endif
#endif

#if defined(__linux__) && !defined(VARROWBY_PLAIN_ALLOCATION)
// Below this size the usual allocator serves (and the sanitizers keep watching it).
constexpr std::size_t kMapThreshold = std::size_t{1} << 20;
constexpr bool kMap = true;
#else
constexpr std::size_t kMapThreshold = 0;
constexpr bool kMap = false;
#endif

}  // namespace

void* big_allocate(std::size_t bytes) {
#if defined(__linux__)
  if (kMap && bytes >= kMapThreshold) {
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint; without it plain pages serve
    return block;
  }
#endif
  return ::operator new(bytes);
}

void big_free(void* block, std::size_t bytes) noexcept {
  if (!block) return;
#if defined(__linux__)
  if (kMap && bytes >= kMapThreshold) {
    ::munmap(block, bytes);
    return;
  }
#endif
  ::operator delete(block);
}

}  // namespace varrowby
