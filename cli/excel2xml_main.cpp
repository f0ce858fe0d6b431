#include <csignal>
#include <iostream>

#include "cli/batch.h"
#include "cli/cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Ctrl+C during a batch lets the inputs begun finish, so that every output
// is whole; otherwise, and at a second Ctrl+C, the program ends at once.
extern "C" void OnInterrupt(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  if (!cli::RequestBatchStop()) std::raise(signal_number);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  const bool terminal = _isatty(_fileno(stderr)) != 0;
#else
  const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  std::ios::sync_with_stdio(false);
  return cli::RunExcel2Xml(std::vector<std::string>(argv + 1, argv + argc),
                           std::cout, std::cerr, terminal);
}
