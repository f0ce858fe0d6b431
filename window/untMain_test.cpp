/*
 * Drives the main window as an operator would, with real mouse and key events, and checks its
 * grid, pane, buttons, status line and the files it writes. Scripted dialogs stand in for the
 * modal boxes: a test queues the answers first, triggers the command, then examines the requests
 * and messages recorded. The fixture gives each test fresh folders and settings and a window whose
 * current year is fixed. Several tests compare the saved bytes or the report with what the
 * command-line converter produces for the same workbook and year, so that the two front ends stay
 * alike.
 */
#include "window/untMain.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/failure.h"
#include "cli/cli.h"
#include "conversion/build_xml.h"
#include "conversion/field_tags.h"
#include "conversion/saved_file.h"
#include "conversion/texts.h"
#include "gtest/gtest.h"
#include "import/import_texts.h"
#include "import/testing/biff_builder.h"
#include "import/worksheet_import.h"
#include "window/output_pane.h"
#include "window/shell_rules.h"
#include "window/window_texts.h"

namespace window {
namespace {

namespace fs = std::filesystem;

// Given both to the window, through SetCurrentYearSource, and to excel2xml, through
// --current-year. The two must agree, or the comparisons of their output would depend on the day
// the tests run.
constexpr int kYear = 2024;

// Takes the length from the view, because a string_view need not end in a null character. The
// window's texts and the literals here are UTF-8.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Stands in for the file dialogs and message boxes: answers file dialogs
// from a script and records every request and message.
class ScriptedDialogs : public UserDialogs {
 public:
  // One call of ChooseFile. The settings are copied, so a test can inspect filters, mode and
  // options after the window has changed its own dialog.
  struct FileRequest {
    FileDialogSettings settings;
    QString proposed;
  };
  // One message box, and also one yes/no question, which AskYesNo stores with the Question icon.
  struct Message {
    QString title;
    QString text;
    QMessageBox::Icon icon;
  };

  // Answers come from the front of the queue, in the order the test pushed them. With none left,
  // the test is marked as failed and the dialog counts as cancelled, so the run goes on instead of
  // waiting for an operator.
  QString ChooseFile(QWidget*, const FileDialogSettings& settings,
                     const QString& proposed) override {
    // Recorded before the queue is looked at, so that even an unexpected or cancelled dialog
    // counts in requests.
    requests.push_back({settings, proposed});
    if (answers.empty()) {
      ADD_FAILURE() << "a file dialog that the test did not expect";
      return QString();
    }
    const QString answer = answers.front();
    answers.pop_front();
    return answer;
  }

  void ShowMessage(QWidget*, const QString& title, const QString& text,
                   QMessageBox::Icon icon) override {
    messages.push_back({title, text, icon});
  }

  // Unlike a file dialog or a question, a list without a scripted choice is no failure: it closes
  // with -1. A test that does not expect a list therefore has to check the size of lists itself.
  int ChooseFromList(QWidget*, const QString& title,
                     const QStringList& items) override {
    lists.push_back({title, items});
    if (choices.empty()) return -1;
    const int choice = choices.front();
    choices.pop_front();
    return choice;
  }

  // With no scripted answer the test fails and the reply is No, so that an unexpected question
  // about replacing a file leaves that file alone.
  bool AskYesNo(QWidget*, const QString& title, const QString& text) override {
    questions.push_back({title, text, QMessageBox::Question});
    if (yes_no.empty()) {
      ADD_FAILURE() << "a question that the test did not expect";
      return false;
    }
    const bool answer = yes_no.front();
    yes_no.pop_front();
    return answer;
  }

  // The next file dialog's answer; an empty text cancels it.
  std::deque<QString> answers;
  // The next question's answer: true for Yes.
  std::deque<bool> yes_no;
  // Kept apart from messages, so TakeMessages does not empty it; a test that asks several times
  // clears it between the rounds.
  std::vector<Message> questions;
  // The next list's choice; -1, or none left, closes it unchosen.
  std::deque<int> choices;
  // One call of ChooseFromList, with the items in the order shown. The index of an item here is
  // the number to push to choices in order to pick it.
  struct List {
    QString title;
    QStringList items;
  };
  // Grows until a test clears it or Restart makes a new window, so the sizes the tests expect
  // count the lists opened since then.
  std::vector<List> lists;
  // Never emptied here: the tests index it by the order of dialogs, open dialogs included. A save
  // after one open is requests[1]. A new element can move the others, so a reference into it must
  // not be used after the next dialog.
  std::vector<FileRequest> requests;
  // Emptied by TakeMessages, so what it holds is what was shown since the last look.
  std::vector<Message> messages;
};

// A path as the window makes it from the file names it was given: "/"
// between the names on every system.
QString QtPath(const fs::path& path) {
  // cleanPath drops doubled separators and "." parts; fromNativeSeparators changes backslashes on
  // Windows and nothing on other systems.
  return QDir::fromNativeSeparators(
      QDir::cleanPath(QString::fromStdString(path.string())));
}

// Reads in binary mode, so that a byte order mark and "\r\n" arrive unchanged. A file that cannot
// be opened gives an empty string, which then fails the caller's comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the file or replaces its content. The stream closes on return, so the bytes are on disk
// before the window is told to open the file.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Fifteen columns, whose zero-based positions the tests rely on: 0 name, 2 identity number, 5
// nationality, 12 mobile, 14 e-mail. It is sheet row 1 and grid row 0. The newline at the end
// matters as well, since a test adds a column by inserting just before it.
const std::string kHeading =
    "姓名,证件类型,证件号码,性别,出生日期,民族,政治面貌,文化程度,毕业学校,"
    "户籍所在地,通信地址,联系电话,移动电话,邮政编码,电子邮件\n";

// One CSV record line that passes every check.
std::string Record(const std::string& name, const std::string& id_card,
                   const std::string& mobile = "13800138000") {
  // The fields stand in the order of kHeading; the doubled comma leaves column 11, the telephone,
  // empty. The arguments go in without quoting, so a comma or line break in one would shift the
  // columns after it. Passing "139" as the mobile gives a record with a problem in column 12.
  return name + ",身份证," + id_card +
         ",男,1990-03-07,汉族,群众,本科,学校,"
         "北京市,北京市东城区,," +
         mobile + ",100010,a@example.com\n";
}

// The fixture: folders, a window with scripted dialogs, and helpers that act on the window by the
// object names of its controls.
class MainWindowTest : public testing::Test {
 protected:
  // Makes the three folders before the window, since the window is given its settings file in one
  // of them. A fatal failure here, such as a window that never shows, keeps the test body from
  // running.
  void SetUp() override {
    // The process id keeps two runs at the same time apart, and the test's name keeps tests of one
    // run apart.
    dir_ =
        fs::temp_directory_path() /
        ("window_test_" + std::to_string(QCoreApplication::applicationPid()) +
         "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted earlier run with the same process id may have left, as some tests
    // count the files in this folder or expect none.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    sample_dir_ = dir_.string() + "_sample";
    fs::create_directories(sample_dir_);
    settings_dir_ = dir_;
    // Operator += appends to the last name without a separator, which gives "NAME_settings" beside
    // dir_. With "/" the settings would lie inside dir_ and spoil the tests that expect it empty.
    settings_dir_ += "_settings";
    fs::remove_all(settings_dir_);
    fs::create_directories(settings_dir_);
    Restart();
  }

  // A new window, as after a restart of the program: it keeps the settings.
  void Restart() {
    // Destroys the old window before the new one is made, so that two windows never use the same
    // settings file at once.
    frm_.reset();
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The window takes ownership in the next statement, so the plain pointer has to be fetched
    // first. It is valid as long as that window lives. The new object starts with empty queues and
    // records: after a restart the first dialog is requests[0] again.
    dialogs_ = dialogs.get();
    // Settings go to a file of this test, never to the user's own, and that file outlives the
    // window, which is what lets a test see what is remembered across Restart.
    frm_ = std::make_unique<TfrmMain>(
        std::move(dialogs),
        std::make_unique<WindowMemory>(
            QString::fromStdString((settings_dir_ / "proMain.ini").string())));
    frm_->SetCurrentYearSource([] { return kYear; });
    frm_->show();
    // Geometry, visibility and mouse events need a window that is really on the screen. A failed
    // assertion leaves Restart alone; it does not by itself end a test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
  }

  void TearDown() override {
    // The window goes first, while the folders it was working with still exist.
    frm_.reset();
    fs::remove_all(dir_);
    fs::remove_all(sample_dir_);
    fs::remove_all(settings_dir_);
  }

  // Searches the window's children at any depth by objectName. The result is null, and the test is
  // marked as failed, when the name is unknown or the control is not a T.
  template <typename T>
  T* Control(const char* name) {
    T* control = frm_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QPushButton* Button(const char* name) { return Control<QPushButton>(name); }
  OutputPane* Pane() { return Control<OutputPane>("memoXMl"); }
  QTableView* Grid() { return Control<QTableView>("sgxml"); }

  // Sends a real click to the middle of the button, so a disabled button ignores it as it would
  // for an operator. The command runs inside this call, hence its dialogs must be scripted before.
  void Click(const char* button) {
    QTest::mouseClick(Button(button), Qt::LeftButton);
  }

  // Puts `bytes` into dir_ under `name` and returns the path to open. Writing the same name again
  // replaces the file.
  fs::path Workbook(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    WriteFile(path, bytes);
    return path;
  }

  // Opens `path` through the open dialog.
  void Open(const fs::path& path) {
    // The answer is queued before the click, because the dialog asks for it while the click is
    // handled. A path that does not exist is allowed; the import then fails as it would for an
    // operator.
    dialogs_->answers.push_back(QString::fromStdString(path.string()));
    Click("bbtnOpenExecl");
  }

  // Saves through the save dialog under the chosen name `chosen`.
  void Save(const fs::path& chosen) {
    // When the final name exists already the window also asks a question, so such a test has to
    // push to yes_no before calling this.
    dialogs_->answers.push_back(QString::fromStdString(chosen.string()));
    Click("bbtnSaveXML");
  }

  QString PaneText() { return Pane()->Text(); }

  // Column first, like RecordTable::Cell, whereas the model's index takes the row first. Both
  // count from zero and the heading is row 0, so Cell(2, 1) is the sheet's C2.
  QString Cell(int column, int row) {
    return Grid()->model()->index(row, column).data().toString();
  }

  // The message boxes shown so far, then forgets them.
  std::vector<ScriptedDialogs::Message> TakeMessages() {
    // Swapping with an empty vector returns the boxes and clears the record in one step, so the
    // next call sees just the boxes that came after.
    std::vector<ScriptedDialogs::Message> messages;
    messages.swap(dialogs_->messages);
    return messages;
  }

  // Demands exactly one box since the last look, so a second box, or a success box beside the
  // error, fails as well. The expected text goes through WithFullStop, so callers give the message
  // without caring about its final stop. The box is consumed.
  void ExpectErrorBox(const std::string& message) {
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, Q(kApplicationTitle));
    EXPECT_EQ(messages[0].text, QString::fromStdString(WithFullStop(message)));
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
  }

  // The state a command must leave alone when it fails.
  struct Snapshot {
    // Both the painted text and the lines behind it are kept, since the save command writes from
    // the latter and the two could part.
    QString pane;
    std::vector<std::string> lines;
    int rows;
    int columns;
    // The two opposite corners stand for the table's content; with the row and column counts they
    // tell one workbook from another without copying a large grid.
    QString first_cell;
    QString last_cell;
    bool generate;
    bool save;
  };
  // Built from the public state of the controls. In the 1 by 1 table of a fresh window the first
  // and the last cell are the same one.
  Snapshot Take() {
    const QAbstractItemModel* m = Grid()->model();
    // The values are matched to the members of Snapshot by position, so a member added there must
    // be added here at the same place, and compared in ExpectUnchanged.
    return {PaneText(),
            frm_->PaneLines(),
            m->rowCount(),
            m->columnCount(),
            Cell(0, 0),
            Cell(m->columnCount() - 1, m->rowCount() - 1),
            Button("bbtnCerateXML")->isEnabled(),
            Button("bbtnSaveXML")->isEnabled()};
  }
  // Compares member by member, so that a failure names what changed. The status line, selection
  // and scroll position are not part of it; tests that care about those look at them separately.
  void ExpectUnchanged(const Snapshot& before) {
    const Snapshot now = Take();
    EXPECT_EQ(now.pane, before.pane);
    EXPECT_EQ(now.lines, before.lines);
    EXPECT_EQ(now.rows, before.rows);
    EXPECT_EQ(now.columns, before.columns);
    EXPECT_EQ(now.first_cell, before.first_cell);
    EXPECT_EQ(now.last_cell, before.last_cell);
    EXPECT_EQ(now.generate, before.generate);
    EXPECT_EQ(now.save, before.save);
  }

  // What excel2xml writes for `input`.
  std::string Excel2XmlBytes(const fs::path& input) {
    // The output lands in dir_, so this does not suit a test that counts the files there or
    // expects none.
    const fs::path out = dir_ / "excel2xml-output.xml";
    std::ostringstream stdout_text, stderr_text;
    // Runs the converter inside this process. Exit code 0 is expected, so the input has to pass
    // the check, though hints are allowed; its error text is printed if it does not.
    const int code =
        cli::RunExcel2Xml({"--current-year=" + std::to_string(kYear), "-o",
                           out.string(), input.string()},
                          stdout_text, stderr_text);
    EXPECT_EQ(code, 0) << stderr_text.str();
    return ReadFile(out);
  }

  // The sample workbook as shipped: two of its identity numbers have the
  // wrong check character.
  fs::path ShippedSample() const {
    // E2X_EXAMPLES_DIR comes from the build. The file is read where it lies, so nothing may write
    // to this path.
    return fs::path(E2X_EXAMPLES_DIR) / "sample.csv";
  }

  // The sample workbook with check characters that hold, so that its check
  // passes without a hint.
  fs::path Sample() {
    // Starts from the shipped file, so the rest of the records stays the same. The first number
    // shows why its last digit changes: the weighted sum of its first 17 digits is 174, 174 mod 11
    // is 9, and remainder 9 stands for check character 3, not 4.
    std::string csv = ReadFile(ShippedSample());
    for (const auto& [wrong, right] :
         {std::pair{"110101199003071234", "110101199003071233"},
          std::pair{"310104199511204321", "310104199511204326"}}) {
      // A number no longer in the file fails the test by name, and the guard below keeps replace
      // from throwing on npos. Old and new numbers both have 18 characters, so the rest of the
      // line does not move.
      const size_t at = csv.find(wrong);
      EXPECT_NE(at, std::string::npos) << wrong;
      if (at != std::string::npos) csv.replace(at, 18, right);
    }
    // The same path at each call, with the same bytes, so a test may call Sample() again to name
    // the workbook it has open.
    const fs::path path = sample_dir_ / "sample.csv";
    WriteFile(path, csv);
    return path;
  }

  fs::path dir_;
  fs::path sample_dir_;  // beside dir_, which some tests expect empty
  fs::path settings_dir_;
  // Owned by frm_, not by the fixture; Restart sets it anew for each window.
  ScriptedDialogs* dialogs_ = nullptr;
  std::unique_ptr<TfrmMain> frm_;
};

TEST_F(MainWindowTest, StartsWithItsDesign) {
  EXPECT_EQ(frm_->windowTitle(), Q(kWindowCaption));
  // Equal actual, minimum and maximum sizes mean that the window cannot be resized, which lets the
  // control positions below be fixed pixels.
  EXPECT_EQ(frm_->size(), QSize(769, 587));
  EXPECT_EQ(frm_->minimumSize(), QSize(769, 587));
  EXPECT_EQ(frm_->maximumSize(), QSize(769, 587));
  const Qt::WindowFlags flags = frm_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

  // A control's object name and its expected rectangle in the window's own coordinates: left, top,
  // width, height.
  struct Place {
    const char* name;
    QRect rect;
  };
  const std::vector<Place> places = {
      {"memoXMl", {399, 249, 360, 332}},
      {"sgxml", {7, 6, 753, 235}},
      {"bbtnOpenExecl", {245, 285, 119, 25}},
      {"bbtnCerateXML", {248, 350, 119, 25}},
      {"bbtnSaveXML", {248, 427, 119, 25}},
      {"bbtnExit", {245, 504, 119, 25}},
      {"lbmark", {6, 246, 214, 332}},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    QWidget* control = Control<QWidget>(p.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), p.rect);
    EXPECT_TRUE(control->isVisible());
  }

