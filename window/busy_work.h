#pragma once

#include <QString>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

class QWidget;

namespace window {

// Runs `job` on a worker thread while the window thread goes on painting.
// The operator's input waits until the job is done; when the job takes
// longer than a moment, a modal dialog showing `label` (which cannot be
// cancelled) says so. `job` must not throw and must not touch widgets.
void RunOffWindowThread(QWidget* parent, const QString& label,
                        const std::function<void()>& job);

// Runs `work` as above and returns its result, or rethrows on the window
// thread whatever `work` threw.
template <typename Work>
std::invoke_result_t<Work> RunBusy(QWidget* parent, const QString& label,
                                   Work work) {
  std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
  auto result = task.get_future();
  RunOffWindowThread(parent, label, [&task] { task(); });
  return result.get();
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
