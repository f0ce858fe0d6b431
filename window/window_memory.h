#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace window {

// What the window remembers between runs: the folder each file dialog was
// last used in and the workbooks opened recently. Kept in the user's
// settings of the program (an INI file); a setting that cannot be read or
// written is simply not remembered.
class WindowMemory {
 public:
  // The file dialogs that remember their folder.
  enum class Dialog { kOpen, kSave, kExport };

  // Most workbooks the recent list keeps.
  static constexpr int kMaxRecent = 10;

  // The settings of the user running the program.
  WindowMemory();
  // The settings in the INI file at `file` (tests keep their own).
  explicit WindowMemory(const QString& file);
  ~WindowMemory();

  // The folder `dialog` was last used in; empty when never.
  QString Folder(Dialog dialog) const;
  // Remembers the folder of `file` for `dialog`.
  void UseFolderOf(Dialog dialog, const QString& file);

  // The workbooks opened recently, the latest first, those no longer there
  // left out.
  QStringList RecentWorkbooks() const;
  // Puts `path` first in the recent list.
  void Opened(const QString& path);

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace window