  // What each button shows before a workbook is open: generate needs a table and save needs a
  // document, so these two start disabled.
  struct ButtonState {
    const char* name;
    std::string_view caption;
    bool enabled;
  };
  const std::vector<ButtonState> buttons = {
      {"bbtnOpenExecl", kCaptionOpen, true},
      {"bbtnCerateXML", kCaptionGenerate, false},
      {"bbtnSaveXML", kCaptionSave, false},
      {"bbtnExit", kCaptionExit, true},
  };
  for (const ButtonState& b : buttons) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(Button(b.name)->text(), Q(b.caption));
    EXPECT_EQ(Button(b.name)->isEnabled(), b.enabled);
    EXPECT_FALSE(Button(b.name)->isDefault());
    EXPECT_TRUE(Button(b.name)->icon().isNull());
  }

  // Before an import the grid holds one empty cell, not zero rows. One column is also the state in
  // which generate asks for a workbook.
  EXPECT_EQ(Grid()->model()->rowCount(), 1);
  EXPECT_EQ(Grid()->model()->columnCount(), 1);
  EXPECT_EQ(Cell(0, 0), QString());
  EXPECT_EQ(PaneText(), QString());
  EXPECT_EQ(Pane()->LineCount(), 0);
  // The window's own focusWidget() names the child that has or would get the focus, so this holds
  // even when another program's window is active.
  EXPECT_EQ(frm_->focusWidget(), Pane());
}

TEST_F(MainWindowTest, TabOrderRunsFromThePaneToTheTagList) {
  const QStringList names = {"memoXMl",       "sgxml",       "bbtnOpenExecl",
                             "bbtnCerateXML", "bbtnSaveXML", "bbtnExit",
                             "lbmark"};
  QStringList order;
  // Follows the focus chain, which is a ring, once round from the pane. The test is at the foot of
  // the loop because the walk starts at the widget that ends it.
  QWidget* w = Pane();
  do {
    // The ring also passes through unnamed inner widgets such as viewports and scroll bars; these
    // are skipped, and a name is taken once.
    if (names.contains(w->objectName()) && !order.contains(w->objectName())) {
      order << w->objectName();
    }
    w = w->nextInFocusChain();
  } while (w != Pane());
  EXPECT_EQ(order, names);
}

// An operator with the keyboard alone: Tab walks the enabled controls,
// leaving the grid in one step, and Space and Enter press the focused button.
TEST_F(MainWindowTest, KeyboardWalksTheControlsAndPressesButtons) {
  // QApplication::focusWidget() is null while the window is inactive, and the key presses below
  // are sent to whatever it returns.
  frm_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
  // Reads the focus anew at each call and gives an empty name when nothing has it, so a lost focus
  // shows as a failed comparison.
  auto focused = [] {
    QWidget* w = QApplication::focusWidget();
    return w == nullptr ? QString() : w->objectName();
  };
  auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
  auto press = [](Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
  };
  EXPECT_EQ(focused(), "memoXMl");
  // With no workbook open the walk passes over generate and save, which are disabled, and goes
  // once round the ring. It ends on the open button, the one that Space presses next.
  const QStringList first_walk = {"sgxml",        "bbtnOpenExecl", "bbtnExit",
                                  "lbmark",       "memoXMl",       "sgxml",
                                  "bbtnOpenExecl"};
  for (const QString& name : first_walk) {
    tab();
    EXPECT_EQ(focused(), name);
  }
  dialogs_->answers.push_back(QString::fromStdString(Sample().string()));
  press(Qt::Key_Space);
  // The heading and the three records of the sample. A failure here stops the test, since the
  // second walk needs generate enabled.
  ASSERT_EQ(Grid()->model()->rowCount(), 4);

  // Starts again from the pane, to show that generate, now enabled, has joined the walk.
  Pane()->setFocus();
  const QStringList second_walk = {"sgxml", "bbtnOpenExecl", "bbtnCerateXML"};
  for (const QString& name : second_walk) {
    tab();
    EXPECT_EQ(focused(), name);
  }
  // Return works on the focused button although none is the window's default button. Generating
  // enables save, which makes it the next stop for Tab.
  press(Qt::Key_Return);
  EXPECT_TRUE(Button("bbtnSaveXML")->isEnabled());
  tab();
  ASSERT_EQ(focused(), "bbtnSaveXML");
  dialogs_->answers.push_back(QString::fromStdString((dir_ / "keys").string()));
  press(Qt::Key_Return);
  EXPECT_TRUE(fs::exists(dir_ / "keys.xml"));
  // The one box is the success message of the save; opening and generating the corrected sample
  // show none.
  EXPECT_EQ(TakeMessages().size(), 1u);
}

TEST_F(MainWindowTest, GridPaneAndTagListSettings) {
  QTableView* grid = Grid();
  EXPECT_FALSE(grid->horizontalHeader()->isVisible());
  EXPECT_FALSE(grid->verticalHeader()->isVisible());
  EXPECT_TRUE(grid->showGrid());
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ContiguousSelection);
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  for (QHeaderView* header :
       {grid->horizontalHeader(), grid->verticalHeader()}) {
    EXPECT_FALSE(header->sectionsMovable());
    // Asked of section 0, which exists even in the empty grid.
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
  }
  // A real table is needed from here on: widths up to column 14 and heights up to row 3 show that
  // the fixed sizes hold for sections the import added.
  Open(Sample());
  EXPECT_EQ(grid->columnWidth(0), 150);
  EXPECT_EQ(grid->columnWidth(14), 150);
  EXPECT_EQ(grid->rowHeight(0), 24);
  EXPECT_EQ(grid->rowHeight(3), 24);
  const QModelIndex cell = grid->model()->index(1, 1);
  EXPECT_FALSE(grid->model()->flags(cell) & Qt::ItemIsEditable);
  EXPECT_TRUE(grid->model()->flags(cell) & Qt::ItemIsSelectable);

