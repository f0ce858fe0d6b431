#include "window/user_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "window/window_texts.h"

namespace window {
namespace {

// Adds a row "recent workbooks" below the dialog's own controls; choosing
// one confirms it. Only the toolkit's own dialog has room for it.
void OfferRecent(QFileDialog& dialog, const QStringList& recent) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (grid == nullptr) return;
  auto* label = new QLabel(
      QString::fromUtf8(kRecentLabel.data(), kRecentLabel.size()), &dialog);
  auto* list = new QComboBox(&dialog);
  list->setObjectName(QStringLiteral("recentWorkbooks"));
  list->addItem(
      QString::fromUtf8(kRecentPlaceholder.data(),
                        static_cast<qsizetype>(kRecentPlaceholder.size())));
  for (const QString& path : recent) {
    list->addItem(
        QFileInfo(path).fileName() +
            QString::fromUtf8(kRecentSeparator.data(),
                              static_cast<qsizetype>(kRecentSeparator.size())) +
            QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
        path);
  }
  const int row = grid->rowCount();
  grid->addWidget(label, row, 0);
  grid->addWidget(list, row, 1, 1, grid->columnCount() - 1);
  QObject::connect(list, &QComboBox::activated, &dialog,
                   [&dialog, list](int index) {
                     const QString path = list->itemData(index).toString();
                     if (path.isEmpty()) return;
                     const QFileInfo info(path);
                     dialog.setDirectory(info.absolutePath());
                     dialog.selectFile(info.fileName());
                     QMetaObject::invokeMethod(&dialog, "accept");
                   });
}

class SystemDialogs : public UserDialogs {
 public:
  QString ChooseFile(QWidget* parent, const FileDialogSettings& settings,
                     const QString& proposed) override {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(settings.mode);
    // A typed name is taken whether or not such a file exists; what follows
    // (the import or the save) reports a name that does not work.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOptions(settings.options);
    dialog.setNameFilters(settings.filters);
    dialog.setDefaultSuffix(QString());
    if (settings.suffix_of_type) {
      // "Name (*.xlsx)" gives "xlsx".
      auto suffix_of = [](const QString& filter) {
        const qsizetype dot = filter.lastIndexOf(QStringLiteral("*."));
        const qsizetype end = filter.indexOf(QLatin1Char(')'), dot);
        return dot < 0 || end < 0 ? QString()
                                  : filter.mid(dot + 2, end - dot - 2);
      };
      if (!settings.filters.isEmpty()) {
        dialog.setDefaultSuffix(suffix_of(settings.filters.front()));
      }
      QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                       [&dialog, suffix_of](const QString& filter) {
                         dialog.setDefaultSuffix(suffix_of(filter));
                       });
    }
    if (!proposed.isEmpty()) {
      const QFileInfo info(proposed);
      if (info.isDir()) {
        dialog.setDirectory(info.absoluteFilePath());
      } else {
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
      }
    }
    if (!settings.recent.isEmpty()) OfferRecent(dialog, settings.recent);
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
  }

  void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                   QMessageBox::Icon icon) override {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
  }

  // Returns the chosen row, counted from 0, or -1 when the dialog is dismissed.
  int ChooseFromList(QWidget* parent, const QString& title,
                     const QStringList& items) override {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setFont(parent != nullptr ? parent->font() : dialog.font());
    // The layout and the widgets belong to the dialog and are deleted with it on return.
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("noticeList"));
    list->addItems(items);
    list->setWordWrap(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Preselects the first row, so OK without a choice gives 0. An empty list keeps -1.
    if (!items.isEmpty()) list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Close, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog,
                     &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog,
                     &QDialog::reject);
    QObject::connect(list, &QListWidget::itemActivated, &dialog,
                     &QDialog::accept);
    dialog.resize(560, 360);
    if (dialog.exec() != QDialog::Accepted) return -1;
    return list->currentRow();
  }

  bool AskYesNo(QWidget* parent, const QString& title,
                const QString& text) override {
    QMessageBox box(QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }
};

}  // namespace

std::unique_ptr<UserDialogs> MakeSystemDialogs() {
  return std::make_unique<SystemDialogs>();
}

bool FileDialog::Execute(QWidget* parent) {
  return Execute(parent, file_name_);
}

bool FileDialog::Execute(QWidget* parent, const QString& proposed) {
  const QString chosen = dialogs_->ChooseFile(parent, settings_, proposed);
  if (chosen.isEmpty()) return false;
  file_name_ = chosen;
  return true;
}

}  // namespace window
