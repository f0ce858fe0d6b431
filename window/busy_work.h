#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

class QWidget;

namespace window {

class BusyDialog;

// A command that keeps the window busy for a while. As long as it lives,
// the operator's input waits, and once it has lasted longer than a moment a
// modal dialog showing `label` (which cannot be cancelled) says so. Its work
// runs off the window thread (Run), or on it in steps between which the
// window paints (KeepPainting).
class BusyWork {
 public:
  BusyWork(QWidget* parent, const QString& label);
  ~BusyWork();
  BusyWork(const BusyWork&) = delete;
  BusyWork& operator=(const BusyWork&) = delete;

  // Runs `work` on a worker thread while the window thread goes on painting
  // and returns its result, or rethrows on the window thread whatever
  // `work` threw. `work` must not touch widgets.
  template <typename Work>
  std::invoke_result_t<Work> Run(Work work) {
    std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
    auto result = task.get_future();
    RunOffWindowThread([&task] { task(); });
    return result.get();
  }

  // Between two steps of work on the window thread: lets the window (and
  // the dialog) paint when the last chance was longer ago than a frame.
  // Input still waits.
  void KeepPainting();
  // The same, the dialog's bar showing that `done` of `total` steps are
  // done (until it is first called, the bar only says the work goes on).
  void KeepPainting(size_t done, size_t total);

 private:
  // `job` must not throw.
  void RunOffWindowThread(const std::function<void()>& job);

  std::unique_ptr<BusyDialog> dialog_;
  long long last_painted_ms_ = 0;
};

// Runs `work` as BusyWork::Run does, under a busy dialog of its own.
template <typename Work>
std::invoke_result_t<Work> RunBusy(QWidget* parent, const QString& label,
                                   Work work) {
  BusyWork busy(parent, label);
  return busy.Run(std::move(work));
}

// Shows the busy cursor for its lifetime.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace window
