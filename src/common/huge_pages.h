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

// Before a block of many megabytes is freed, gives its pages back on several of the
// process's worker threads: the system clears a freed block's pages on one thread, which
// for the arrays of a sort of ten million entries took a sixth of the whole run on eight
// cores. Small blocks, one core, or a thread with a WaitPump are left to the free alone.
void DiscardBeforeFree(void* data, size_t size) noexcept;

// A std::allocator for big arrays of plain data: growing by resize leaves the elements
// uninitialised instead of zeroing them on one thread (the caller fills every element,
// in parallel), and big blocks are freed as above.
template <class T>
struct BigArrayAllocator {
  using value_type = T;
  BigArrayAllocator() = default;
  template <class U>
  BigArrayAllocator(const BigArrayAllocator<U>&) noexcept {}

  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept {
    DiscardBeforeFree(p, n * sizeof(T));
    ::operator delete(p);
  }

  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const BigArrayAllocator<U>&) const noexcept {
    return true;
  }
};

// The same, and huge pages advised for large blocks.
template <class T>
struct HugePageAllocator : BigArrayAllocator<T> {
  template <class U>
  struct rebind {
    using other = HugePageAllocator<U>;
  };
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    T* p = BigArrayAllocator<T>::allocate(n);
    AdviseHugePages(p, n * sizeof(T));
    return p;
  }
};

}  // namespace tolvarix
