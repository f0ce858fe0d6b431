#pragma once

#include <cstddef>
#include <optional>

namespace base {

// The memory of the process and the machine. The two setters change the
// whole process: for a main, with a measured reason, never for a library.

// Whether the process runs under a limit of its address space (ulimit -v);
// nullopt when the system does not say.
std::optional<bool> AddressSpaceLimited();

// Has malloc make at most `arenas` arenas for the threads; nothing where
// malloc has no such setting.
void LimitMallocArenas(int arenas);

// Has malloc take buffers up to `map_from` bytes from its heaps rather
// than map each of its own, and keep up to `keep` bytes free at the top of
// each heap instead of giving them back; nothing where malloc has no such
// setting.
void KeepFreedMemory(size_t map_from, size_t keep);

// The memory the machine could give this process now without swapping;
// SIZE_MAX when the system does not say.
size_t AvailableMemory();

}  // namespace base
