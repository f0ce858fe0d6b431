// Whole excel2xml processes, each a fresh process as an
// operator's batch job starts it: loading, reading, converting, writing.
// Targets: 1,000 records as .xls within 6 ms and as .xlsx within 10 ms;
// the largest sheets (65,535 records) as below; `excel2xml --version` shows
// what starting alone costs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_data.h"

extern char** environ;

namespace {

// Runs excel2xml with `arguments`, its output to a file; false when it
// could not run or did not convert.
bool Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string tool = E2X_EXCEL2XML;
  argv.push_back(tool.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Process(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    if (!Run(args)) {
      state.SkipWithError("excel2xml failed");
      return;
    }
  }
}

std::string Output() {
  return (std::filesystem::path(E2X_BENCH_DATA_DIR) / "process_bench.xml")
      .string();
}

void BM_Version(benchmark::State& state) { Process(state, {"--version"}); }
BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Xls1000Records(benchmark::State& state) {
  Process(state, {"-o", Output(),
                  bench::GeneratedFile("records_1000.xls",
                                       "make_bench_workbooks.py", "", 1000)});
}
BENCHMARK(BM_Xls1000Records)->Unit(benchmark::kMillisecond)->UseRealTime();

// excel2xml on `records` records as LibreOffice writes them in `extension`.
void LibreOfficeWorkbook(benchmark::State& state, int records,
                         const std::string& extension) {
  const std::string path = bench::SofficeConverted(
      bench::GeneratedFile("records_" + std::to_string(records) + ".xls",
                           "make_bench_workbooks.py", "", records),
      extension);
  if (path.empty()) {
    state.SkipWithError("soffice could not write the workbook");
    return;
  }
  Process(state, {"-o", Output(), path});
}

void BM_Xlsx1000RecordsLibreOffice(benchmark::State& state) {
  LibreOfficeWorkbook(state, 1000, "xlsx");
}
BENCHMARK(BM_Xlsx1000RecordsLibreOffice)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The largest .xls sheet: within 0.15 s on one processor (taskset -c 0).
void BM_Xls65535RecordsLibreOffice(benchmark::State& state) {
  LibreOfficeWorkbook(state, 65535, "xls");
}
BENCHMARK(BM_Xls65535RecordsLibreOffice)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// As .xlsx and .ods: within 0.45 s on one processor, 0.15 s on 16.
void BM_Xlsx65535RecordsLibreOffice(benchmark::State& state) {
  LibreOfficeWorkbook(state, 65535, "xlsx");
}
BENCHMARK(BM_Xlsx65535RecordsLibreOffice)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Ods65535RecordsLibreOffice(benchmark::State& state) {
  LibreOfficeWorkbook(state, 65535, "ods");
}
BENCHMARK(BM_Ods65535RecordsLibreOffice)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
