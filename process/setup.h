#pragma once

#include <string>
#include <vector>

namespace process {

// What the programs' mains set for the whole process before any thread
// starts, each with its measured reason; no library does this.

// For excel2xml with its arguments (after the program's name): malloc set
// for the work (a batch, -d, keeps each lane's heap for its next input),
// and large workbooks mapped rather than read.
void SetUpCommandLine(const std::vector<std::string>& args);

// For the window program: malloc set for the work, and large workbooks
// mapped rather than read.
void SetUpWindow();

}  // namespace process
