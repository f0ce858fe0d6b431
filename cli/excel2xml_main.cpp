#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "base/console.h"
#include "cli/batch.h"
#include "cli/cli.h"
#include "process/setup.h"

int main(int argc, char** argv) {
  // The saved bytes and the report go out unchanged.
  base::UseBinaryStandardStreams();
  std::ios::sync_with_stdio(false);
  // Ctrl+C during a batch lets the inputs begun finish, so that every
  // output is whole; otherwise, and at a second Ctrl+C, the program ends at
  // once. Either way no temporary file is left behind.
  process::CatchInterrupts(&cli::RequestBatchStop);
  const std::vector<std::string> args = base::ProgramArguments(argc, argv);
  process::SetUpCommandLine(args);
  const bool console = base::ErrorIsConsole();
  if (const std::unique_ptr<std::streambuf> buffer =
          base::ConsoleErrorBuffer()) {
    std::ostream err(buffer.get());
    err.setf(std::ios::unitbuf);
    const int code = cli::RunExcel2Xml(args, std::cout, err, console);
    std::cout.flush();
    return code;
  }
  return cli::RunExcel2Xml(args, std::cout, std::cerr, console);
}
