#include "window/busy_work.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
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
  const QString name = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName("忙碌中的工具");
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
        // No title bar of the window manager's, whose buttons would look
        // usable; the whole title is drawn inside.
        EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(dialog->windowTitle(), "忙碌中的工具");
        QFont bold = dialog->font();
        bold.setBold(true);
        EXPECT_GT(dialog->width(),
                  QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()));
      }
    }
    release = true;
  });
  probe.start(1000);
  RunBusy(&parent, "reading", [&release] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  });
  QGuiApplication::setApplicationDisplayName(name);
  EXPECT_TRUE(seen);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) != nullptr &&
                 w->isVisible());
  }
}

// Work on the window thread in steps lets the window paint between them,
// but no oftener than a frame.
TEST(BusyWorkTest, KeepPaintingRunsTimersButNotInput) {
  QWidget parent;
  parent.show();
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(0);
  BusyWork busy(&parent, "showing");
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  int steps = 0;
  while (std::chrono::steady_clock::now() < until) {
    busy.KeepPainting();
    ++steps;
  }
  EXPECT_GT(ticks, 0);
  EXPECT_LT(ticks, steps);
}

// Steps that say how far they have come show it on the dialog's bar, which
// until then only says that work goes on.
TEST(BusyWorkTest, StepsShowHowFarTheWorkHasCome) {
  QWidget parent;
  parent.show();
  BusyWork busy(&parent, "filling");
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  const auto dialog = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QProgressDialog*>(w);
      if (d != nullptr && d->labelText() == "filling") return d;
    }
    return static_cast<QProgressDialog*>(nullptr);
  };
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->maximum(), 0);  // no steps told: work goes on
  size_t done = 0;
  while (std::chrono::steady_clock::now() < until) {
    busy.KeepPainting(std::min<size_t>(++done, 3), 4);
  }
  EXPECT_TRUE(dialog()->isVisible());
  EXPECT_EQ(dialog()->maximum(), 1000);
  EXPECT_EQ(dialog()->value(), 750);
}

}  // namespace
}  // namespace window
