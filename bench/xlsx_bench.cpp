// Reading large .xlsx workbooks into the record table. The workbooks are
// generated on first use into E2X_BENCH_DATA_DIR by
// scripts/make_xlsx_bench_data.py: 65,535 records written by openpyxl, and
// 1,000,000 records written by the script's own faster package writer.
// Targets: 65,535 records within 500 ms; 1,000,000 within 8 s, with peak
// memory within 1.5 GB, measured on the command-line tool as
//   /usr/bin/time -v build/cli/excel2xml --table FILE > /dev/null
// with FILE build/bench/data/records_1000000_direct.xlsx.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/bench_data.h"
#include "conversion/record_table.h"
#include "import/worksheet_import.h"

namespace {

// The path of the generated workbook of `rows` records, written if absent.
std::string BenchWorkbook(int rows, const char* writer) {
  const std::filesystem::path dir(E2X_BENCH_DATA_DIR);
  std::filesystem::create_directories(dir);
  const std::filesystem::path path =
      dir / ("records_" + std::to_string(rows) + "_" + writer + ".xlsx");
  if (!std::filesystem::exists(path)) {
    std::cerr << "writing " << path << " (" << writer << ") ...\n";
    const std::string command =
        std::string("/usr/bin/python3 '") + E2X_SCRIPTS_DIR +
        "/make_xlsx_bench_data.py' --rows " + std::to_string(rows) +
        " --writer " + writer + " '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) return "";
  }
  return path.string();
}

void ImportRecords(benchmark::State& state, int rows, const char* writer) {
  const std::string path = BenchWorkbook(rows, writer);
  if (path.empty()) {
    state.SkipWithError("could not write the benchmark workbook");
    return;
  }
  for (auto _ : state) {
    const conversion::RecordTable table = importer::ImportWorkbook(path);
    if (table.RowCount() != rows + 1) {
      state.SkipWithError("wrong row count");
      return;
    }
    benchmark::DoNotOptimize(table.Cell(0, rows));
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}

void BM_Xlsx65535RecordsOpenpyxl(benchmark::State& state) {
  ImportRecords(state, 65535, "openpyxl");
}
BENCHMARK(BM_Xlsx65535RecordsOpenpyxl)->Unit(benchmark::kMillisecond);

void BM_Xlsx65535RecordsSharedStrings(benchmark::State& state) {
  ImportRecords(state, 65535, "direct");
}
BENCHMARK(BM_Xlsx65535RecordsSharedStrings)->Unit(benchmark::kMillisecond);

// 65,535 records as LibreOffice writes them (converted on first use from
// the generated .xls with soffice): a shared string table of 87 MB and a
// sheet of 48 MB. Targets, measured on the whole process as well
// (scripts/time_excel2xml.sh): 0.45 s on one processor
// (taskset -c 0 build/bench/xlsx_bench), 0.15 s on 16.
void BM_Xlsx65535RecordsLibreOffice(benchmark::State& state) {
  const std::string xls = bench::GeneratedFile(
      "records_65535.xls", "make_bench_workbooks.py", "", 65535);
  const std::string path = bench::SofficeConverted(xls, "xlsx");
  if (path.empty()) {
    state.SkipWithError("soffice could not write the workbook");
    return;
  }
  for (auto _ : state) {
    const conversion::RecordTable table = importer::ImportWorkbook(path);
    benchmark::DoNotOptimize(table.RowCount());
  }
  state.SetItemsProcessed(state.iterations() * 65535);
}
BENCHMARK(BM_Xlsx65535RecordsLibreOffice)->Unit(benchmark::kMillisecond);

void BM_Xlsx1000000Records(benchmark::State& state) {
  ImportRecords(state, 1000000, "direct");
}
BENCHMARK(BM_Xlsx1000000Records)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
