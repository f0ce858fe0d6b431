#include "base/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace base {
namespace {
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

uintptr_t RoundUp(uintptr_t n) {
  return (n + kHugePage - 1) & ~(kHugePage - 1);
}

// Set while this thread's large buffers come from the heap.
thread_local int heap_buffer_scopes = 0;
}  // namespace

void AdviseHugePages(void* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (heap_buffer_scopes > 0) return;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = RoundUp(begin);
  const uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)size;
#endif
}

HeapBuffersScope::HeapBuffersScope() { ++heap_buffer_scopes; }
HeapBuffersScope::~HeapBuffersScope() { --heap_buffer_scopes; }

#if defined(__linux__)
namespace {
// Heap buffers handed out by AllocateHugePages start just past a 16-byte
// header, never on a 2 MB boundary, so that FreeHugePages tells them from
// mapped ones (which always start on one) whichever thread frees them. The
// byte before the buffer holds the header's size.
constexpr size_t kHeader = 16;

void* AllocateOnHeap(size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kHeader) throw std::bad_alloc();
  auto* block =
      static_cast<unsigned char*>(::operator new(bytes + 2 * kHeader));
  size_t offset = kHeader;
  if ((reinterpret_cast<uintptr_t>(block + offset) & (kHugePage - 1)) == 0) {
    offset += kHeader;
  }
  block[offset - 1] = static_cast<unsigned char>(offset);
  return block + offset;
}

bool OnHeap(const void* data) {
  return (reinterpret_cast<uintptr_t>(data) & (kHugePage - 1)) != 0;
}

void FreeOnHeap(void* data) {
  auto* p = static_cast<unsigned char*>(data);
  ::operator delete(p - p[-1]);
}
}  // namespace

void* AllocateHugePages(size_t bytes) {
  if (heap_buffer_scopes > 0) return AllocateOnHeap(bytes);
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const size_t length = RoundUp(bytes);
  // Map one huge page more than needed, then unmap what lies before the
  // first 2 MB boundary and after the buffer.
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = RoundUp(begin);
  if (aligned > begin) ::munmap(mapped, aligned - begin);
  const uintptr_t tail = begin + length + kHugePage - (aligned + length);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  AdviseHugePages(reinterpret_cast<void*>(aligned), length);
  return reinterpret_cast<void*>(aligned);
}

void FreeHugePages(void* data, size_t bytes) {
  if (data == nullptr) return;
  if (OnHeap(data)) {
    FreeOnHeap(data);
  } else {
    ::munmap(data, RoundUp(bytes));
  }
}
#else
void* AllocateHugePages(size_t bytes) { return ::operator new(bytes); }

void FreeHugePages(void* data, size_t) { ::operator delete(data); }
#endif

}  // namespace base
