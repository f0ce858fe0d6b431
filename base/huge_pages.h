#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace base {

// Asks the system to back the whole 2 MB pages inside [data, data + size)
// with huge pages when they are first touched. Large buffers then take a
// page fault per 2 MB instead of per 4 KB, which is most of the cost of
// filling them. Call it before writing the buffer; it does nothing where the
// system has no such pages or refuses.
void AdviseHugePages(void* data, size_t size);

// Memory for `bytes` bytes starting on a 2 MB boundary, advised as above;
// throws std::bad_alloc. Give it back with FreeHugePages and the same size.
void* AllocateHugePages(size_t bytes);
void FreeHugePages(void* data, size_t bytes);

// While one lives, the large buffers its thread asks for come from the heap
// instead: for many threads each converting small inputs at once, where
// mapping and unmapping buffers of their own makes the threads queue for
// the process's one map of memory; AdviseHugePages does nothing then. The
// large buffers the thread frees meanwhile are kept (a few, up to
// kKeptBufferBytes) for its next ones, so that a thread converting one
// input after another neither gives the heap's memory back to the system
// nor asks for it again, which would make the threads queue just the same.
// Buffers are freed rightly whichever thread frees them; what is kept goes
// when the thread's last scope ends.
class HeapBuffersScope {
 public:
  static constexpr size_t kKeptBufferBytes = size_t{32} << 20;

  HeapBuffersScope();
  ~HeapBuffersScope();
  // Whether one lives on this thread: files are then better read into such
  // buffers than mapped, for the same reason.
  static bool Active();
  HeapBuffersScope(const HeapBuffersScope&) = delete;
  HeapBuffersScope& operator=(const HeapBuffersScope&) = delete;
};

// An allocator for containers of a few large buffers: buffers of 1 MB and
// more come from AllocateHugePages, smaller ones from the heap.
template <typename T>
struct LargeBufferAllocator {
  using value_type = T;
  static constexpr size_t kHugeFrom = size_t{1} << 20;

  LargeBufferAllocator() = default;
  template <typename U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T))
      throw std::bad_array_new_length();
    if (n * sizeof(T) >= kHugeFrom)
      return static_cast<T*>(AllocateHugePages(n * sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) >= kHugeFrom) {
      FreeHugePages(p, n * sizeof(T));
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }
  template <typename U>
  bool operator==(const LargeBufferAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace base
