/*
 * Drives the main window from opening a workbook to writing its results. Import fills the table
 * behind the grid, the check turns that table into a document or a problem list for the pane, and
 * the save and export commands write what the pane and the table hold. Commands that read, check
 * or write run through RunCommand, which lets one run at a time and turns exceptions into an error
 * box. The pane's content sits either in pane_lines_ with pane_cells_ or in pane_document_, and
 * filling one empties the other. UpdateStatus rebuilds the status line from the members, so it
 * must follow a change to them.
 */
#include "window/untMain.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>
#include <exception>
#include <new>

#include "base/failure.h"
#include "base/wide_path.h"
#include "conversion/build_xml.h"
#include "conversion/check_field.h"
#include "conversion/field_tags.h"
#include "conversion/hints.h"
#include "conversion/saved_file.h"
#include "conversion/texts.h"
#include "export/marked_workbook.h"
#include "export/problem_list.h"
#include "export/template_workbook.h"
#include "import/worksheet_import.h"
#include "window/busy_work.h"
#include "window/help_window.h"
#include "window/output_pane.h"
#include "window/record_table_model.h"
#include "window/shell_rules.h"
#include "window/window_texts.h"

namespace window {
namespace {

// The window's client area and control rectangles, in pixels at 96 dpi.
constexpr QSize kClientSize(769, 587);
// Rectangles are x, y, width and height. The pane ends at 399 + 360 = 759 and 249 + 332 = 581,
// inside the 769 by 587 client area; a change to one rectangle has to be checked against its
// neighbours in the same way.
constexpr QRect kPaneRect(399, 249, 360, 332);
constexpr QRect kGridRect(7, 6, 753, 235);
constexpr QRect kOpenRect(245, 285, 119, 25);
constexpr QRect kGenerateRect(248, 350, 119, 25);
constexpr QRect kSaveRect(248, 427, 119, 25);
constexpr QRect kExitRect(245, 504, 119, 25);
constexpr QRect kTagListRect(6, 246, 214, 332);
// The status line stands below 退出, between the tag list and the pane.
constexpr QRect kStatusRect(224, 532, 172, 54);
constexpr int kColumnWidth = 150;
constexpr int kRowHeight = 24;
constexpr int kTagEntryHeight = 13;
// The window's font: 11 pixels high, in a family that holds the Chinese
// texts, so that Latin and Chinese letters match.
constexpr int kFontPixels = 11;

QFont WindowFont(const QFont& base) {
  QFont font = base;
  // Families are tried in this order, and the system's own font comes last for machines that have
  // none of the others. The size is set in pixels because the control rectangles are in pixels
  // too.
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Microsoft YaHei UI"),
                    QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("SimSun"), base.family()});
  font.setPixelSize(kFontPixels);
  return font;
}

QString Text(std::string_view text) {
  // The length is passed along because a string_view need not end in a zero byte.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A file name as the file functions below the window take it: UTF-8 on
// Windows, the system's file name bytes elsewhere.
std::string PathBytes(const QString& path) {
  if (base::FileNamesAreUtf8()) return path.toStdString();
  return QFile::encodeName(path).toStdString();
}

// The path PathBytes gave, as text again.
QString PathText(const std::string& path) {
  // Must branch on the same test as PathBytes, or a path would not survive the way there and back.
  if (base::FileNamesAreUtf8()) return QString::fromStdString(path);
  return QFile::decodeName(QByteArray::fromStdString(path));
}

FileDialogSettings OpenSettings() {
  FileDialogSettings settings;
  settings.mode = QFileDialog::AcceptOpen;
  settings.filters = {Text(kOpenFilterWorkbooks), Text(kOpenFilterText),
                      Text(kOpenFilterAll)};
  return settings;
}

FileDialogSettings SendBackSettings() {
  FileDialogSettings settings;
  settings.mode = QFileDialog::AcceptSave;
  // Two file types are on offer. ExportForSenders later picks the format from the ending of the
  // chosen name, not from the filter.
  settings.filters = {Text(kMarkedFilter), Text(kExportFilter)};
  settings.suffix_of_type = true;
  return settings;
}

FileDialogSettings TemplateSettings() {
  FileDialogSettings settings;
  settings.mode = QFileDialog::AcceptSave;
  settings.filters = {Text(kTemplateFilter)};
  settings.suffix_of_type = true;
  return settings;
}

FileDialogSettings ExportSettings() {
  FileDialogSettings settings;
  settings.mode = QFileDialog::AcceptSave;
  settings.filters = {Text(kExportFilter)};
  return settings;
}

// Draws the grid's current cell with a frame whether or not the grid has
// the focus, so the cell a problem names shows within its selected row.
class CurrentCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    // Without the focus flag the base class draws no focus frame of its own, which would otherwise
    // appear beside the one drawn below.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    // The view is found through the delegate's parent, so the delegate must be created with its
    // view as parent. With another parent the cells are drawn without a frame.
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    if (view == nullptr || view->currentIndex() != index) return;
    // The painter goes on to draw other cells, so the pen must not leak out of this one.
    painter->save();
    QPen pen(option.palette.color(QPalette::HighlightedText));
    pen.setWidth(2);
    painter->setPen(pen);
    // A pen 2 pixels wide reaches 1 pixel beyond the rectangle's line. For a cell 150 pixels wide
    // the rectangle is 147 wide and 149 with the pen, so the frame stays inside the cell and
    // leaves no traces in its neighbours.
    painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
    painter->restore();
  }
};

