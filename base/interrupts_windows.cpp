#include <windows.h>

#include <atomic>
#include <csignal>

#include "base/interrupts.h"
#include "base/temporary_files.h"

namespace base {
namespace {

bool (*first_taker)() = nullptr;
std::atomic<int> interruptions{0};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    // The console closes or the session ends: the system ends the program
    // after this.
    RemoveTemporaryFiles();
    return FALSE;
  }
  const int earlier = interruptions.fetch_add(1);
  if (earlier == 0 && first_taker != nullptr && first_taker()) return TRUE;
  RemoveTemporaryFiles();
  if (earlier != 0) TerminateProcess(GetCurrentProcess(), 128 + SIGINT);
  // As Ctrl+C ends a program that does not catch it.
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
  return FALSE;
}

}  // namespace

void CatchInterrupts(bool (*take_first)()) {
  first_taker = take_first;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace base
