#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef E2X_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "process/setup.h"
#include "window/untMain.h"
#include "window/window_texts.h"

namespace {

bool Unset(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0';
}

// Why the window cannot be shown, or an empty text when it can. On Linux
// and the like the window needs an X or Wayland display, or a platform
// chosen explicitly; without one the toolkit would abort.
std::string NoDisplayReason() {
#if defined(_WIN32) || defined(__APPLE__)
  return std::string();
#else
  if (!Unset("QT_QPA_PLATFORM") || !Unset("WAYLAND_DISPLAY")) {
    return std::string();
  }
  if (Unset("DISPLAY")) {
    return "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
  }
#ifdef E2X_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (failed) {
    return std::string("cannot connect to the display ") +
           std::getenv("DISPLAY");
  }
#endif
  return std::string();
#endif
}

}  // namespace

// proMain [FILE]: the window, with FILE opened as if chosen in its open
// dialog.
int main(int argc, char** argv) {
  process::SetUpWindow();
  const std::string no_display = NoDisplayReason();
  if (!no_display.empty()) {
    std::fprintf(stderr,
                 "proMain: %s, so the window cannot be shown; use excel2xml "
                 "on the command line instead\n",
                 no_display.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(
      window::kApplicationTitle.data(),
      static_cast<qsizetype>(window::kApplicationTitle.size())));
  // The program's icon, each size drawn for it (packaging/make_icon.py).
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/excel2xml-%1.png").arg(size));
  }
  QApplication::setWindowIcon(icon);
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
    QTimer::singleShot(0, &frmMain,
                       [&frmMain, path] { frmMain.OpenWorkbook(path); });
  }
  return app.exec();
}