FileDialogSettings SaveSettings() {
  FileDialogSettings settings;
  settings.mode = QFileDialog::AcceptSave;
  settings.filters = {Text(kSaveFilter)};
  // The dialog would ask about the name as typed, before ".xml" is added. bbtnSaveXMLClick asks
  // about the final name instead.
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
  if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
    return QString();
  }
  // Of several files dragged together the first is taken. An address that is not a local file
  // gives the empty text, which the callers treat as nothing to open.
  const QUrl url = data->urls().front();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

// The dialog members take their pointer from dialogs_, not from the parameter, which is null once
// moved from. Members are initialized in the order of their declaration, so dialogs_ has to be
// declared ahead of OpenXML, SaveXML and the three other dialogs.
TfrmMain::TfrmMain(std::unique_ptr<UserDialogs> dialogs,
                   std::unique_ptr<WindowMemory> memory, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(std::move(dialogs)),
      memory_(std::move(memory)),
      OpenXML(dialogs_.get(), OpenSettings()),
      SaveXML(dialogs_.get(), SaveSettings()),
      export_dialog_(dialogs_.get(), ExportSettings()),
      send_dialog_(dialogs_.get(), SendBackSettings()),
      template_dialog_(dialogs_.get(), TemplateSettings()),
      current_year_(&conversion::CurrentYear) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(Text(kWindowCaption));
  // Set before BuildControls, because UpdateStatus already measures texts there with the font the
  // label inherits from the window.
  setFont(WindowFont(font()));
  setFixedSize(kClientSize);
  setAcceptDrops(true);
  BuildControls();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->availableGeometry();
    move(desktop.center() - rect().center());
  }
}

TfrmMain::~TfrmMain() = default;

// The order matters: SetUpStatus ends in UpdateStatus, which reads the table model and the grid's
// current cell and writes to lbStatus. The grid must therefore be set up before the status line.
void TfrmMain::BuildControls() {
  memoXMl = new OutputPane(this);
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
  // Generating waits for a first successful import, and saving waits until the pane shows a
  // document.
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
  lbmark->setUniformItemSizes(true);
  for (const std::string_view tag : conversion::kFieldTags) {
    // Passing the list as parent appends the item and hands over its ownership.
    auto* item = new QListWidgetItem(Text(tag), lbmark);
    item->setSizeHint(QSize(0, kTagEntryHeight));
  }

  lbStatus = new QLabel(this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setGeometry(kStatusRect);
  SetUpStatus();

  // The chain runs pane, grid, the four buttons, tag list. The status line is not part of it; its
  // list opens from the keyboard with Ctrl+I.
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
  // With drops refused here, a file dragged over the grid goes to the window, whose dragEnterEvent
  // decides on it.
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
  // Hidden headers still govern the sizes of rows and columns. Fixed mode keeps contents from
  // changing them, and a minimum of 1 keeps a style's larger minimum out of the way of the row
  // height.
  for (QHeaderView* header :
       {sgxml->horizontalHeader(), sgxml->verticalHeader()}) {
    header->hide();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  sgxml->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
  sgxml->verticalHeader()->setDefaultSectionSize(kRowHeight);
  // The view does not take ownership of a delegate. As its parent it deletes the delegate, and
  // paint finds the view through that same link.
  sgxml->setItemDelegate(new CurrentCellDelegate(sgxml));
  // The selection model comes into being with setModel, so this connection has to follow it.
  // Giving the grid another model would leave the status line without news of the current cell.
  connect(sgxml->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { UpdateStatus(); });
}

void TfrmMain::SetUpStatus() {
  lbStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A workbook's name could look like markup, and a label left to guess the format would then
  // render it instead of showing it.
  lbStatus->setTextFormat(Qt::PlainText);
  lbStatus->setWordWrap(false);
  lbStatus->setCursor(Qt::PointingHandCursor);
  // A plain label has no click signal, so eventFilter watches its mouse releases.
  lbStatus->installEventFilter(this);
  auto* notices = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
  connect(notices, &QShortcut::activated, this, &TfrmMain::ShowNotices);
  auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
  connect(reload, &QShortcut::activated, this, &TfrmMain::ReloadWorkbook);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &TfrmMain::ShowHelp);
  watcher_ = new QFileSystemWatcher(this);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this,
          [this] { CheckWorkbookOnDisk(); });
  // Ctrl+S exports the problem list while the pane shows one; while it
  // shows the document it does nothing.
  auto* save = new QShortcut(QKeySequence::Save, this);
  connect(save, &QShortcut::activated, this, [this] {
    // A document made by the check lives in pane_document_ and leaves pane_lines_ empty, so the
    // first test already rules it out. The second covers a document held as lines.
    if (!pane_lines_.empty() && !conversion::IsXmlDocument(pane_lines_))
      ExportProblemList();
  });
  UpdateStatus();
  SetUpSendBack();
}

