#pragma once
// Big arrays (millions of entries, whole files) are faulted in a huge page at a time
// where the kernel allows it and it pays (see AdviseHugePagesOn); otherwise the page
// faults cost more than the work.

#include <cstddef>
#include <new>
#include <utility>

namespace tolvarix {

// Asks for huge pages on the whole pages of [data, data + size); small ranges are left.
void AdviseHugePages(void* data, size_t size);

// A std::allocator that advises huge pages for large blocks.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    void* p = ::operator new(n * sizeof(T));
    AdviseHugePages(p, n * sizeof(T));
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { ::operator delete(p); }

  // Growing by resize leaves plain data uninitialised instead of zeroing it: the caller
  // fills every element anyway.
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tolvarix
