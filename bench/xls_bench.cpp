// Reading record workbooks written by xlwt, and by LibreOffice, into the
// record table. Target: the whole conversion of 65,535 records as
// LibreOffice writes them (excel2xml -o, one process) within 0.15 s on one
// processor, and of 1,000 records within 6 ms; the import is its first part
// (taskset -c 0 build/bench/xls_bench).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_data.h"
#include "import/worksheet_import.h"
#include "import/xls/biff_reader.h"
#include "import/xls/biff_records.h"
#include "import/xls/compound_file.h"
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

// LibreOffice's .xls of the records (written from its .xlsx of them).
void BM_ImportLibreOfficeXls(benchmark::State& state) {
  const std::string path = bench::SofficeConverted(
      bench::SofficeConverted(Workbook(65535), "xlsx"), "xls");
  if (path.empty()) {
    state.SkipWithError("soffice could not write the workbook");
    return;
  }
  for (auto _ : state) {
    const conversion::RecordTable table = importer::ImportWorkbook(path);
    benchmark::DoNotOptimize(table.RowCount());
  }
}
BENCHMARK(BM_ImportLibreOfficeXls)->Unit(benchmark::kMillisecond);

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

// The workbook stream alone, whole and in the runs of sectors a file may
// hold it in (here runs of 32 KB, where LibreOffice writes a few of
// megabytes): the cost of records that cross from one run into the next.
void BM_ReadBiffStream(benchmark::State& state) {
  const std::string bytes = Slurp(Workbook(65535));
  const importer::CompoundFile file(bytes);
  const std::string stream = file.ReadStream("Workbook");
  std::vector<std::string_view> runs;
  const size_t run = state.range(0) == 0 ? stream.size() : 32 << 10;
  for (size_t at = 0; at < stream.size(); at += run) {
    runs.push_back(std::string_view(stream).substr(at, run));
  }
  const importer::BiffStream pieces(runs);
  for (auto _ : state) {
    CountingSink sink;
    importer::ReadBiffWorkbook(pieces, sink);
    benchmark::DoNotOptimize(sink.cells);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(stream.size()));
  state.counters["runs"] = static_cast<double>(runs.size());
}
BENCHMARK(BM_ReadBiffStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