void TfrmMain::SetUpSendBack() {
  auto* send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
  connect(send, &QShortcut::activated, this, &TfrmMain::ExportForSenders);
  auto* blank = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
  connect(blank, &QShortcut::activated, this, &TfrmMain::WriteTemplate);
}

bool TfrmMain::CanExportForSenders() const {
  // A document (held as its saved bytes) goes back only with its notices
  // or hints; a problem list always.
  const bool document =
      !pane_document_.empty() || conversion::IsXmlDocument(pane_lines_);
  if (document) return !notices_.empty() || !hints_.empty();
  // Before the first check the pane is empty, so there is nothing to send back even if the import
  // left notices.
  return !pane_lines_.empty();
}

QStringList TfrmMain::StatusText() const {
  StatusFacts facts;
  facts.workbook = workbook_name_;
  // The table's first row is the heading and is not a record: 65536 rows make 65535 records. The
  // lower bound keeps an empty table from showing -1.
  facts.records = std::max(table_model_->Table().RowCount() - 1, 0);
  if (workbook_name_.empty()) facts.records = 0;
  facts.problems = problems_;
  facts.notices = notices_.size() + hints_.size();
  facts.id_hints = conversion::CountIdNumberHints(notices_) +
                   conversion::CountIdNumberHints(hints_);
  const QModelIndex current = sgxml->currentIndex();
  if (current.isValid()) {
    // The model counts from 0 and sheet cells count from 1, so row 9 and column 1 of the model
    // become {10, 2}, shown as B10.
    facts.current_cell =
        conversion::CellAddress({current.row() + 1, current.column() + 1});
  }
  facts.saved = saved_path_;
  facts.failed = failed_name_;
  facts.changed = changed_on_disk_;
  // The first sheet goes unmentioned. A sheet chosen otherwise shows its name, or its number when
  // the import gave no name.
  if (!sheet_choice_.IsFirst()) {
    facts.sheet = !sheet_name_.empty() ? sheet_name_
                                       : std::to_string(sheet_choice_.number);
  }
  QStringList lines;
  for (const std::string& line : StatusLines(facts)) lines << Text(line);
  return lines;
}

void TfrmMain::UpdateStatus() {
  const QFontMetrics metrics(lbStatus->font());
  const QStringList whole = StatusText();
  QStringList lines;
  const QString key = Text(kStatusKeyHint);
  // The loop works on copies, because `whole` must keep the uncut lines for the tooltip.
  for (QString line : whole) {
    // The notices' line keeps its counts in view: too wide, it leaves out
    // the key first, then its end (the current cell); a file's name keeps
    // both its ends.
    const bool counts = line.contains(key);
    if (counts && metrics.horizontalAdvance(line) > kStatusRect.width())
      line.remove(key);
    lines << metrics.elidedText(line, counts ? Qt::ElideRight : Qt::ElideMiddle,
                                kStatusRect.width());
  }
  lbStatus->setText(lines.join(QLatin1Char('\n')));
  // The lines cut short show whole in the tooltip.
  lbStatus->setToolTip(Text(kStatusToolTip) + QLatin1Char('\n') +
                       whole.join(QLatin1Char('\n')));
}

void TfrmMain::SetUpPane() {
  // Drags over the pane are left to the window, as with the grid. The viewport is a widget of its
  // own and has to refuse them too.
  memoXMl->setAcceptDrops(false);
  memoXMl->viewport()->setAcceptDrops(false);
  memoXMl->ShowLines(pane_lines_);
  // Selecting and copying stay possible; a double click or Enter on a
  // problem line also shows the cell it names.
  connect(memoXMl, &OutputPane::lineActivated, this,
          &TfrmMain::GoToProblemLine);
  connect(memoXMl, &OutputPane::copyFailed, this,
          [this] { ShowFailure(std::string(kOutOfMemoryCopying)); });
  memoXMl->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memoXMl, &QWidget::customContextMenuRequested, this,
          &TfrmMain::ShowPaneMenu);
}

