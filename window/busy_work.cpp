#include "window/busy_work.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QProgressDialog>
#include <algorithm>

#include "base/workers.h"

namespace window {

namespace {

// How long a job runs before the busy dialog appears.
constexpr int kBusyDialogDelayMs = 400;
// How long work on the window thread may go on between two paints.
constexpr long long kFrameMs = 50;

long long NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// A progress dialog without a cancel button that neither Escape nor a
// title bar can dismiss: the job it stands for cannot be stopped. It has no
// title bar of the window manager's, whose buttons would look usable and
// whose title may be cut short; it draws its own frame and the whole
// application title above the label instead.
class BusyDialog : public QProgressDialog {
 public:
  BusyDialog(const QString& label, QWidget* parent)
      : QProgressDialog(label, QString(), 0, 0, parent,
                        Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setCancelButton(nullptr);
    auto* text = new QLabel(label, this);
    text->setAlignment(Qt::AlignCenter);
    setLabel(text);
    // Room above the text for the title (setLabel resets the margins).
    text->setContentsMargins(kTitleGap, TitleHeight() + 2 * kTitleGap,
                             kTitleGap, kTitleGap / 2);
    setMinimumWidth(TitleFont().horizontalAdvance(windowTitle()) +
                    4 * kTitleGap);
    resize(sizeHint().expandedTo(minimumSize()));
    setAutoReset(false);
    setAutoClose(false);
    setMinimumDuration(kBusyDialogDelayMs);
    // A bar of its own, whose value is set without the dialog's own setting,
    // which would let input through while the window waits.
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 0);
    setBar(bar_);
    // Starts the clock: the dialog shows itself once the delay has passed.
    setValue(0);
  }

  // Shows `value` of `steps` on the bar.
  void ShowProgress(int value, int steps) {
    if (bar_->maximum() != steps) bar_->setRange(0, steps);
    if (bar_->value() != value) bar_->setValue(value);
  }

  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }

  void paintEvent(QPaintEvent* event) override {
    QProgressDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect title(0, kTitleGap, width(), TitleHeight());
    painter.drawText(title, Qt::AlignCenter, windowTitle());
    painter.setPen(palette().color(QPalette::Mid));
    const int line = title.bottom() + kTitleGap;
    painter.drawLine(kTitleGap, line, width() - 1 - kTitleGap, line);
  }

 private:
  static constexpr int kTitleGap = 8;
  QProgressBar* bar_ = nullptr;

  QFontMetrics TitleFont() const {
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold);
  }
  int TitleHeight() const { return TitleFont().height(); }
};

BusyWork::BusyWork(QWidget* parent, const QString& label)
    : dialog_(std::make_unique<BusyDialog>(label, parent)),
      last_painted_ms_(NowMs()) {}

BusyWork::~BusyWork() = default;

void BusyWork::RunOffWindowThread(const std::function<void()>& job) {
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
  last_painted_ms_ = NowMs();
}

void BusyWork::KeepPainting(size_t done, size_t total) {
  // The bar counts in thousandths, which an int holds for any total.
  constexpr int kSteps = 1000;
  if (total > 0) {
    dialog_->ShowProgress(
        static_cast<int>(std::min(done, total) * kSteps / total), kSteps);
  }
  KeepPainting();
}

void BusyWork::KeepPainting() {
  const long long now = NowMs();
  if (now - last_painted_ms_ < kFrameMs) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  last_painted_ms_ = NowMs();
}

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace window
