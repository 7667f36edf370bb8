#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace varrowby {

// Allocates `bytes` for an array that the reader fills once. Large blocks ask Linux for
// transparent huge pages: on virtual machines the first touch of 4 KiB pages costs more
// than parsing what they hold. Throws std::bad_alloc.
void* large_allocate(std::size_t bytes);

// Frees a block from large_allocate; `bytes` must be the size it was asked for.
void large_free(void* block, std::size_t bytes) noexcept;

// A standard allocator over large_allocate, for the reader's large arrays.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(large_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { large_free(p, n * sizeof(T)); }
  // Elements made without a value are default-initialised: a buffer sized for reading
  // is not zeroed first.
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

// The bytes of a page.
using PageBytes = LargeVector<char>;

}  // namespace varrowby