void TfrmMain::ShowPaneMenu(const QPoint& position) {
  // The menu lives on the stack and exec returns when it closes, so the menu and its actions are
  // gone at the end of this method and are built anew with the current state next time.
  QMenu menu(memoXMl);
  memoXMl->AddStandardActions(&menu);
  menu.addSeparator();
  QAction* export_list = menu.addAction(Text(kExportAction));
  export_list->setObjectName(QStringLiteral("exportProblemList"));
  export_list->setShortcut(QKeySequence::Save);
  export_list->setEnabled(!pane_lines_.empty() &&
                          !conversion::IsXmlDocument(pane_lines_));
  connect(export_list, &QAction::triggered, this, &TfrmMain::ExportProblemList);
  QAction* send = menu.addAction(Text(kSendBackAction));
  send->setObjectName(QStringLiteral("exportForSenders"));
  send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  send->setEnabled(CanExportForSenders());
  connect(send, &QAction::triggered, this, &TfrmMain::ExportForSenders);
  // A scroll area reports the menu position relative to its viewport, not to the whole widget, so
  // the viewport has to do the mapping.
  menu.exec(memoXMl->viewport()->mapToGlobal(position));
}

// The source is asked again at each check. It must hold a callable, since calling an empty
// std::function throws.
void TfrmMain::SetCurrentYearSource(std::function<int()> source) {
  current_year_ = std::move(source);
}

// Dialogs and waits for a worker go on handling events, so a second command can arrive while one
// runs. It is dropped, not queued. Code already inside a command must call Import or ListNotices
// directly, because a nested RunCommand returns without running anything.
void TfrmMain::RunCommand(const std::function<void()>& command) {
  if (command_running_) return;
  command_running_ = true;
  // The handlers go from the special to the general: bad_alloc is itself a std::exception and
  // would get the plain text if the order were reversed.
  try {
    command();
  } catch (const std::bad_alloc&) {
    // Reading says so itself; what runs short later is the conversion of
    // the workbook opened.
    ShowFailure(conversion::WithPath(conversion::kOutOfMemoryConverting,
                                     PathBytes(workbook_path_)));
  } catch (const std::exception& e) {
    ShowFailure(e.what());
  } catch (...) {
    ShowFailure(std::string(kUnknownFailure));
  }
  command_running_ = false;
}

// Called from exception handlers, so it swallows what goes wrong while the box is built or shown.
void TfrmMain::ShowFailure(const std::string& message) {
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
    OpenXML.SetRecent(memory_->RecentWorkbooks());
    // The last file opened is proposed first, including one that came in through OpenWorkbook; the
    // remembered folder serves until there is one.
    const QString proposed = !OpenXML.FileName().isEmpty()
                                 ? OpenXML.FileName()
                                 : memory_->Folder(WindowMemory::Dialog::kOpen);
    if (!OpenXML.Execute(this, proposed)) return;
    memory_->UseFolderOf(WindowMemory::Dialog::kOpen, OpenXML.FileName());
    Import(OpenXML.FileName());
  });
}

void TfrmMain::OpenWorkbook(const QString& path) {
  // Capturing the path by reference is sound because RunCommand calls the command before it
  // returns.
  RunCommand([this, &path] {
    OpenXML.SetFileName(path);
    Import(path);
  });
}

