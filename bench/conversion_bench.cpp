// Conversion of generated valid records, and the saved-file encoding.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/workers.h"
#include "conversion/build_xml.h"
#include "conversion/hints.h"
#include "conversion/id_number.h"
#include "conversion/saved_file.h"

namespace {

constexpr int kYear = 2026;

// A resident identity number of the province 11: district `district`
// (0..9999), born on 1990-03-`day`, order number `order` (0..999), with its
// check character.
std::string IdNumber(int district, int day, int order) {
  char first17[18];
  std::snprintf(first17, sizeof first17, "11%04d199003%02d%03d",
                district % 10000, day, order % 1000);
  return first17 + std::string(1, conversion::IdCheckCharacter(first17));
}

// A table of `records` valid records under a heading row, with distinct
// identity card numbers that hold with their birthday and sex, and
// realistic Chinese text.
conversion::RecordTable MakeTable(int records) {
  static const char* kNames[] = {"张伟", "王芳", "李娜",
                                 "刘洋", "陈静", "欧阳明月"};
  static const char* kNations[] = {"汉族", "回族", "满族", "维吾尔族", "壮族"};
  static const char* kCultures[] = {"本科", "大专", "硕士", "高中", "初中以下"};
  conversion::RecordTable table(records + 1, 15);
  for (int c = 0; c < 15; ++c) table.SetCell(c, 0, "标题");
  for (int r = 1; r <= records; ++r) {
    const std::string n = std::to_string(r);
    const std::vector<std::string> row = {
        kNames[r % 6],
        "身份证",
        IdNumber(r / 1000, r % 28 + 1, r % 1000),
        r % 2 ? "男" : "女",
        "1990-03-" + std::string(r % 28 + 1 < 10 ? "0" : "") +
            std::to_string(r % 28 + 1),
        kNations[r % 5],
        "共青团员",
        kCultures[r % 5],
        "北京市第" + n + "中学",
        "北京市东城区",
        "北京市东城区东华门大街" + n + "号院3单元",
        "010-6555" + n.substr(0, 4),
        "138" + std::string(8 - n.size(), '0') + n,
        "100010",
        "user" + n + "@example.com"};
    for (int c = 0; c < 15; ++c) table.SetCell(c, r, row[c]);
  }
  return table;
}

void BM_BuildXML(benchmark::State& state) {
  const conversion::RecordTable table =
      MakeTable(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto result = conversion::BuildXML(table, kYear);
    if (!result.document) state.SkipWithError("records did not pass");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildXML)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(65535)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_SavedFileBytes(benchmark::State& state) {
  const auto lines =
      conversion::BuildXML(MakeTable(static_cast<int>(state.range(0))), kYear)
          .lines;
  size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size() + 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(conversion::SavedFileBytes(lines));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SavedFileBytes)->Arg(65535)->Unit(benchmark::kMillisecond);

// Converting straight into the saved file's bytes, as excel2xml -o does.
void BM_BuildXMLSavedBytes(benchmark::State& state) {
  const conversion::RecordTable table =
      MakeTable(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto saved =
        conversion::BuildXML(table, kYear, conversion::XmlForm::kSavedBytes);
    if (saved.saved.empty()) state.SkipWithError("records did not pass");
    benchmark::DoNotOptimize(saved);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildXMLSavedBytes)
    ->Arg(65535)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The same through a sink that drops the parts, as excel2xml -o gives
// them to the output file: on one processor one part's memory serves all.
class DroppingSink : public conversion::SavedSink {
 public:
  bool Take(std::string_view part) override {
    bytes += part.size();
    return true;
  }
  size_t bytes = 0;
};

void BM_BuildXMLToSink(benchmark::State& state) {
  const conversion::RecordTable table =
      MakeTable(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DroppingSink sink;
    auto saved = conversion::BuildXML(table, kYear,
                                      conversion::XmlForm::kSavedBytes, &sink);
    if (!saved.document) state.SkipWithError("records did not pass");
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildXMLToSink)->Arg(65535)->Unit(benchmark::kMillisecond);

// The worst cases of the report: every record's number empty (or all the
// same), which makes every record repeat all those above it, and a sheet of
// one cell a row, where every record has a problem in almost every cell.
// The report lists ErrorList::kMaxListed lines and counts the rest, so
// time and memory stay linear. Targets: 8,000 empty numbers within 0.5 s
// and 150 MB, 1,048,575 one-cell records within 10 s and 1.5 GB (peak
// memory of the run: /usr/bin/time -f %M on --benchmark_filter=...).
void BM_BuildXMLEmptyIds(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  conversion::RecordTable table = MakeTable(records);
  for (int r = 1; r <= records; ++r) table.SetCell(2, r, "");
  for (auto _ : state) {
    auto result = conversion::BuildXML(table, kYear);
    if (result.lines.size() != conversion::ErrorList::kMaxListed + 2)
      state.SkipWithError("the report is not at its bound");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildXMLEmptyIds)
    ->Arg(8000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_BuildXMLOneCellRows(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  conversion::RecordTable table(records + 1, 15);
  table.SetCell(0, 0, "姓名");
  for (int r = 1; r <= records; ++r) {
    table.SetCell(0, r, "人员" + std::to_string(r));
  }
  for (auto _ : state) {
    auto result = conversion::BuildXML(table, kYear);
    if (result.lines.size() != conversion::ErrorList::kMaxListed + 2)
      state.SkipWithError("the report is not at its bound");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildXMLOneCellRows)->Arg(1048575)->Unit(benchmark::kMillisecond);

// The hints over valid records: every cell looked at, none found.
void BM_FindHints(benchmark::State& state) {
  const conversion::RecordTable table =
      MakeTable(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto hints = conversion::FindHints(table, {});
    if (!hints.empty()) state.SkipWithError("hints for valid records");
    benchmark::DoNotOptimize(hints);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindHints)
    ->Arg(65535)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The same given the rows the conversion marked plain, as the batch does.
void BM_FindHintsAfterConversion(benchmark::State& state) {
  const conversion::RecordTable table =
      MakeTable(static_cast<int>(state.range(0)));
  const std::vector<uint8_t> plain_rows =
      conversion::BuildXML(table, kYear, conversion::XmlForm::kSavedBytes)
          .plain_rows;
  for (auto _ : state) {
    auto hints = conversion::FindHints(table, {}, plain_rows);
    if (!hints.empty()) state.SkipWithError("hints for valid records");
    benchmark::DoNotOptimize(hints);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindHintsAfterConversion)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond);

// The label hints' worst case: 100,000 labelled cells (20,000 records of
// five) each holding 2,000 characters that begin like a label and hold
// many of its characters, on one thread: the processor time the hints add
// to a conversion, which --notices=off saves.
void BM_FindHintsLongLabels(benchmark::State& state) {
  const int records = 20000;
  conversion::RecordTable table = MakeTable(records);
  const std::pair<int, std::string> texts[] = {{1, "身份证明"},
                                               {3, "男女性"},
                                               {5, "汉族人"},
                                               {6, "中共党员群众"},
                                               {7, "初中以上"}};
  for (const auto& [c, unit] : texts) {
    std::string text;
    while (text.size() < 2000 * 3) text += unit;
    text.resize(2000 * 3);  // 2,000 characters of three bytes
    for (int r = 1; r <= records; ++r) table.SetCell(c, r, text);
  }
  base::OneThreadScope one_thread;
  for (auto _ : state) {
    auto hints = conversion::FindHints(table, {}, {}, kYear);
    if (hints.empty()) state.SkipWithError("no hints for the labels");
    benchmark::DoNotOptimize(hints);
  }
  state.SetItemsProcessed(state.iterations() * records * 5);
}
BENCHMARK(BM_FindHintsLongLabels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
