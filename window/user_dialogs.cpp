#include "window/user_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

namespace window {
namespace {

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
      dialog.setDirectory(info.absolutePath());
      dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
  }

  void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                   QMessageBox::Icon icon) override {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
  }

  int ChooseFromList(QWidget* parent, const QString& title,
                     const QStringList& items) override {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setFont(parent != nullptr ? parent->font() : dialog.font());
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("noticeList"));
    list->addItems(items);
    list->setWordWrap(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
};

}  // namespace

std::unique_ptr<UserDialogs> MakeSystemDialogs() {
  return std::make_unique<SystemDialogs>();
}

bool FileDialog::Execute(QWidget* parent) {
  const QString chosen = dialogs_->ChooseFile(parent, settings_, file_name_);
  if (chosen.isEmpty()) return false;
  file_name_ = chosen;
  return true;
}

}  // namespace window
