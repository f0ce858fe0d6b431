#pragma once

#include <string>
#include <vector>

namespace process {

// What the two programs' mains set for the whole process, each with its
// measured reason: called once from main, before any thread starts, and
// from nowhere else (no library changes the process).

// For excel2xml with its arguments (after the program's name): malloc set
// for the work (a batch, -d, keeps each lane's heap for its next input),
// and large workbooks mapped rather than read.
void SetUpCommandLine(const std::vector<std::string>& args);

// For the window program: malloc set for the work, and large workbooks
// mapped rather than read.
void SetUpWindow();

}  // namespace process
