/*
 * Asks glibc about the address space limit and tunes its malloc, doing nothing of either under
 * another C library, and reads the available memory from /proc/meminfo wherever that exists.
 */
#include <fstream>
#include <limits>
#include <string>

#include "base/process_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace base {

std::optional<bool> AddressSpaceLimited() {
#if defined(__GLIBC__)
  rlimit address_space;
  if (::getrlimit(RLIMIT_AS, &address_space) != 0) return std::nullopt;
  // rlim_cur is the soft limit, the one in force; the hard limit is not looked at.
  return address_space.rlim_cur != RLIM_INFINITY;
#else
  return std::nullopt;
#endif
}

void LimitMallocArenas(int arenas) {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, arenas);
#else
  (void)arenas;
#endif
}

void KeepFreedMemory(size_t map_from, size_t keep) {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(map_from));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(keep));
#else
  (void)map_from;
  (void)keep;
#endif
}

size_t AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  size_t kilobytes = 0;
  std::string unit;
  // A file that does not open, or text not in the form key, number, unit, ends the loop and gives
  // SIZE_MAX. "MemAvailable: 2048 kB" gives 2097152.
  while (meminfo >> key >> kilobytes >> unit) {
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  return std::numeric_limits<size_t>::max();
}

}  // namespace base
