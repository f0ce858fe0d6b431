#include <QApplication>
#include <QDir>
#include <QSettings>
#include <cstdlib>

#include "gtest/gtest.h"

// The window tests run without a display, on the offscreen platform.
int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  // A window made with the user's settings keeps them in a folder of the
  // tests' own, never in the user's.
  const QString settings =
      QDir::temp().filePath(QStringLiteral("window_test_settings_%1")
                                .arg(QCoreApplication::applicationPid()));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  QDir(settings).removeRecursively();
  return result;
}
