// The marked workbook of a workbook with a problem in every record: the
// check's report, then the workbook written (comments, fills, the problem
// sheet with its links). The whole-process peak memory is measured by
// bench/marked_memory.sh.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/build_xml.h"
#include "conversion/hints.h"
#include "export/marked_workbook.h"

namespace {

constexpr int kYear = 2026;

// `records` records under a heading row, each with a mobile number one
// digit short: one problem a record.
conversion::RecordTable ProblemInEveryRow(int records) {
  conversion::RecordTable table(records + 1, 15);
  const char* kHeadings[] = {"姓名",     "证件类型",   "证件号码", "性别",
                             "出生日期", "民族",       "政治面貌", "文化程度",
                             "毕业学校", "户籍所在地", "通信地址", "联系电话",
                             "移动电话", "邮政编码",   "电子邮件"};
  for (int c = 0; c < 15; ++c) table.SetCell(c, 0, kHeadings[c]);
  for (int r = 1; r <= records; ++r) {
    const std::string n = std::to_string(r);
    const std::vector<std::string> row = {
        r % 2 ? "张伟" : "欧阳明月",
        "身份证",
        "11010119900307" + std::string(8 - n.size(), '0') + n,
        r % 2 ? "男" : "女",
        "1990-03-07",
        "汉族",
        "共青团员",
        "本科",
        "北京市第" + n + "中学",
        "北京市东城区",
        "北京市东城区东华门大街" + n + "号",
        "",
        "1380013800",
        "100010",
        "user" + n + "@example.com"};
    for (int c = 0; c < 15; ++c) table.SetCell(c, r, row[c]);
  }
  return table;
}

void BM_MarkedWorkbook(benchmark::State& state) {
  const conversion::RecordTable table =
      ProblemInEveryRow(static_cast<int>(state.range(0)));
  const std::string path =
      (std::filesystem::temp_directory_path() / "e2x_bench_marked.xlsx")
          .string();
  for (auto _ : state) {
    const conversion::BuildXMLResult result =
        conversion::BuildXML(table, kYear);
    if (result.document) state.SkipWithError("the records passed");
    const std::vector<conversion::Notice> hints =
        conversion::FindHints(table, {});
    exporter::WriteMarkedWorkbook(
        path, {table, result.lines, result.cells, hints, {}, kYear});
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarkedWorkbook)
    ->Arg(65535)
    ->Arg(1048575)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
