/*
 * Draws a list of text lines, one row each, fetching a line's text from a LineSource when it is
 * needed. The vertical scroll bar counts lines and the horizontal one pixels, and painting and hit
 * testing derive positions from them. The selection is the run of whole lines between anchor_ and
 * current_, and counts only while selected_ is set. Keys and mouse change it through MoveTo, which
 * also scrolls and repaints. The pane keeps only the source's address, so the source must outlive
 * its display.
 */
#include "window/output_pane.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <functional>
#include <new>
#include <queue>

#include "window/window_texts.h"

namespace window {
namespace {

// The space between the frame and the text, as a text document leaves it.
constexpr int kMargin = 4;
// How many of the longest lines (in bytes) are measured when lines come:
// the widest line is nearly always among them; one found wider later, as
// it is drawn, widens the scroll range then.
constexpr size_t kMeasuredLines = 32;
constexpr int kTextFlags =
    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs;

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

OutputPane::OutputPane(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  UpdateScrollBars();
}

QString TextLines::Line(size_t line) const { return Utf8((*lines_)[line]); }

// The source is kept in a member because the other overload stores its address; a local one would
// dangle. The vector itself is not copied here, so it must stay alive while it is shown.
void OutputPane::ShowLines(const std::vector<std::string>& lines) {
  text_lines_ = TextLines(&lines);
  ShowLines(text_lines_);
}

void OutputPane::ShowLines(const LineSource& source) {
  source_ = &source;
  // The first line becomes current but not selected, so it can carry the focus frame without a
  // highlight. An empty source gives -1.
  current_ = LineCount() == 0 ? -1 : 0;
  anchor_ = current_;
  selected_ = false;
  // The order matters: measuring sets content_width_, from which the scroll ranges are then
  // computed.
  MeasureWidestLines();
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
}

void OutputPane::Clear() { ShowLines(empty_); }

QString OutputPane::LineText(int line) const {
  if (line < 0 || line >= LineCount()) return QString();
  return source_->Line(static_cast<size_t>(line));
}

// Lines first to last joined by line feeds.
QString OutputPane::JoinLines(int first, int last) const {
  QString joined;
  for (int i = first; i <= last; ++i) {
    if (i > first) joined += QLatin1Char('\n');
    joined += source_->Line(static_cast<size_t>(i));
  }
  return joined;
}

QString OutputPane::Text() const { return JoinLines(0, LineCount() - 1); }

// Without a selection the two ends are 0 and -1, an empty range that loops and comparisons handle
// without a special case. With anchor_ 7 and current_ 3 they are 3 and 7, so the direction of
// selecting does not matter.
int OutputPane::SelectionFirst() const {
  return selected_ ? std::min(anchor_, current_) : 0;
}

int OutputPane::SelectionLast() const {
  return selected_ ? std::max(anchor_, current_) : -1;
}

QString OutputPane::SelectedText() const {
  return JoinLines(SelectionFirst(), SelectionLast());
}

void OutputPane::SetCurrentLine(int line) { MoveTo(line, false); }

// Unlike MoveTo, this leaves the scroll position alone although the last line becomes current.
void OutputPane::SelectAll() {
  if (LineCount() == 0) return;
  anchor_ = 0;
  current_ = LineCount() - 1;
  selected_ = true;
  viewport()->update();
}

void OutputPane::CopySelection() {
  // With nothing selected the clipboard keeps what it holds.
  if (SelectionFirst() > SelectionLast()) return;
  // Joining a very large selection can run out of memory; the signal reports that instead of
  // letting the exception escape into Qt's event handling.
  try {
    QGuiApplication::clipboard()->setText(SelectedText());
  } catch (const std::bad_alloc&) {
    emit copyFailed();
  }
}

int OutputPane::LineHeight() const {
  // At least 1, because other methods divide by it.
  return std::max(fontMetrics().lineSpacing(), 1);
}

int OutputPane::VisibleLines() const {
  // Counts whole rows only: a viewport 210 high with lines of 20 gives (210 - 4) / 20 = 10.
  return std::max((viewport()->height() - kMargin) / LineHeight(), 1);
}

QRect OutputPane::LineRect(int line) const {
  const int row = line - verticalScrollBar()->value();
  return QRect(0, kMargin + row * LineHeight(), viewport()->width(),
               LineHeight());
}

int OutputPane::LineAt(const QPoint& point) const {
  const int y = point.y() - kMargin;
  // Integer division rounds towards zero, which would put points just above the first row into row
  // 0. The second form rounds down instead: with lines of 20, y = -1 and y = -20 give row -1, and
  // y = -21 gives row -2.
  const int row = y >= 0 ? y / LineHeight() : -1 - (-y - 1) / LineHeight();
  const int line = verticalScrollBar()->value() + row;
  return line >= 0 && line < LineCount() ? line : -1;
}

void OutputPane::UpdateScrollBars() {
  const int visible = VisibleLines();
  QScrollBar* down = verticalScrollBar();
  // The greatest value puts the last line on the last whole row: 25 lines with 10 visible scroll
  // from 0 to 15.
  down->setRange(0, std::max(LineCount() - visible, 0));
  down->setPageStep(visible);
  down->setSingleStep(1);
  QScrollBar* across = horizontalScrollBar();
  const int width = viewport()->width();
  across->setRange(0, std::max(content_width_ + 2 * kMargin - width, 0));
  across->setPageStep(std::max(width, 1));
  across->setSingleStep(std::max(fontMetrics().averageCharWidth() * 2, 1));
}

void OutputPane::TakeWidth(int width) {
  // The width only grows here, so the scroll range does not shrink as wide lines leave the view.
  // MeasureWidestLines starts it afresh.
  if (width <= content_width_) return;
  content_width_ = width;
  // Not while painting: the range is set once the paint is over.
  QMetaObject::invokeMethod(
      this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
}

void OutputPane::MeasureWidestLines() {
  // The longest lines by bytes, the shortest of them on top.
  using Entry = std::pair<size_t, size_t>;  // bytes, line
  // std::greater puts the smallest entry on top, so one comparison tells whether a line belongs
  // among the longest. Each line's byte count is read, but at most kMeasuredLines lines are
  // fetched and measured.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> longest;
  for (size_t i = 0; i < source_->Count(); ++i) {
    const size_t bytes = source_->Bytes(i);
    if (longest.size() < kMeasuredLines) {
      longest.emplace(bytes, i);
    } else if (bytes > longest.top().first) {
      longest.pop();
      longest.emplace(bytes, i);
    }
  }
  const QFontMetrics metrics = fontMetrics();
  content_width_ = 0;
  for (; !longest.empty(); longest.pop()) {
    content_width_ = std::max(
        content_width_,
        metrics.horizontalAdvance(source_->Line(longest.top().second)));
  }
}

void OutputPane::MoveTo(int line, bool extend) {
  if (LineCount() == 0) return;
  // Callers may pass a line outside the list, such as current_ - 1 on the first line. The check
  // for an empty list comes first because clamp needs a lower bound no greater than the upper.
  line = std::clamp(line, 0, LineCount() - 1);
  if (!extend || !selected_) anchor_ = extend ? current_ : line;
  current_ = line;
  selected_ = true;
  EnsureVisible(line);
  viewport()->update();
}

void OutputPane::EnsureVisible(int line) {
  QScrollBar* down = verticalScrollBar();
  if (line < down->value()) {
    down->setValue(line);
  } else if (line >= down->value() + VisibleLines()) {
    down->setValue(line - VisibleLines() + 1);
  }
}

void OutputPane::AddStandardActions(QMenu* menu) {
  QAction* copy = menu->addAction(
      QString::fromUtf8(kCopyAction.data(), kCopyAction.size()));
  copy->setObjectName(QStringLiteral("copyLines"));
  copy->setShortcut(QKeySequence::Copy);
  // The enabled states are taken as the menu is filled and do not follow later changes of the
  // selection.
  copy->setEnabled(SelectionFirst() <= SelectionLast());
  connect(copy, &QAction::triggered, this, [this] { CopySelection(); });
  QAction* all = menu->addAction(
      QString::fromUtf8(kSelectAllAction.data(), kSelectAllAction.size()));
  all->setObjectName(QStringLiteral("selectAllLines"));
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(LineCount() > 0);
  connect(all, &QAction::triggered, this, [this] { SelectAll(); });
}

bool OutputPane::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // Copying and selecting are the pane's while it has the focus.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
        // Accepting the override makes Qt deliver the key to keyPressEvent as an ordinary press
        // instead of triggering a shortcut of the window.
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // The focus frame is drawn only with the focus, so gaining or losing it needs a repaint.
      viewport()->update();
      break;
    default:
      break;
  }
  return QAbstractScrollArea::event(event);
}

void OutputPane::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  const int first = verticalScrollBar()->value();
  const int left = kMargin - horizontalScrollBar()->value();
  const int width = viewport()->width();
  const int last =
      std::min(first + VisibleLines(), LineCount() - 1);  // a part-line too
  const int chosen_first = SelectionFirst();
  const int chosen_last = SelectionLast();
  const QFontMetrics metrics = fontMetrics();
  for (int line = first; line <= last; ++line) {
    const QRect row = LineRect(line);
    const QString text = LineText(line);
    const bool chosen = line >= chosen_first && line <= chosen_last;
    if (chosen) painter.fillRect(row, colours.color(QPalette::Highlight));
    painter.setPen(
        colours.color(chosen ? QPalette::HighlightedText : QPalette::Text));
    const int advance = metrics.horizontalAdvance(text);
    // The rectangle starts left of the viewport once scrolled sideways, and is wider than the text
    // so that its right edge does not clip the line.
    painter.drawText(
        QRect(left, row.top(), std::max(advance, width) + width, row.height()),
        kTextFlags, text);
    // A line that was not among those measured may prove wider than the known width.
    TakeWidth(advance);
  }
  // In an empty pane current_ is -1, below any `first`, so no frame is drawn.
  if (hasFocus() && current_ >= first && current_ <= last) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = LineRect(current_);
    focus.backgroundColor =
        colours.color(current_ >= chosen_first && current_ <= chosen_last
                          ? QPalette::Highlight
                          : QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void OutputPane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The height decides how many lines fit and the width how far the text can scroll sideways.
  UpdateScrollBars();
}

void OutputPane::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // A new font changes both text widths and line height, so the widths are measured again before
    // the ranges are set.
    MeasureWidestLines();
    UpdateScrollBars();
    viewport()->update();
  }
}

