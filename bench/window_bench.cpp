// The window on a large workbook: opens it as if chosen, runs 生成并校验
// and saves the XML into a temporary folder, and prints how long each took,
// how many lines the pane shows, and the longest the window thread went
// without handling its events (what the operator sees as the window not
// painting). Its dialogs answer at once and its settings are its own. Run it
// under /usr/bin/time -v for the peak memory (bench/window_times.sh does).
//
//   QT_QPA_PLATFORM=offscreen build/bench/window_bench WORKBOOK
//   build/bench/window_bench --phases WORKBOOK
//
// --phases times, without the window, what 生成并校验 asks of the layers
// below it: the import, BuildXML's saved bytes and the hints.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "conversion/build_xml.h"
#include "conversion/hints.h"
#include "import/worksheet_import.h"
#include "window/output_pane.h"
#include "window/untMain.h"

namespace {

// Dialogs that answer at once: the save dialog with `save_as`, every
// question with Yes; messages and lists are passed over.
class AnsweringDialogs : public window::UserDialogs {
 public:
  explicit AnsweringDialogs(QString save_as) : save_as_(std::move(save_as)) {}
  QString ChooseFile(QWidget*, const window::FileDialogSettings&,
                     const QString&) override {
    return save_as_;
  }
  void ShowMessage(QWidget*, const QString&, const QString&,
                   QMessageBox::Icon) override {}
  int ChooseFromList(QWidget*, const QString&, const QStringList&) override {
    return -1;
  }
  bool AskYesNo(QWidget*, const QString&, const QString&) override {
    return true;
  }

 private:
  QString save_as_;
};

int Phases(const char* workbook) {
  QElapsedTimer clock;
  clock.start();
  const importer::ImportResult imported =
      importer::ImportWorkbookWithNotices(workbook);
  const qint64 read = clock.restart();
  const conversion::BuildXMLResult result = conversion::BuildXML(
      imported.table, 2026, conversion::XmlForm::kSavedBytes);
  const qint64 built = clock.restart();
  const std::vector<conversion::Notice> hints = conversion::FindHints(
      imported.table, imported.long_numbers, result.plain_rows, 2026);
  const qint64 hinted = clock.restart();
  size_t bytes = 0;
  for (const std::string& part : result.saved) bytes += part.size();
  std::printf(
      "import %lld ms, BuildXML %lld ms (%zu saved bytes, %zu report lines), "
      "hints %lld ms\n",
      static_cast<long long>(read), static_cast<long long>(built), bytes,
      result.lines.size(), static_cast<long long>(hinted));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--phases") {
    return Phases(argv[2]);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_bench [--phases] WORKBOOK\n");
    return 2;
  }
  QApplication app(argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "window_bench: no temporary folder\n");
    return 1;
  }
  const QString saved = folder.filePath(QStringLiteral("document"));
  window::TfrmMain form(std::make_unique<AnsweringDialogs>(saved),
                        std::make_unique<window::WindowMemory>(
                            folder.filePath(QStringLiteral("settings.ini"))));
  form.show();
  QApplication::processEvents();

  // Ticks every 10 ms on the window thread: the longest gap between two is
  // how long the window went without a chance to paint.
  QElapsedTimer clock;
  clock.start();
  qint64 last_tick = 0;
  qint64 longest_gap = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest_gap = std::max(longest_gap, now - last_tick);
    last_tick = now;
  });

  const auto run = [&](const std::function<void()>& command) {
    QApplication::processEvents();
    last_tick = clock.elapsed();
    longest_gap = 0;
    tick.start();
    const qint64 start = clock.elapsed();
    command();
    const qint64 took = clock.elapsed() - start;
    longest_gap = std::max(longest_gap, clock.elapsed() - last_tick);
    tick.stop();
    return took;
  };
  const qint64 opened =
      run([&] { form.OpenWorkbook(QString::fromLocal8Bit(argv[1])); });
  const qint64 open_gap = longest_gap;
  const qint64 generated = run([&] { form.bbtnCerateXMLClick(); });
  const qint64 generate_gap = longest_gap;
  const auto* pane = form.findChild<window::OutputPane*>("memoXMl");
  const int pane_lines = pane != nullptr ? pane->LineCount() : -1;
  const qint64 save = run([&] { form.bbtnSaveXMLClick(); });
  std::printf(
      "opened %.2f s (window unpainted at most %lld ms), generated %.2f s "
      "(at most %lld ms), pane lines %d, saved %.2f s (%lld bytes)\n",
      opened / 1000.0, static_cast<long long>(open_gap), generated / 1000.0,
      static_cast<long long>(generate_gap), pane_lines, save / 1000.0,
      static_cast<long long>(QFileInfo(saved + ".xml").size()));
  return 0;
}
