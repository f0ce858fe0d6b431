/*
 * Drives CheckField with literal cells and compares the converted text, the problem lines and the
 * cells they name with exact expected values. RunCases serves the columns whose result depends on
 * the cell alone, with new lists for each case. The identity card column also depends on the rows
 * above, so its tests build an IdCardList, either grown row by row or made from all numbers at
 * once. The remaining tests use ErrorList, IdCardList and kCodeTable directly for the list bound,
 * the walk over repeats and the row layout that the column rules rest on.
 */
#include "conversion/check_field.h"

#include <gtest/gtest.h>

#include "conversion/code_table.h"

namespace conversion {
namespace {

// Passed to CheckField in place of CurrentYear(), so that the expected birth years do not shift
// with the clock.
constexpr int kYear = 2026;  // valid birth years 1926..2010

// One cell and its full outcome. The order of `lines` counts, because the vectors are compared
// whole.
struct Case {
  int column;
  std::string cell;
  std::string converted;
  std::vector<std::string> lines;  // messages for sheet row 7
};

// Runs each case at sheet row 7, the row written into the expected messages. The fresh, empty
// `ids` means that no case can see a number from another, so repeats need a test of their own.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " cell '" + c.cell +
                 "'");
    ErrorList errors;
    IdCardList ids;
    EXPECT_EQ(CheckField(c.cell, 7, c.column, errors, ids, kYear), c.converted);
    EXPECT_EQ(errors.Lines(), c.lines);
    // Every line must come with its cell: three lines for column 5 expect three copies of {7, 5},
    // and a clean cell expects an empty vector.
    EXPECT_EQ(errors.Cells(),
              std::vector<ProblemCell>(c.lines.size(), {7, c.column}));
  }
}

// Column 5 messages for sheet row 7, in the order in which they are reported: empty, format, year,
// month, day.
const std::string kEmpty5 = "第7行，第5列，E7数据为空！";
const std::string kFormat =
    "第7行，第5列，E7出生日期格式不正确！应为 yyyy-mm-dd ";
const std::string kYearMsg = "第7行，第5列，E7出生年份不正确！";
const std::string kMonth = "第7行，第5列，E7出生月份不正确！";
const std::string kDay = "第7行，第5列，E7出生日期不正确！";

TEST(CheckFieldTest, MandatoryFields) {
  RunCases({
      {1, "", "", {"第7行，第1列，A7数据为空！"}},
      {1, "张伟", "张伟", {}},
      {10, "", "", {"第7行，第10列，J7数据为空！"}},
      {11, "", "", {"第7行，第11列，K7数据为空！"}},
      {11, "北京", "北京", {}},
  });
}

// A label is looked up only within its own column's group and must match whole. A cell that is not
// found comes back unchanged with one problem, and a code such as "1" is not accepted in place of
// its label.
TEST(CheckFieldTest, LabelledFieldsTranslateWholeLabelsOnly) {
  RunCases({
      {2, "身份证", "1", {}},
      {2, "台胞证", "7", {}},
      {2, "男", "男", {"第7行，第2列，B7出错！"}},  // a label of another group
      {4, "男", "1", {}},
      {4, "女", "2", {}},
      {4, "", "", {"第7行，第4列，D7出错！"}},
      {6, "汉族", "1", {}},
      {6, "基诺族", "56", {}},
      {6, "无法认定", "97", {}},
      {6, "外籍入国", "98", {}},
      {6, "1", "1", {"第7行，第6列，F7出错！"}},
      {7, "中共预备党员", "2", {}},
      {7, "群众", "13", {}},
      {8, "初中", "70", {}},
      {8, "初中以下", "80", {}},
      {8,
       "－－－－",
       "－－－－",
       {"第7行，第8列，H7出错！"}},  // separators never match
  });
}

