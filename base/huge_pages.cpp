#include "base/huge_pages.h"

#include <cstdint>
#include <cstring>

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

bool HeapBuffersScope::Active() { return heap_buffer_scopes > 0; }

#if defined(__linux__)
namespace {
// Heap buffers handed out by AllocateHugePages start just past a 16-byte
// header, never on a 2 MB boundary, so that FreeHugePages tells them from
// mapped ones (which always start on one) whichever thread frees them. The
// byte before the buffer holds the header's size.
// The block's first bytes hold how many bytes its buffer may take.
constexpr size_t kHeader = 16;

// The buffers a thread inside a scope has freed, kept for its next ones.
struct KeptBuffers {
  static constexpr size_t kMost = 8;
  void* buffers[kMost] = {};
  size_t count = 0;
  size_t bytes = 0;
};
thread_local KeptBuffers kept;

unsigned char* BlockOf(void* data) {
  auto* p = static_cast<unsigned char*>(data);
  return p - p[-1];
}

size_t CapacityOf(void* data) {
  size_t capacity;
  std::memcpy(&capacity, BlockOf(data), sizeof capacity);
  return capacity;
}

// A kept buffer of at least `bytes` bytes and not four times as many,
// the smallest such, taken from those kept; nullptr when none is.
void* TakeKept(size_t bytes) {
  size_t best = kept.count;
  for (size_t i = 0; i < kept.count; ++i) {
    const size_t capacity = CapacityOf(kept.buffers[i]);
    if (capacity >= bytes && capacity / 4 <= bytes &&
        (best == kept.count || capacity < CapacityOf(kept.buffers[best]))) {
      best = i;
    }
  }
  if (best == kept.count) return nullptr;
  void* data = kept.buffers[best];
  kept.buffers[best] = kept.buffers[--kept.count];
  kept.bytes -= CapacityOf(data);
  return data;
}

void* AllocateOnHeap(size_t bytes) {
  if (void* data = TakeKept(bytes)) return data;
  if (bytes > SIZE_MAX - 2 * kHeader) throw std::bad_alloc();
  auto* block =
      static_cast<unsigned char*>(::operator new(bytes + 2 * kHeader));
  std::memcpy(block, &bytes, sizeof bytes);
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
  if (heap_buffer_scopes > 0 && kept.count < KeptBuffers::kMost) {
    const size_t capacity = CapacityOf(data);
    if (kept.bytes + capacity <= HeapBuffersScope::kKeptBufferBytes) {
      kept.buffers[kept.count++] = data;
      kept.bytes += capacity;
      return;
    }
  }
  ::operator delete(BlockOf(data));
}

// The pages wholly inside a kept buffer go back to the system as the
// buffer goes back to the heap: one call for each, on the thread whose
// scope ends, rather than each page when the process ends.
void GiveBackPages(void* data) {
  const auto begin = reinterpret_cast<uintptr_t>(data);
  constexpr uintptr_t kPage = 4096;
  const uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (begin + CapacityOf(data)) & ~(kPage - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  }
}

void FreeKept() {
  while (kept.count > 0) {
    void* data = kept.buffers[--kept.count];
    GiveBackPages(data);
    ::operator delete(BlockOf(data));
  }
  kept.bytes = 0;
}
}  // namespace

HeapBuffersScope::HeapBuffersScope() { ++heap_buffer_scopes; }
HeapBuffersScope::~HeapBuffersScope() {
  if (--heap_buffer_scopes == 0) FreeKept();
}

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
HeapBuffersScope::HeapBuffersScope() { ++heap_buffer_scopes; }
HeapBuffersScope::~HeapBuffersScope() { --heap_buffer_scopes; }

void* AllocateHugePages(size_t bytes) { return ::operator new(bytes); }

void FreeHugePages(void* data, size_t) { ::operator delete(data); }
#endif

}  // namespace base
