/*
 * Drives a shown pane with synthetic keys, mouse events and repaints, and checks the outcome
 * through its public calls, scroll bars, signals and the clipboard. The fixture gives every test a
 * new pane of one size; the test then hands it lines held in its own locals, since the pane keeps
 * a pointer and no text. Two sources written for these tests count the reads or make them fail,
 * which shows how the pane reads its lines and not just what it displays. Tests that copy first
 * put a known text on the clipboard, which outlives any one pane.
 */
#include "window/output_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <new>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace window {
namespace {

// The number in a line is its index from zero: a count of 3 gives "第0", "第1" and "第2".
std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back("第" + std::to_string(i));
  return lines;
}

// Lines made up as they are asked for, counting how many were asked for.
class CountingLines : public LineSource {
 public:
  explicit CountingLines(size_t count) : count_(count) {}
  size_t Count() const override { return count_; }
  // Counts calls and not distinct lines, so reading one line twice adds two.
  QString Line(size_t line) const override {
    ++asked;
    return QStringLiteral("<one-exam>%1</one-exam>").arg(line);
  }
  size_t Bytes(size_t line) const override {
    return 20 + std::to_string(line).size();
  }
  // Mutable because Line is const in the interface. Tests set it to zero right before a repaint,
  // to leave out the reads ShowLines makes for measuring.
  mutable size_t asked = 0;

 private:
  size_t count_;
};

class OutputPaneTest : public testing::Test {
 protected:
  // The pane must be on screen before a test relies on its geometry or repaints it. If the wait
  // fails, the assertion ends the set-up and the test body does not run.
  void SetUp() override {
    pane_.resize(360, 332);
    pane_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane_));
    pane_.setFocus();
  }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&pane_, key, modifiers);
  }
  // The pair runs from the upper to the lower line whichever way the selection was made, so
  // dragging from 7 up to 4 reads as {4, 7}.
  std::pair<int, int> Selection() const {
    return {pane_.SelectionFirst(), pane_.SelectionLast()};
  }

  OutputPane pane_;
};

TEST_F(OutputPaneTest, ShowsTheLinesGivenAndNothingSelected) {
  EXPECT_EQ(pane_.LineCount(), 0);
  EXPECT_EQ(pane_.Text(), QString());
  EXPECT_EQ(pane_.CurrentLine(), -1);
  const std::vector<std::string> lines = {"<?xml version=\"1.0\"?>", "",
                                          "姓名 张伟"};
  pane_.ShowLines(lines);
  EXPECT_EQ(pane_.LineCount(), 3);
  EXPECT_EQ(pane_.LineText(2), QStringLiteral("姓名 张伟"));
  // One past the last index is a legal question and gives an empty text.
  EXPECT_EQ(pane_.LineText(3), QString());
  EXPECT_EQ(pane_.Text(),
            QStringLiteral("<?xml version=\"1.0\"?>\n\n姓名 张伟"));
  EXPECT_EQ(pane_.CurrentLine(), 0);
  EXPECT_GT(pane_.SelectionFirst(), pane_.SelectionLast());
  EXPECT_EQ(pane_.SelectedText(), QString());
  pane_.Clear();
  EXPECT_EQ(pane_.LineCount(), 0);
}