  OutputPane* pane = Pane();
  EXPECT_EQ(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(pane->font(), frm_->font());
  // Read only: typing changes nothing. Lines are not wrapped: a record's
  // line is wider than the pane and scrolls across.
  Click("bbtnCerateXML");
  // Taken before the typing, with the pane focused, so that any key that got through would change
  // the text.
  const QString shown = PaneText();
  pane->setFocus();
  QTest::keyClicks(pane, "typed");
  QTest::keyClick(pane, Qt::Key_Delete);
  QTest::keyClick(pane, Qt::Key_Backspace);
  EXPECT_EQ(PaneText(), shown);
  // Five lines of frame and one for each of the three records.
  EXPECT_EQ(pane->LineCount(), 8);
  EXPECT_EQ(pane->LineRect(1).height(), pane->LineRect(2).height());
  EXPECT_GT(pane->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(pane->fontMetrics().horizontalAdvance(pane->LineText(3)),
            pane->viewport()->width());

  QListWidget* tags = Control<QListWidget>("lbmark");
  // One tag for each of the fifteen columns of the table, in the order of kFieldTags.
  ASSERT_EQ(tags->count(), 15);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(tags->item(i)->text(), Q(conversion::kFieldTags[i]));
  }
  EXPECT_EQ(tags->sizeHintForRow(0), 13);
}

TEST_F(MainWindowTest, GenerateWithOneColumnPromptsAndChangesNothing) {
  const Snapshot before = Take();
  // Calls the slot itself, because the button is disabled here and a click would not reach the
  // handler. This covers the handler's own guard, which the button's state normally hides.
  frm_->bbtnCerateXMLClick();
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, Q(kNoticeTitle));
  EXPECT_EQ(messages[0].text, Q(kChooseWorkbookPrompt));
  EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
  ExpectUnchanged(before);
}

// The counterpart to calling the slot directly: through the mouse nothing happens at all, neither
// a dialog nor the prompt for a workbook.
TEST_F(MainWindowTest, DisabledButtonsIgnoreClicks) {
  Click("bbtnCerateXML");
  Click("bbtnSaveXML");
  EXPECT_TRUE(dialogs_->requests.empty());
  EXPECT_TRUE(dialogs_->messages.empty());
  EXPECT_EQ(PaneText(), QString());
}

TEST_F(MainWindowTest, OpenFillsTheGridAndEnablesGenerate) {
  Open(Sample());
  ASSERT_EQ(dialogs_->requests.size(), 1u);
  // Refers into requests, so it must not be used after the second open dialog further down, which
  // adds an element.
  const FileDialogSettings& settings = dialogs_->requests[0].settings;
  EXPECT_EQ(settings.mode, QFileDialog::AcceptOpen);
  EXPECT_EQ(settings.filters,
            QStringList({Q(kOpenFilterWorkbooks), Q(kOpenFilterText),
                         Q(kOpenFilterAll)}));
  // The first filter shows every format the tool reads.
  for (const char* pattern :
       {"*.xls", "*.xlsx", "*.xlsm", "*.et", "*.ods", "*.csv"}) {
    // Splits the filter at blanks and brackets and compares whole patterns. A plain text search
    // for "*.xls" would be satisfied by "*.xlsx" and miss its absence.
    EXPECT_TRUE(settings.filters[0]
                    .split(QRegularExpression("[ ()]"))
                    .contains(QLatin1String(pattern)))
        << pattern;
  }
  // Nothing was opened before and the settings are new, so there is neither a name nor a folder to
  // propose.
  EXPECT_EQ(dialogs_->requests[0].proposed, QString());
  EXPECT_TRUE(TakeMessages().empty());

  EXPECT_EQ(Grid()->model()->rowCount(), 4);
  EXPECT_EQ(Grid()->model()->columnCount(), 15);
  EXPECT_EQ(Cell(0, 0), QString("姓名"));
  EXPECT_EQ(Cell(0, 1), QString("张伟"));
  EXPECT_EQ(Cell(14, 1), QString("zhangwei@example.com"));
  // The third record has no e-mail address: a missing value shows as an empty cell.
  EXPECT_EQ(Cell(14, 3), QString());
  EXPECT_TRUE(Button("bbtnCerateXML")->isEnabled());
  // An import fills the table but makes no document yet, so there is nothing to save.
  EXPECT_FALSE(Button("bbtnSaveXML")->isEnabled());

  // The dialog proposes the name chosen before.
  dialogs_->answers.push_back(QString());
  Click("bbtnOpenExecl");
  // The cancelled dialog is recorded too, which is how the test sees what it proposed.
  ASSERT_EQ(dialogs_->requests.size(), 2u);
  EXPECT_EQ(dialogs_->requests[1].proposed,
            QString::fromStdString(Sample().string()));
}

TEST_F(MainWindowTest, OpenDialogStartsInItsLastFolderAndOffersRecentOnes) {
  fs::create_directories(dir_ / "a");
  const fs::path first = dir_ / "a" / "一班.csv";
  const fs::path second = dir_ / "二班.csv";
  WriteFile(first, kHeading + Record("张", "1"));
  WriteFile(second, kHeading + Record("李", "2"));
  Open(first);
  Open(second);
  Open(dir_ / "missing.csv");  // fails: not a recent workbook
  // Drops the error box of the missing file; this test is about the folders and the list of recent
  // workbooks.
  TakeMessages();
  Restart();
  dialogs_->answers.push_back(QString());
  Click("bbtnOpenExecl");
  // Counted from the restart, as the new window has its own ScriptedDialogs. What the dialog
  // offers can thus come from the settings file alone.
  ASSERT_EQ(dialogs_->requests.size(), 1u);
  // After a restart: the folder last used, the workbooks opened, latest first.
  EXPECT_EQ(dialogs_->requests[0].proposed, QtPath(dir_));
  EXPECT_EQ(dialogs_->requests[0].settings.recent,
            QStringList({QtPath(second), QtPath(first)}));
  // A workbook no longer there is not offered.
  fs::remove(second);
  dialogs_->answers.push_back(QString());
  Click("bbtnOpenExecl");
  // The list is checked against the disk when the dialog is asked for: the removed file disappears
  // from it without a restart.
  EXPECT_EQ(dialogs_->requests[1].settings.recent,
            QStringList({QtPath(first)}));
}

TEST_F(MainWindowTest, CancelledOpenChangesNothing) {
  Open(Sample());
  Click("bbtnCerateXML");
  // Taken with a document in the pane, so that a cancelled dialog that cleared the pane or
  // disabled save would be noticed.
  const Snapshot before = Take();
  dialogs_->answers.push_back(QString());
  Click("bbtnOpenExecl");
  EXPECT_TRUE(TakeMessages().empty());
  ExpectUnchanged(before);
}

