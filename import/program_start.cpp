/*
 * Caps glibc's malloc at two arenas when the soft address-space limit can be read and is finite,
 * then lets FileBytes map files.
 */
#include "import/program_start.h"

#include "import/file_bytes.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace importer {

void PrepareProcess() {
#if defined(__GLIBC__)
  rlimit address_space;
  if (::getrlimit(RLIMIT_AS, &address_space) == 0 &&
      address_space.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, 2);
  }
#endif
  FileBytes::AllowMapping();
}

}  // namespace importer
