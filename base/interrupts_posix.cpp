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
  // Both held while the handler runs: a second interruption waits for the
  // first to be dealt with, rather than find its files half removed.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace base
