#include "window/busy_work.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>

#include "base/workers.h"

namespace window {
namespace {

// How long a job runs before the busy dialog appears.
constexpr int kBusyDialogDelayMs = 400;

// A progress dialog without a cancel button that neither Escape nor its
// close button can dismiss: the job it stands for cannot be stopped.
class BusyDialog : public QProgressDialog {
 public:
  BusyDialog(const QString& label, QWidget* parent)
      : QProgressDialog(label, QString(), 0, 0, parent) {
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setCancelButton(nullptr);
    setAutoReset(false);
    setAutoClose(false);
    setMinimumDuration(kBusyDialogDelayMs);
    // Starts the clock: the dialog shows itself once the delay has passed.
    setValue(0);
  }

  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

void RunOffWindowThread(QWidget* parent, const QString& label,
                        const std::function<void()>& job) {
  BusyDialog dialog(label, parent);
  QEventLoop loop;
  // Without a thread of its own the job runs here at once, the window
  // waiting; its quit is then already queued for the loop.
  base::Thread worker([&job, &loop] {
    job();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Input that arrives meanwhile is delivered once the job is done.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.Join();
}

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace window
