#include "page/large_vector.h"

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
#define VARROWBY_MAP_LARGE_BLOCKS 1
#endif

// Blocks from this size on are mapped; smaller ones come from the usual allocator (which
// the sanitizers keep watching, as they watch every block in their builds).
[[maybe_unused]] constexpr std::size_t kMapThreshold = std::size_t{1} << 20;

}  // namespace

void* large_allocate(std::size_t bytes) {
#if defined(VARROWBY_MAP_LARGE_BLOCKS)
  if (bytes >= kMapThreshold) {
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint; without it plain pages serve
    return block;
  }
#endif
  return ::operator new(bytes);
}

void large_free(void* block, [[maybe_unused]] std::size_t bytes) noexcept {
  if (!block) return;
#if defined(VARROWBY_MAP_LARGE_BLOCKS)
  if (bytes >= kMapThreshold) {
    ::munmap(block, bytes);
    return;
  }
#endif
  ::operator delete(block);
}

}  // namespace varrowby