// The parts are judged separately, so one cell can give several lines, and an empty one gives all
// five. The leap-year cases pin the day limit: 29 February passes in 1992 and 2000 but not in
// 1991. In the last case the trailing character brings the length to 10 + 2 = 12, which spoils the
// format while year, month and day still pass.
TEST(CheckFieldTest, Birthday) {
  RunCases({
      {5, "", "", {kEmpty5, kFormat, kYearMsg, kMonth, kDay}},
      {5, "1990-01-01", "1990-01-01", {}},
      {5, "1990-1-1", "1990-1-1", {}},
      {5, "19900101abc", "19900101abc", {kFormat, kFormat}},
      {5, "1990-13-32", "1990-13-32", {kMonth, kDay}},
      {5, "1990/01/01", "1990/01/01", {kFormat, kMonth, kDay}},
      {5, "90-01-01", "90-01-01", {kFormat, kYearMsg, kMonth}},
      // Month and day are 1..12 and 1..31 and the day fits the month.
      {5, "1990-00-00", "1990-00-00", {kMonth, kDay}},
      {5, "1990-02-31", "1990-02-31", {kDay}},
      {5, "1991-02-29", "1991-02-29", {kDay}},
      {5, "1992-02-29", "1992-02-29", {}},
      {5, "2000-02-29", "2000-02-29", {}},
      {5, "1990-04-31", "1990-04-31", {kDay}},
      {5, "1990-12-31", "1990-12-31", {}},
      // Digits only: no signs or blanks.
      {5, "1990-+1-01", "1990-+1-01", {kMonth}},
      {5, "+990-01-01", "+990-01-01", {kYearMsg}},
      // Year range: current year - 100 .. current year - 16.
      {5, "2010-01-01", "2010-01-01", {}},
      {5, "1926-01-01", "1926-01-01", {}},
      {5, "2011-01-01", "2011-01-01", {kYearMsg}},
      {5, "1925-01-01", "1925-01-01", {kYearMsg}},
      // Chinese characters count 2 bytes for the length and the cut.
      {5, "1990-1月1", "1990-1月1", {kMonth, kDay}},
      {5, "1990-01-01日", "1990-01-01日", {kFormat}},
  });
}

// Length is judged before digits, and a cell gets one message at most. Length is counted in GBK
// bytes: three Chinese characters make 6, so they pass the post code's length and fail on digits,
// while six make 12 and fail the mobile number's length. An empty post code is accepted, an empty
// mobile number is not.
TEST(CheckFieldTest, MobileAndPostCode) {
  RunCases({
      {13, "", "", {"第7行，第13列，M7数据为空！"}},
      {13,
       "1234567890",
       "1234567890",
       {"第7行，第13列，M7移动电话长度应该是11位数字！"}},
      {13,
       "1234567890a",
       "1234567890a",
       {"第7行，第13列，M7移动电话应该是11位数字！"}},
      {13, "12345678901", "12345678901", {}},
      {13,
       "+1234567890",
       "+1234567890",
       {"第7行，第13列，M7移动电话应该是11位数字！"}},
      {13,
       "$1234567890",
       "$1234567890",
       {"第7行，第13列，M7移动电话应该是11位数字！"}},
      {13,
       "一二三四五六",
       "一二三四五六",  // 12 bytes in GBK
       {"第7行，第13列，M7移动电话长度应该是11位数字！"}},
      {14, "", "", {}},
      {14, "12345", "12345", {"第7行，第14列，N7邮政编码长度应该是6位数字！"}},
      {14, "12345a", "12345a", {"第7行，第14列，N7邮政编码应该是6位数字！"}},
      {14, "-12345", "-12345", {"第7行，第14列，N7邮政编码应该是6位数字！"}},
      {14, "123456", "123456", {}},
      {14, "一二三", "一二三", {"第7行，第14列，N7邮政编码应该是6位数字！"}},
  });
}

// Numbers outside the table's 15 columns, zero and negative ones included, must pass through as
// quietly as a column without a rule.
TEST(CheckFieldTest, ColumnsWithoutRuleAreUnchanged) {
  RunCases({
      {9, "", "", {}},
      {12, "x", "x", {}},
      {15, "", "", {}},
      {16, "anything", "anything", {}},
      {0, "", "", {}},
      {-3, "a", "a", {}},
  });
}

