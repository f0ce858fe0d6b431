#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace window {

// How one of the window's file dialogs is set up.
struct FileDialogSettings {
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  // Offered in this order; the first is selected.
  QStringList filters;
  QFileDialog::Options options;
  // Workbooks the dialog offers beside the folder it shows, the latest
  // first (the open dialog's recently opened ones).
  QStringList recent;
  // A save dialog of several file types: a name typed without a suffix
  // gets the chosen type's ("*.xlsx" gives ".xlsx").
  bool suffix_of_type = false;
};

// The window's only way to ask the operator something or tell them
// something: modal file dialogs and modal message boxes. Tests put a
// scripted fake in its place.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;

  // Runs a modal file dialog set up by `settings` that proposes `proposed`
  // (empty the first time; a folder alone to start in it). Returns the
  // confirmed file's full path, or an empty text when the operator cancels.
  virtual QString ChooseFile(QWidget* parent,
                             const FileDialogSettings& settings,
                             const QString& proposed) = 0;

  // Shows a modal message box with `title`, `text`, `icon` and one OK button;
  // returns when the operator has closed it.
  virtual void ShowMessage(QWidget* parent, const QString& title,
                           const QString& text, QMessageBox::Icon icon) = 0;

  // Shows a modal list of `items` under `title`; returns the index of the
  // item the operator chose (double click, Enter, or a button), or -1 when
  // they closed the list without choosing.
  virtual int ChooseFromList(QWidget* parent, const QString& title,
                             const QStringList& items) = 0;

  // Shows a modal question with `title` and `text` and the buttons Yes and
  // No, No being the default; true when the operator answered Yes. Dialogs
  // that cannot ask answer No.
  virtual bool AskYesNo(QWidget* /*parent*/, const QString& /*title*/,
                        const QString& /*text*/) {
    return false;
  }
};

// The platform's own file dialogs and message boxes.
std::unique_ptr<UserDialogs> MakeSystemDialogs();

// One of the window's file dialogs (OpenXML, SaveXML): its settings and the
// name confirmed last, which the next run proposes.
class FileDialog {
 public:
  FileDialog(UserDialogs* dialogs, FileDialogSettings settings)
      : dialogs_(dialogs), settings_(std::move(settings)) {}

  // Runs the dialog. True when the operator confirmed a file; FileName()
  // then gives its full path.
  bool Execute(QWidget* parent);
  // The same, proposing `proposed` instead of the name confirmed last.
  bool Execute(QWidget* parent, const QString& proposed);

  const QString& FileName() const { return file_name_; }
  void SetFileName(const QString& name) { file_name_ = name; }
  const FileDialogSettings& Settings() const { return settings_; }
  void SetRecent(const QStringList& recent) { settings_.recent = recent; }

 private:
  UserDialogs* dialogs_;
  FileDialogSettings settings_;
  QString file_name_;
};

}  // namespace window
