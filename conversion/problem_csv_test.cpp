/*
 * Pins the exact CSV text that ProblemListCsv makes and the file names that WithCsvSuffix returns.
 */
#include "conversion/problem_csv.h"

#include <gtest/gtest.h>

namespace conversion {
namespace {

TEST(ProblemCsvTest, ProblemsThenNoticesOneLineACell) {
  const std::vector<std::string> report = {
      "导入的EXECL文件数据出错：", "第2行，第1列，A2数据为空！",
      "(第3行，第3列)与(第2行，第3列)重复，C3与C2数据重复！",
      "……另有5个问题未列出。"};
  // Runs parallel to `report`: the heading and the closing bound name no cell, hence nullopt at
  // both ends.
  const std::vector<std::optional<SheetCell>> cells = {
      std::nullopt, SheetCell{2, 1}, SheetCell{3, 3}, std::nullopt};
  // Covers a cell with column 0, which fills only the row field, a notice without cells, and one
  // whose two cells give two lines.
  const std::vector<Notice> notices = {
      {NoticeKind::kRowsNotRead, "以下还有1行", {{9, 0}}},
      {NoticeKind::kOtherSheet, "工作表“a,b”也含数据", {}},
      {NoticeKind::kLabel,
       "民族“汉”不在代码表中，应为“汉族”",
       {{4, 6}, {7, 6}}},
  };
  // Only the ASCII comma in “a,b” forces quotes; the full-width commas do not.
  EXPECT_EQ(
      ProblemListCsv(report, cells, notices),
      "\xEF\xBB\xBF"
      "行,列,单元格,内容,类别\r\n"
      "2,1,A2,第2行，第1列，A2数据为空！,问题\r\n"
      "3,3,C3,(第3行，第3列)与(第2行，第3列)重复，C3与C2数据重复！,问题\r\n"
      ",,,……另有5个问题未列出。,问题\r\n"
      "9,,,以下还有1行,未导入\r\n"
      ",,,\"工作表“a,b”也含数据\",未导入\r\n"
      "4,6,F4,民族“汉”不在代码表中，应为“汉族”,提示\r\n"
      "7,6,F7,民族“汉”不在代码表中，应为“汉族”,提示\r\n");
}

TEST(ProblemCsvTest, QuotesAndSuffix) {
  // "h" takes the heading's place and is left out.
  const std::string csv =
      ProblemListCsv({"h", "a \"b\"\nc"}, {std::nullopt, std::nullopt}, {});
  EXPECT_NE(csv.find(",,,\"a \"\"b\"\"\nc\",问题\r\n"), std::string::npos);
  EXPECT_EQ(WithCsvSuffix("/tmp/问题"), "/tmp/问题.csv");
  EXPECT_EQ(WithCsvSuffix("/tmp/a.CSV"), "/tmp/a.CSV");
  EXPECT_EQ(WithCsvSuffix("a.csv.txt"), "a.csv.txt.csv");
}

}  // namespace
}  // namespace conversion
