#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <string>
#include <vector>

class QMenu;

namespace window {

// Lines as the output pane reads them, one at a time.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual size_t Count() const = 0;
  virtual QString Line(size_t line) const = 0;
  // The line's length in the bytes it is kept in: the longest lines are
  // measured to find the widest.
  virtual size_t Bytes(size_t line) const = 0;
};

// Lines of UTF-8 text kept by someone else.
class TextLines final : public LineSource {
 public:
  explicit TextLines(const std::vector<std::string>* lines) : lines_(lines) {}
  size_t Count() const override { return lines_->size(); }
  QString Line(size_t line) const override;
  size_t Bytes(size_t line) const override { return (*lines_)[line].size(); }

 private:
  const std::vector<std::string>* lines_;
};

// The output pane: a read-only list of text lines, each one line high,
// never wrapped. It keeps no text of its own: it shows the lines of a
// source it is given and draws only those in view, so a document of a million
// lines shows at once and costs no more than the lines themselves.
//
// The operator selects whole lines (click, Shift+click, dragging, the
// arrow and page keys with or without Shift, Ctrl+A) and copies them
// (Ctrl+C); a double click or Enter on a line activates it.
class OutputPane : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit OutputPane(QWidget* parent = nullptr);

  // Shows the lines of `source`, which must stay unchanged and alive until
  // the next call (or the pane's end); the view returns to the top,
  // nothing selected.
  void ShowLines(const LineSource& source);
  // The same for lines of UTF-8 text.
  void ShowLines(const std::vector<std::string>& lines);
  // Shows no line.
  void Clear();

  int LineCount() const { return static_cast<int>(source_->Count()); }
  QString LineText(int line) const;
  // Every line, joined by line feeds.
  QString Text() const;

  // The line the keyboard stands on (-1 without lines).
  int CurrentLine() const { return current_; }
  // Makes `line` the current line, selects it alone and scrolls it into
  // view.
  void SetCurrentLine(int line);
  // The first and last line selected; first > last when none is.
  int SelectionFirst() const;
  int SelectionLast() const;
  // The selected lines joined by line feeds, as Ctrl+C copies them.
  QString SelectedText() const;
  void SelectAll();
  // Puts the selected lines on the clipboard; when they do not fit in
  // memory as one text, says so by copyFailed and leaves the clipboard.
  void CopySelection();

  // Where line `line` stands in the viewport, and which line stands at
  // `point` of the viewport (-1 below the last).
  QRect LineRect(int line) const;
  int LineAt(const QPoint& point) const;
  int LineHeight() const;

  // The pane's own commands of the context menu (copy, select all).
  void AddStandardActions(QMenu* menu);

 signals:
  // A double click or Enter on line `line`.
  void lineActivated(int line);
  // The selection was too large to copy.
  void copyFailed();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  QString JoinLines(int first, int last) const;
  int VisibleLines() const;
  void UpdateScrollBars();
  // Widens the horizontal range to a line found wider than the widest
  // measured so far.
  void TakeWidth(int width);
  void MeasureWidestLines();
  // Moves the current line to `line`; with `extend`, the selection runs
  // from its anchor to there, else it is that line alone.
  void MoveTo(int line, bool extend);
  void EnsureVisible(int line);

  const std::vector<std::string> empty_;
  TextLines text_lines_{&empty_};
  const LineSource* source_ = &text_lines_;
  int current_ = -1;
  int anchor_ = -1;
  bool selected_ = false;
  // The widest line known, in pixels.
  int content_width_ = 0;
};

}  // namespace window
