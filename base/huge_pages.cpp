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
}  // namespace

void AdviseHugePages(void* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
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

#if defined(__linux__)
void* AllocateHugePages(size_t bytes) {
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
  if (data != nullptr) ::munmap(data, RoundUp(bytes));
}
#else
void* AllocateHugePages(size_t bytes) { return ::operator new(bytes); }

void FreeHugePages(void* data, size_t) { ::operator delete(data); }
#endif

}  // namespace base
