#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "window/untMain.h"
#include "window/window_texts.h"

namespace {

bool Unset(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0';
}

// On Linux and the like the window needs an X or Wayland display, or a
// platform chosen explicitly; without one the toolkit would abort.
bool NoDisplay() {
#if defined(_WIN32) || defined(__APPLE__)
  return false;
#else
  return Unset("DISPLAY") && Unset("WAYLAND_DISPLAY") &&
         Unset("QT_QPA_PLATFORM");
#endif
}

}  // namespace

// proMain [FILE]: the window, with FILE opened as if chosen in its open
// dialog.
int main(int argc, char** argv) {
  if (NoDisplay()) {
    std::fputs(
        "proMain: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the "
        "window cannot be shown; use excel2xml on the command line instead\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(
      QString::fromUtf8(window::kApplicationTitle.data(),
                        static_cast<qsizetype>(window::kApplicationTitle.size())));
  // The toolkit's own texts (file dialogs, the OK button) in Chinese too.
  QTranslator toolkit_texts;
  if (toolkit_texts.load(QLocale(QLocale::Chinese, QLocale::China),
                         QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&toolkit_texts);
  }
  window::TfrmMain frmMain;
  frmMain.show();
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) {
    const QString path = QFileInfo(args.at(1)).absoluteFilePath();
    QTimer::singleShot(0, &frmMain, [&frmMain, path] { frmMain.OpenWorkbook(path); });
  }
  return app.exec();
}