TEST_F(MainWindowTest, GenerateShowsTheDocumentAndSaveWritesExcel2XmlBytes) {
  Open(Sample());
  Click("bbtnCerateXML");
  EXPECT_TRUE(TakeMessages().empty());
  // PaneLines returns a vector by value; binding it to a const reference keeps that one alive to
  // the end of the scope. It is a picture of this moment and does not follow the pane.
  const std::vector<std::string>& lines = frm_->PaneLines();
  // Three records, and five lines of declaration and enclosing tags.
  ASSERT_EQ(lines.size(), 3u + 5u);
  EXPECT_EQ(lines[0], conversion::kXmlDeclaration);
  EXPECT_EQ(Pane()->LineCount(), 8);
  EXPECT_EQ(Pane()->LineText(0), Q(conversion::kXmlDeclaration));
  // The pane's text joins the lines with "\n" and has no line break after the last one.
  EXPECT_EQ(PaneText().toStdString(), lines[0] + "\n" + lines[1] + "\n" +
                                          lines[2] + "\n" + lines[3] + "\n" +
                                          lines[4] + "\n" + lines[5] + "\n" +
                                          lines[6] + "\n" + lines[7]);
  EXPECT_TRUE(Button("bbtnSaveXML")->isEnabled());

  Save(dir_ / "out");
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, Q(kNoticeTitle));
  EXPECT_EQ(messages[0].text, Q(kSavedMessage));
  EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
  const std::string saved = ReadFile(dir_ / "out.xml");
  EXPECT_EQ(saved, Excel2XmlBytes(Sample()));
  // Second, independent route to the same bytes: the lines the window reports, run through the
  // library's own encoding.
  EXPECT_EQ(saved, conversion::SavedFileBytes(lines));
  // The file goes to the completed name and nothing is left under the name as typed.
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(MainWindowTest, SaveAppendsXmlOnlyWhenMissing) {
  Open(Sample());
  Click("bbtnCerateXML");
  struct Case {
    std::string chosen;
    std::string written;
  };
  // Just the ending counts, in upper or lower case: "UPPER.XML" stays, whereas "dotted.xml.bak"
  // gets the suffix because its ".xml" is not at the end. The written names are all different, so
  // the seven cases leave seven files and no save has to ask about replacing one.
  const std::vector<Case> cases = {
      {"out", "out.xml"},
      {"named.xml", "named.xml"},
      {"UPPER.XML", "UPPER.XML"},
      {"mixed.Xml", "mixed.Xml"},
      {"twice.xml.xml", "twice.xml.xml"},
      {"other.txt", "other.txt.xml"},
      {"dotted.xml.bak", "dotted.xml.bak.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Save(dir_ / c.chosen);
    EXPECT_EQ(TakeMessages().size(), 1u);
    EXPECT_TRUE(fs::exists(dir_ / c.written));
    if (c.chosen != c.written) {
      EXPECT_FALSE(fs::exists(dir_ / c.chosen));
    }
    // Catches a suffix added twice, for example "named.xml.xml".
    EXPECT_FALSE(fs::exists(dir_ / (c.written + ".xml")));
  }
  // Nothing but the files named above, no temporary file left behind.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, static_cast<int>(cases.size()));
}

TEST_F(MainWindowTest, SaveProposesTheWorkbooksNameInTheLastSaveFolder) {
  Open(Sample());
  Click("bbtnCerateXML");
  Save(dir_ / "first");
  ASSERT_EQ(dialogs_->requests.size(), 2u);
  // The open dialog was requests[0]. This reference is used up before the next Open, which adds an
  // element and may move this one.
  const auto& first = dialogs_->requests[1];
  EXPECT_EQ(first.settings.mode, QFileDialog::AcceptSave);
  EXPECT_EQ(first.settings.filters, QStringList({Q(kSaveFilter)}));
  // The system dialog must not ask about overwriting, because it knows the name as typed and not
  // the one with ".xml" added; the window asks about the final name itself.
  EXPECT_TRUE(first.settings.options & QFileDialog::DontConfirmOverwrite);
  // Nothing saved yet: the workbook's own folder.
  EXPECT_EQ(first.proposed, QtPath(Sample().parent_path() / "sample.xml"));
  ASSERT_TRUE(fs::exists(dir_ / "first.xml"));

  // Another school's workbook, from another folder: its own name, in the
  // folder the last XML went to, never the name chosen for the other one.
  fs::create_directories(dir_ / "school-b");
  // The dot inside the name shows that only the last suffix is exchanged: "名单.二班.csv" becomes
  // "名单.二班.xml", not "名单.xml".
  const fs::path b = dir_ / "school-b" / "名单.二班.csv";
  WriteFile(b, kHeading + Record("张伟", "110101199003071233"));
  Open(b);
  Click("bbtnCerateXML");
  dialogs_->answers.push_back(QString());
  Click("bbtnSaveXML");
  // In dir_, where first.xml went, and not in school-b, where the workbook lies: the last save
  // folder takes precedence once there is one.
  const QString expected = QtPath(dir_ / "名单.二班.xml");
  EXPECT_EQ(dialogs_->requests.back().proposed, expected);

  // The folder is remembered across a restart of the program.
  Restart();
  Open(b);
  Click("bbtnCerateXML");
  dialogs_->answers.push_back(QString());
  Click("bbtnSaveXML");
  EXPECT_EQ(dialogs_->requests.back().proposed, expected);
  EXPECT_TRUE(TakeMessages().empty());
}

// For each case a file is prepared, a save is made under `chosen`, and then both the question and
// the bytes on disk are compared with what the answer allows.
TEST_F(MainWindowTest, SaveAsksBeforeReplacingTheFileItWouldWrite) {
  Open(Sample());
  Click("bbtnCerateXML");
  const std::string old = "another school's file, kept unless replaced";
  struct Case {
    std::string chosen;
    std::string existing;  // made before the save, empty for none
    std::string written;   // the name ".xml" gives
    bool asked;
    bool answer;
  };
  // "c" exists only as c.xml, so the question comes although the typed name is free. "d" is the
  // reverse: the file d exists but d.xml does not, so nothing is asked and d stays untouched.
  const std::vector<Case> cases = {
      {"a.xml", "a.xml", "a.xml", true, true},
      {"b.xml", "b.xml", "b.xml", true, false},
      // The question is about the final name, after ".xml" is added.
      {"c", "c.xml", "c.xml", true, false},
      {"d", "d", "d.xml", false, false},
      {"e", "", "e.xml", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    if (!c.existing.empty()) WriteFile(dir_ / c.existing, old);
    // Pushed only where a question is due. An answer left over would be taken by a later case, and
    // a question without an answer fails the test.
    if (c.asked) dialogs_->yes_no.push_back(c.answer);
    Save(dir_ / c.chosen);
    ASSERT_EQ(dialogs_->questions.size(), c.asked ? 1u : 0u);
    // The file is written when there was nothing to ask about, or when the answer was Yes.
    const bool written = !c.asked || c.answer;
    if (c.asked) {
      EXPECT_EQ(dialogs_->questions[0].title, Q(kNoticeTitle));
      EXPECT_EQ(dialogs_->questions[0].text,
                Q(kReplaceQuestionOpen) +
                    QString::fromStdString((dir_ / c.written).string()) +
                    Q(kReplaceQuestionTail));
    }
    dialogs_->questions.clear();
    // The success box only when the file was written.
    EXPECT_EQ(TakeMessages().size(), written ? 1u : 0u);
    // A refused save must leave the old bytes whole, so the content is compared and not merely the
    // file's existence.
    EXPECT_EQ(ReadFile(dir_ / c.written),
              written ? conversion::SavedFileBytes(frm_->PaneLines()) : old);
    if (c.existing != c.written && !c.existing.empty()) {
      EXPECT_EQ(ReadFile(dir_ / c.existing), old);
    }
  }
}

TEST_F(MainWindowTest, CancelledSaveWritesNothingAndSaysNothing) {
  Open(Sample());
  Click("bbtnCerateXML");
  const Snapshot before = Take();
  dialogs_->answers.push_back(QString());
  Click("bbtnSaveXML");
  EXPECT_TRUE(TakeMessages().empty());
  // Holds because Sample() writes beside dir_ and not into it.
  EXPECT_TRUE(fs::is_empty(dir_));
  ExpectUnchanged(before);
}

TEST_F(MainWindowTest, SaveWhereNoFileCanBeCreatedShowsTheErrorBox) {
  Open(Sample());
  Click("bbtnCerateXML");
  // An ordinary file that the second case uses as if it were a folder in the path.
  WriteFile(dir_ / "plain-file", "x");
  struct Case {
    fs::path chosen;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir_ / "missing-folder" / "out", "文件或文件夹不存在"},
      {dir_ / "plain-file" / "out", "路径中的某一级不是文件夹"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.string());
    const Snapshot before = Take();
    Save(c.chosen);
    // The box names the completed path, with ".xml", followed by the system's reason in Chinese.
    ExpectErrorBox("Cannot create file \"" + c.chosen.string() + ".xml\". " +
                   c.reason);
    ExpectUnchanged(before);
  }
  // The window goes on: the next save works.
  Save(dir_ / "out");
  EXPECT_EQ(TakeMessages().size(), 1u);
  EXPECT_TRUE(fs::exists(dir_ / "out.xml"));
}

TEST_F(MainWindowTest, ProblemsShowTheReportAndDisableSave) {
  Open(Sample());
  Click("bbtnCerateXML");
  ASSERT_TRUE(Button("bbtnSaveXML")->isEnabled());

  // The first record lacks its name; the second has a mobile of three digits and repeats the first
  // one's identity number.
  const fs::path bad =
      Workbook("bad.csv", kHeading + Record("", "110101199003071233") +
                              Record("李娜", "110101199003071233", "139"));
  Open(bad);
  // A completed import clears the pane, and so disables save.
  EXPECT_EQ(PaneText(), QString());
  EXPECT_FALSE(Button("bbtnSaveXML")->isEnabled());
  Click("bbtnCerateXML");
  EXPECT_TRUE(TakeMessages().empty());
  // The pane now holds a report in place of the document. The heading line comes first, so at
  // least two lines mean that at least one problem is listed.
  const std::vector<std::string>& lines = frm_->PaneLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], conversion::kReportHeading);
  EXPECT_EQ(Pane()->LineCount(), static_cast<int>(lines.size()));
  EXPECT_FALSE(PaneText().contains("<?xml"));
  EXPECT_FALSE(Button("bbtnSaveXML")->isEnabled());

  // Fixing the data and generating again enables save once more.
  Open(Workbook("good.csv", kHeading + Record("张伟", "110101199003071233")));
  Click("bbtnCerateXML");
  EXPECT_TRUE(Button("bbtnSaveXML")->isEnabled());
}

// A table without records is valid input: the document is the frame alone, and save is enabled as
// for any other document.
TEST_F(MainWindowTest, HeadingOnlyTableGivesTheFiveLineDocument) {
  Open(Workbook("heading.csv", kHeading));
  EXPECT_EQ(Grid()->model()->rowCount(), 1);
  Click("bbtnCerateXML");
  const std::vector<std::string> expected = {
      std::string(conversion::kXmlDeclaration),
      std::string(conversion::kExamInfoOpen),
      std::string(conversion::kExamScoreOpen),
      std::string(conversion::kExamScoreClose),
      std::string(conversion::kExamInfoClose)};
  EXPECT_EQ(frm_->PaneLines(), expected);
  EXPECT_TRUE(Button("bbtnSaveXML")->isEnabled());
}

TEST_F(MainWindowTest, FailedImportLeavesTheWindowAsItWas) {
  // At the start: generate stays disabled.
  const fs::path missing = dir_ / "missing.xls";
  std::string missing_message;
  // Takes the expected text from the importer itself. The test thus checks that the window passes
  // the message on, and does not break when the wording changes.
  try {
    importer::ImportWorkbook(missing.string());
  } catch (const base::Failure& e) {
    missing_message = e.what();
  }
  ASSERT_FALSE(missing_message.empty());
  Snapshot before = Take();
  Open(missing);
  ExpectErrorBox(missing_message);
  ExpectUnchanged(before);

  // After an import and a generate run: table, pane and buttons stay.
  Open(Sample());
  Click("bbtnCerateXML");
  // A file that does exist but that the importer refuses, as against the missing one above: the
  // two failures arise at different stages of an import.
  const fs::path damaged = Workbook(
      "damaged.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                         std::string(100, '\0'));
  std::string damaged_message;
  try {
    importer::ImportWorkbook(damaged.string());
  } catch (const base::Failure& e) {
    damaged_message = e.what();
  }
  ASSERT_FALSE(damaged_message.empty());
  before = Take();
  // Save has to be enabled beforehand, or the comparison could not show that a failed import
  // leaves it so.
  ASSERT_TRUE(before.save);
  for (const fs::path& path : {missing, damaged}) {
    SCOPED_TRACE(path.string());
    Open(path);
    ExpectErrorBox(path == missing ? missing_message : damaged_message);
    ExpectUnchanged(before);
  }
}

// What is no file is refused at once, saying what it is: a folder, and
// where there are such, a pipe (whose read would wait for a writer that
// never comes) and an endless device. The test's timeout stands for that
// wait.
TEST_F(MainWindowTest, OpeningWhatIsNoFileSaysWhatItIs) {
  // A folder can be tested on every system; the pipe and the device are added only where the
  // system has them.
  std::vector<std::pair<fs::path, std::string_view>> cases = {
      {dir_, importer::kFolderReason}};
#ifndef _WIN32
  // Made without anyone writing to it, so an attempt to read it would block.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.xls").c_str(), 0600), 0);
  cases.push_back({dir_ / "pipe.xls", importer::kPipeReason});
  cases.push_back({"/dev/zero", importer::kDeviceReason});
#endif
  const Snapshot before = Take();
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path.string());
    Open(path);
    // The expected message is the common opening, the path in Chinese quotation marks, and the
    // reason for that kind of thing.
    ExpectErrorBox(std::string(importer::kCannotOpenHead) + "“" +
                   path.string() + "”：" + std::string(reason));
    ExpectUnchanged(before);
  }
}

TEST_F(MainWindowTest, EveryFailureOfGenerateEndsInTheErrorBox) {
  Open(Sample());
  Click("bbtnCerateXML");
  const Snapshot before = Take();
  // The year source is called while generate runs, so a function that throws is a simple way to
  // make the command fail in the middle. The document of the previous run must survive.
  frm_->SetCurrentYearSource(
      []() -> int { throw std::runtime_error("the clock could not be read"); });
  Click("bbtnCerateXML");
  ExpectErrorBox("the clock could not be read");
  ExpectUnchanged(before);

  // An int is not derived from std::exception and carries no text, so the box can give only the
  // general message.
  frm_->SetCurrentYearSource([]() -> int { throw 42; });
  Click("bbtnCerateXML");
  ExpectErrorBox(std::string(kUnknownFailure));
  ExpectUnchanged(before);

  // Memory running out names the workbook whose conversion it stopped.
  frm_->SetCurrentYearSource([]() -> int { throw std::bad_alloc(); });
  Click("bbtnCerateXML");
  ExpectErrorBox(conversion::WithPath(conversion::kOutOfMemoryConverting,
                                      Sample().string()));
  ExpectUnchanged(before);
}

