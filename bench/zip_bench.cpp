// Inflating the largest part of a workbook through ZipArchive::ReadChunks,
// the way the readers stream sheets and shared strings. The workbook is the
// generated 65,535-record .ods, or the one E2X_ZIP_BENCH_FILE names (e.g. a
// LibreOffice-written .xlsx) when set.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/bench_data.h"
#include "import/zip/zip_archive.h"

namespace {

std::string WorkbookPath() {
  if (const char* named = std::getenv("E2X_ZIP_BENCH_FILE")) return named;
  return bench::GeneratedFile("records_65535.ods", "make_ods_fixtures.py",
                              "--bench ", 65535);
}

void BM_ReadChunksLargestEntry(benchmark::State& state) {
  const std::string bytes = bench::Slurp(WorkbookPath());
  const importer::ZipArchive zip(bytes);
  std::string largest;
  for (const std::string& name : zip.Names()) {
    if (largest.empty() || zip.DeclaredSize(name) > zip.DeclaredSize(largest)) {
      largest = name;
    }
  }
  uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    zip.ReadChunks(largest, [&](std::string_view piece) {
      total += piece.size();
      benchmark::DoNotOptimize(piece.data());
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
  state.SetLabel(largest);
}
BENCHMARK(BM_ReadChunksLargestEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
