#pragma once

namespace base {

// Has an interruption end the program without leaving the temporary files
// of its saves behind: Ctrl+C or SIGTERM, on Windows the console's Ctrl+C
// or Ctrl+Break (its closing, or the session's end, only removes them).
// A program's main calls it once at start; it changes the whole process.
//
// At the first interruption `take_first` is asked, when given: it runs in a
// signal handler (or, on Windows, on a thread of its own) and must be safe
// there. True: the program goes on and ends its own way, as a batch that
// finishes the inputs it has begun. Otherwise, and at every later one, the
// temporary files are removed (RemoveTemporaryFiles) and the program ends
// at once: the first time as the interruption would have ended it, a later
// time with exit code 128 + the signal's number (130 for Ctrl+C).
void CatchInterrupts(bool (*take_first)());

}  // namespace base