TEST(CheckFieldTest, RepeatedIdCardNumbersNameEveryEarlierRow) {
  // Sheet rows 2..6: A, B, A, "", A, "" (rows 5 and 7 are empty).
  const std::vector<std::string> numbers = {"A", "B", "A", "", "A", ""};
  // Entry i belongs to sheet row i + 2. An empty number is indexed like the others, so row 7 is
  // reported both as empty and as a repeat of row 5.
  std::vector<std::vector<std::string>> expected = {
      {},
      {},
      {"(第4行，第3列)与(第2行，第3列)重复，C4与C2数据重复！"},
      {"第5行，第3列，C5数据为空！"},
      {"(第6行，第3列)与(第2行，第3列)重复，C6与C2数据重复！",
       "(第6行，第3列)与(第4行，第3列)重复，C6与C4数据重复！"},
      {"第7行，第3列，C7数据为空！",
       "(第7行，第3列)与(第5行，第3列)重复，C7与C5数据重复！"},
  };
  IdCardList ids;
  for (size_t i = 0; i < numbers.size(); ++i) {
    SCOPED_TRACE(i);
    ErrorList errors;
    const int row = static_cast<int>(i) + 2;
    EXPECT_EQ(CheckField(numbers[i], row, 3, errors, ids, kYear), numbers[i]);
    EXPECT_EQ(errors.Lines(), expected[i]);
    // Appended after the check, so the list holds just the rows above while a row is checked.
    ids.Append(numbers[i]);
  }
}

// CheckField adds to the caller's list and leaves what is there, which lets one list gather the
// problems of many cells in order.
TEST(CheckFieldTest, AppendsWithoutTouchingEarlierLines) {
  ErrorList errors;
  errors.Add({2, 1}, "earlier");
  IdCardList ids;
  CheckField("", 3, 1, errors, ids, kYear);
  ASSERT_EQ(errors.Lines().size(), 2u);
  EXPECT_EQ(errors.Lines()[0], "earlier");
  EXPECT_EQ(errors.Cells()[1], (ProblemCell{3, 1}));
}

// A list of every record's number, as the conversion of a whole table
// makes it, gives each record the repeats of the records above it only.
TEST(CheckFieldTest, AListOfEveryNumberRepeatsOnlyTheEarlierOnes) {
  // `whole` keeps views into these strings, so they are declared before it and stay unchanged
  // while it is in use.
  const std::vector<std::string> numbers = {"A", "B", "A", "", "A", ""};
  std::vector<std::string_view> views(numbers.begin(), numbers.end());
  std::vector<size_t> hashes;
  for (const std::string_view n : views) {
    // Has to be std::hash of the same view, the hash the constructor's contract asks for.
    hashes.push_back(std::hash<std::string_view>()(n));
  }
  // Holds later rows too, so CheckField must cut at the row's own entry: row 4 is entry 2 and may
  // report entry 0, but not entry 4, which also holds "A".
  const IdCardList whole(views, hashes);
  IdCardList above;
  for (size_t i = 0; i < numbers.size(); ++i) {
    SCOPED_TRACE(i);
    const int row = static_cast<int>(i) + 2;
    ErrorList from_whole;
    ErrorList from_above;
    CheckField(numbers[i], row, 3, from_whole, whole, kYear);
    CheckField(numbers[i], row, 3, from_above, above, kYear);
    EXPECT_EQ(from_whole.Lines(), from_above.Lines());
    above.Append(numbers[i]);
  }
}

