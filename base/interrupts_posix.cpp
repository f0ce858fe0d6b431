#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/interrupts.h"
#include "base/temporary_files.h"

namespace base {
namespace {

bool (*first_taker)() = nullptr;
std::atomic<int> interruptions{0};

extern "C" void OnInterrupt(int signal_number) {
  const int saved_errno = errno;
  const int earlier = interruptions.fetch_add(1);
  if (earlier == 0 && first_taker != nullptr && first_taker()) {
    errno = saved_errno;
    return;
  }
  RemoveTemporaryFiles();
  if (earlier != 0) _exit(128 + signal_number);
  // As the signal ends a program that does not catch it: the signal, held
  // while this handler runs, ends it once the handler returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
  errno = saved_errno;
}

}  // namespace

void CatchInterrupts(bool (*take_first)()) {
  first_taker = take_first;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // The other signal stays deliverable: it counts as a later interruption.
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace base