// The keys an operator walks and selects lines with, one after another from
// the first line of two hundred.
TEST_F(OutputPaneTest, KeysMoveAndExtendTheSelection) {
  const std::vector<std::string> lines = NumberedLines(200);
  pane_.ShowLines(lines);
  // The lines in a page depend on the font, so the expected values are written in terms of the
  // page step. The table needs two pages to end within the 200 lines.
  const int page = pane_.verticalScrollBar()->pageStep();
  ASSERT_GT(page, 5);
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int current;
    std::pair<int, int> selected;
  };
  const Step steps[] = {
      {Qt::Key_Down, Qt::NoModifier, 1, {1, 1}},
      {Qt::Key_Down, Qt::ShiftModifier, 2, {1, 2}},
      {Qt::Key_Down, Qt::ShiftModifier, 3, {1, 3}},
      {Qt::Key_Up, Qt::ShiftModifier, 2, {1, 2}},
      {Qt::Key_Up, Qt::NoModifier, 1, {1, 1}},
      {Qt::Key_Up, Qt::NoModifier, 0, {0, 0}},
      {Qt::Key_Up, Qt::NoModifier, 0, {0, 0}},  // stays on the first line
      {Qt::Key_PageDown, Qt::NoModifier, page, {page, page}},
      {Qt::Key_PageDown, Qt::ShiftModifier, 2 * page, {page, 2 * page}},
      {Qt::Key_End, Qt::NoModifier, 199, {199, 199}},
      {Qt::Key_Down, Qt::NoModifier, 199, {199, 199}},  // and on the last
      {Qt::Key_PageUp, Qt::ShiftModifier, 199 - page, {199 - page, 199}},
      {Qt::Key_Home, Qt::ShiftModifier, 0, {0, 199}},
      {Qt::Key_Home, Qt::NoModifier, 0, {0, 0}},
  };
  for (const Step& step : steps) {
    // The checks below are the same for each step, so the trace names the key pressed to tell
    // which one failed.
    SCOPED_TRACE(
        QKeySequence(step.key | step.modifiers).toString().toStdString());
    Key(step.key, step.modifiers);
    EXPECT_EQ(pane_.CurrentLine(), step.current);
    EXPECT_EQ(Selection(), step.selected);
    // The current line is in view.
    EXPECT_TRUE(
        pane_.viewport()->rect().contains(pane_.LineRect(pane_.CurrentLine())));
  }
}

TEST_F(OutputPaneTest, CtrlAAndCtrlCCopyTheSelectedLines) {
  const std::vector<std::string> lines = {"头", "第一行", "第二行", "第三行"};
  pane_.ShowLines(lines);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  Key(Qt::Key_C, Qt::ControlModifier);  // nothing selected: nothing copied
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  pane_.SetCurrentLine(1);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QStringLiteral("第一行\n第二行"));
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), pane_.Text());

  // The same through the context menu's actions.
  pane_.SetCurrentLine(2);
  QMenu menu;
  pane_.AddStandardActions(&menu);
  // Looked up by object name, so the test does not depend on the wording shown. findChild searches
  // the menu's own descendants, so the actions have to be parented to the menu.
  auto* copy = menu.findChild<QAction*>(QStringLiteral("copyLines"));
  auto* all = menu.findChild<QAction*>(QStringLiteral("selectAllLines"));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(copy->isEnabled());
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("第二行"));
  all->trigger();
  EXPECT_EQ(Selection(), std::make_pair(0, 3));

  pane_.Clear();
  // A second menu, filled after Clear: both actions must still be in it, but disabled, as there is
  // no line to copy or select.
  QMenu empty;
  pane_.AddStandardActions(&empty);
  EXPECT_FALSE(
      empty.findChild<QAction*>(QStringLiteral("copyLines"))->isEnabled());
  EXPECT_FALSE(
      empty.findChild<QAction*>(QStringLiteral("selectAllLines"))->isEnabled());
}

// Lines that cannot be had once memory runs short.
class ShortOfMemoryLines : public LineSource {
 public:
  size_t Count() const override { return 3; }
  QString Line(size_t) const override {
    if (short_of_memory) throw std::bad_alloc();
    return QStringLiteral("行");
  }
  // The length of "行" in UTF-8. It never throws, so only reading a line's text can fail.
  size_t Bytes(size_t) const override { return 3; }
  bool short_of_memory = false;
};

