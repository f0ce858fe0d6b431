// Reading record workbooks written by xlwt into the record table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_data.h"
#include "import/worksheet_import.h"
#include "import/xls/xls_reader.h"

namespace {

namespace fs = std::filesystem;

// The workbook of `records` records, written on first use by the script.
std::string Workbook(int records) {
  return bench::GeneratedFile("records_" + std::to_string(records) + ".xls",
                              "make_bench_workbooks.py", "", records);
}

using bench::Slurp;

using bench::CountingSink;

// The whole import: file to record table.
void BM_ImportWorkbook(benchmark::State& state) {
  const std::string path = Workbook(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const conversion::RecordTable table = importer::ImportWorkbook(path);
    benchmark::DoNotOptimize(table.RowCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(path)));
  state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ImportWorkbook)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond);

// The .xls reader alone, from bytes in memory to cell values.
void BM_ReadXls(benchmark::State& state) {
  const std::string bytes = Slurp(Workbook(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    CountingSink sink;
    importer::ReadXls(bytes, sink);
    benchmark::DoNotOptimize(sink.cells);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadXls)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