TEST_F(MainWindowTest, DoubleClickOnAProblemLineSelectsItsCell) {
  std::string csv = kHeading;
  for (int i = 0; i < 40; ++i) {
    // Numbers 11001000 to 11001039, none of them repeated. Record i is in sheet row i + 2, so i =
    // 5 gives 11001005 in row 7, the number that row 43 repeats below.
    csv += Record("人" + std::to_string(i), "1100" + std::to_string(1000 + i));
  }
  csv += Record("", "9");                 // sheet row 42: empty name
  csv += Record("李", "11001005", "13");  // row 43: short mobile, and
                                          // repeats row 7's number
  Open(Workbook("problems.csv", csv));
  Click("bbtnCerateXML");
  const std::vector<std::string> lines = frm_->PaneLines();
  // The heading and three problems. The identity numbers, though far too short, give hints and not
  // problems, so they add no lines here.
  ASSERT_EQ(lines.size(), 4u);

  struct Case {
    int line;
    int row;
    int column;
  };
  // Grid positions count from zero, so sheet row 42 is row 41. Columns 0, 2 and 12 are the name,
  // the identity number and the mobile.
  const std::vector<Case> cases = {{1, 41, 0}, {2, 42, 2}, {3, 42, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(lines[c.line]);
    frm_->GoToProblemLine(c.line);
    const QModelIndex current = Grid()->currentIndex();
    EXPECT_EQ(current.row(), c.row);
    EXPECT_EQ(current.column(), c.column);
    EXPECT_TRUE(Grid()->selectionModel()->isRowSelected(c.row, QModelIndex()));
    EXPECT_EQ(Grid()->selectionModel()->selectedRows().size(), 1);
    // The grid is 235 pixels high with rows of 24, so it shows about ten rows; rows 41 and 42 are
    // visible only because the jump scrolled to them.
    EXPECT_TRUE(
        Grid()->viewport()->rect().intersects(Grid()->visualRect(current)));
  }

  // The heading names no cell: the selection stays.
  frm_->GoToProblemLine(0);
  EXPECT_EQ(Grid()->currentIndex().row(), 42);

  // The same through the mouse.
  const QPoint at = Pane()->LineRect(1).center();
  // Goes through the viewport, where an operator's double click arrives, and so covers the way
  // from the pane to GoToProblemLine as well.
  QTest::mouseDClick(Pane()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(Grid()->currentIndex().row(), 41);
  EXPECT_EQ(Grid()->currentIndex().column(), 0);
}

TEST_F(MainWindowTest, ACopyShortOfMemoryEndsInTheErrorBox) {
  // Raises the pane's signal directly, as a real shortage of memory cannot be arranged in a test.
  // What is checked is that the window answers it with the error box.
  emit Pane()->copyFailed();
  ExpectErrorBox(std::string(kOutOfMemoryCopying));
}

TEST_F(MainWindowTest, EnterOnAProblemLineGoesToItsCell) {
  std::string csv = kHeading;
  csv += Record("张", "110101199003071233");
  csv +=
      Record("李", "110101199003071313", "139");  // sheet row 3: short mobile
  Open(Workbook("problems.csv", csv));
  Click("bbtnCerateXML");
  ASSERT_EQ(frm_->PaneLines().size(), 2u);
  Pane()->setFocus();
  Pane()->SetCurrentLine(1);
  QTest::keyClick(Pane(), Qt::Key_Return);
  EXPECT_EQ(Grid()->currentIndex().row(), 2);
  EXPECT_EQ(Grid()->currentIndex().column(), 12);
  EXPECT_TRUE(Grid()->selectionModel()->isRowSelected(2, QModelIndex()));
  // The third line names the cell in spreadsheet style: column 12 counted from zero is M, and grid
  // row 2 is sheet row 3.
  EXPECT_EQ(frm_->StatusText()[2], Q("提示 0 条（Ctrl+I），单元格 M3"));
  EXPECT_EQ(PaneText().count(QLatin1Char('\n')), 1);  // Enter typed nothing
}

TEST_F(MainWindowTest, StatusLineTellsWhatWasDone) {
  const QLabel* status = Control<QLabel>("lbStatus");
  ASSERT_NE(status, nullptr);
  // Inside the client area, clear of every control of the design, in the
  // window's font.
  EXPECT_TRUE(frm_->rect().contains(status->geometry()));
  for (const char* name : {"memoXMl", "sgxml", "bbtnOpenExecl", "bbtnCerateXML",
                           "bbtnSaveXML", "bbtnExit", "lbmark"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(
        status->geometry().intersects(Control<QWidget>(name)->geometry()));
  }
  EXPECT_EQ(status->font(), frm_->font());
  EXPECT_EQ(frm_->size(), QSize(769, 587));
  const int lines = static_cast<int>(frm_->StatusText().size());
  // The lines have to fit the label's height in its font, or the last one would be cut off.
  EXPECT_LE(lines * QFontMetrics(status->font()).lineSpacing(),
            status->height());

  // Four lines in a fixed order that other tests index: 0 the workbook, 1 the records and the
  // check, 2 the notices and the current cell, 3 the saved file or what happened to the workbook.
  EXPECT_EQ(frm_->StatusText(),
            QStringList({Q("未打开工作簿"), Q("记录 0 条，未校验"),
                         Q("提示 0 条（Ctrl+I）"), Q("未保存")}));
  Open(Sample());
  EXPECT_EQ(frm_->StatusText(),
            QStringList({Q("sample.csv"), Q("记录 3 条，未校验"),
                         Q("提示 0 条（Ctrl+I）"), Q("未保存")}));
  Click("bbtnCerateXML");
  // A SheetCell gives row and column as the sheet counts them, from one: {3, 2} is B3.
  frm_->GoToCell({3, 2});
  const fs::path saved = dir_ / "out";
  Save(saved);
  TakeMessages();
  EXPECT_EQ(
      frm_->StatusText(),
      QStringList({Q("sample.csv"), Q("记录 3 条，问题 0 处"),
                   Q("提示 0 条（Ctrl+I），单元格 B3"),
                   Q("已保存：") + QString::fromStdString(saved.string()) +
                       Q(".xml")}));
  EXPECT_EQ(status->text().count(QLatin1Char('\n')), 3);
}

TEST_F(MainWindowTest, UnreadRowsWarnOnceAndTheNoticesGoToTheirCells) {
  std::string heading = kHeading;
  // Inserts before the newline at the end of the heading, which makes a sixteenth column, P, one
  // more than the table takes.
  heading.insert(heading.size() - 1, ",备注");
  std::string first = Record("张", "110101199003071233");
  first.insert(first.size() - 1, ",多出的一列");
  std::string second = Record("李", "110101199003071313");
  // Replaces six bytes, the two characters of "汉族" at three bytes each in UTF-8, by the shorter
  // name that is not in the code table.
  second.replace(second.find("汉族"), 6, "汉");
  // The empty line becomes sheet row 4 and ends the import, so the last record, in row 5, is data
  // that is not read.
  Open(Workbook("notices.csv", heading + first + second + "\n" +
                                   Record("王", "110101199003071516")));
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, Q(kNoticeTitle));
  EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(messages[0].text.startsWith(Q("工作簿中有数据没有导入：\n第4行")))
      << messages[0].text.toStdString();
  EXPECT_TRUE(messages[0].text.contains(Q("P列（第16列）")));
  EXPECT_EQ(Grid()->model()->rowCount(), 3);  // the table as without notices

  Click("bbtnCerateXML");
  EXPECT_TRUE(TakeMessages().empty());  // said once, at the import
  // Two notices from the import, the unread row and the unread column, and one hint from the
  // check.
  EXPECT_EQ(frm_->StatusText()[2], Q("提示 3 条（Ctrl+I）"));

  // Ctrl+I lists the notices, then the hints; the label's hint names F3.
  dialogs_->choices.push_back(2);
  QTest::keyClick(frm_.get(), Qt::Key_I, Qt::ControlModifier);
  ASSERT_EQ(dialogs_->lists.size(), 1u);
  EXPECT_EQ(dialogs_->lists[0].title, Q(kNoticesTitle));
  EXPECT_EQ(dialogs_->lists[0].items,
            QStringList(
                {Q("第4行的姓名和身份证号都为空，导入到此为止；以下还有1行含数"
                   "据，没有导入：A5"),
                 Q("P列（第16列）有2个单元格含数据，只导入前15列，这一列没有导"
                   "入：P1"),
                 Q("民族“汉”不在代码表中，应为“汉族”：F3")}));
  // F3 is sheet row 3, grid row 2, and the sixth column, index 5.
  EXPECT_EQ(Grid()->currentIndex().row(), 2);
  EXPECT_EQ(Grid()->currentIndex().column(), 5);
  EXPECT_TRUE(Grid()->selectionModel()->isRowSelected(2, QModelIndex()));

  // A click on the status line opens the list too; a notice whose cell lies
  // outside the table goes nowhere.
  dialogs_->choices.push_back(0);
  // Choice 0 is the notice about A5. The table ends at sheet row 3, so the selection stays on the
  // row chosen before.
  QTest::mouseClick(Control<QLabel>("lbStatus"), Qt::LeftButton);
  ASSERT_EQ(dialogs_->lists.size(), 2u);
  EXPECT_EQ(Grid()->currentIndex().row(), 2);
}

// The shipped sample has two identity numbers whose check character is
// wrong: its check passes, and the box says so and opens the list.
TEST_F(MainWindowTest, IdentityHintsAfterAPassingCheckShowTheBoxAndTheList) {
  Open(ShippedSample());
  EXPECT_TRUE(TakeMessages().empty());
  // Queued before the click, because the list opens by itself within the generate command; 1 picks
  // the second hint, the one for C3.
  dialogs_->choices.push_back(1);
  Click("bbtnCerateXML");
  EXPECT_TRUE(Button("bbtnSaveXML")->isEnabled());
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, Q(kNoticeTitle));
  EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
  EXPECT_EQ(messages[0].text,
            Q("已生成XML，但以下数据需要核对：\n身份证号提示 2 条\n提示列表随后"
              "打开；以后单击状态栏或按 Ctrl+I 也可查看。"));
  ASSERT_EQ(dialogs_->lists.size(), 1u);
  EXPECT_EQ(dialogs_->lists[0].title, Q(kNoticesTitle));
  EXPECT_EQ(dialogs_->lists[0].items,
            QStringList({Q("身份证号“110101199003071234”，校验码应为“3”（由前"
                           "17位算出），不是“4”：C2"),
                         Q("身份证号“310104199511204321”，校验码应为“6”（由前"
                           "17位算出），不是“1”：C3")}));
  // The one chosen is the current cell.
  EXPECT_EQ(Grid()->currentIndex().row(), 2);
  EXPECT_EQ(Grid()->currentIndex().column(), 2);
  // Hints about identity numbers are counted apart from the others, which is why the first count
  // is 0 although the list had two items.
  EXPECT_EQ(frm_->StatusText()[2],
            Q("提示 0 条，身份证号 2 条（Ctrl+I），单元格 C3"));
  // Too wide for the label, the line shown keeps its counts and leaves out
  // the key and what does not fit after them, which the tooltip shows.
  const QLabel* status = Control<QLabel>("lbStatus");
  const QString shown = status->text().split(QLatin1Char('\n')).value(2);
  // Takes off the ellipsis, U+2026, that marks a shortened line, so that what remains can be
  // compared as the beginning of the full text without the key.
  const QString kept = shown.endsWith(QChar(0x2026)) ? shown.chopped(1) : shown;
  EXPECT_TRUE(Q("提示 0 条，身份证号 2 条，单元格 C3").startsWith(kept))
      << shown.toStdString();
  // Where the font leaves room for them and a little more (not under
  // wine's), the counts are shown whole.
  const QString counts = Q("提示 0 条，身份证号 2 条");
  // How much fits depends on the font, so the whole counts are demanded only where a slightly
  // longer text would fit the label.
  if (QFontMetrics(status->font())
          .horizontalAdvance(counts + Q("，单") + QChar(0x2026)) <=
      status->width()) {
    EXPECT_TRUE(shown.startsWith(counts)) << shown.toStdString();
  }
  EXPECT_TRUE(
      Control<QLabel>("lbStatus")
          ->toolTip()
          .contains(Q("提示 0 条，身份证号 2 条（Ctrl+I），单元格 C3")));

  // A check that finds problems shows its report, and no box.
  std::string csv = kHeading + Record("张", "110101199003071234", "139");
  Open(Workbook("problems.csv", csv));
  Click("bbtnCerateXML");
  EXPECT_FALSE(Button("bbtnSaveXML")->isEnabled());
  EXPECT_TRUE(TakeMessages().empty());
  // Still the one list of the first check: a failed check opens none, although this identity
  // number has a wrong check character too.
  EXPECT_EQ(dialogs_->lists.size(), 1u);

  // Rows not read: said at the import, and again after a passing check.
  csv = kHeading + Record("张", "110101199003071233") + "\n" +
        Record("王", "110101199003071313");
  Open(Workbook("unread.csv", csv));
  EXPECT_EQ(TakeMessages().size(), 1u);
  Click("bbtnCerateXML");
  const auto unread = TakeMessages();
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_TRUE(unread[0].text.contains(Q("没有导入的数据 1 处")))
      << unread[0].text.toStdString();
  // The second list of this test. No choice is scripted for it, so it closes without going
  // anywhere.
  EXPECT_EQ(dialogs_->lists.size(), 2u);
}

TEST_F(MainWindowTest, AFailedOpenLeavesTheShownWorkbookWithItsNotices) {
  namespace biff = importer::testing;
  // Builds a worksheet in memory whose text cells can be read and whose C2 makes the import stop.
  // Row and column count from zero in biff::Cell, so (1, 2) is C2.
  const std::string cells =
      biff::Record(0x0204, biff::Cell(0, 0, 0) + biff::Biff8String("h")) +
      biff::Record(0x0204, biff::Cell(1, 0, 0) + biff::Biff8String("n")) +
      biff::Record(0x0205, biff::Cell(1, 2, 0) + biff::U8(0x07) +
                               biff::U8(1));  // C2: #DIV/0!
  const fs::path error = Workbook("error.xls", biff::OneSheet("", cells));
  const QString error_notice =
      Q("单元格的值是错误值“#DIV/0!”，不能读作文本，导入在此停止：C2");
  // Without a workbook shown, and with one shown.
  for (const bool shown_first : {false, true}) {
    // The first round, with no workbook shown, checks that the failed file's notice does not stay
    // behind; the second checks that the shown workbook's own notices are not displaced by it.
    SCOPED_TRACE(shown_first);
    Restart();
    QStringList shown_notices;
    if (shown_first) {
      // Shown: a workbook with a hint of its own about cell F2.
      std::string record = Record("张", "110101199003071233");
      record.replace(record.find("汉族"), 6, "汉");
      Open(Workbook("shown.csv", kHeading + record));
      Click("bbtnCerateXML");
      QTest::keyClick(frm_.get(), Qt::Key_I, Qt::ControlModifier);
      ASSERT_EQ(dialogs_->lists.size(), 1u);
      shown_notices = dialogs_->lists[0].items;
      ASSERT_EQ(shown_notices.size(), 1);
      // Makes the list opened after the failure lists[0] in both rounds.
      dialogs_->lists.clear();
      // Moves away from F2, so that arriving there later can only come from choosing the hint.
      frm_->GoToCell({1, 1});
    }
    const QStringList status_before = frm_->StatusText();
    const Snapshot before = Take();
    Open(error);
    // The failure, then the failed file's own notice beside it.
    const auto messages = TakeMessages();
    // The order matters: first the error itself, then the box with the notice that says which cell
    // caused it.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text,
              Q("Could not convert variant of type (Error) into type "
                "(String)"));
    EXPECT_EQ(messages[1].title, Q(kNoticeTitle));
    EXPECT_EQ(messages[1].text,
              Q("未能打开的文件“error.xls”：\n") + error_notice);
    ExpectUnchanged(before);
    // The status line keeps the shown workbook's facts and names the file
    // that failed.
    QStringList status = status_before;
    status[3] = Q("未能打开：error.xls");
    EXPECT_EQ(frm_->StatusText(), status);
    // The notices are the shown workbook's, and go to its cells.
    dialogs_->choices.push_back(shown_first ? 0 : -1);
    QTest::keyClick(frm_.get(), Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(dialogs_->lists.size(), 1u);
    EXPECT_EQ(dialogs_->lists[0].items,
              shown_first ? shown_notices : QStringList({Q(kNoNotices)}));
    if (shown_first) {
      EXPECT_EQ(Grid()->currentIndex().row(), 1);
      EXPECT_EQ(Grid()->currentIndex().column(), 5);
      // Generate still works on the workbook shown: the same report.
      ASSERT_TRUE(Button("bbtnCerateXML")->isEnabled());
      Click("bbtnCerateXML");
      // Shows that the table behind the grid is still the shown workbook's, and not partly filled
      // from the failed file.
      EXPECT_EQ(frm_->PaneLines(), before.lines);
      EXPECT_EQ(frm_->PaneLines()[0], conversion::kReportHeading);
      EXPECT_EQ(frm_->StatusText()[0], Q("shown.csv"));
    }
    EXPECT_TRUE(TakeMessages().empty());
  }
}

// A workbook that opens with a hidden sheet of instructions; the records
// are on the second worksheet.
std::string InstructionsFirstWorkbook() {
  namespace biff = importer::testing;
  // Makes a worksheet of two text cells, A1 and A2. Visibility 1 is the hidden sheet and 0 the
  // visible one.
  auto sheet = [](const std::string& name, const std::string& a1,
                  const std::string& a2, uint8_t visibility) {
    biff::Substream s;
    s.records =
        biff::Record(0x0204, biff::Cell(0, 0, 0) + biff::Biff8String(a1)) +
        biff::Record(0x0204, biff::Cell(1, 0, 0) + biff::Biff8String(a2));
    s.name = name;
    s.visibility = visibility;
    return s;
  };
  return biff::Workbook("", {sheet("Notes", "read me", "first", 1),
                             sheet("List", "name", "Zhang", 0)});
}

TEST_F(MainWindowTest, AnotherSheetChosenInTheNoticesIsImportedInstead) {
  Open(Workbook("book.xls", InstructionsFirstWorkbook()));
  // The first worksheet is hidden: the box says which was read.
  auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, Q(kNoticeTitle));
  EXPECT_EQ(messages[0].text, Q(HiddenSheetMessage("Notes", true)));
  EXPECT_EQ(Cell(0, 0), QString("read me"));
  // The plain file name, without a worksheet, as long as the sheet was not chosen by the operator.
  EXPECT_EQ(frm_->StatusText()[0], Q("book.xls"));

  // The notices offer the other worksheet with data; choosing it imports it.
  dialogs_->choices.push_back(-1);
  QTest::keyClick(frm_.get(), Qt::Key_I, Qt::ControlModifier);
  ASSERT_EQ(dialogs_->lists.size(), 1u);
  const QStringList items = dialogs_->lists[0].items;
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items.back(), Q("改为导入工作表“List”"));
  // The last item is the offer of "List". Its position is worked out from the list, so a further
  // notice does not break the test.
  dialogs_->choices.push_back(static_cast<int>(items.size()) - 1);
  QTest::keyClick(frm_.get(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_TRUE(TakeMessages().empty());  // chosen: no box about the first
  EXPECT_EQ(Cell(0, 0), QString("name"));
  EXPECT_EQ(Cell(0, 1), QString("Zhang"));
  // The sheet is named once it was chosen, since the file name alone no longer says what the grid
  // shows.
  EXPECT_EQ(frm_->StatusText()[0], Q("book.xls（工作表“List”）"));
  // Now the first worksheet is the one offered.
  dialogs_->choices.push_back(-1);
  QTest::keyClick(frm_.get(), Qt::Key_I, Qt::ControlModifier);
  // The third list since the window was made: the first look, the choice, and this one.
  ASSERT_EQ(dialogs_->lists.size(), 3u);
  EXPECT_EQ(dialogs_->lists[2].items.back(), Q("改为导入工作表“Notes”"));
  EXPECT_TRUE(dialogs_->lists[2].items.front().startsWith(
      Q("只导入工作表“List”；工作表“Notes”（隐藏的工作表）也含数据")));

  // F5 reads the same worksheet again.
  QTest::keyClick(frm_.get(), Qt::Key_F5);
  EXPECT_EQ(Cell(0, 0), QString("name"));
  EXPECT_EQ(frm_->StatusText()[0], Q("book.xls（工作表“List”）"));
  // Opening the workbook anew reads the first worksheet again.
  Open(dir_ / "book.xls");
  EXPECT_EQ(Cell(0, 0), QString("read me"));
  EXPECT_EQ(TakeMessages().size(), 1u);
}

TEST_F(MainWindowTest, AWorkbookChangedOnDiskIsSaidAndF5ReadsItAgain) {
  std::string csv = kHeading;
  for (int i = 0; i < 40; ++i) csv += Record("张" + std::to_string(i), "1");
  const fs::path path = Workbook("school.csv", csv);
  Open(path);
  Click("bbtnCerateXML");
  // Sheet row 30 is far enough down that the grid must scroll; the position is kept to compare
  // after F5.
  frm_->GoToCell({30, 3});
  const int scrolled = Grid()->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  // A look at an unchanged file must not report a change; without this the later check could pass
  // for the wrong reason.
  frm_->CheckWorkbookOnDisk();
  EXPECT_EQ(frm_->StatusText()[3], Q("未保存"));

  // The school's fix, saved from the spreadsheet program.
  csv += Record("新", "2");
  // The added record makes the file longer, so its size differs even where the file system's times
  // are too coarse to tell the two writes apart.
  WriteFile(path, csv);
  // Called directly instead of waiting for the file watcher, whose signal comes at a time the test
  // cannot fix.
  frm_->CheckWorkbookOnDisk();
  EXPECT_EQ(frm_->StatusText()[3], Q(kStatusChangedOnDisk));
  EXPECT_EQ(Grid()->model()->rowCount(), 41);  // not read before F5

  QTest::keyClick(frm_.get(), Qt::Key_F5);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Grid()->model()->rowCount(), 42);
  EXPECT_EQ(Cell(0, 41), QString("新"));
  // The grid stays where it was; the pane starts again.
  EXPECT_EQ(Grid()->currentIndex().row(), 29);
  EXPECT_EQ(Grid()->currentIndex().column(), 2);
  EXPECT_EQ(Grid()->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(PaneText(), QString());
  EXPECT_EQ(frm_->StatusText()[1], Q("记录 41 条，未校验"));
  EXPECT_EQ(frm_->StatusText()[3], Q("未保存"));

  // Gone from disk: F5 fails as an open does, and the table stays.
  fs::remove(path);
  frm_->CheckWorkbookOnDisk();
  EXPECT_EQ(frm_->StatusText()[3], Q(kStatusChangedOnDisk));
  // F5 asks no dialog, so the error box is the one thing shown. The table read last stays usable
  // even though its file is gone.
  QTest::keyClick(frm_.get(), Qt::Key_F5);
  EXPECT_EQ(TakeMessages().size(), 1u);
  EXPECT_EQ(Grid()->model()->rowCount(), 42);
  EXPECT_EQ(frm_->StatusText()[3], Q("未能打开：school.csv"));
}

TEST_F(MainWindowTest, F5BeforeAnyWorkbookDoesNothing) {
  const Snapshot before = Take();
  QTest::keyClick(frm_.get(), Qt::Key_F5);
  ExpectUnchanged(before);
  EXPECT_TRUE(TakeMessages().empty());
  // No open dialog either: F5 is not a substitute for the open command.
  EXPECT_TRUE(dialogs_->requests.empty());
}

TEST_F(MainWindowTest, F1OpensTheHelpInChinese) {
  QTest::keyClick(frm_.get(), Qt::Key_F1);
  // The help window is a child of the main window and found by its object name; it is the same
  // object when asked for again.
  auto* help = frm_->findChild<QDialog*>(QStringLiteral("helpWindow"));
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  // Not modal, so that the operator can work in the main window while reading.
  EXPECT_FALSE(help->isModal());
  const QString text =
      help->findChild<QTextBrowser*>(QStringLiteral("helpText"))->toPlainText();
  // Captions, report texts, codes, keys and command-line options the help has to mention. Renaming
  // one of them in the program means changing the help text and this list together.
  for (const char* part : {"打开EXECL",
                           "生成并校验",
                           "保存XML文件",
                           "退出",
                           "数据为空！",
                           "出生日期格式不正确！",
                           "移动电话应该是11位数字！",
                           "出错！",
                           "汉族 = 1",
                           "身份证 = 1",
                           "Ctrl+I",
                           "F5",
                           "Enter",
                           "--sheet=N",
                           "excel2xml -d",
                           "Ctrl+E",
                           "Ctrl+T",
                           "标注工作簿",
                           "--marked",
                           "--template",
                           "--strict",
                           "版本"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
  }
  // Asked again, the same window comes forward.
  help->hide();
  QTest::keyClick(frm_.get(), Qt::Key_F1);
  EXPECT_EQ(frm_->findChildren<QDialog*>(QStringLiteral("helpWindow")).size(),
            1);
  EXPECT_TRUE(help->isVisible());
}

TEST_F(MainWindowTest, CtrlSExportsTheProblemListOnlyWhileItShows) {
  Open(Sample());
  Click("bbtnCerateXML");
  // The pane holds a document here, not a report, so the key opens no dialog.
  QTest::keyClick(frm_.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(dialogs_->requests.size() == 1u);  // only the open dialog

  std::string csv = kHeading + Record("张", "1");
  csv += Record("", "1");  // an empty name, a repeated number
  Open(Workbook("problems.csv", csv));
  Click("bbtnCerateXML");
  // Typed without an ending: the window adds ".csv", as the name read back below shows.
  const fs::path chosen = dir_ / "问题清单";
  dialogs_->answers.push_back(QString::fromStdString(chosen.string()));
  QTest::keyClick(frm_.get(), Qt::Key_S, Qt::ControlModifier);
  // Two open dialogs and then the export; the first Ctrl+S left no request.
  ASSERT_EQ(dialogs_->requests.size(), 3u);
  EXPECT_EQ(dialogs_->requests[2].settings.filters,
            QStringList({Q(kExportFilter)}));
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, Q(kExportedMessage));
  // The exact bytes: a byte order mark, "\r\n" at the line ends, problems first and then hints.
  // The empty name in A3 leaves its name field empty, while C2 and C3 share the number "1" and so
  // each get a row for the same hint.
  EXPECT_EQ(
      ReadFile(dir_ / "问题清单.csv"),
      "\xEF\xBB\xBF行,列,单元格,列名,姓名,证件号码,单元格内容,问题,类别\r\n"
      "3,1,A3,姓名,,1,,第3行，第1列，A3数据为空！,问题\r\n"
      "3,3,C3,证件号码,,1,1,(第3行，第3列)与(第2行，第3列)"
      "重复，C3与C2数据重复！,"
      "问题\r\n"
      // The hints at their cells: one for the number, in both its cells.
      "2,3,C2,证件号码,张,1,1,身份证号“1”，应为18位，这里是1位,提示\r\n"
      "3,3,C3,证件号码,,1,1,身份证号“1”，应为18位，这里是1位,提示\r\n");
}

TEST_F(MainWindowTest, TheExportDialogStartsInTheFolderLastUsed) {
  std::string csv = kHeading + Record("", "1");
  const fs::path problems = Workbook("problems.csv", csv);
  fs::create_directories(dir_ / "lists");
  // Runs a whole round, open, check and export, and returns what the export dialog proposed. It
  // reads dialogs_ anew at each call, so it works with the window made by Restart too.
  auto export_list = [&](const QString& answer) {
    Open(problems);
    Click("bbtnCerateXML");
    dialogs_->answers.push_back(answer);
    QTest::keyClick(frm_.get(), Qt::Key_S, Qt::ControlModifier);
    return dialogs_->requests.back().proposed;
  };
  // Nothing is proposed the first time. The answer then makes "lists" the folder to remember.
  EXPECT_EQ(
      export_list(QString::fromStdString((dir_ / "lists" / "a").string())),
      QString());
  Restart();
  // The empty answer cancels the export, as this round is about the proposal alone.
  EXPECT_EQ(export_list(QString()), QtPath(dir_ / "lists"));
}

TEST_F(MainWindowTest, CtrlEExportsTheMarkedWorkbookOrTheListAfterACheck) {
  std::string csv = kHeading + Record("张", "1");
  csv += Record("", "1");  // an empty name, a repeated number
  const fs::path source = Workbook("学校.csv", csv);
  Open(source);
  QTest::keyClick(frm_.get(), Qt::Key_E, Qt::ControlModifier);
  // The one request is the open dialog: without a check there is nothing to send back.
  EXPECT_EQ(dialogs_->requests.size(), 1u) << "offered before a check";
  Click("bbtnCerateXML");

  // The proposed name: the workbook's without its suffix, then ".problems.xlsx", in the workbook's
  // folder.
  const fs::path marked = dir_ / "学校.problems.xlsx";
  dialogs_->answers.push_back(QString::fromStdString(marked.string()));
  QTest::keyClick(frm_.get(), Qt::Key_E, Qt::ControlModifier);
  ASSERT_EQ(dialogs_->requests.size(), 2u);
  // The marked workbook comes first because the first filter is the type proposed.
  EXPECT_EQ(dialogs_->requests[1].settings.filters,
            QStringList({Q(kMarkedFilter), Q(kExportFilter)}));
  EXPECT_EQ(dialogs_->requests[1].proposed,
            QString::fromStdString(marked.string()));
  auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, Q(kMarkedExportedMessage));
  // Read back, it is the workbook that was checked.
  const conversion::RecordTable back =
      importer::ImportWorkbook(marked.string());
  const conversion::RecordTable& shown =
      importer::ImportWorkbook(source.string());
  // Read as an assertion: the loops below use one row count for both tables, so it has to be the
  // same.
  ASSERT_EQ(back.RowCount(), shown.RowCount());
  for (int r = 0; r < back.RowCount(); ++r) {
    for (int c = 0; c < 15; ++c) EXPECT_EQ(back.Cell(c, r), shown.Cell(c, r));
  }

  // The same dialog writes the list when CSV is the type chosen.
  const fs::path list = dir_ / "清单.csv";
  // The file type is recognised by the ending of the chosen name, as the scripted dialog returns a
  // path and nothing else.
  dialogs_->answers.push_back(QString::fromStdString(list.string()));
  QTest::keyClick(frm_.get(), Qt::Key_E, Qt::ControlModifier);
  messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, Q(kExportedMessage));
  // rfind with position 0 can match only at the start, so 0 means that the file begins with this
  // text.
  EXPECT_EQ(
      ReadFile(list).rfind("\xEF\xBB\xBF行,列,单元格,列名,姓名,证件号码,", 0),
      0u);
}