TEST_F(OutputPaneTest, ACopyThatFindsNoMemorySaysSoAndLeavesTheClipboard) {
  ShortOfMemoryLines lines;
  pane_.ShowLines(lines);
  QSignalSpy failed(&pane_, &OutputPane::copyFailed);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  pane_.SelectAll();
  // Switched on only now, when showing and selecting are done, so that the failure falls within
  // the copy.
  lines.short_of_memory = true;
  Key(Qt::Key_C, Qt::ControlModifier);
  lines.short_of_memory = false;
  EXPECT_EQ(failed.size(), 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  // The failed copy must leave the selection as it was: the same key now copies all three lines,
  // and the count of failures stays at 1.
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(failed.size(), 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("行\n行\n行"));
}

TEST_F(OutputPaneTest, TheMouseSelectsLinesAndADoubleClickOrEnterActivates) {
  const std::vector<std::string> lines = NumberedLines(100);
  pane_.ShowLines(lines);
  QSignalSpy activated(&pane_, &OutputPane::lineActivated);
  QWidget* view = pane_.viewport();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                    pane_.LineRect(2).center());
  EXPECT_EQ(Selection(), std::make_pair(2, 2));
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier,
                    pane_.LineRect(5).center());
  EXPECT_EQ(Selection(), std::make_pair(2, 5));
  // Dragging from line 7 to line 4.
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier,
                    pane_.LineRect(7).center());
  QMouseEvent move(QEvent::MouseMove, pane_.LineRect(4).center(),
                   view->mapToGlobal(pane_.LineRect(4).center()), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier,
                      pane_.LineRect(4).center());
  EXPECT_EQ(Selection(), std::make_pair(4, 7));
  EXPECT_TRUE(activated.isEmpty());

  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier,
                     pane_.LineRect(3).center());
  ASSERT_EQ(activated.size(), 1);
  EXPECT_EQ(activated[0][0].toInt(), 3);
  pane_.SetCurrentLine(9);
  Key(Qt::Key_Return);
  Key(Qt::Key_Enter);
  ASSERT_EQ(activated.size(), 3);
  EXPECT_EQ(activated[1][0].toInt(), 9);
  EXPECT_EQ(activated[2][0].toInt(), 9);
  // Below the last line a double click activates nothing.
  const std::vector<std::string> two = {"a", "b"};
  pane_.ShowLines(two);
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier,
                     pane_.LineRect(5).center());
  EXPECT_EQ(activated.size(), 3);
}

// A million lines: the pane asks only for those it draws (and a few of the
// longest, to find the widest), and scrolls to the last.
TEST_F(OutputPaneTest, DrawsOnlyTheLinesInView) {
  constexpr size_t kLines = 1000000;
  CountingLines lines(kLines);
  pane_.ShowLines(lines);
  const int visible = pane_.verticalScrollBar()->pageStep();
  // The vertical range counts lines, not pixels: with 20 lines to a page the last position is
  // 999980.
  EXPECT_EQ(pane_.verticalScrollBar()->maximum(),
            static_cast<int>(kLines) - visible);
  lines.asked = 0;
  // repaint() paints before it returns, so the reads can be checked at once. At least one is
  // required, as a pane that painted nothing would meet the upper bound too.
  pane_.viewport()->repaint();
  EXPECT_GT(lines.asked, 0u);
  EXPECT_LE(lines.asked, static_cast<size_t>(visible) + 2);

  Key(Qt::Key_End);
  EXPECT_EQ(pane_.CurrentLine(), static_cast<int>(kLines) - 1);
  const QRect last = pane_.LineRect(pane_.CurrentLine());
  EXPECT_TRUE(pane_.viewport()->rect().contains(last));
  // LineAt has to undo LineRect even at the far end of a million lines.
  EXPECT_EQ(pane_.LineAt(last.center()), static_cast<int>(kLines) - 1);
  lines.asked = 0;
  pane_.viewport()->repaint();
  EXPECT_LE(lines.asked, static_cast<size_t>(visible) + 2);
}

// Lines are never wrapped: the pane scrolls across to the end of the
// widest, even one that is not among the longest in bytes, once it is seen.
TEST_F(OutputPaneTest, ScrollsAcrossToTheEndOfTheWidestLine) {
  std::vector<std::string> lines(100, std::string(120, 'i'));
  const int wide_line = 90;
  lines[wide_line] = std::string(100, 'W');
  pane_.ShowLines(lines);
  const QFontMetrics metrics = pane_.fontMetrics();
  const int narrow = metrics.horizontalAdvance(QString(120, QLatin1Char('i')));
  const int wide = metrics.horizontalAdvance(QString(100, QLatin1Char('W')));
  // Only a proportional font draws the shorter line wider.
  if (wide <= narrow) GTEST_SKIP() << "the pane's font has a fixed pitch";
  // If the wide line fitted the viewport, the later checks of the range would prove nothing.
  ASSERT_GT(wide, pane_.viewport()->width());
  EXPECT_GE(pane_.horizontalScrollBar()->maximum(),
            narrow - pane_.viewport()->width());
  pane_.SetCurrentLine(wide_line);
  pane_.viewport()->repaint();
  // Lets events queued by the paint run first, so a range widened after painting counts as well.
  QCoreApplication::processEvents();
  EXPECT_GE(pane_.horizontalScrollBar()->maximum(),
            wide - pane_.viewport()->width());
  // A new text starts over: the range is the new widest line's.
  const std::vector<std::string> short_lines = {"a", "b"};
  pane_.ShowLines(short_lines);
  EXPECT_EQ(pane_.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(pane_.verticalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace window
