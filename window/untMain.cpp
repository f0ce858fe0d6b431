/*
 * Runs the main window, which reads a workbook into the grid, converts the table into lines in the
 * output pane and saves those lines. Each of these steps goes through RunCommand, which admits one
 * at a time and turns exceptions into an error box. Import fills the table model, BuildXML makes
 * lines from that table, and ShowPaneLines keeps them in pane_lines_ and sets the save button.
 * Saving writes pane_lines_, not the widget's text. Reading and converting run on a worker thread,
 * while widgets are touched on the window thread.
 */
#include "window/untMain.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTextBlock>
#include <QUrl>
#include <exception>
#include <new>

#include "base/failure.h"
#include "conversion/build_xml.h"
#include "conversion/check_field.h"
#include "conversion/field_tags.h"
#include "conversion/saved_file.h"
#include "conversion/texts.h"
#include "import/worksheet_import.h"
#include "window/busy_work.h"
#include "window/record_table_model.h"
#include "window/shell_rules.h"
#include "window/window_texts.h"

namespace window {
namespace {

// The window's client area and control rectangles, in pixels at 96 dpi.
constexpr QSize kClientSize(769, 587);
// Rectangles are x, y, width and height within the client area: the pane ends at 399 + 360 = 759
// of 769 pixels across and 249 + 332 = 581 of 587 down.
constexpr QRect kPaneRect(399, 249, 360, 332);
constexpr QRect kGridRect(7, 6, 753, 235);
constexpr QRect kOpenRect(245, 285, 119, 25);
constexpr QRect kGenerateRect(248, 350, 119, 25);
constexpr QRect kSaveRect(248, 427, 119, 25);
constexpr QRect kExitRect(245, 504, 119, 25);
constexpr QRect kTagListRect(6, 246, 214, 332);
constexpr int kColumnWidth = 150;
constexpr int kRowHeight = 24;
// Two pixels more than the font's height; 25 entries take 325 of the tag list's 332 pixels.
constexpr int kTagEntryHeight = 13;
// The window's font: 11 pixels high, in a family that holds the Chinese
// texts, so that Latin and Chinese letters match.
constexpr int kFontPixels = 11;

QFont WindowFont(const QFont& base) {
  QFont font = base;
  // Earlier families win; the base font's own comes last, for systems that have none of the
  // others.
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Microsoft YaHei UI"),
                    QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("SimSun"), base.family()});
  font.setPixelSize(kFontPixels);
  return font;
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A file name as the file functions below the window take it: UTF-8 on
// Windows, the system's file name bytes elsewhere.
std::string PathBytes(const QString& path) {
#ifdef _WIN32
  return path.toStdString();
#else
  return QFile::encodeName(path).toStdString();
#endif
}

FileDialogSettings OpenSettings() {
  FileDialogSettings settings;
  settings.mode = QFileDialog::AcceptOpen;
  settings.filters = {Text(kOpenFilterWorkbooks), Text(kOpenFilterText),
                      Text(kOpenFilterAll)};
  return settings;
}

FileDialogSettings SaveSettings() {
  FileDialogSettings settings;
  settings.mode = QFileDialog::AcceptSave;
  settings.filters = {Text(kSaveFilter)};
  settings.options = QFileDialog::DontConfirmOverwrite;
  return settings;
}

QPushButton* MakeButton(QWidget* parent, const char* name,
                        std::string_view caption, const QRect& rect) {
  auto* button = new QPushButton(Text(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(rect);
  // Enter clicks the focused button, as Space does; no button is the
  // window's default.
  button->setAutoDefault(true);
  return button;
}

// The local file a drag carries, or an empty text.
QString DroppedFile(const QMimeData* data) {
  // Of several dragged files the first one counts, and a web address yields an empty text.
  if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
    return QString();
  }
  const QUrl url = data->urls().front();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

// OpenXML and SaveXML hold a plain pointer into dialogs_, so the class must go on declaring
// dialogs_ before them: members are built in that order and destroyed in reverse.
TfrmMain::TfrmMain(std::unique_ptr<UserDialogs> dialogs, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(std::move(dialogs)),
      OpenXML(dialogs_.get(), OpenSettings()),
      SaveXML(dialogs_.get(), SaveSettings()),
      current_year_(&conversion::CurrentYear) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(Text(kWindowCaption));
  setFont(WindowFont(font()));
  setFixedSize(kClientSize);
  setAcceptDrops(true);
  BuildControls();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->availableGeometry();
    // On a free area of 1920 by 1040 at the origin the centres are (959, 519) and (384, 293), so
    // the window moves to (575, 226). With no screen it stays where the system puts it.
    move(desktop.center() - rect().center());
  }
}

TfrmMain::~TfrmMain() = default;

// The window is the Qt parent of every control and deletes them with itself. The pane and the grid
// must exist before their set-up methods run, since those use the member pointers.
void TfrmMain::BuildControls() {
  memoXMl = new QPlainTextEdit(this);
  memoXMl->setObjectName(QStringLiteral("memoXMl"));
  memoXMl->setGeometry(kPaneRect);
  SetUpPane();

  sgxml = new QTableView(this);
  sgxml->setObjectName(QStringLiteral("sgxml"));
  sgxml->setGeometry(kGridRect);
  SetUpGrid();

  bbtnOpenExecl = MakeButton(this, "bbtnOpenExecl", kCaptionOpen, kOpenRect);
  bbtnCerateXML =
      MakeButton(this, "bbtnCerateXML", kCaptionGenerate, kGenerateRect);
  bbtnSaveXML = MakeButton(this, "bbtnSaveXML", kCaptionSave, kSaveRect);
  bbtnExit = MakeButton(this, "bbtnExit", kCaptionExit, kExitRect);
  // Import enables the first of these, ShowPaneLines decides on the second.
  bbtnCerateXML->setEnabled(false);
  bbtnSaveXML->setEnabled(false);
  connect(bbtnOpenExecl, &QPushButton::clicked, this,
          &TfrmMain::bbtnOpenExeclClick);
  connect(bbtnCerateXML, &QPushButton::clicked, this,
          &TfrmMain::bbtnCerateXMLClick);
  connect(bbtnSaveXML, &QPushButton::clicked, this,
          &TfrmMain::bbtnSaveXMLClick);
  connect(bbtnExit, &QPushButton::clicked, this, &TfrmMain::bbtnExitClick);

  lbmark = new QListWidget(this);
  lbmark->setObjectName(QStringLiteral("lbmark"));
  lbmark->setGeometry(kTagListRect);
  // Lets the list measure one entry for all, which holds because each gets the same height below.
  lbmark->setUniformItemSizes(true);
  for (const std::string_view tag : conversion::kFieldTags) {
    auto* item = new QListWidgetItem(Text(tag), lbmark);
    item->setSizeHint(QSize(0, kTagEntryHeight));
  }

  // Each call places its second control right after its first, so the pairs must follow one
  // another as a chain.
  setTabOrder(memoXMl, sgxml);
  setTabOrder(sgxml, bbtnOpenExecl);
  setTabOrder(bbtnOpenExecl, bbtnCerateXML);
  setTabOrder(bbtnCerateXML, bbtnSaveXML);
  setTabOrder(bbtnSaveXML, bbtnExit);
  setTabOrder(bbtnExit, lbmark);
  memoXMl->setFocus();
}

void TfrmMain::SetUpGrid() {
  table_model_ = new RecordTableModel(this);
  sgxml->setModel(table_model_);
  // Drops refused here pass to the window, whose dropEvent opens the file.
  sgxml->setAcceptDrops(false);
  sgxml->setShowGrid(true);
  sgxml->setWordWrap(false);
  sgxml->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several adjacent rows, by dragging or with Shift.
  sgxml->setSelectionMode(QAbstractItemView::ContiguousSelection);
  sgxml->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgxml->setDragEnabled(false);
  sgxml->setCornerButtonEnabled(false);
  // Tab leaves the grid for the next control.
  sgxml->setTabKeyNavigation(false);
  sgxml->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  for (QHeaderView* header :
       {sgxml->horizontalHeader(), sgxml->verticalHeader()}) {
    // Hidden headers still set the row and column sizes.
    header->hide();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  sgxml->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
  sgxml->verticalHeader()->setDefaultSectionSize(kRowHeight);
}

void TfrmMain::SetUpPane() {
  memoXMl->setReadOnly(true);
  memoXMl->setAcceptDrops(false);
  memoXMl->setLineWrapMode(QPlainTextEdit::NoWrap);
  memoXMl->setUndoRedoEnabled(false);
  memoXMl->setTabChangesFocus(true);
  memoXMl->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoXMl->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Selecting and copying stay possible; a double click on a problem line
  // also shows the cell it names.
  memoXMl->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                   Qt::TextSelectableByKeyboard);
  // Mouse events over the text go to the viewport, not to the pane itself, so the filter has to
  // sit there.
  memoXMl->viewport()->installEventFilter(this);
}

void TfrmMain::SetCurrentYearSource(std::function<int()> source) {
  // The source is asked anew at each check, so a change leaves the lines already in the pane as
  // they are.
  current_year_ = std::move(source);
}

void TfrmMain::RunCommand(const std::function<void()>& command) {
  // Dialogs and busy waits keep handling events, so a second command can be asked for while the
  // first is still on the stack.
  if (command_running_) return;
  command_running_ = true;
  // The handler for bad_alloc must stand before the one for its base std::exception, or the
  // general text would be shown. The flag stays set while the error box is open, so no command
  // starts under it.
  try {
    command();
  } catch (const std::bad_alloc&) {
    // Reading says so itself; what runs short later is the conversion of
    // the workbook opened.
    ShowFailure(conversion::WithPath(conversion::kOutOfMemoryConverting,
                                     PathBytes(OpenXML.FileName())));
  } catch (const std::exception& e) {
    ShowFailure(e.what());
  } catch (...) {
    ShowFailure(std::string(kUnknownFailure));
  }
  command_running_ = false;
}

void TfrmMain::ShowFailure(const std::string& message) {
  // An exception leaving here would pass through RunCommand with command_running_ still set, and
  // later commands would be ignored.
  try {
    dialogs_->ShowMessage(this, Text(kApplicationTitle),
                          QString::fromStdString(WithFullStop(message)),
                          QMessageBox::Critical);
  } catch (...) {
    // Nothing is left to tell the operator with; the window goes on.
  }
}

void TfrmMain::bbtnOpenExeclClick() {
  RunCommand([this] {
    if (!OpenXML.Execute(this)) return;
    Import(OpenXML.FileName());
  });
}

void TfrmMain::OpenWorkbook(const QString& path) {
  RunCommand([this, &path] {
    // Set before the import, because RunCommand takes the path for its out-of-memory text from
    // OpenXML.
    OpenXML.SetFileName(path);
    Import(path);
  });
}

void TfrmMain::Import(const QString& path) {
  BusyCursor busy;
  // The worker borrows this string by reference; RunBusy returns after the work is done, so the
  // string outlives its use.
  const std::string file = PathBytes(path);
  // All or nothing: the window changes only once the whole sheet was read.
  conversion::RecordTable table = RunBusy(this, Text(kBusyReading), [&file] {
    return importer::ImportWorkbook(file);
  });
  // The old lines were made from the old table, so they go before the new one comes in.
  ShowPaneLines({});
  table_model_->SetTable(std::move(table));
  sgxml->scrollToTop();
  bbtnCerateXML->setEnabled(true);
}

void TfrmMain::bbtnCerateXMLClick() {
  RunCommand([this] {
    const conversion::RecordTable& table = table_model_->Table();
    // A table of one column brings a prompt to choose a workbook, and the pane keeps what it
    // shows.
    if (table.ColumnCount() == 1) {
      dialogs_->ShowMessage(this, Text(kNoticeTitle),
                            Text(kChooseWorkbookPrompt), QMessageBox::Critical);
      return;
    }
    BusyCursor busy;
    // Asked on the window thread and handed over by value, so the source need not be thread safe.
    // The table itself is borrowed from the model and must not change until the worker ends;
    // command_running_ keeps an import from replacing it.
    const int year = current_year_();
    std::vector<std::string> lines =
        RunBusy(this, Text(kBusyChecking),
                [&table, year] { return conversion::BuildXML(table, year); });
    ShowPaneLines(std::move(lines));
  });
}

void TfrmMain::bbtnSaveXMLClick() {
  RunCommand([this] {
    if (!SaveXML.Execute(this)) return;
    // From here on this path counts, not the dialog's name: it is the one written and the one an
    // error names.
    const std::string path =
        conversion::WithXmlSuffix(PathBytes(SaveXML.FileName()));
    // RunCommand would report a memory shortage as one of converting the opened workbook, so it is
    // renamed here. The block also ends the busy cursor before the message box appears.
    try {
      BusyCursor busy;
      conversion::WriteFileAtomic(path,
                                  conversion::SavedFileParts(pane_lines_));
    } catch (const std::bad_alloc&) {
      throw base::Failure(
          conversion::WithPath(conversion::kOutOfMemorySaving, path));
    }
    dialogs_->ShowMessage(this, Text(kNoticeTitle), Text(kSavedMessage),
                          QMessageBox::Warning);
  });
}

// Passes through closeEvent, so this button too is refused while a command runs.
void TfrmMain::bbtnExitClick() { close(); }

void TfrmMain::ShowPaneLines(std::vector<std::string> lines) {
  size_t total = 0;
  // One byte more per line for its break: "ab" and "c" reserve 5 bytes and join to 4, as the last
  // line has none.
  for (const std::string& line : lines) total += line.size() + 1;
  std::string joined;
  joined.reserve(total);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined += lines[i];
  }
  // One call for the whole text: appending line by line is far too slow
  // for the largest documents.
  memoXMl->setPlainText(QString::fromStdString(joined));
  // Moved only after the text was joined; the check below must read the member, since the
  // parameter has been emptied.
  pane_lines_ = std::move(lines);
  bbtnSaveXML->setEnabled(conversion::IsXmlDocument(pane_lines_));
}

void TfrmMain::GoToProblemLine(int line_index) {
  if (line_index < 0 || line_index >= static_cast<int>(pane_lines_.size())) {
    return;
  }
  const std::optional<ProblemCell> cell =
      ProblemCellOfLine(pane_lines_[static_cast<size_t>(line_index)]);
  if (!cell) return;
  // Sheet rows and columns count from 1, the model's from 0: row 2, column 1 becomes index (1, 0).
  // A cell outside the table gives an invalid index.
  const QModelIndex index =
      table_model_->index(cell->sheet_row - 1, cell->column - 1);
  if (!index.isValid()) return;
  sgxml->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  sgxml->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memoXMl->viewport() &&
      event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      // ShowPaneLines puts one break between lines, so block n is pane_lines_[n] as long as no
      // line contains a break itself.
      GoToProblemLine(memoXMl->cursorForPosition(mouse->position().toPoint())
                          .blockNumber());
    }
  }
  // The base class returns false, so the double click also reaches the pane and selects a word as
  // usual.
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  // Without acceptance here no drop follows, which turns away drags during a command and those
  // without a local file.
  if (!command_running_ && !DroppedFile(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  }
}

void TfrmMain::dropEvent(QDropEvent* event) {
  // Copied out now, because the event is gone when the queued call runs. If another command has
  // started by then, RunCommand ignores the dropped file.
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // The import runs once the drop is over, not inside the drag and drop
  // exchange with the program the file came from.
  QMetaObject::invokeMethod(
      this, [this, path] { OpenWorkbook(path); }, Qt::QueuedConnection);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A command waiting for its worker thread ends first.
  if (command_running_) {
    // The refused close is not remembered; the operator has to close again afterwards.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace window
