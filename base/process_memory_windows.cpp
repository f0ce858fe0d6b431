/*
 * Answers only the question of available memory, from the system's count of free physical memory;
 * the setters do nothing here.
 */
#include <windows.h>

#include <limits>

#include "base/process_memory.h"

namespace base {

std::optional<bool> AddressSpaceLimited() { return std::nullopt; }

void LimitMallocArenas(int) {}

void KeepFreedMemory(size_t, size_t) {}

size_t AvailableMemory() {
  MEMORYSTATUSEX status;
  // The call fails unless dwLength holds the structure's size beforehand.
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    return static_cast<size_t>(status.ullAvailPhys);
  }
  return std::numeric_limits<size_t>::max();
}

}  // namespace base