void OutputPane::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    CopySelection();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // An empty pane has no current line to activate.
      if (current_ >= 0) emit lineActivated(current_);
      return;
    case Qt::Key_Up:
      MoveTo(current_ - 1, extend);
      return;
    case Qt::Key_Down:
      MoveTo(current_ + 1, extend);
      return;
    case Qt::Key_PageUp:
      MoveTo(current_ - VisibleLines(), extend);
      return;
    case Qt::Key_PageDown:
      MoveTo(current_ + VisibleLines(), extend);
      return;
    case Qt::Key_Home:
      MoveTo(0, extend);
      return;
    case Qt::Key_End:
      MoveTo(LineCount() - 1, extend);
      return;
    case Qt::Key_Left:
      horizontalScrollBar()->triggerAction(
          QAbstractSlider::SliderSingleStepSub);
      return;
    case Qt::Key_Right:
      horizontalScrollBar()->triggerAction(
          QAbstractSlider::SliderSingleStepAdd);
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

void OutputPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || LineCount() == 0) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  int line = LineAt(event->position().toPoint());
  if (line < 0) {
    // A press in the margin above the first line takes the top visible line; one below the text
    // takes the last line.
    line = event->position().y() < kMargin ? verticalScrollBar()->value()
                                           : LineCount() - 1;
  }
  MoveTo(line, event->modifiers() & Qt::ShiftModifier);
}

void OutputPane::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || LineCount() == 0) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  // Dragging past an edge scrolls on, a line per move.
  const QPoint at = event->position().toPoint();
  int line = LineAt(at);
  if (line < 0) {
    line = at.y() < kMargin ? verticalScrollBar()->value() - 1
                            : verticalScrollBar()->value() + VisibleLines();
  }
  MoveTo(line, true);
}

void OutputPane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  const int line = LineAt(event->position().toPoint());
  // A double click beside the lines activates nothing, whereas a single press there picks the
  // nearest end.
  if (line < 0) return;
  // The line is made current before the signal, so receivers find the selection already on it.
  MoveTo(line, false);
  emit lineActivated(line);
}

// Rows are placed from the scroll bar values at each paint, so scrolling needs no more than a
// repaint.
void OutputPane::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace window
