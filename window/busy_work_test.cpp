#include "window/busy_work.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <string>
#include <thread>

#include "base/failure.h"
#include "gtest/gtest.h"

namespace window {
namespace {

TEST(RunBusyTest, ReturnsTheResultComputedOffTheWindowThread) {
  QWidget parent;
  const std::thread::id window_thread = std::this_thread::get_id();
  std::thread::id worker_thread;
  const std::string result = RunBusy(&parent, "busy", [&worker_thread] {
    worker_thread = std::this_thread::get_id();
    return std::string("done");
  });
  EXPECT_EQ(result, "done");
  EXPECT_NE(worker_thread, window_thread);
}

TEST(RunBusyTest, RethrowsOnTheWindowThread) {
  QWidget parent;
  try {
    RunBusy(&parent, "busy", []() -> int { throw base::Failure("damaged"); });
    FAIL() << "no exception";
  } catch (const base::Failure& e) {
    EXPECT_STREQ(e.what(), "damaged");
  }
}

// A job that outlasts the dialog's delay shows the modal busy dialog, which
// is gone again when the job is done.
TEST(RunBusyTest, ALongJobShowsAModalBusyDialog) {
  QWidget parent;
  parent.show();
  std::atomic<bool> release{false};
  bool seen = false;
  QTimer probe;
  probe.setSingleShot(true);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QProgressDialog*>(w);
      if (dialog != nullptr && dialog->isVisible() &&
          dialog->labelText() == "reading") {
        seen = dialog->isModal();
      }
    }
    release = true;
  });
  probe.start(1000);
  RunBusy(&parent, "reading", [&release] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  });
  EXPECT_TRUE(seen);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) != nullptr &&
                 w->isVisible());
  }
}

}  // namespace
}  // namespace window
