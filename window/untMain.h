#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/check_field.h"
#include "conversion/notices.h"
#include "import/cells/sheet_choice.h"
#include "window/saved_lines.h"
#include "window/user_dialogs.h"
#include "window/window_memory.h"

class QFileSystemWatcher;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace window {

class OutputPane;
class RecordTableModel;

// The main window: the record table, the field tags, the four command
// buttons and the output pane. Every command ends in its handler: a failure
// is shown in the default error box and the window takes the next command.
// The save button is enabled exactly while the pane holds an XML document.
class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` asks and tells the operator; the platform's own by default.
  // `memory` keeps the dialogs' folders and the recent workbooks between
  // runs; the user's settings by default.
  explicit TfrmMain(
      std::unique_ptr<UserDialogs> dialogs = MakeSystemDialogs(),
      std::unique_ptr<WindowMemory> memory = std::make_unique<WindowMemory>(),
      QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Opens the workbook at `path` as if it had been chosen in OpenXML (a
  // dropped file, a name on the command line).
  void OpenWorkbook(const QString& path);

  // Makes the grid cell that line `line_index` of the output pane names the
  // current cell, selects its row and scrolls it into view; does nothing for
  // a line that names no cell.
  void GoToProblemLine(int line_index);

  // The same for a cell of the sheet (column 0: the row's first cell);
  // nothing for a cell outside the table.
  void GoToCell(conversion::SheetCell cell);

  // Lists the notices of the last import and the hints of the last check,
  // and goes to the cell of the one chosen (a click on the status line,
  // Ctrl+I). Below them it offers the other worksheets that hold data;
  // choosing one imports that worksheet instead.
  void ShowNotices();

  // Imports the workbook shown again (F5), the same worksheet, keeping the
  // grid's position; nothing before a workbook was opened.
  void ReloadWorkbook();

  // Looks whether the workbook shown changed on disk since it was read,
  // and says so on the status line (when the file changes, and whenever
  // the window becomes active).
  void CheckWorkbookOnDisk();

  // Opens the help window (F1).
  void ShowHelp();

  // Exports the problem list with the notices and hints as CSV, while the
  // pane holds an error report (the pane's context menu, Ctrl+S).
  void ExportProblemList();

  // Exports what goes back to the senders, after a check that found
  // problems or gave notices or hints (Ctrl+E, the pane's context menu):
  // one dialog whose file type chooses the marked workbook (.xlsx, the
  // type proposed, as NAME.problems.xlsx beside the workbook) or the
  // problem list (CSV).
  void ExportForSenders();
  // Writes the blank registration workbook for the senders to fill in
  // (Ctrl+T).
  void WriteTemplate();

  // The notices of the last import, then the hints of the last check.
  std::vector<conversion::Notice> Notices() const;
  // The status line's text, line by line.
  QStringList StatusText() const;

  // The year that bounds birth years; the local date's by default.
  void SetCurrentYearSource(std::function<int()> source);

  // The output pane's lines, as the save command writes them.
  std::vector<std::string> PaneLines() const;

 public slots:
  void bbtnOpenExeclClick();
  void bbtnCerateXMLClick();
  void bbtnSaveXMLClick();
  void bbtnExitClick();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetUpGrid();
  void SetUpPane();
  // Runs one command; whatever it throws ends here in the default error box.
  // A command asked for while another runs is ignored.
  void RunCommand(const std::function<void()>& command);
  void ShowFailure(const std::string& message);
  // Reads worksheet `sheet` of the workbook at `path` into the table; with
  // `again`, the same workbook once more, the grid keeping its position.
  void Import(const QString& path, const importer::SheetChoice& sheet = {},
              bool again = false);
  void WatchWorkbook();
  // Replaces the output pane's lines by `lines` and sets the save button;
  // `cells` names the cell of each line of a report.
  void ShowPaneLines(std::vector<std::string> lines,
                     std::vector<conversion::ProblemCell> cells = {});
  // Replaces the output pane's lines by the XML document `document` and
  // enables the save button.
  void ShowPaneDocument(SavedLines document);
  void SetUpStatus();
  void UpdateStatus();
  void ShowPaneMenu(const QPoint& position);
  // The list of notices and hints, going to the cell of the one chosen.
  void ListNotices();
  // Where the save dialog starts: the workbook's name with ".xml", in the
  // folder the last XML was saved to, else the workbook's.
  QString SaveProposal() const;
  void SetUpSendBack();
  // True after a check that found problems or with notices or hints.
  bool CanExportForSenders() const;

  std::unique_ptr<UserDialogs> dialogs_;
  std::unique_ptr<WindowMemory> memory_;
  // The controls, each under its member name as objectName.
  FileDialog OpenXML;
  FileDialog SaveXML;
  OutputPane* memoXMl;
  QTableView* sgxml;
  QPushButton* bbtnOpenExecl;
  QPushButton* bbtnCerateXML;
  QPushButton* bbtnSaveXML;
  QPushButton* bbtnExit;
  QListWidget* lbmark;
  // Below the buttons: the workbook, counts, current cell, saved file.
  QLabel* lbStatus;
  FileDialog export_dialog_;
  FileDialog send_dialog_;
  FileDialog template_dialog_;

  RecordTableModel* table_model_;
  // The pane's text line by line, exactly as BuildXML gave it: an error
  // report (or nothing) in pane_lines_, else the XML document as its saved
  // file's bytes in pane_document_. The pane shows them from there.
  std::vector<std::string> pane_lines_;
  SavedLines pane_document_;
  // For an error report in the pane, the cell each of its lines names.
  std::vector<conversion::ProblemCell> pane_cells_;
  // Beside the table and the pane, for the status line and the notices'
  // dialog: what the last import did not read and which of its cells came
  // from long numbers, the hints of the last check, and what was done.
  std::vector<conversion::Notice> notices_;
  std::vector<conversion::SheetCell> long_numbers_;
  std::vector<conversion::UnreadCell> unread_;
  std::vector<conversion::Notice> hints_;
  int checked_year_ = 0;
  std::string workbook_name_;
  // The workbook the table shows, as opened.
  QString workbook_path_;
  // The file name of an open that failed since the table was filled.
  std::string failed_name_;
  // The worksheet read (chosen, or the first), as the workbook names it,
  // and the other worksheets that hold data.
  importer::SheetChoice sheet_choice_;
  std::string sheet_name_;
  std::vector<std::string> other_sheets_;
  // The workbook's file as it was read, to tell when it changes on disk.
  QFileSystemWatcher* watcher_ = nullptr;
  struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0;
    bool operator==(const FileStamp&) const = default;
  };
  FileStamp stamp_;
  bool changed_on_disk_ = false;
  std::optional<uint64_t> problems_;
  std::string saved_path_;
  std::function<int()> current_year_;
  bool command_running_ = false;
};

}  // namespace window
