#include "window/window_memory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace window {
namespace {

QString FolderKey(WindowMemory::Dialog dialog) {
  switch (dialog) {
    case WindowMemory::Dialog::kOpen:
      return QStringLiteral("folders/open");
    case WindowMemory::Dialog::kSave:
      return QStringLiteral("folders/save");
    case WindowMemory::Dialog::kExport:
      return QStringLiteral("folders/export");
  }
  return QString();
}

const QString kRecentKey = QStringLiteral("recent/workbooks");

}  // namespace

WindowMemory::WindowMemory()
    : settings_(std::make_unique<QSettings>(
          QSettings::IniFormat, QSettings::UserScope,
          QStringLiteral("excel2xml"), QStringLiteral("proMain"))) {}

WindowMemory::WindowMemory(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

WindowMemory::~WindowMemory() = default;

QString WindowMemory::Folder(Dialog dialog) const {
  const QString folder = settings_->value(FolderKey(dialog)).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void WindowMemory::UseFolderOf(Dialog dialog, const QString& file) {
  settings_->setValue(FolderKey(dialog), QFileInfo(file).absolutePath());
  settings_->sync();
}

QStringList WindowMemory::RecentWorkbooks() const {
  QStringList recent;
  for (const QString& path : settings_->value(kRecentKey).toStringList()) {
    if (QFileInfo(path).isFile() && !recent.contains(path)) recent << path;
    if (recent.size() == kMaxRecent) break;
  }
  return recent;
}

void WindowMemory::Opened(const QString& path) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList recent = settings_->value(kRecentKey).toStringList();
  recent.removeAll(absolute);
  recent.prepend(absolute);
  while (recent.size() > kMaxRecent) recent.removeLast();
  settings_->setValue(kRecentKey, recent);
  settings_->sync();
}

}  // namespace window
