#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversion/check_field.h"
#include "window/user_dialogs.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace window {

class BusyWork;
class RecordTableModel;

// The main window: the record table, the field tags, the four command
// buttons and the output pane. Every command ends in its handler: a failure
// is shown in the default error box and the window takes the next command.
// The save button is enabled exactly while the pane holds an XML document.
class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` asks and tells the operator; the platform's own by default.
  explicit TfrmMain(std::unique_ptr<UserDialogs> dialogs = MakeSystemDialogs(),
                    QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Opens the workbook at `path` as if it had been chosen in OpenXML (a
  // dropped file, a name on the command line).
  void OpenWorkbook(const QString& path);

  // Selects the grid cell that line `line_index` of the output pane names
  // and scrolls it into view; does nothing for a line that names no cell.
  void GoToProblemLine(int line_index);

  // The year that bounds birth years; the local date's by default.
  void SetCurrentYearSource(std::function<int()> source);

  // The output pane's lines, as the save command writes them.
  const std::vector<std::string>& PaneLines() const { return pane_lines_; }

 public slots:
  void bbtnOpenExeclClick();
  void bbtnCerateXMLClick();
  void bbtnSaveXMLClick();
  void bbtnExitClick();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetUpGrid();
  void SetUpPane();
  // Runs one command; whatever it throws ends here in the default error box.
  // A command asked for while another runs is ignored.
  void RunCommand(const std::function<void()>& command);
  void ShowFailure(const std::string& message);
  void Import(const QString& path);
  // Replaces the output pane's text by `lines` and sets the save button;
  // `cells` names the cell of each line of a report. With `busy`, the window
  // paints while the pane takes in a long text.
  void ShowPaneLines(std::vector<std::string> lines,
                     std::vector<conversion::ProblemCell> cells = {},
                     BusyWork* busy = nullptr);

  std::unique_ptr<UserDialogs> dialogs_;
  // The controls, each under its member name as objectName.
  FileDialog OpenXML;
  FileDialog SaveXML;
  QPlainTextEdit* memoXMl;
  QTableView* sgxml;
  QPushButton* bbtnOpenExecl;
  QPushButton* bbtnCerateXML;
  QPushButton* bbtnSaveXML;
  QPushButton* bbtnExit;
  QListWidget* lbmark;

  RecordTableModel* table_model_;
  // The pane's text line by line, exactly as BuildXML gave it.
  std::vector<std::string> pane_lines_;
  // For an error report in the pane, the cell each of its lines names.
  std::vector<conversion::ProblemCell> pane_cells_;
  std::function<int()> current_year_;
  bool command_running_ = false;
};

}  // namespace window
