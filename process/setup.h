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

// For excel2xml: an interruption (Ctrl+C, SIGTERM) removes the temporary
// files of the saves under way before the program ends. The first one is
// offered to `stop_batch` (safe in a signal handler), which takes it when a
// batch runs: the batch finishes the inputs it has begun. Otherwise, and at
// a second one, the program ends at once.
void CatchInterrupts(bool (*stop_batch)());

// For the window program: malloc set for the work, large workbooks mapped
// rather than read, and an interruption (SIGINT, SIGTERM) removes the
// temporary file of a save under way before the program ends.
void SetUpWindow();

}  // namespace process
