#include <iostream>

#include "cli/cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
#if defined(__GLIBC__)
  // Under a limit of the address space (ulimit -v), glibc's malloc gives
  // each worker thread an arena that reserves 64 MB of it: a few arenas
  // leave no room for the data, and a 10,000-record .xlsx or .ods failed
  // for want of memory even at 260 MB. Two arenas read it from 120 MB on.
  // Without a limit the arenas cost nothing and stay as they are.
  rlimit address_space;
  if (::getrlimit(RLIMIT_AS, &address_space) == 0 &&
      address_space.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, 2);
  }
#endif
  return cli::RunExcel2Xml(std::vector<std::string>(argv + 1, argv + argc),
                           std::cout, std::cerr);
}