TEST_F(MainWindowTest, CtrlEIsOfferedForADocumentOnlyWithHints) {
  Open(Sample());
  Click("bbtnCerateXML");
  QTest::keyClick(frm_.get(), Qt::Key_E, Qt::ControlModifier);
  // The corrected sample gives neither problems nor hints, so the command opens no dialog beyond
  // the first.
  EXPECT_EQ(dialogs_->requests.size(), 1u) << "nothing to send back";

  // Full-width digits in the identity card number convert with a hint.
  Open(Workbook("hint.csv", kHeading + Record("张", "１１０１")));
  Click("bbtnCerateXML");
  // Makes sure that this is the case meant: a document in the pane and at least one hint. A change
  // that turned the full-width digits into a problem would otherwise go unnoticed.
  ASSERT_TRUE(conversion::IsXmlDocument(frm_->PaneLines()));
  ASSERT_FALSE(frm_->Notices().empty());
  const fs::path marked = dir_ / "hint.problems.xlsx";
  dialogs_->answers.push_back(QString::fromStdString(marked.string()));
  QTest::keyClick(frm_.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(fs::exists(marked));
}

TEST_F(MainWindowTest, CtrlTWritesTheTemplate) {
  // Given without ".xlsx", which the window adds. No workbook has to be open for this command.
  const fs::path blank = dir_ / "模板";
  dialogs_->answers.push_back(QString::fromStdString(blank.string()));
  QTest::keyClick(frm_.get(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(dialogs_->requests.size(), 1u);
  EXPECT_EQ(dialogs_->requests[0].settings.filters,
            QStringList({Q(kTemplateFilter)}));
  EXPECT_EQ(dialogs_->requests[0].proposed, Q(kTemplateName));
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, Q(kTemplateWrittenMessage));
  // The importer reads the template back: one heading row whose first and last titles are in the
  // places an import expects, and no records.
  const conversion::RecordTable table =
      importer::ImportWorkbook((dir_ / "模板.xlsx").string());
  EXPECT_EQ(table.RowCount(), 1);
  EXPECT_EQ(table.Cell(0, 0), "姓名");
  EXPECT_EQ(table.Cell(14, 0), "电子邮件");
}

TEST_F(MainWindowTest, ANewImportStartsAtTheTopLeft) {
  std::string csv = kHeading;
  // Sixty rows of 24 pixels and fifteen columns of 150 exceed the grid both ways, so that both
  // scroll bars have a range.
  for (int i = 0; i < 60; ++i) csv += Record("人" + std::to_string(i), "1");
  const fs::path path = Workbook("long.csv", csv);
  Open(path);
  Grid()->horizontalScrollBar()->setValue(
      Grid()->horizontalScrollBar()->maximum());
  Grid()->verticalScrollBar()->setValue(Grid()->verticalScrollBar()->maximum());
  ASSERT_GT(Grid()->horizontalScrollBar()->value(), 0);
  // Even the same file, opened through the dialog, starts at the top left; keeping the position
  // belongs to F5.
  Open(path);
  EXPECT_EQ(Grid()->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(Grid()->verticalScrollBar()->value(), 0);
}

TEST_F(MainWindowTest, TheToolkitsChineseTextsAreInstalled) {
  QTranslator translator;
  // Loads the toolkit's own Chinese catalogue from the installed translations, the source of texts
  // such as the standard dialog buttons.
  EXPECT_TRUE(translator.load(
      QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      << "qt6-translations-l10n is missing";
}

TEST_F(MainWindowTest, DroppedWorkbookOpensAsIfChosen) {
  QMimeData data;
  data.setUrls(
      {QUrl::fromLocalFile(QString::fromStdString(Sample().string()))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  // Sent straight to the window, as a real drag from another program cannot be simulated here.
  // Acceptance is what permits the drop.
  QApplication::sendEvent(frm_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  // Over any control the drop reaches the window.
  for (const char* name : {"memoXMl", "sgxml", "lbmark"}) {
    auto* area = Control<QAbstractScrollArea>(name);
    // A control that accepted drops would take the file itself. The scroll areas' viewports matter
    // as much, since they are the widgets under the mouse.
    EXPECT_FALSE(area->acceptDrops()) << name;
    EXPECT_FALSE(area->viewport()->acceptDrops()) << name;
  }
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(frm_.get(), &drop);
  // Polls for a while instead of checking at once, so the import may also run after the drop event
  // has returned.
  QTRY_COMPARE(Grid()->model()->rowCount(), 4);
  EXPECT_TRUE(Button("bbtnCerateXML")->isEnabled());
  EXPECT_TRUE(TakeMessages().empty());

  dialogs_->answers.push_back(QString());
  Click("bbtnOpenExecl");
  ASSERT_EQ(dialogs_->requests.size(), 1u);
  // A dropped file's name comes with the toolkit's "/" on every system.
  EXPECT_EQ(dialogs_->requests[0].proposed,
            QString::fromStdString(Sample().generic_string()));

  QMimeData text;
  text.setText("not a file");
  QDragEnterEvent text_enter(QPoint(10, 10), Qt::CopyAction, &text,
                             Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frm_.get(), &text_enter);
  // Data without file names is turned down at the entry.
  EXPECT_FALSE(text_enter.isAccepted());
}

// The largest worksheet of an .xls workbook: 65,535 records below the
// heading, all in the grid at once, the whole document in the pane, and the
// saved file as excel2xml writes it.
TEST_F(MainWindowTest, TakesTheLargestWorkbookWhole) {
  // With the heading this makes 65,536 rows.
  constexpr int kRecords = 65535;
  std::string csv = kHeading;
  csv.reserve(static_cast<size_t>(kRecords) * 200);
  // Counting up gives each record its own identity number of 18 digits and a mobile of 11 digits,
  // so there is no repeat and no problem, and a document results.
  for (int i = 0; i < kRecords; ++i) {
    csv += Record("人员" + std::to_string(i),
                  std::to_string(110101199003000000LL + i),
                  std::to_string(13800000000LL + i));
  }
  const fs::path big = Workbook("big.csv", csv);
  Open(big);
  EXPECT_TRUE(TakeMessages().empty());
  ASSERT_EQ(Grid()->model()->rowCount(), kRecords + 1);
  // The records count from 0, so the last one, in row 65535, is number 65534.
  EXPECT_EQ(Cell(0, kRecords), QString("人员65534"));
  Grid()->scrollToBottom();
  EXPECT_TRUE(Grid()->viewport()->rect().intersects(
      Grid()->visualRect(Grid()->model()->index(kRecords, 0))));

  // The window goes on painting while the document is made: a timer runs
  // while the command works, and sees the pane change once, whole.
  std::vector<int> seen_lines;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { seen_lines.push_back(Pane()->LineCount()); });
  // A timer of 0 ms fires whenever the event loop runs. The command's handler blocks this
  // function, so what the probe notes comes from events processed during the command.
  probe.start(0);
  Click("bbtnCerateXML");
  probe.stop();
  // A count of 0 seen means that events were handled after the click and before the document
  // appeared.
  EXPECT_TRUE(std::any_of(seen_lines.begin(), seen_lines.end(),
                          [](int n) { return n == 0; }));
  // Any other count would mean that a half-filled pane had been on view.
  EXPECT_TRUE(std::all_of(seen_lines.begin(), seen_lines.end(),
                          [](int n) { return n == 0 || n == kRecords + 5; }));
  // No error: only the box of the numbers' hints (most check characters
  // of these numbers are wrong).
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, Q(kNoticeTitle));
  EXPECT_TRUE(messages[0].text.contains(Q("身份证号提示")));
  ASSERT_EQ(frm_->PaneLines().size(), static_cast<size_t>(kRecords) + 5);
  EXPECT_EQ(Pane()->LineCount(), kRecords + 5);
  EXPECT_EQ(Pane()->LineText(kRecords + 4), Q(conversion::kExamInfoClose));
  // The last line shows once scrolled to the end.
  Pane()->SetCurrentLine(kRecords + 4);
  EXPECT_TRUE(
      Pane()->viewport()->rect().contains(Pane()->LineRect(kRecords + 4)));
  // LineAt has to undo LineRect even at the far end, where an error in a line's computed position
  // would have added up over 65,540 lines.
  EXPECT_EQ(Pane()->LineAt(Pane()->LineRect(kRecords + 4).center()),
            kRecords + 4);
  Save(dir_ / "big");
  EXPECT_EQ(TakeMessages().size(), 1u);
  EXPECT_EQ(ReadFile(dir_ / "big.xml"), Excel2XmlBytes(big));
}

// A table with more problems than a report lists: the window shows the
// same report as excel2xml, the bound's count line last, and a double click
// on a listed line still finds its cell.
TEST_F(MainWindowTest, ShowsTheSameBoundedReportAsExcel2Xml) {
  // Each record repeats all the earlier ones, so there are 500 * 499 / 2 = 124,750 problems.
  constexpr int kRecords = 500;  // 500 * 499 / 2 repeats of one number
  std::string csv = kHeading;
  for (int i = 0; i < kRecords; ++i) {
    csv += Record("人员" + std::to_string(i), "110101199003071233");
  }
  const fs::path path = Workbook("same-number.csv", csv);
  Open(path);
  Click("bbtnCerateXML");
  const std::vector<std::string>& lines = frm_->PaneLines();
  // The heading, 100,000 listed problems and the count line. The rest is 124,750 - 100,000 =
  // 24,750, the number the last line gives.
  ASSERT_EQ(lines.size(), 100002u);
  EXPECT_EQ(lines.back(), "……另有24750个问题未列出。");
  EXPECT_EQ(Pane()->LineCount(), 100002);

  std::ostringstream stdout_text, stderr_text;
  // Without -o and with problems in the table the converter returns 1 and writes its report to the
  // error stream.
  EXPECT_EQ(cli::RunExcel2Xml(
                {"--current-year=" + std::to_string(kYear), path.string()},
                stdout_text, stderr_text),
            1);
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  EXPECT_EQ(stderr_text.str(), joined);

  // The last listed problem. The record in sheet row n repeats n - 2 earlier ones: up to row 448
  // that makes 446 * 447 / 2 = 99,681 problems, up to row 449 it makes 100,128. Number 100,000
  // thus belongs to row 449, which is grid row 448.
  frm_->GoToProblemLine(100000);  // (第449行，第3列)与(第...)
  EXPECT_EQ(Grid()->currentIndex().row(), 448);
  EXPECT_EQ(Grid()->currentIndex().column(), 2);
}

// The pane shows the document's own characters, those the saved file
// writes as references too, and the save writes excel2xml's bytes.
TEST_F(MainWindowTest, ThePaneShowsEveryCharacterOfTheDocument) {
  // Characters beyond U+FFFF, which take two units in a QString, and characters with a meaning in
  // XML. Both could be damaged on the way from bytes to screen.
  const std::vector<std::string> names = {"张伟", "李😀", "O'Brien&Co<x>",
                                          "𠀀娜"};
  std::string csv = kHeading;
  for (size_t i = 0; i < names.size(); ++i) {
    csv += Record(names[i], std::to_string(110101199003071200LL + i));
  }
  const fs::path path = Workbook("characters.csv", csv);
  Open(path);
  Click("bbtnCerateXML");
  // Drops any box about the made-up identity numbers, so it is not mistaken for a later one; this
  // test is about the characters.
  TakeMessages();
  ASSERT_TRUE(Button("bbtnSaveXML")->isEnabled());
  // Builds the expected document without the window, from the same file and year.
  const conversion::BuildXMLResult built = conversion::BuildXML(
      importer::ImportWorkbookWithNotices(path.string()).table, kYear);
  ASSERT_TRUE(built.document);
  EXPECT_EQ(frm_->PaneLines(), built.lines);
  ASSERT_EQ(Pane()->LineCount(), static_cast<int>(names.size()) + 5);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(Pane()->LineText(static_cast<int>(i) + 3), Q(built.lines[i + 3]));
  }
  EXPECT_TRUE(Pane()->LineText(4).contains(Q("李😀")));
  Save(dir_ / "characters");
  EXPECT_EQ(ReadFile(dir_ / "characters.xml"), Excel2XmlBytes(path));
}

TEST_F(MainWindowTest, ExitClosesWithoutAQuestion) {
  Open(Sample());
  Click("bbtnCerateXML");
  Click("bbtnExit");
  EXPECT_FALSE(frm_->isVisible());
  EXPECT_TRUE(TakeMessages().empty());
  // The document was never saved: closing drops it without asking and without writing anything.
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace window
