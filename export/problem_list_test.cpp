/*
 * Compares whole CSV texts byte for byte, so that the order of the lines, the quoting, the
 * byte-order mark and the line ends are checked together. The small table is built to reach the
 * lookups' edge cases: empty cells, missing headings and cells outside it.
 */
#include "export/problem_list.h"

#include <gtest/gtest.h>

namespace exporter {
namespace {

using conversion::NoticeKind;
using conversion::ProblemCell;
using conversion::RecordTable;

// A heading row and two records, the second with an empty name.
RecordTable SmallTable() {
  // Three rows and 15 columns; SetCell takes the column first, then the row, both from 0. Most
  // headings stay empty, so column 6 must fall back to its usual one.
  RecordTable table(3, 15);
  table.SetCell(0, 0, "姓名");
  table.SetCell(2, 0, "证件号码");
  table.SetCell(0, 1, "张伟");
  table.SetCell(2, 1, "110101199003071234");
  table.SetCell(5, 1, "汉");
  table.SetCell(2, 2, "1,2\"3");
  return table;
}

TEST(ProblemListTest, ProblemsNoticesAndHintsWithTheirRecords) {
  const std::vector<std::string> report = {"导入的EXECL文件数据出错：",
                                           "第3行，第1列，A3数据为空！",
                                           "……另有5个问题未列出。"};
  // The empty cell at index 2 sends the closing report line to the end of the list, after the
  // notices.
  const std::vector<ProblemCell> cells = {{}, {3, 1}, {}};
  const std::vector<conversion::Notice> notices = {
      {NoticeKind::kRowsNotRead, "第5行以下还有1行含数据，没有导入", {{9, 0}}},
      {NoticeKind::kColumnNotRead, "P列有1个单元格含数据", {{2, 16}}},
      {NoticeKind::kOtherSheet, "工作表“a,b”也含数据", {}},
      {NoticeKind::kLabel, "民族“汉”不在代码表中，应为“汉族”", {{2, 6}}},
  };
  // Column 16 lies outside the table, so both its heading and its content must come from here.
  const std::vector<conversion::UnreadCell> unread = {{{2, 16}, "备注"},
                                                      {{1, 16}, "附加"}};
  EXPECT_EQ(
      ProblemListCsv(SmallTable(), report, cells, notices, unread),
      "\xEF\xBB\xBF"
      "行,列,单元格,列名,姓名,证件号码,单元格内容,问题,类别\r\n"
      "3,1,A3,姓名,,\"1,2\"\"3\",,第3行，第1列，A3数据为空！,问题\r\n"
      "9,,,,,,,第5行以下还有1行含数据，没有导入,未导入\r\n"
      "2,16,P2,附加,张伟,110101199003071234,备注,P列有1个单元格含数据,"
      "未导入\r\n"
      ",,,,,,,\"工作表“a,b”也含数据\",未导入\r\n"
      "2,6,F2,民族,张伟,110101199003071234,汉,民族“汉”不在代码表中，应为“汉族”,"
      "提示\r\n"
      ",,,,,,,……另有5个问题未列出。,问题\r\n");
}

TEST(ProblemListTest, EmptyListIsTheColumnsLineAndSuffixIsAddedOnce) {
  // With a default table and no entries, the columns line must still be written.
  EXPECT_EQ(ProblemListCsv(RecordTable(), {}, {}, {}),
            "\xEF\xBB\xBF行,列,单元格,列名,姓名,证件号码,单元格内容,问题,"
            "类别\r\n");
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {{"/tmp/问题", "/tmp/问题.csv"},
               {"/tmp/a.CSV", "/tmp/a.CSV"},
               {"a.csv.txt", "a.csv.txt.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(WithCsvSuffix(c.chosen), c.saved);
  }
}

}  // namespace
}  // namespace exporter
