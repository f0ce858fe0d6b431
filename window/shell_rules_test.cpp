/*
 * Compares the exact strings, counts and cells that the window's text rules return with
 * expectations written out by hand. The tests fill a StatusFacts, a list of notices or a report
 * themselves and call one or two rules on it, so they need no window or workbook. Most tables of
 * cases go through one loop that names the running case in the failure output. Chinese wording is
 * spelled out in the expectations, so a change of wording in the rules must be repeated here.
 */
#include "window/shell_rules.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace window {
namespace {

TEST(WithFullStopTest, AppendsOnlyAfterCharactersAboveFullStop) {
  struct Case {
    std::string message;
    std::string shown;
  };
  // The full stop is 0x2E. Newline (0x0A), blank (0x20) and the signs marked below lie under it
  // and stay as they are, while the slash and the digit 7 (0x37) gain a full stop. An empty
  // message has no last character and stays empty.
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

TEST(ProblemCountTest, CountsTheListedAndTheUnlisted) {
  using conversion::ProblemCell;
  // The first line is the report's heading. It gets an empty ProblemCell and does not count, so
  // the two lines make one problem.
  const std::vector<std::string> listed = {"导入的EXECL文件数据出错：",
                                           "第2行，第1列，A2数据为空！"};
  EXPECT_EQ(ProblemCount(listed, {{}, {2, 1}}), 1u);
  std::vector<std::string> bounded = listed;
  // The closing line names no cell but carries a number too large for 32 bits. With the one
  // problem listed, 12345678901 becomes 12345678902.
  bounded.push_back("……另有12345678901个问题未列出。");
  EXPECT_EQ(ProblemCount(bounded, {{}, {2, 1}, {}}), 12345678902u);
  EXPECT_EQ(ProblemCount({}, {}), 0u);
  // Lines without a cell keep their place as nullopt, so an index into the result is still an
  // index into the report.
  EXPECT_EQ(ReportCells({{}, {2, 1}}),
            (std::vector<std::optional<conversion::SheetCell>>{
                std::nullopt, conversion::SheetCell{2, 1}}));
}

TEST(StatusLinesTest, BeforeAndAfterEachStep) {
  // Facts left at their defaults have no problem count, which reads as not checked yet, unlike a
  // count of 0.
  StatusFacts facts;
  EXPECT_EQ(StatusLines(facts),
            (std::vector<std::string>{"未打开工作簿", "记录 0 条，未校验",
                                      "提示 0 条（Ctrl+I）", "未保存"}));
  facts.workbook = "名单.xls";
  facts.records = 65535;
  facts.problems = 12;
  facts.notices = 3;
  facts.current_cell = "B10";
  facts.saved = "/home/user/名单.xml";
  EXPECT_EQ(StatusLines(facts),
            (std::vector<std::string>{"名单.xls", "记录 65535 条，问题 12 处",
                                      "提示 3 条（Ctrl+I），单元格 B10",
                                      "已保存：/home/user/名单.xml"}));
}

TEST(StatusLinesTest, TheLastLineTellsTheLatestOfFailedChangedAndSaved) {
  StatusFacts facts;
  facts.workbook = "名单.xls";
  facts.saved = "/home/user/名单.xml";
  struct Case {
    std::string sheet;
    std::string failed;
    bool changed;
    std::string first;
    std::string last;
  };
  // The saved path is set in all four cases. The last two therefore show the precedence: a change
  // on disk hides the saved path, and a failed open hides both.
  const std::vector<Case> cases = {
      {"", "", false, "名单.xls", "已保存：/home/user/名单.xml"},
      {"报名表", "", false, "名单.xls（工作表“报名表”）",
       "已保存：/home/user/名单.xml"},
      {"", "", true, "名单.xls", "工作簿已更改，按 F5 重新导入"},
      {"", "坏.xls", true, "名单.xls", "未能打开：坏.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    facts.sheet = c.sheet;
    facts.failed = c.failed;
    facts.changed = c.changed;
    const std::vector<std::string> lines = StatusLines(facts);
    // Asserted, not expected, because the reads of lines[0] and lines[3] below would run past a
    // shorter vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], c.first);
    EXPECT_EQ(lines[3], c.last);
  }
}

TEST(NoticeEntriesTest, ANoticeOfSeveralCellsListsEachBelowIt) {
  using conversion::Notice;
  using conversion::NoticeKind;
  const std::vector<NoticeEntry> entries =
      NoticeEntries({{NoticeKind::kOtherSheet, "工作表“B”也含数据", {}},
                     {NoticeKind::kErrorValue, "错误值", {{2, 3}}},
                     {NoticeKind::kLabel, "“汉”", {{4, 6}, {9, 6}}}});
  // Three notices give five entries: the first two take one each, and the third takes one plus a
  // line for F4 and a line for F9.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].text, "工作表“B”也含数据");
  EXPECT_FALSE(entries[0].cell.has_value());
  EXPECT_EQ(entries[1].text, "错误值：C2");
  EXPECT_EQ(entries[1].cell, (conversion::SheetCell{2, 3}));
  EXPECT_EQ(entries[2].text, "“汉”：F4、F9");
  // The entry of a notice with several cells leads to the first of them, row 4 of column 6.
  EXPECT_EQ(entries[2].cell, (conversion::SheetCell{4, 6}));
  EXPECT_EQ(entries[4].text, "    F9");
  EXPECT_EQ(entries[4].cell, (conversion::SheetCell{9, 6}));
}

TEST(UnreadWarningTest, OnlyForRowsAndColumnsNotRead) {
  using conversion::NoticeKind;
  EXPECT_FALSE(UnreadWarning({{NoticeKind::kOtherSheet, "s", {}},
                              {NoticeKind::kLabel, "l", {{2, 6}}}})
                   .has_value());
  // Five of the six notices are about unread data. The box lists the first three and stands "……"
  // for R and S.
  const std::optional<std::string> warning =
      UnreadWarning({{NoticeKind::kOtherSheet, "s", {}},
                     {NoticeKind::kRowsNotRead, "rows", {{5, 1}}},
                     {NoticeKind::kColumnNotRead, "P", {{1, 16}}},
                     {NoticeKind::kColumnNotRead, "Q", {{1, 17}}},
                     {NoticeKind::kColumnNotRead, "R", {{1, 18}}},
                     {NoticeKind::kColumnNotRead, "S", {{1, 19}}}});
  EXPECT_EQ(warning,
            "工作簿中有数据没有导入：\nrows：A5\nP：P1\nQ：Q1\n……\n"
            "单击状态栏或按 Ctrl+I 查看全部提示。");
}

TEST(CheckedWarningTest, IdentityHintsAndDataNotReadAfterAPassingCheck) {
  using conversion::NoticeKind;
  const conversion::Notice unread_rows{NoticeKind::kRowsNotRead, "行", {}};
  const conversion::Notice unread_column{NoticeKind::kColumnNotRead, "列", {}};
  const conversion::Notice id{NoticeKind::kIdNumber, "号", {{2, 3}}};
  const conversion::Notice same{NoticeKind::kIdSamePerson, "同", {{3, 3}}};
  const conversion::Notice lost{NoticeKind::kLongNumber, "丢", {{4, 3}}};
  // A full-width hint counts as an identity number hint in column 3 but not in column 13, so the
  // longest case below has four such hints among its six notices.
  const conversion::Notice wide_id{NoticeKind::kFullWidth, "全", {{5, 3}}};
  const conversion::Notice wide_mobile{NoticeKind::kFullWidth, "全", {{5, 13}}};
  const conversion::Notice label{NoticeKind::kLabel, "标", {{5, 6}}};
  const std::string tail =
      "\n提示列表随后打开；以后单击状态栏或按 Ctrl+I 也可查看。";
  struct Case {
    const char* what;
    std::vector<conversion::Notice> notices;
    std::optional<std::string> text;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"other hints only", {wide_mobile, label}, std::nullopt},
      {"identity hints of every kind",
       {id, same, lost, wide_id, wide_mobile, label},
       "已生成XML，但以下数据需要核对：\n身份证号提示 4 条" + tail},
      {"data not read",
       {unread_rows, unread_column, label},
       "已生成XML，但以下数据需要核对：\n没有导入的数据 2 处" + tail},
      {"both",
       {unread_rows, id},
       "已生成XML，但以下数据需要核对：\n身份证号提示 1 条\n没有导入的数据 1 "
       "处" +
           tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckedWarning(c.notices), c.text);
  }
}

TEST(StatusLinesTest, IdentityHintsCountedApart) {
  StatusFacts facts;
  facts.workbook = "a.xls";
  facts.records = 3;
  facts.problems = 0;
  facts.notices = 5;
  facts.id_hints = 2;
  facts.current_cell = "C3";
  // The first number is what remains once the identity hints are taken out: 5 - 2 = 3.
  EXPECT_EQ(StatusLines(facts)[2],
            "提示 3 条，身份证号 2 条（Ctrl+I），单元格 C3");
  facts.id_hints = 0;
  EXPECT_EQ(StatusLines(facts)[2], "提示 5 条（Ctrl+I），单元格 C3");
}

}  // namespace
}  // namespace window
