#include "window/shell_rules.h"

#include <optional>
#include <string>
#include <vector>

#include "conversion/build_xml.h"
#include "conversion/record_table.h"
#include "gtest/gtest.h"

namespace window {
namespace {

TEST(WithFullStopTest, AppendsOnlyAfterCharactersAboveFullStop) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Stream write error", "Stream write error."},
      {"ends in a full stop.", "ends in a full stop."},
      {"", ""},
      {"dash -", "dash -"},        // 0x2D
      {"comma ,", "comma ,"},      // 0x2C
      {"paren (x)", "paren (x)"},  // 0x29
      {"slash /", "slash /."},     // 0x2F
      {"digit 7", "digit 7."},
      {"trailing blank ", "trailing blank "},
      {"line\n", "line\n"},
      {"无法打开文件“a.xls”：No such file or directory",
       "无法打开文件“a.xls”：No such file or directory."},
      // Every character beyond ASCII is above the full stop, a full-width
      // exclamation mark included.
      {"数据出错！", "数据出错！."},
      {"引号”", "引号”."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(WithFullStop(c.message), c.shown);
  }
}

TEST(ProblemCellOfLineTest, ReadsRowAndColumnOfReportLines) {
  struct Case {
    std::string line;
    std::optional<ProblemCell> cell;
  };
  const std::vector<Case> cases = {
      {"第2行，第1列，A2数据为空！", ProblemCell{2, 1}},
      {"第65536行，第13列，M65536移动电话长度应该是11位数字！",
       ProblemCell{65536, 13}},
      {"(第9行，第3列)与(第4行，第3列)重复，C9与C4数据重复！",
       ProblemCell{9, 3}},
      {"导入的EXECL文件数据出错：", std::nullopt},
      {"<?xml version=\"1.0\" encoding=\"GBK\" ?>", std::nullopt},
      {"", std::nullopt},
      {"第行，第1列，", std::nullopt},
      {"第2行，第列，", std::nullopt},
      {"第2行第1列，", std::nullopt},
      {"第0行，第1列，", std::nullopt},
      {"第2行，第1列", std::nullopt},
      {"第9999999999行，第1列，", std::nullopt},
      {"(第9行，第3列", std::nullopt},
      {" 第2行，第1列，", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<ProblemCell> cell = ProblemCellOfLine(c.line);
    ASSERT_EQ(cell.has_value(), c.cell.has_value());
    if (cell) {
      EXPECT_EQ(cell->sheet_row, c.cell->sheet_row);
      EXPECT_EQ(cell->column, c.cell->column);
    }
  }
}

// Every problem line the conversion writes names the cell it is about.
TEST(ProblemCellOfLineTest, NamesTheCellOfEveryConversionProblem) {
  conversion::RecordTable table(4, 15);
  const std::vector<std::string> good = {
      "张伟",        "身份证",     "110101199003071234",
      "男",          "1990-03-07", "汉族",
      "群众",        "本科",       "学校",
      "北京",        "地址",       "",
      "13800138000", "100010",     ""};
  for (int r = 1; r < 4; ++r) {
    for (int c = 0; c < 15; ++c) table.SetCell(c, r, good[c]);
  }
  table.SetCell(0, 1, "");             // row 2, column 1: empty name
  table.SetCell(12, 2, "1380013800");  // row 3, column 13: short mobile
  table.SetCell(2, 2, "1");            // row 3, column 3
  table.SetCell(2, 3, "1");            // row 4 repeats row 3's number
  table.SetCell(7, 3, "XYZ");          // row 4, column 8: no such label
  const std::vector<std::string> lines = conversion::BuildXML(table, 2024);
  ASSERT_FALSE(conversion::IsXmlDocument(lines));
  std::vector<std::pair<int, int>> named;
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::optional<ProblemCell> cell = ProblemCellOfLine(lines[i]);
    ASSERT_TRUE(cell.has_value());
    named.emplace_back(cell->sheet_row, cell->column);
  }
  const std::vector<std::pair<int, int>> expected = {
      {2, 1}, {3, 13}, {4, 3}, {4, 8}};
  EXPECT_EQ(named, expected);
  EXPECT_FALSE(ProblemCellOfLine(lines[0]).has_value());
}

}  // namespace
}  // namespace window
