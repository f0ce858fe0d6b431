#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "conversion/check_field.h"
#include "conversion/notices.h"
#include "conversion/record_table.h"

namespace exporter {

// The sheet's text of a cell: of the record table where it holds the
// cell, else of the cells the import did not read.
class SheetTexts {
 public:
  SheetTexts(const conversion::RecordTable& table,
             const std::vector<conversion::UnreadCell>& unread);
  // The text of the cell in 1-based `row` and `column`; empty for none.
  std::string_view At(int row, int column) const;
  // The heading of 1-based `column`: the sheet's, or, where its heading
  // cell is empty, the usual one of the first 15 columns.
  std::string_view Heading(int column) const;

 private:
  const conversion::RecordTable& table_;
  std::unordered_map<uint64_t, std::string_view> unread_;
};

// One line of the problem list: a problem line of the report, or a cell
// of a notice or hint (a notice without cells: one line naming none).
struct ProblemEntry {
  conversion::SheetCell cell;  // row 0: names no cell
  std::string_view message;    // a view of the report's line or notice's
  std::string_view kind;       // "问题", "未导入" or "提示"
};

// The list's lines: the report's problem lines in order (its heading left
// out), then the cells of each notice and hint, then the report's bound
// line, which names no cell, when there is one. `report_cells` gives the cell
// each report line names, index for index.
std::vector<ProblemEntry> ProblemEntries(
    const std::vector<std::string>& report,
    const std::vector<conversion::ProblemCell>& report_cells,
    const std::vector<conversion::Notice>& notices);

// The fields of an entry's line, in the order of kListColumns.
std::vector<std::string> EntryFields(const ProblemEntry& entry,
                                     const SheetTexts& texts);
// The same into `fields`, whose strings keep their room from line to line.
void EntryFields(const ProblemEntry& entry, const SheetTexts& texts,
                 std::vector<std::string>& fields);

// The problem list as CSV for a spreadsheet to open: UTF-8 with a
// byte-order mark, CR LF after every line, the columns line (行, 列, 单元格,
// 列名, 姓名, 证件号码, 单元格内容, 问题, 类别), then one line for each
// entry, the names, numbers and cell text taken from `table` (and the
// cells not read).
std::string ProblemListCsv(
    const conversion::RecordTable& table,
    const std::vector<std::string>& report,
    const std::vector<conversion::ProblemCell>& report_cells,
    const std::vector<conversion::Notice>& notices,
    const std::vector<conversion::UnreadCell>& unread = {});

// `path` with ".csv" appended unless it already ends so (in any letter case).
std::string WithCsvSuffix(std::string path);

}  // namespace exporter
