// The marked workbook of a workbook with a problem in every record: the
// check's report, then the workbook written (comments, fills, the problem
// sheet with its links). The whole-process peak memory is measured by
// bench/marked_memory.sh. BM_LibraryAlone writes the same cells, a comment
// for each report line and the list's lines with their links straight
// through libxlsxwriter, with nothing of the marked workbook's own (nor the
// hints): about the least time the library leaves it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/build_xml.h"
#include "conversion/hints.h"
#include "export/marked_workbook.h"
#include "export/xlsx_file.h"
#include "export/xlsx_library.h"

namespace {

// BuildXML and WriteMarkedWorkbook get the same year, so the check and the marked workbook agree
// on it whatever the clock says.
constexpr int kYear = 2026;

// `records` records under a heading row, each with a mobile number one
// digit short: one problem a record.
conversion::RecordTable ProblemInEveryRow(int records) {
  // The constructor takes rows first, then columns, while SetCell and Cell take the column first.
  // The extra row holds the headings, so record r sits in table row r.
  conversion::RecordTable table(records + 1, 15);
  const char* kHeadings[] = {"姓名",     "证件类型",   "证件号码", "性别",
                             "出生日期", "民族",       "政治面貌", "文化程度",
                             "毕业学校", "户籍所在地", "通信地址", "联系电话",
                             "移动电话", "邮政编码",   "电子邮件"};
  for (int c = 0; c < 15; ++c) table.SetCell(c, 0, kHeadings[c]);
  for (int r = 1; r <= records; ++r) {
    // At most 8 digits: the zero padding below computes 8 - n.size() unsigned, which would wrap
    // for a longer number. The largest run, 1048575, has 7.
    const std::string n = std::to_string(r);
    // Values stand in the order of kHeadings, and there must be 15 of them, as the copying loop
    // indexes the vector unchecked.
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
    // The check and the hints are inside the timed loop, so the time covers them as well as the
    // writing; BM_LibraryAlone runs BuildXML before its loop.
    const conversion::BuildXMLResult result =
        conversion::BuildXML(table, kYear);
    // A document means that the check found nothing to report, so there would be no problems to
    // mark.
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

void BM_LibraryAlone(benchmark::State& state) {
  const conversion::RecordTable table =
      ProblemInEveryRow(static_cast<int>(state.range(0)));
  const conversion::BuildXMLResult result = conversion::BuildXML(table, kYear);
  const std::string path =
      (std::filesystem::temp_directory_path() / "e2x_bench_library.xlsx")
          .string();
  const exporter::XlsxLibrary& x = exporter::Xlsx();
  for (auto _ : state) {
    exporter::WriteXlsxFile(path, true, [&](lxw_workbook* workbook) {
      lxw_format* text = x.workbook_add_format(workbook);
      // "@" is the text number format, which keeps long digit strings from being treated as
      // numbers when a cell is edited.
      x.format_set_num_format(text, "@");
      lxw_format* red = x.workbook_add_format(workbook);
      x.format_set_num_format(red, "@");
      x.format_set_pattern(red, LXW_PATTERN_SOLID);
      // With a solid pattern and no foreground colour set, the library uses this background colour
      // as the visible fill.
      x.format_set_bg_color(red, 0xFFC7CE);
      lxw_worksheet* sheet = x.workbook_add_worksheet(workbook, "records");
      lxw_worksheet* list = x.workbook_add_worksheet(workbook, "list");
      // Zeroed first, so that options not set here keep the library's defaults; width and height
      // are in pixels.
      lxw_comment_options options{};
      options.author = const_cast<char*>("bench");
      options.width = 320;
      options.height = 120;
      std::string cell;
      // Declared outside the row loop, so rows and report entries are walked together in one pass.
      // Entry 0 is passed over here and in the list below.
      size_t line = 1;
      for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColumnCount(); ++c) {
          cell.assign(table.Cell(c, r));
          if (cell.empty()) continue;
          x.worksheet_write_string(sheet, r, c, cell.c_str(), text);
        }
        // Needs entries in ascending sheet_row, since one that does not match holds back those
        // after it. sheet_row and column count from 1: an entry at row 2, column 13 is taken at r
        // = 1 and gives c = 12.
        for (; line < result.cells.size() &&
               result.cells[line].sheet_row == r + 1;
             ++line) {
          const int c = result.cells[line].column - 1;
          cell.assign(table.Cell(c, r));
          // This second write to the cell replaces the plain one above, so the value stays and the
          // format becomes red.
          x.worksheet_write_string(sheet, r, c, cell.c_str(), red);
          x.worksheet_write_comment_opt(sheet, r, c, result.lines[line].c_str(),
                                        &options);
        }
      }
      for (size_t i = 1; i < result.cells.size(); ++i) {
        const conversion::ProblemCell at = result.cells[i];
        // Must precede the subtractions below, which turn row and column into table indexes. A
        // skipped entry leaves its list row blank, as the row number is the entry's index.
        if (!at.NamesACell()) continue;
        const lxw_row_t row = static_cast<lxw_row_t>(i);
        const std::string address =
            conversion::CellAddress({at.sheet_row, at.column});
        x.worksheet_write_number(list, row, 0, at.sheet_row, nullptr);
        x.worksheet_write_number(list, row, 1, at.column, nullptr);
        // The quoted name must match the sheet added above as "records", or the link leads
        // nowhere.
        const std::string url = "internal:'records'!" + address;
        // Excel allows 65,530 links a worksheet; later entries still get their other columns,
        // without the link.
        if (i < 65530) {
          x.worksheet_write_url_opt(list, row, 2, url.c_str(), nullptr,
                                    address.c_str(), nullptr);
        }
        const int r = at.sheet_row - 1;
        // Column and row pairs: the problem column's heading, the record's first and third
        // columns, and the reported value. For row 2, column 13 they are {12, 0}, {0, 1}, {2, 1}
        // and {12, 1}, written to list columns 3 to 6.
        const int fields[][2] = {
            {at.column - 1, 0}, {0, r}, {2, r}, {at.column - 1, r}};
        for (int c = 0; c < 4; ++c) {
          cell.assign(table.Cell(fields[c][0], fields[c][1]));
          x.worksheet_write_string(list, row, 3 + c, cell.c_str(), nullptr);
        }
        x.worksheet_write_string(list, row, 7, result.lines[i].c_str(),
                                 nullptr);
        x.worksheet_write_string(list, row, 8, "kind", nullptr);
      }
    });
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LibraryAlone)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
