// Reading record workbooks that LibreOffice saved as .ods into the record
// table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "base/workers.h"
#include "bench/bench_data.h"
#include "import/ods/ods_document.h"
#include "import/ods/ods_reader.h"
#include "import/worksheet_import.h"
#include "import/zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;

// The workbook of `records` records, written on first use by the script.
std::string Workbook(int records) {
  return bench::GeneratedFile("records_" + std::to_string(records) + ".ods",
                              "make_ods_fixtures.py", "--bench ", records);
}

using bench::Slurp;

using bench::CountingSink;

// The whole import: file to record table.
void BM_ImportOds(benchmark::State& state) {
  const std::string path = Workbook(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const conversion::RecordTable table = importer::ImportWorkbook(path);
    benchmark::DoNotOptimize(table.RowCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(path)));
  state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ImportOds)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// 65,535 records as LibreOffice writes them (converted on first use from
// the generated .xls with soffice). Targets as for .xlsx: 0.45 s on one
// processor (taskset -c 0 build/bench/ods_bench), 0.15 s on 16.
void BM_ImportOdsLibreOffice(benchmark::State& state) {
  const std::string xls = bench::GeneratedFile(
      "records_65535.xls", "make_bench_workbooks.py", "", 65535);
  const std::string path = bench::SofficeConverted(xls, "ods");
  if (path.empty()) {
    state.SkipWithError("soffice could not write the workbook");
    return;
  }
  for (auto _ : state) {
    const conversion::RecordTable table = importer::ImportWorkbook(path);
    benchmark::DoNotOptimize(table.RowCount());
  }
}
BENCHMARK(BM_ImportOdsLibreOffice)->Unit(benchmark::kMillisecond);

// The .ods reader alone, from bytes in memory to cell values.
void BM_ReadOds(benchmark::State& state) {
  const std::string bytes = Slurp(Workbook(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    CountingSink sink;
    importer::ReadOds(bytes, sink);
    benchmark::DoNotOptimize(sink.cells);
  }
}
BENCHMARK(BM_ReadOds)->Arg(65535)->Unit(benchmark::kMillisecond);

// The reader on one thread, as on one processor or in a batch lane: the
// table scanner (import/ods/ods_table_scan.h) reads the rows as they are
// inflated.
void BM_ReadOdsOneThread(benchmark::State& state) {
  const std::string bytes = Slurp(Workbook(static_cast<int>(state.range(0))));
  const base::OneThreadScope one_thread;
  for (auto _ : state) {
    CountingSink sink;
    importer::ReadOds(bytes, sink);
    benchmark::DoNotOptimize(sink.cells);
  }
}
BENCHMARK(BM_ReadOdsOneThread)->Arg(65535)->Unit(benchmark::kMillisecond);

// The same content through one parser, as for unusual markup.
void BM_ReadOdsOneParser(benchmark::State& state) {
  const std::string bytes = Slurp(Workbook(static_cast<int>(state.range(0))));
  const importer::ZipArchive zip(bytes);
  for (auto _ : state) {
    CountingSink sink;
    importer::ReadOdsContent(
        [&](const std::function<bool(std::string_view)>& piece) {
          zip.ReadChunks("content.xml",
                         [&](std::string_view chunk) { piece(chunk); });
        },
        "content.xml", /*utf8=*/false, sink);
    benchmark::DoNotOptimize(sink.cells);
  }
}
BENCHMARK(BM_ReadOdsOneParser)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
