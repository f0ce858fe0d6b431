// The fast scanner against expat on the large parts of real workbooks: a
// worksheet and a shared string table of 65,535 records as LibreOffice
// writes them (converted on first use from the generated .xls with
// soffice, when it is installed) and as the project's own writer does.
// Both readings go through the same handlers; the scanner's must be
// several times faster for .xlsx of 65,535 records to be read within
// 0.45 s on one processor:
//   taskset -c 0 build/bench/xml_scan_bench

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_data.h"
#include "import/testing/xml_event_log.h"
#include "import/xlsx/xlsx_scan.h"
#include "import/xlsx/xlsx_shared_strings.h"
#include "import/xlsx/xlsx_sheet.h"
#include "import/xlsx/xlsx_styles.h"
#include "import/zip/zip_archive.h"

namespace {

// A handler that only counts, so that the readings themselves are timed.
class Counting : public importer::xlsx::PartHandler {
 public:
  void StartElement(std::string_view name, const char** attributes) override {
    count += name.size();
    for (const char** a = attributes; *a != nullptr; a += 2) ++count;
  }
  void EndElement(std::string_view) override { ++count; }
  void Characters(std::string_view text) override { count += text.size(); }
  size_t count = 0;
};

std::string Workbook(const std::string& writer) {
  const std::string xls = bench::GeneratedFile(
      "records_65535.xls", "make_bench_workbooks.py", "", 65535);
  if (writer == "libreoffice") return bench::SofficeConverted(xls, "xlsx");
  namespace fs = std::filesystem;
  const fs::path path =
      fs::path(E2X_BENCH_DATA_DIR) / ("records_65535_" + writer + ".xlsx");
  if (!fs::exists(path)) {
    const std::string command =
        std::string("/usr/bin/python3 '") + E2X_SCRIPTS_DIR +
        "/make_xlsx_bench_data.py' --rows 65535 --writer " + writer + " '" +
        path.string() + "'";
    if (std::system(command.c_str()) != 0) return "";
  }
  return path.string();
}

void ScanPart(benchmark::State& state, const std::string& writer,
              const std::string& part, bool fast) {
  const std::string path = Workbook(writer);
  if (path.empty()) {
    state.SkipWithError("no workbook (soffice missing?)");
    return;
  }
  const std::string bytes = bench::Slurp(path);
  const importer::ZipArchive zip(bytes);
  std::string xml;  // ReadAll holds small parts only
  zip.ReadChunks(part, [&xml](std::string_view piece) { xml.append(piece); });
  for (auto _ : state) {
    Counting counting;
    if (fast) {
      importer::xlsx::ScanXml(xml, counting);
    } else {
      importer::xlsx::ParseXml(xml, part, counting);
    }
    benchmark::DoNotOptimize(counting.count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(xml.size()));
}

// The shared strings read as the import reads them: scanner first.
void BM_ReadSharedStrings(benchmark::State& state, const std::string& writer) {
  const std::string path = Workbook(writer);
  if (path.empty()) {
    state.SkipWithError("no workbook (soffice missing?)");
    return;
  }
  const std::string bytes = bench::Slurp(path);
  const importer::ZipArchive zip(bytes);
  for (auto _ : state) {
    const importer::xlsx::SharedStrings strings =
        importer::xlsx::ReadSharedStringsSequentially(zip,
                                                      "xl/sharedStrings.xml");
    benchmark::DoNotOptimize(strings.size());
  }
}

#define E2X_SCAN_BENCH(writer, name, part)                                    \
  BENCHMARK_CAPTURE(ScanPart, writer##_##name##_expat, #writer, part, false)  \
      ->Unit(benchmark::kMillisecond);                                        \
  BENCHMARK_CAPTURE(ScanPart, writer##_##name##_scanner, #writer, part, true) \
      ->Unit(benchmark::kMillisecond);

E2X_SCAN_BENCH(libreoffice, sheet, "xl/worksheets/sheet1.xml")
E2X_SCAN_BENCH(libreoffice, strings, "xl/sharedStrings.xml")
E2X_SCAN_BENCH(direct, sheet, "xl/worksheets/sheet1.xml")
E2X_SCAN_BENCH(direct, strings, "xl/sharedStrings.xml")
BENCHMARK_CAPTURE(BM_ReadSharedStrings, libreoffice, "libreoffice")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
