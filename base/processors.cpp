/*
 * Counts the processors in the affinity mask on Linux; elsewhere, or when that fails, takes the
 * standard library's count.
 */
#include "base/processors.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace base {

unsigned UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  // hardware_concurrency returns 0 when it cannot tell.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace base
