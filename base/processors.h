#pragma once

namespace base {

// The number of processors this process may run on (at least 1): those of
// its affinity mask where the system has one, so a process confined to a
// few processors starts no more threads than it can run.
unsigned UsableProcessors();

}  // namespace base
