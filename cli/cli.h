#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// The excel2xml command: `args` without the program name. Writes the saved
// XML to `out` (or a file), problems and failures to `err`, and returns the
// exit code: 0 converted, 1 problems found in the data, 2 the input could not
// be read, the output could not be written, or the arguments are wrong.
// With -d DIR it converts several inputs (see RunBatch); `progress` shows a
// progress line on `err` while they run.
int RunExcel2Xml(const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err, bool progress = false);

}  // namespace cli