// Replaces the table, notices, pane and file facts by those of `path`. It is meant to run inside
// RunCommand, since failures other than ImportFailure are thrown on to it. With `again` set, the
// current cell and the scroll position are restored and the box about a hidden sheet is not shown.
void TfrmMain::Import(const QString& path, const importer::SheetChoice& sheet,
                      bool again) {
  BusyCursor busy;
  const std::string file = PathBytes(path);
  // All or nothing: the window changes only once the whole sheet was read.
  importer::ImportResult result;
  try {
    result = RunBusy(this, Text(kBusyReading), [&file, &sheet] {
      return importer::ImportWorkbookWithNotices(file, sheet);
    });
  } catch (const importer::ImportFailure& failure) {
    // The table, its notices and the status line stay with the workbook
    // shown; the status line names the file that failed, and the cell that
    // ended its import is told beside the failure, belonging to no table.
    failed_name_ = QFileInfo(path).fileName().toStdString();
    UpdateStatus();
    ShowFailure(failure.what());
    std::string told = std::string(kFailedNoticesOpen) + failed_name_ +
                       std::string(kFailedNoticesTail);
    for (const conversion::Notice& notice : failure.notices()) {
      told += '\n';
      told += conversion::NoticeText(notice);
    }
    if (!failure.notices().empty()) {
      dialogs_->ShowMessage(this, Text(kNoticeTitle), Text(told),
                            QMessageBox::Warning);
    }
    return;
  } catch (...) {
    // Other failures also put the file's name in the status line; their message comes from
    // RunCommand.
    failed_name_ = QFileInfo(path).fileName().toStdString();
    UpdateStatus();
    throw;
  }
  // Where the grid stood, for the same workbook read again.
  const int scrolled_down = sgxml->verticalScrollBar()->value();
  const int scrolled_right = sgxml->horizontalScrollBar()->value();
  // Row and column are kept as plain numbers because a model index must not be used after its
  // model has changed. Without a current cell both are -1, which gives an invalid index below.
  const QModelIndex current = sgxml->currentIndex();
  const int current_row = current.row();
  const int current_column = current.column();
  // The old report goes before the new table comes, so a problem line cannot lead to a cell of
  // another workbook.
  ShowPaneLines({});
  table_model_->SetTable(std::move(result.table));
  notices_ = std::move(result.notices);
  long_numbers_ = std::move(result.long_numbers);
  unread_ = std::move(result.unread);
  workbook_path_ = path;
  // Hints, problem count and saved path belong to the former table. The count is reset, not set to
  // 0, because 0 would claim a check that found nothing.
  hints_.clear();
  problems_.reset();
  saved_path_.clear();
  failed_name_.clear();
  workbook_name_ = QFileInfo(path).fileName().toStdString();
  workbook_path_ = path;
  memory_->Opened(path);
  sheet_choice_ = sheet;
  sheet_name_ = std::move(result.sheet_name);
  other_sheets_ = std::move(result.other_sheets);
  // Needs workbook_path_ as set above. It also clears the mark for a change on disk, which is why
  // it comes before UpdateStatus.
  WatchWorkbook();
  if (again) {
    // The sheet may have lost rows or columns since it was last read. The index is then invalid
    // and no cell is made current.
    const QModelIndex index = table_model_->index(current_row, current_column);
    if (index.isValid()) {
      sgxml->selectionModel()->setCurrentIndex(
          index,
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Set after the current cell, because making a cell current can scroll the grid to it.
    sgxml->verticalScrollBar()->setValue(scrolled_down);
    sgxml->horizontalScrollBar()->setValue(scrolled_right);
  } else {
    sgxml->scrollToTop();
    sgxml->horizontalScrollBar()->setValue(0);
  }
  bbtnCerateXML->setEnabled(true);
  UpdateStatus();
  // The boxes come after UpdateStatus, so the grid, pane and status line behind them already
  // agree.
  if (!again && sheet.IsFirst() && result.sheet_hidden) {
    dialogs_->ShowMessage(
        this, Text(kNoticeTitle),
        Text(HiddenSheetMessage(sheet_name_, !other_sheets_.empty())),
        QMessageBox::Warning);
  }
  if (const std::optional<std::string> warning = UnreadWarning(notices_)) {
    dialogs_->ShowMessage(this, Text(kNoticeTitle), Text(*warning),
                          QMessageBox::Warning);
  }
}

void TfrmMain::bbtnCerateXMLClick() {
  RunCommand([this] {
    const conversion::RecordTable& table = table_model_->Table();
    // A table of a single column is not checked; the operator is asked for a workbook instead.
    if (table.ColumnCount() == 1) {
      dialogs_->ShowMessage(this, Text(kNoticeTitle),
                            Text(kChooseWorkbookPrompt), QMessageBox::Critical);
      return;
    }
    bool document = false;
    {
      BusyCursor busy_cursor;
      // The year is read once, before the work starts, so that the check and its hints agree on
      // it. It is kept in checked_year_ for the marked workbook.
      const int year = current_year_();
      struct Checked {
        conversion::BuildXMLResult result;
        SavedLines document;
        std::vector<conversion::Notice> hints;
      };
      // Named locally so that the work captures the table and this list but not the window. Both
      // must stay unchanged while it runs; the running command keeps an import from replacing
      // them.
      const std::vector<conversion::SheetCell>& long_numbers = long_numbers_;
      BusyWork busy(this, Text(kBusyChecking));
      // The document is kept as the bytes its saved file holds, made once.
      Checked checked = busy.Run([&table, year, &long_numbers] {
        Checked done;
        done.result =
            conversion::BuildXML(table, year, conversion::XmlForm::kSavedBytes);
        // Uses the plain_rows that BuildXML filled in, so it has to come second.
        done.hints = conversion::FindHints(table, long_numbers,
                                           done.result.plain_rows, year);
        // Swapping with an empty vector gives the memory back, which clear() would not promise.
        std::vector<uint8_t>().swap(done.result.plain_rows);
        if (done.result.document) {
          done.document = SavedLines(std::move(done.result.saved));
        }
        return done;
      });
      // Members change only after the work has returned. An exception from it skips this part and
      // leaves the pane and counts as they were.
      hints_ = std::move(checked.hints);
      checked_year_ = year;
      document = checked.result.document;
      if (document) {
        problems_ = 0;
        ShowPaneDocument(std::move(checked.document));
      } else {
        problems_ = ProblemCount(checked.result.lines, checked.result.cells);
        ShowPaneLines(std::move(checked.result.lines),
                      std::move(checked.result.cells));
      }
      UpdateStatus();
    }
    // Told once the busy dialog and cursor are gone.
    if (!document) return;
    if (const std::optional<std::string> warning = CheckedWarning(Notices())) {
      dialogs_->ShowMessage(this, Text(kNoticeTitle), Text(*warning),
                            QMessageBox::Warning);
      // ShowNotices would go through RunCommand, which is still busy with this command and would
      // drop the call.
      ListNotices();
    }
  });
}

void TfrmMain::bbtnSaveXMLClick() {
  RunCommand([this] {
    if (!SaveXML.Execute(this, SaveProposal())) return;
    const std::string path =
        conversion::WithXmlSuffix(PathBytes(SaveXML.FileName()));
    // Asked on the name written, ".xml" added: a file of another workbook
    // is never replaced without a word.
    const QFileInfo target(PathText(path));
    // A link whose target is missing does not count as existing, so links are tested for
    // separately. A folder of that name is not asked about.
    if ((target.exists() || target.isSymLink()) && !target.isDir() &&
        !dialogs_->AskYesNo(this, Text(kNoticeTitle),
                            Text(kReplaceQuestionOpen) + PathText(path) +
                                Text(kReplaceQuestionTail))) {
      return;
    }
    try {
      BusyCursor busy;
      // The document made by the check is written as the bytes already held; a document kept as
      // lines is turned into file parts first.
      if (!pane_document_.empty()) {
        conversion::WriteFileAtomic(path, pane_document_.Parts());
      } else {
        conversion::WriteFileAtomic(path,
                                    conversion::SavedFileParts(pane_lines_));
      }
    } catch (const std::bad_alloc&) {
      // Rethrown as a failure that names the file being saved, because RunCommand's own text for
      // bad_alloc speaks of converting the workbook.
      throw base::Failure(
          conversion::WithPath(conversion::kOutOfMemorySaving, path));
    }
    saved_path_ = QDir::toNativeSeparators(PathText(path)).toStdString();
    memory_->UseFolderOf(WindowMemory::Dialog::kSave, PathText(path));
    // A failed open takes precedence in the last status line and would hide the path just saved.
    failed_name_.clear();
    UpdateStatus();
    dialogs_->ShowMessage(this, Text(kNoticeTitle), Text(kSavedMessage),
                          QMessageBox::Warning);
  });
}

// Proposes the workbook's name with its last suffix replaced, so "a.b.xls" becomes "a.b.xml". The
// folder last used for saving comes first, then the workbook's own.
QString TfrmMain::SaveProposal() const {
  const QFileInfo workbook(workbook_path_);
  QString folder = memory_->Folder(WindowMemory::Dialog::kSave);
  if (folder.isEmpty()) folder = workbook.absolutePath();
  return QDir(folder).filePath(workbook.completeBaseName() +
                               QStringLiteral(".xml"));
}

// Moves the watch to the current workbook and records its existence, size and time of change as
// the state that CheckWorkbookOnDisk compares with. A path that does not exist cannot be watched
// and is not added.
void TfrmMain::WatchWorkbook() {
  const QStringList watched = watcher_->files();
  // removePaths complains about an empty list.
  if (!watched.isEmpty()) watcher_->removePaths(watched);
  const QFileInfo info(workbook_path_);
  stamp_ = {info.exists(), info.size(),
            info.lastModified().toMSecsSinceEpoch()};
  changed_on_disk_ = false;
  if (info.exists()) watcher_->addPath(workbook_path_);
}

void TfrmMain::CheckWorkbookOnDisk() {
  if (workbook_path_.isEmpty()) return;
  const QFileInfo info(workbook_path_);
  const FileStamp now{info.exists(), info.size(),
                      info.lastModified().toMSecsSinceEpoch()};
  // A program that saves by putting a new file in the old one's place ends
  // the watching of that name: it starts again on the new file.
  if (now.exists && !watcher_->files().contains(workbook_path_)) {
    watcher_->addPath(workbook_path_);
  }
  // Once noted, the change stands until an import calls WatchWorkbook, even if the file returns to
  // its former size and time.
  if (now == stamp_ || changed_on_disk_) return;
  changed_on_disk_ = true;
  UpdateStatus();
}

void TfrmMain::ReloadWorkbook() {
  if (workbook_path_.isEmpty()) return;
  RunCommand([this] {
    // Copies, because Import takes references and assigns to these two members itself.
    const QString path = workbook_path_;
    const importer::SheetChoice sheet = sheet_choice_;
    Import(path, sheet, /*again=*/true);
  });
}

void TfrmMain::ShowHelp() { ShowHelpWindow(this); }

void TfrmMain::changeEvent(QEvent* event) {
  // The event comes on losing activation as well as on gaining it. Checking on the return to this
  // window also catches a change for which the watcher sent no signal.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    CheckWorkbookOnDisk();
  }
  QWidget::changeEvent(event);
}

std::vector<conversion::Notice> TfrmMain::Notices() const {
  // The import's notices come first and the check's hints after them, and the list keeps that
  // order.
  std::vector<conversion::Notice> all = notices_;
  all.insert(all.end(), hints_.begin(), hints_.end());
  return all;
}

void TfrmMain::ShowNotices() {
  RunCommand([this] { ListNotices(); });
}

void TfrmMain::ListNotices() {
  std::vector<NoticeEntry> entries = NoticeEntries(Notices());
  AddSheetEntries(other_sheets_, entries);
  QStringList items;
  for (const NoticeEntry& entry : entries) items << Text(entry.text);
  if (items.isEmpty()) items << Text(kNoNotices);
  const int chosen = dialogs_->ChooseFromList(this, Text(kNoticesTitle), items);
  // A negative index means nothing was chosen. When the list holds just the line that there are no
  // notices, `entries` is empty, so choosing that line ends here too.
  if (chosen < 0 || chosen >= static_cast<int>(entries.size())) return;
  const NoticeEntry& entry = entries[static_cast<size_t>(chosen)];
  if (entry.sheet) {
    const QString path = workbook_path_;
    // The name is read from the local `entries`, not from other_sheets_, which Import replaces.
    // Import is called directly because a command is already running.
    Import(path, importer::SheetChoice{0, *entry.sheet});
  } else if (entry.cell) {
    GoToCell(*entry.cell);
  }
}

void TfrmMain::ExportProblemList() {
  RunCommand([this] {
    if (pane_lines_.empty() || conversion::IsXmlDocument(pane_lines_)) return;
    const QString proposed =
        !export_dialog_.FileName().isEmpty()
            ? export_dialog_.FileName()
            : memory_->Folder(WindowMemory::Dialog::kExport);
    if (!export_dialog_.Execute(this, proposed)) return;
    memory_->UseFolderOf(WindowMemory::Dialog::kExport,
                         export_dialog_.FileName());
    const std::string path =
        exporter::WithCsvSuffix(PathBytes(export_dialog_.FileName()));
    {
      // The inner block ends the busy cursor before the message box opens.
      BusyCursor busy;
      const std::vector<std::string> parts = {exporter::ProblemListCsv(
          table_model_->Table(), pane_lines_, pane_cells_, Notices())};
      conversion::WriteFileAtomic(path, parts);
    }
    dialogs_->ShowMessage(this, Text(kNoticeTitle), Text(kExportedMessage),
                          QMessageBox::Warning);
  });
}

void TfrmMain::ExportForSenders() {
  RunCommand([this] {
    if (!CanExportForSenders()) return;
    send_dialog_.SetFileName(
        PathText(exporter::MarkedWorkbookName(PathBytes(workbook_path_))));
    if (!send_dialog_.Execute(this)) return;
    const std::string chosen = PathBytes(send_dialog_.FileName());
    // True while the pane shows a problem list. For a document, the export gets empty lines and
    // cells, and its content comes from the notices.
    const bool report = pane_document_.empty() && !pane_lines_.empty() &&
                        !conversion::IsXmlDocument(pane_lines_);
    // Static empty lists give the references below something to bind to without copying a long
    // report.
    static const std::vector<std::string> kNoLines;
    static const std::vector<conversion::ProblemCell> kNoCells;
    const std::vector<std::string>& lines = report ? pane_lines_ : kNoLines;
    const std::vector<conversion::ProblemCell>& cells =
        report ? pane_cells_ : kNoCells;
    const std::vector<conversion::Notice> notices = Notices();
    const conversion::RecordTable& table = table_model_->Table();
    std::string_view done = kExportedMessage;
    {
      BusyCursor busy;
      // If adding the suffix changes nothing, the name already has it and the list is written as
      // CSV. Other names get the workbook suffix and a marked workbook.
      if (exporter::WithCsvSuffix(chosen) == chosen) {
        const std::vector<std::string> parts = {
            exporter::ProblemListCsv(table, lines, cells, notices, unread_)};
        conversion::WriteFileAtomic(chosen, parts);
      } else {
        const std::string path = exporter::WithXlsxSuffix(chosen);
        BusyWork work(this, Text(kBusyWriting));
        // The work captures locals by reference, so they must outlive Run. Its result of 0 is not
        // used.
        work.Run([&] {
          exporter::WriteMarkedWorkbook(
              path, {table, lines, cells, notices, unread_, checked_year_});
          return 0;
        });
        done = kMarkedExportedMessage;
      }
    }
    dialogs_->ShowMessage(this, Text(kNoticeTitle), Text(done),
                          QMessageBox::Warning);
  });
}

void TfrmMain::WriteTemplate() {
  RunCommand([this] {
    // The name is proposed once, beside the workbook if one is open. Later calls keep the name the
    // dialog already has.
    if (template_dialog_.FileName().isEmpty()) {
      const QString folder = workbook_path_.isEmpty()
                                 ? QString()
                                 : QFileInfo(workbook_path_).absolutePath();
      template_dialog_.SetFileName(
          folder.isEmpty() ? Text(kTemplateName)
                           : folder + QLatin1Char('/') + Text(kTemplateName));
    }
    if (!template_dialog_.Execute(this)) return;
    {
      BusyCursor busy;
      exporter::WriteTemplateWorkbook(
          exporter::WithXlsxSuffix(PathBytes(template_dialog_.FileName())));
    }
    dialogs_->ShowMessage(this, Text(kNoticeTitle),
                          Text(kTemplateWrittenMessage), QMessageBox::Warning);
  });
}

// Goes through closeEvent, so the button cannot close the window during a command either.
void TfrmMain::bbtnExitClick() { close(); }

// The entries of `cells` belong to the lines of the same index, which is how GoToProblemLine finds
// them, so both are replaced together. Without cells, the lines lead nowhere.
void TfrmMain::ShowPaneLines(std::vector<std::string> lines,
                             std::vector<conversion::ProblemCell> cells) {
  pane_lines_ = std::move(lines);
  pane_cells_ = std::move(cells);
  pane_document_ = SavedLines();
  // The pane draws the lines in view from pane_lines_ itself: however long
  // the text, it shows at once.
  memoXMl->ShowLines(pane_lines_);
  bbtnSaveXML->setEnabled(conversion::IsXmlDocument(pane_lines_));
}

void TfrmMain::ShowPaneDocument(SavedLines document) {
  // The pane lets go of the lines before they go.
  memoXMl->Clear();
  // Frees the old lines' memory as well as emptying the list; a report can be long.
  std::vector<std::string>().swap(pane_lines_);
  pane_cells_.clear();
  pane_document_ = std::move(document);
  memoXMl->ShowLines(pane_document_);
  bbtnSaveXML->setEnabled(!pane_document_.empty());
}

std::vector<std::string> TfrmMain::PaneLines() const {
  return pane_document_.empty() ? pane_lines_ : pane_document_.Utf8Lines();
}

void TfrmMain::GoToProblemLine(int line_index) {
  // Under a document pane_cells_ is empty, so activating one of its lines does nothing.
  if (line_index < 0 || line_index >= static_cast<int>(pane_cells_.size())) {
    return;
  }
  const conversion::ProblemCell cell =
      pane_cells_[static_cast<size_t>(line_index)];
  // A heading or closing line has an entry here but no cell to go to.
  if (!cell.NamesACell()) return;
  GoToCell({cell.sheet_row, cell.column});
}

void TfrmMain::GoToCell(conversion::SheetCell cell) {
  const QModelIndex index =
      table_model_->index(cell.row - 1, std::max(cell.column, 1) - 1);
  if (!index.isValid()) return;
  sgxml->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  sgxml->scrollTo(index, QAbstractItemView::PositionAtCenter);
  // Repaints the cells in view, so the frame leaves the former current cell and appears on the new
  // one.
  sgxml->viewport()->update();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbStatus && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ShowNotices();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  // Files are turned away while a command runs, since RunCommand would drop the import anyway.
  if (!command_running_ && !DroppedFile(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  }
}

void TfrmMain::dropEvent(QDropEvent* event) {
  // Taken out of the event now, because the event is gone by the time the queued call runs.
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
    // The request is dropped, not postponed: the operator has to close the window again once the
    // command has ended.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace window
