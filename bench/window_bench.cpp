// The window on a large workbook: opens it as if chosen, runs 生成并校验,
// and prints how long each took, how many lines the pane shows, and the
// longest the window thread went without handling its events while
// generating (what the operator sees as the window not painting). Run it
// under /usr/bin/time -v for the peak memory (bench/window_times.sh does).
//
//   QT_QPA_PLATFORM=offscreen build/bench/window_bench WORKBOOK
//   build/bench/window_bench --phases WORKBOOK
//
// --phases times, without the window, what 生成并校验 asks of the layers
// below it: the import, BuildXML's saved bytes and the hints.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "conversion/build_xml.h"
#include "conversion/hints.h"
#include "import/worksheet_import.h"
#include "window/output_pane.h"
#include "window/untMain.h"

namespace {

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
  window::TfrmMain form;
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
  const auto* pane = form.findChild<window::OutputPane*>("memoXMl");
  std::printf(
      "opened %.2f s (window unpainted at most %lld ms), generated %.2f s "
      "(at most %lld ms), pane lines %d\n",
      opened / 1000.0, static_cast<long long>(open_gap), generated / 1000.0,
      static_cast<long long>(longest_gap),
      pane != nullptr ? pane->LineCount() : -1);
  return 0;
}
