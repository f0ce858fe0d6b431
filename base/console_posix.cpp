/*
 * Passes arguments and output bytes through unchanged; standard error gets no buffer of its own.
 */
#include <unistd.h>

#include "base/console.h"

namespace base {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0 the range would start past its end.
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

void UseBinaryStandardStreams() {}

bool ErrorIsConsole() { return isatty(STDERR_FILENO) != 0; }

std::unique_ptr<std::streambuf> ConsoleErrorBuffer() { return nullptr; }

}  // namespace base