// Problems beyond the list's bound are counted, not listed, and a full
// list makes no duplicate lines at all.
TEST(ErrorListTest, ListsUpToItsBoundAndCountsTheRest) {
  IdCardList ids;
  // Ten equal entries stand for sheet rows 2..11, so row 12, entry 10, repeats all of them.
  for (int i = 0; i < 10; ++i) ids.Append("same");
  ErrorList errors(4);
  CheckField("", 12, 1, errors, ids, kYear);      // one line
  CheckField("same", 12, 3, errors, ids, kYear);  // three listed, seven not
  CheckField("", 12, 5, errors, ids, kYear);      // five counted
  // One line for the empty name and three repeats fill the bound of 4. The last one listed names
  // row 4, the third repeat. The seven repeats left and the five birthday problems make the 12
  // unlisted.
  ASSERT_EQ(errors.Lines().size(), 4u);
  EXPECT_EQ(errors.Lines()[3],
            "(第12行，第3列)与(第4行，第3列)重复，C12与C4数据重复！");
  EXPECT_EQ(errors.Unlisted(), 12u);

  ErrorList later(4);
  later.Add({20, 1}, "a");
  later.Count(2);
  ErrorList first(4);
  first.Add({13, 1}, "b");
  first.Add({14, 1}, "c");
  // Two lines leave room for two more, so "a" is still listed, and the 2 that `later` had only
  // counted are carried over.
  first.Append(std::move(later));
  EXPECT_EQ(first.Lines(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(first.Unlisted(), 2u);

  // TakeReport needs an rvalue, and `errors` is not used again. The report has 1 heading + 4
  // problems + 1 count line = 6 entries; the first and last name no cell, so problem i sits at
  // index i + 1.
  const ErrorReport report = std::move(errors).TakeReport();
  EXPECT_EQ(report.lines.front(), "导入的EXECL文件数据出错：");
  EXPECT_EQ(report.lines.back(), "……另有12个问题未列出。");
  ASSERT_EQ(report.cells.size(), 6u);
  EXPECT_FALSE(report.cells.front().NamesACell());
  EXPECT_EQ(report.cells[1], (ProblemCell{12, 1}));
  EXPECT_EQ(report.cells[4], (ProblemCell{12, 3}));
  EXPECT_FALSE(report.cells.back().NamesACell());
}

// The list is exactly full here: reaching the bound adds no count line, only a problem beyond it
// does.
TEST(ErrorListTest, AReportWithEveryProblemListedHasNoCountLine) {
  ErrorList errors(2);
  errors.Add({2, 1}, "a");
  errors.Add({3, 1}, "b");
  const ErrorReport report = std::move(errors).TakeReport();
  EXPECT_EQ(report.lines,
            (std::vector<std::string>{"导入的EXECL文件数据出错：", "a", "b"}));
}

// Guards the row positions that the lookups hard-code. For rows 12..67 the code is the row less
// 11, so row 67 gives 56; the two rows after them, with codes 97 and 98, break that pattern and
// are left out of the loop.
TEST(CodeTableTest, GroupsAndSeparators) {
  for (int i : {0, 8, 11, 70, 84}) {
    EXPECT_EQ(kCodeTable[i].label, "－－－－");
    EXPECT_EQ(kCodeTable[i].code, "－－－－");
  }
  EXPECT_EQ(kCodeTable[12].label, "汉族");
  EXPECT_EQ(kCodeTable[67].label, "基诺族");
  EXPECT_EQ(kCodeTable[67].code, "56");
  for (int i = 12; i <= 67; ++i) {
    EXPECT_EQ(kCodeTable[i].code, std::to_string(i - 11));
  }
}

TEST(IdCardListTest, FindsTheEarlierEqualEntriesInOrder) {
  IdCardList ids;
  for (const char* n : {"x", "y", "x", "z", "x"}) ids.Append(n);
  // The walk must stop by `count`, because Next knows nothing of `before`: for "x" before entry 4
  // the count is 2, yet Next(2) would go on to entry 4. With no match the count is 0 and the -1 in
  // `first` is never passed to Next. `before` may exceed the size of the list, as 9 does here.
  auto earlier = [&ids](std::string_view number, int before) {
    std::vector<int> found;
    const IdCardList::Repeats r = ids.EarlierEqual(number, before);
    for (int e = r.first, i = 0; i < r.count; ++i, e = ids.Next(e)) {
      found.push_back(e);
    }
    return found;
  };
  EXPECT_EQ(earlier("x", 5), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(earlier("x", 4), (std::vector<int>{0, 2}));
  EXPECT_EQ(earlier("x", 3), (std::vector<int>{0, 2}));
  EXPECT_EQ(earlier("x", 0), std::vector<int>{});
  EXPECT_EQ(earlier("y", 9), (std::vector<int>{1}));
  EXPECT_TRUE(earlier("w", 9).empty());
  EXPECT_EQ(ids.size(), 5u);
}

}  // namespace
}  // namespace conversion
