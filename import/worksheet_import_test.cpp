/*
 * Checks the import of a worksheet at three levels: the grid that collects cells, the choice of a
 * reader by a file's first bytes, and the import of whole files from memory or disk. The grid
 * tests call Put in the order a reader might and then take the table or the result, which is when
 * the row scan runs and notices are made. The import tests feed bytes and compare the trimmed
 * table or the exact message of base::Failure. The last group builds the same small workbook in
 * several formats and reads its worksheets by number and by name. Expected messages are compared
 * as whole texts in many places, so a change of wording shows up here.
 */
#include "import/worksheet_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/failure.h"
#include "conversion/notices.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/sheet_grid.h"
#include "import/sniff.h"
#include "import/testing/biff_builder.h"
#include "import/testing/zip_builder.h"

namespace importer {
namespace {

using std::string_view_literals::operator""sv;

// Trailing empty cells are dropped, so an expected row need not spell out 15 columns; empty cells
// before a filled one stay, as in {"", "", "only id"}.
std::vector<std::vector<std::string>> Rows(const conversion::RecordTable& t) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < t.RowCount(); ++r) {
    std::vector<std::string> row;
    // Cell takes the column first and then the row, both from 0, the reverse of Put, which takes
    // row and column from 1.
    for (int c = 0; c < t.ColumnCount(); ++c) row.emplace_back(t.Cell(c, r));
    while (!row.empty() && row.back().empty()) row.pop_back();
    // A row left without cells is still added, so the number of rows stays that of the table.
    rows.push_back(row);
  }
  return rows;
}

// Returns the message an import fails with, to be compared whole. Only base::Failure is caught:
// another exception escaping the import goes on to the test framework and fails the test.
std::string FailureOf(std::string_view bytes,
                      const std::string& name = "f.xls") {
  try {
    ImportWorkbookBytes(bytes, name);
  } catch (const base::Failure& e) {
    return e.what();
  }
  // A text that no message equals, so an import that succeeds by mistake shows up as a readable
  // mismatch.
  return "(no failure)";
}

// A row continues the table when column 1 or column 3 has text. Rows 1 to 3 do; row 4 has only
// column 2, so the scan ends there with three rows, and row 5 is lost although its column 1 is
// filled.
TEST(SheetGridTest, RowScanStopsAtTheFirstRowWithoutColumnOneOrThree) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Text("姓名"));
  grid.Put(2, 3, CellValue::Text("only id"));      // column 3 alone fills
  grid.Put(3, 1, CellValue::Text(" "));            // blanks are text
  grid.Put(4, 2, CellValue::Text("not counted"));  // ends the table
  grid.Put(5, 1, CellValue::Text("after the gap"));
  grid.Put(1, 16, CellValue::Text("column 16 ignored"));
  const conversion::RecordTable t = std::move(grid).TakeTable();
  EXPECT_EQ(t.RowCount(), 3);
  EXPECT_EQ(t.ColumnCount(), 15);
  // A single blank is not an empty string, so the third row keeps its cell through the trimming.
  EXPECT_EQ(Rows(t), (std::vector<std::vector<std::string>>{
                         {"姓名"}, {"", "", "only id"}, {" "}}));
}

// Row 1 has text in column 2 only and so is not filled. The result is one row of 15 empty cells,
// and the filled row 2 below does not start a table.
TEST(SheetGridTest, UnfilledFirstRowGivesOneEmptyRow) {
  SheetGrid grid;
  grid.Put(1, 2, CellValue::Text("x"));
  grid.Put(2, 1, CellValue::Text("y"));
  const conversion::RecordTable t = std::move(grid).TakeTable();
  EXPECT_EQ(t.RowCount(), 1);
  EXPECT_EQ(t.ColumnCount(), 15);
  // Column index 1 of row index 0 is the place Put(1, 2) wrote to: even the text that row 1 did
  // have must not be copied.
  EXPECT_EQ(t.Cell(1, 0), "");
}

// Row 2 arrives before row 1, and cell (1, 1) is put twice; the grid keeps the last value at a
// position, whatever its kind.
TEST(SheetGridTest, LaterValuesWinAndCellsComeInAnyOrder) {
  SheetGrid grid;
  grid.Put(2, 1, CellValue::Text("second"));
  grid.Put(1, 1, CellValue::Number(1));
  grid.Put(1, 1, CellValue::Text("first"));
  grid.Put(2, 5, CellValue::Date(32874));
  // An empty value counts as a later value too: it clears the date, so row 2 ends after its first
  // cell.
  grid.Put(2, 5, CellValue());
  EXPECT_EQ(Rows(std::move(grid).TakeTable()),
            (std::vector<std::vector<std::string>>{{"first"}, {"second"}}));
}

// Rows 1 and 2 are filled and row 3 ends the scan. An error value therefore matters in columns 1
// to 15 of the first two rows and in the two cells of row 3 that decide whether it is filled, and
// nowhere else.
TEST(SheetGridTest, ErrorValuesFailOnlyWhereTheImportReads) {
  struct Case {
    uint32_t row, column;
    bool fails;
  } cases[] = {
      {2, 7, true},    // inside the copied rows
      {3, 1, true},    // the row scan reads column 1 of the row after them
      {3, 3, true},    // ... and column 3, since column 1 is empty there
      {3, 2, false},   // outside what is read
      {9, 1, false},   // below the end
      {1, 20, false},  // beyond column 15
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    SheetGrid grid;
    grid.Put(1, 1, CellValue::Text("h"));
    grid.Put(2, 1, CellValue::Text("r"));
    // Put itself accepts an error value wherever it stands inside the sheet; whether it ends the
    // import is decided only when the table is taken.
    grid.Put(c.row, c.column, CellValue::Error("#N/A"));
    if (c.fails) {
      EXPECT_THROW(std::move(grid).TakeTable(), base::Failure);
    } else {
      EXPECT_NO_THROW(std::move(grid).TakeTable());
    }
  }
}

// The failure must hang on the value a cell holds at the end, not on an error value having been
// seen, since a reader may put a cell twice.
TEST(SheetGridTest, AnErrorOverwrittenByAValueIsGone) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Error("#REF!"));
  grid.Put(1, 1, CellValue::Text("ok"));
  EXPECT_EQ(std::move(grid).TakeTable().Cell(0, 0), "ok");
}

// The last row of a sheet is a legal position, yet the scan stops at row 2, so the far cell adds
// no rows to the table.
TEST(SheetGridTest, AFarCellCostsLittle) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Text("h"));
  grid.Put(kMaxRows, 1, CellValue::Text("far"));
  EXPECT_EQ(std::move(grid).TakeTable().RowCount(), 1);
  SheetGrid beyond;
  // One row further is refused at the Put, not when the table is taken. Which exception it is, and
  // its words, are checked in the next test.
  EXPECT_ANY_THROW(beyond.Put(kMaxRows + 1, 1, CellValue::Text("x")));
}

// A reader that hands a cell outside the sheet has it named by row and
// column in the words every position is named with.
TEST(SheetGridTest, ACellOutsideTheSheetIsNamed) {
  struct Case {
    uint32_t row;
    uint32_t column;
    const char* detail;
  };
  // Rows and columns count from 1, so 0 is as much outside as one past the limit. The numbers in
  // the last two texts follow from the limits: 1048576 + 1 rows and 16384 + 1 columns.
  const std::vector<Case> cases = {
      {0, 1, "单元格位置超出范围（第0行第1列）"},
      {1, 0, "单元格位置超出范围（第1行第0列）"},
      {kMaxRows + 1, 3, "单元格位置超出范围（第1048577行第3列）"},
      {2, kMaxColumns + 1, "单元格位置超出范围（第2行第16385列）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    SheetGrid grid;
    try {
      grid.Put(c.row, c.column, CellValue::Text("x"));
      // Unlike FAIL, this does not return from the test, so the remaining positions are still
      // tried.
      ADD_FAILURE() << "no failure";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.problem(), ReadProblem::kTooLarge);
      EXPECT_STREQ(e.what(), c.detail);
    }
  }
}

// Texts of a sheet are bounded, so no crafted file takes more memory than
// a real one; a sheet of many records has no more room than one of few.
TEST(SheetGridTest, TextsOfFewRecordsHaveALimit) {
  const std::string big(8 << 20, 'x');
  // The number of 8 MiB texts that fill the budget, less one. For a budget of 512 MiB this is 64 -
  // 1 = 63.
  const size_t fits = kTextBudgetBytes / big.size() - 1;
  // With 1 the loop below adds no records, with 70000 it fills column 1 of that many rows; the
  // same large texts must fit, and the same excess must fail, in both.
  for (const uint32_t records : {1u, 70000u}) {
    SCOPED_TRACE(records);
    SheetGrid grid;
    grid.Put(1, 1, CellValue::Text("姓名"));
    for (uint32_t r = 2; r <= records; ++r)
      grid.Put(r, 1, CellValue::Text("a"));
    // These texts go to different rows and must be accepted without a failure: 63 - 3 = 60 of
    // them, 480 MiB for a budget of 512 MiB. A Put that throws here is outside the try block and
    // fails the test.
    for (size_t i = 0; i < fits - 3; ++i) {
      grid.Put(static_cast<uint32_t>(3 + i), 2, CellValue::Text(big));
    }
    try {
      // All six go to the same cell. Counted together they bring the sum to 66 texts, or 528 MiB,
      // over the limit; were a replaced text given back to the budget, the sum would stay at 61
      // texts and nothing would fail. So overwritten texts must keep counting.
      for (size_t i = 0; i < 6; ++i) grid.Put(3, 4, CellValue::Text(big));
      FAIL() << "no failure";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.problem(), ReadProblem::kTooLarge);
      EXPECT_STREQ(e.what(), "第 1 至 15 列的文本超过本工具能读取的 512 MB");
    }
  }
}

// What the grid keeps of a cell beside its text counts too: rows of error
// values or of long numbers, which a counter filling a sheet makes, are
// refused within the budget rather than growing without it. The message
// names the documented budget whatever the grid was given.
TEST(SheetGridTest, EveryCellCountsAgainstTheBudget) {
  // A small budget of 4 MiB reaches the refusal after some ten thousand cells instead of needing
  // hundreds of megabytes.
  constexpr size_t kBudget = size_t{4} << 20;
  const struct {
    const char* name;
    CellValue value;
    // A lower bound, not an exact cost: the check below turns it into the largest number of cells
    // that may be accepted. A long number counts its 16 digits and 8 bytes more, a short one just
    // its 7 digits.
    size_t least_bytes;  // what the grid keeps of one such cell at least
  } kCases[] = {
      {"text", CellValue::Text("12345678"), 8},
      {"error value", CellValue::Error("#N/A"), 64},
      {"long number", CellValue::Number(1234567890123456.0), 16 + 8},
      {"short number", CellValue::Number(1234567.0), 7},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SheetGrid grid(kBudget);
    size_t cells = 0;
    try {
      for (uint32_t r = 2; r <= kMaxRows; ++r) {
        // The counter rises only after Put returns, so the cell that is refused is not among those
        // counted.
        for (uint32_t column = 1; column <= 15; ++column, ++cells) {
          grid.Put(r, column, c.value);
        }
      }
      FAIL() << "no failure";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.problem(), ReadProblem::kTooLarge);
      // The grid was given 4 MiB, yet the text still says 512 MB, because the message is fixed and
      // does not follow the constructor's argument.
      EXPECT_STREQ(e.what(), "第 1 至 15 列的文本超过本工具能读取的 512 MB");
    }
    // Each row's block takes 15 views of 16 bytes besides.
    EXPECT_LE(cells * (c.least_bytes + 16), kBudget + 4096);
  }
}

// Turns notices into the words shown to the user, so that the tests compare wording, positions and
// order in one step.
std::vector<std::string> Texts(const std::vector<conversion::Notice>& notices) {
  std::vector<std::string> texts;
  for (const conversion::Notice& n : notices) {
    texts.push_back(conversion::NoticeText(n));
  }
  return texts;
}

// Rows 1 to 3 form the table and row 4 ends the scan. The notice counts rows 4, 6, 9 and 20000,
// which makes four, and names the first place, E4. Row 5 has only an empty text and is left out.
// Row 6 counts here and again in the notice for column T.
TEST(SheetGridNoticeTest, RowsBelowTheEndOfTheScanThatHoldData) {
  SheetGrid grid;
  for (uint32_t r = 1; r <= 3; ++r) grid.Put(r, 1, CellValue::Text("n"));
  grid.Put(4, 5, CellValue::Text("ends the scan"));  // counts: it holds data
  grid.Put(5, 2, CellValue::Text(""));               // empty: does not
  grid.Put(6, 20, CellValue::Text("past column 15 alone"));
  grid.Put(9, 4, CellValue::Error("#N/A"));  // never read, but data
  grid.Put(20000, 1, CellValue::Text("far below, in a block of its own"));
  // The error value in row 9 must not throw here, as the scan has ended before it.
  const ImportResult result = std::move(grid).TakeResult();
  EXPECT_EQ(result.table.RowCount(), 3);  // the table is as without notices
  EXPECT_EQ(Texts(result.notices),
            (std::vector<std::string>{
                "第4行的姓名和身份证号都为空，导入到此为止；以下还有4行含数据，"
                "没有导入：E4",
                "T列（第20列）有1个单元格含数据，只导入前15列，这一列没有导入："
                "T6"}));
  // The notice of unread rows comes before those of unread columns.
  EXPECT_EQ(result.notices[0].kind, conversion::NoticeKind::kRowsNotRead);
}

// Row 3 ends the scan but holds only an empty value, so nothing is lost there. A visible sheet
// with no other sheet beside it calls for no notice either.
TEST(SheetGridNoticeTest, NoNoticeWhenNothingIsLeftUnread) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Text("h"));
  grid.Put(2, 3, CellValue::Text("id"));
  grid.Put(3, 2, CellValue());
  grid.SheetRead("Sheet1", false);
  EXPECT_TRUE(std::move(grid).TakeResult().notices.empty());
}

// Unread cells are reported by column, with their number and the topmost one. Columns 16 and 17
// and the 150 columns from 100 to 249 hold data, 152 in all; column 18 has only an empty text and
// is not among them.
TEST(SheetGridNoticeTest, ColumnsPastTheFifteenthByColumnBounded) {
  SheetGrid grid;
  for (uint32_t r = 1; r <= 3; ++r) grid.Put(r, 1, CellValue::Text("n"));
  grid.Put(3, 16, CellValue::Number(1));
  // Put after P3 but higher up in the sheet: the notice must name P2, so the first place goes by
  // row and not by order of arrival.
  grid.Put(2, 16, CellValue::Text("P2 comes later but is first"));
  grid.Put(1, 17, CellValue::Error("#REF!"));
  grid.Put(1, 18, CellValue::Text(""));
  for (uint32_t c = 100; c < 250; ++c) grid.Put(1, c, CellValue::Boolean(true));
  const std::vector<std::string> texts =
      Texts(std::move(grid).TakeResult().notices);
  // Stops the test when the number is wrong, because the fixed indexes below would otherwise read
  // past the end.
  ASSERT_EQ(texts.size(), 101u);  // the bound, then the count of the rest
  EXPECT_EQ(texts[0],
            "P列（第16列）有2个单元格含数据，只导入前15列，这一列没有导入："
            "P2");
  EXPECT_EQ(texts[1],
            "Q列（第17列）有1个单元格含数据，只导入前15列，这一列没有导入："
            "Q1");
  // Five bytes: the two letters of CV and the three UTF-8 bytes of the character after them. C is
  // 3 and V is 22, so CV is 3 * 26 + 22 = 100.
  EXPECT_EQ(texts[2].substr(0, 5), "CV列");  // column 100
  // 152 columns less the 100 listed leaves 52.
  EXPECT_EQ(texts[100], "……另有52处未列出。");
}

// A visible sheet read alone gives no notice and a hidden one is named as hidden. With other
// sheets holding data, each of them has its own line, and that line already names the sheet read.
TEST(SheetGridNoticeTest, TheSheetReadAndOtherSheetsWithData) {
  struct Case {
    const char* what;
    bool hidden;
    std::vector<std::string> others;  // hidden when starting with "."
    std::vector<std::string> expected;
  } cases[] = {
      {"visible, alone", false, {}, {}},
      {"hidden, alone",
       true,
       {},
       {"导入的是第一张工作表“名单”（隐藏的工作表）"}},
      {"others with data",
       false,
       {"Sheet2", ".备用"},
       {"只导入第一张工作表“名单”；工作表“Sheet2”也含数据，没有导入（第一处在B3"
        "）",
        "只导入第一张工作表“名单”；工作表“备用”（隐藏的工作表）也含数据，"
        "没有导入（第一处在B3）"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetGrid grid;
    grid.Put(1, 1, CellValue::Text("h"));
    grid.SheetRead("名单", c.hidden);
    for (const std::string& other : c.others) {
      // The leading dot belongs to this table only and is cut off before the grid sees the name.
      const bool hidden = other[0] == '.';
      // The last two arguments are the row and the column of the first cell with data, 3 and 2,
      // which the notice writes as B3.
      grid.OtherSheetWithData(hidden ? other.substr(1) : other, hidden, 3, 2);
    }
    EXPECT_EQ(Texts(std::move(grid).TakeResult().notices), c.expected);
  }
}

// A workbook property can list sheets, separated by a slash, that are not to be reported as
// unread. The list counts under its own property name, or inside the keywords when it follows that
// name and an equals sign; a bare sheet name in the keywords, or the list under another property,
// changes nothing.
TEST(SheetGridNoticeTest, TheSheetsAWorkbooksWriterNamesAsItsOwnArePassedOver) {
  const struct {
    const char* name;
    const char* value;
    std::vector<std::string> told;  // the other sheets still told
  } cases[] = {
      {"excel2xml.own_sheets", "问题清单", {"Sheet2"}},
      {"excel2xml.own_sheets", "问题清单/Sheet2", {}},
      {"keywords", "excel2xml.own_sheets=问题清单", {"Sheet2"}},
      {"keywords", "问题清单", {"问题清单", "Sheet2"}},  // no mark
      {"other", "问题清单", {"问题清单", "Sheet2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    SheetGrid grid;
    grid.Put(1, 1, CellValue::Text("h"));
    grid.WorkbookProperty(c.name, c.value);
    grid.SheetRead("报名信息", false);
    grid.OtherSheetWithData("问题清单", false, 1, 1);
    grid.OtherSheetWithData("Sheet2", false, 1, 1);
    const std::vector<std::string> texts =
        Texts(std::move(grid).TakeResult().notices);
    // The loop below indexes both lists together, so their lengths must agree first.
    ASSERT_EQ(texts.size(), c.told.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      // The name is looked for with its quotation marks and the words after it, so the mention of
      // the sheet that was read cannot satisfy the check.
      EXPECT_NE(texts[i].find("“" + c.told[i] + "”也含数据"), std::string::npos)
          << texts[i];
    }
  }
}

// Beside the notices, the result hands over the unread cells themselves, by row and then column,
// with their values as text. They come from two places: past column 15 in rows that were read, and
// from the rows below the end of the scan. A limit on the number of rows bounds the list.
TEST(SheetGridNoticeTest, TheCellsNotReadAreHandedOverInRowOrderBounded) {
  SheetGrid grid;
  for (uint32_t r = 1; r <= 3; ++r) grid.Put(r, 1, CellValue::Text("n"));
  grid.Put(2, 16, CellValue::Text("past 15"));
  grid.Put(2, 16, CellValue::Text("past 15, later"));  // the later one wins
  grid.Put(2, 17, CellValue::Number(2.5));
  grid.Put(2, 18, CellValue::Text(""));  // empty: nothing
  grid.Put(5, 3, CellValue::Text("below the scan"));
  grid.Put(5, 20, CellValue::Text("below, past 15"));
  // Far more rows below than are handed over.
  for (uint32_t r = 10; r < 10 + kMaxUnreadRows + 50; ++r) {
    grid.Put(r, 1, CellValue::Text("r"));
  }
  const ImportResult result = std::move(grid).TakeResult();
  // Guards the five indexed checks that follow.
  ASSERT_GE(result.unread.size(), 5u);
  EXPECT_EQ(result.unread[0],
            (conversion::UnreadCell{{2, 16}, "past 15, later"}));
  EXPECT_EQ(result.unread[1], (conversion::UnreadCell{{2, 17}, "2.5"}));
  EXPECT_EQ(result.unread[2],
            (conversion::UnreadCell{{5, 3}, "below the scan"}));
  EXPECT_EQ(result.unread[3],
            (conversion::UnreadCell{{5, 20}, "below, past 15"}));
  EXPECT_EQ(result.unread[4], (conversion::UnreadCell{{10, 1}, "r"}));
  // Rows 2 and 5, then rows 10 on: kMaxUnreadRows rows in all.
  EXPECT_EQ(result.unread.size(), kMaxUnreadRows + 2);
  // The kMaxUnreadRows - 2 rows taken from row 10 on end at 10 + (kMaxUnreadRows - 2) - 1.
  EXPECT_EQ(result.unread.back().cell.row,
            static_cast<int>(10 + kMaxUnreadRows - 3));
  EXPECT_EQ(result.table.RowCount(), 3);
}

// Row 2 is filled and C2 lies inside the copied columns, so its error value ends the import. The
// position travels in the notices of the exception, while its message stays the general one.
TEST(SheetGridNoticeTest, AnErrorValueThatEndsTheImportIsNamed) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Text("h"));
  grid.Put(2, 1, CellValue::Text("r"));
  grid.Put(2, 3, CellValue::Error("#DIV/0!"));
  try {
    std::move(grid).TakeResult();
    FAIL() << "no failure";
  } catch (const ImportFailure& e) {
    EXPECT_EQ(std::string(e.what()), kErrorValueMessage);  // as it was
    EXPECT_EQ(
        Texts(e.notices()),
        (std::vector<std::string>{
            "单元格的值是错误值“#DIV/0!”，不能读作文本，导入在此停止：C2"}));
  }
}

// A double keeps 15 decimal digits reliably, so a number of 16 digits or more may have lost its
// last ones, and cells read from such numbers are listed. 999999999999999 is just below the bound;
// 1e15 has 16 digits and is listed whatever its sign.
TEST(SheetGridNoticeTest, CellsReadFromLongNumbers) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Text("h"));
  grid.Put(2, 1, CellValue::Text("a"));
  grid.Put(2, 3, CellValue::Number(1.10101199001011e17));
  grid.Put(3, 1, CellValue::Text("b"));
  grid.Put(3, 3, CellValue::Number(999999999999999));  // 15 digits: whole
  grid.Put(4, 1, CellValue::Text("c"));
  grid.Put(4, 3, CellValue::Number(-1e15));
  grid.Put(4, 13, CellValue::Number(2e15));
  grid.Put(5, 1, CellValue::Text("d"));
  grid.Put(5, 3, CellValue::Number(1e16));
  // The long number was replaced by text, so the cell must drop out of the list as well.
  grid.Put(5, 3, CellValue::Text("110101199001011234"));  // replaced
  grid.Put(9, 3, CellValue::Number(1e16));                // not read
  const ImportResult result = std::move(grid).TakeResult();
  // Row 9 lies below the end of the scan at row 6, so its long number is not part of the table and
  // is not listed.
  EXPECT_EQ(result.long_numbers,
            (std::vector<conversion::SheetCell>{{2, 3}, {4, 3}, {4, 13}}));
}

// Damage the reader read past is told after the other notices, the cells
// cut short in one line, at most as many as a notice lists.
TEST(SheetGridNoticeTest, DamageReadPast) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Text("h"));
  // Reported before cell B1 is even put, yet told after the notice of unread rows: the order of
  // the notices does not follow the order of the calls.
  grid.FormatCutShort("yyyy-m");
  grid.Put(1, 2, CellValue::Text("cu"));
  // The reader puts the part of the text it has and then marks the cell; the mark does not remove
  // the value.
  grid.TextCutShort(1, 2);
  grid.Put(40, 3, CellValue::Text("x"));
  grid.TextCutShort(40, 3);  // below the rows read: told all the same
  const ImportResult result = std::move(grid).TakeResult();
  EXPECT_EQ(Texts(result.notices),
            (std::vector<std::string>{
                "第2行的姓名和身份证号都为空，导入到此为止；以下还有1行含数据"
                "，没有导入：C40",
                "数字格式“yyyy-m”在文件中不完整（记录在格式代码结束之前结束）"
                "，使用它的单元格按现有的部分读取",
                "单元格的文字在文件中不完整（记录在文字结束之前结束），只导入了"
                "现有的部分：B1、C40"}));
  EXPECT_EQ(result.notices.back().kind, conversion::NoticeKind::kDamaged);
  // Text lost from a file is more than a hint, so this kind must not be treated as one.
  EXPECT_FALSE(conversion::IsHint(conversion::NoticeKind::kDamaged));

  SheetGrid many;
  // Only marks and no values: cells cut short are told even where the grid holds nothing, and no
  // notice of unread rows comes with them.
  for (uint32_t r = 1; r <= 150; ++r) many.TextCutShort(r, 1);
  const std::vector<std::string> texts =
      Texts(std::move(many).TakeResult().notices);
  ASSERT_EQ(texts.size(), 2u);
  // One line lists A1 to A100 and leaves out A101; the second line counts the other 50 of the 150.
  EXPECT_NE(texts[0].find("：A1、A2、"), std::string::npos);
  EXPECT_NE(texts[0].find("、A100"), std::string::npos);
  EXPECT_EQ(texts[0].find("A101"), std::string::npos);
  EXPECT_EQ(texts[1], "……另有50处未列出。");
}

// The byte-order mark must not become part of the first cell. Inside quotes a comma, a doubled
// quote and a line break are text; blanks around an unquoted value stay. CRLF and LF are mixed on
// purpose. The blank line is row 4, which is not filled, so the line after it is not imported.
TEST(ImportTest, CsvWithQuotesLineBreaksAndBom) {
  const std::string csv =
      "\xEF\xBB\xBF姓名,类型,号码\r\n"
      "\"张,伟\",\"说\"\"是\"\"\",\"a\nb\"\r\n"
      " 李娜 ,,123\n"
      "\n"
      "below,the,gap\n";
  const auto t = ImportWorkbookBytes(csv, "a.csv");
  EXPECT_EQ(Rows(t), (std::vector<std::vector<std::string>>{
                         {"姓名", "类型", "号码"},
                         {"张,伟", "说\"是\"", "a\nb"},
                         {" 李娜 ", "", "123"}}));
}

// The separator that is not chosen stays in the cell as text, as in "b,c" and "b\tc". The UTF-16
// sample is given its length of 10 bytes, because a string made from the bare literal would end at
// its first NUL.
TEST(ImportTest, TextEncodingsAndSeparators) {
  struct Case {
    std::string bytes;
    std::vector<std::string> first_row;
  } cases[] = {
      {"\xD0\xD5\xC3\xFB,\xBA\xC5\r\n", {"姓名", "号"}},    // GBK
      {"\xD5\xC5\xAA\xA1,x\r\n", {"张\xEE\x80\x80", "x"}},  // U+E000
      {"a\tb,c\td\n", {"a", "b,c", "d"}},                   // tabs win
      {"a,b\tc\n", {"a", "b\tc"}},                          // commas win
      {std::string("\xFF\xFE"
                   "a\0\t\0\x20\x5F\n\0",
                   10),
       {"a", "张"}},  // UTF-16
      {"x", {"x"}},   // no line end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto rows = Rows(ImportWorkbookBytes(c.bytes, "t.csv"));
    // An empty list must stop the test before its first row is read.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], c.first_row);
  }
}

// Texts whose records would vanish without a word, or be refused for no
// reason, fail with what is wrong and where.
TEST(ImportTest, TextFailuresSayWhatAndWhere) {
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"", "文件“f.csv”不是本工具能读取的工作簿：文件是空的（0 字节）"},
      {"姓名,号码\r\n\"张三,1\r\n李四,2\r\n",
       "文件“f.csv”已损坏：第2行开始的引号没有结束"},
      {"\"a\nb\",\"c\nd,e\n", "文件“f.csv”已损坏：第2行开始的引号没有结束"},
      {"a,\"", "文件“f.csv”已损坏：第1行开始的引号没有结束"},
      {"a,b\n\xD5\xC5\xC8\xFD,\xFF\xFF\n",
       "文件“f.csv”不是本工具能读取的工作簿：文本既不是 UTF-8 也不是 GBK "
       "编码（第2行）"},
      {"\xE5\xBC\xA0\xE4\xB8\x89\n\xE6\x9D\x8E\xFF\n",
       "文件“f.csv”不是本工具能读取的工作簿：文本既不是 UTF-8 也不是 GBK "
       "编码（第2行）"},
      {std::string(16384, ',') + "x\n",
       "文件“f.csv”超出本工具能读取的范围：第1行第16385列超出工作表最多 "
       "16384 列的范围"},
  };
  for (const auto& c : cases) {
    // One sample is over 16000 bytes long, so only its beginning goes into the trace.
    SCOPED_TRACE(c.bytes.substr(0, 40));
    EXPECT_EQ(FailureOf(c.bytes, "f.csv"), c.message);
  }
}

// A NUL ends a cell's text and the rest of the file is read; a first cell
// starting with "<" is no web page.
TEST(ImportTest, TextsWithNulsAndAngleBrackets) {
  // From the NUL to the next separator the cell's bytes are dropped, but the quote after a NUL
  // still closes its cell. In the second sample column 1 becomes empty and the row is kept because
  // column 3 has text. The sv suffix carries the length of the literals, which a plain C string
  // would cut at the first NUL.
  const struct {
    std::string bytes;
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {std::string("姓名,号\0码,x\n张\0三,1,\"2\0\"\n"sv),
       {{"姓名", "号", "x"}, {"张", "1", "2"}}},
      {std::string("\0a,b,c,d,e,f\n"sv), {{"", "b", "c", "d", "e", "f"}}},
      {"<姓名>,类型\n<张三>,1\n", {{"<姓名>", "类型"}, {"<张三>", "1"}}},
      {"<b>粗体</b>,x\n", {{"<b>粗体</b>", "x"}}},
      // Other control characters are text beside a NUL.
      {std::string("\x01\0a,b\x0B,c\n\x1F\x7F,\x1B[0m,d\0\x02\n"sv),
       {{"\x01", "b\x0B", "c"}, {"\x1F\x7F", "\x1B[0m", "d"}}},
      {std::string("姓名,号码\n张\x03三,\x10\0\x11\n"sv),
       {{"姓名", "号码"}, {"张\x03三", "\x10"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Rows(ImportWorkbookBytes(c.bytes, "t.csv")), c.rows);
  }
}

TEST(ImportTest, AFileBeyondTheLimitIsRefusedBeforeItIsRead) {
  const auto path =
      std::filesystem::temp_directory_path() / "e2x_import_large.csv";
  {
    // The inner block closes the stream, so the four bytes are on disk before the file is resized.
    std::ofstream out(path, std::ios::binary);
    out << "a,b\n";
  }
  // Sparse: the test writes nothing, and a reading of it would take seconds.
  std::filesystem::resize_file(path, (2ull << 30) + 1);
  // Stays empty when no failure comes, which the comparison at the end then reports.
  std::string message;
  try {
    // The file is one byte over the limit of 2 << 30 bytes. The size in the message is rounded to
    // one decimal and so reads 2.0 GB beside a limit of 2 GB.
    ImportWorkbook(path.string());
  } catch (const base::Failure& e) {
    message = e.what();
  }
  // Removed before the check, so a wrong message leaves no file behind.
  std::filesystem::remove(path);
  EXPECT_EQ(message, "文件“" + path.string() +
                         "”超出本工具能读取的范围：文件有 2.0 GB，"
                         "超过本工具最多读取的 2 GB");
}

// The kind decides which reader ReadWorksheet calls, so these samples fix the borders between the
// kinds. The name of a file plays no part: SniffFile gets only its bytes.
TEST(ImportTest, SniffsByContent) {
  EXPECT_EQ(SniffFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"),
            FileKind::kCompoundFile);
  EXPECT_EQ(SniffFile("PK\x03\x04...."), FileKind::kZip);
  EXPECT_EQ(SniffFile(std::string("\x09\x00\x04\x00\x02\x00\x10\x00", 8)),
            FileKind::kBiffStream);
  EXPECT_EQ(SniffFile("\xEF\xBB\xBF  <html>"), FileKind::kMarkup);
  for (const char* markup :
       {"<?xml version=\"1.0\"?><Workbook/>", "<!DOCTYPE html><p>",
        "\r\n<!-- saved --><html>", "<TABLE border=1>", "<head/>", "<body\n>",
        "<meta charset=gbk>", "<style>td{}</style>", "<html"}) {
    SCOPED_TRACE(markup);
    // Compared as string_view, since == on two char pointers would compare addresses. The tag
    // without its end is text: a name alone, with nothing after it, does not make markup.
    EXPECT_EQ(SniffFile(markup), std::string_view(markup) == "<html"
                                     ? FileKind::kText
                                     : FileKind::kMarkup);
  }
  // Near misses of markup: a tag of another name, a longer name that begins with a known one, a
  // tag that may well stand in a cell, and a lone bracket.
  for (const char* text : {"<姓名>,号码\n", "<tablex>,a", "<b>x</b>", "<"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SniffFile(text), FileKind::kText);
  }
  // NULs and other control characters may stand in text; in UTF-16 without
  // its byte-order mark, and in records of small binary numbers, every
  // other byte is a NUL.
  EXPECT_EQ(SniffFile("姓名,号码\n张三,\0\n"sv), FileKind::kText);
  EXPECT_EQ(SniffFile("a\x01,\0b\x0B,c\n\x1F,d\0\x02\n"sv), FileKind::kText);
  EXPECT_EQ(SniffFile("\x01\0\0\0\x02\0\0\0\x03\0\0\0"sv), FileKind::kUnknown);
  EXPECT_EQ(SniffFile("a\0b\0,\0c\0"sv), FileKind::kUnknown);
  // One NUL among 21 bytes is still text; in the two samples before it, half or more of the bytes
  // are NULs.
  EXPECT_EQ(SniffFile("\x01\0a,b,c,d,e,f,g,h,i,j\n"sv), FileKind::kText);
  EXPECT_EQ(SniffFile("a,b\n"), FileKind::kText);
  EXPECT_EQ(SniffFile(std::string("BM\0\0\x01", 5)), FileKind::kUnknown);
  EXPECT_EQ(SniffFile("\xFF\xFF\xFF"),
            FileKind::kUnknown);  // neither UTF-8 nor GBK
}

// A flat OpenDocument file is markup by its bytes, yet read as the
// OpenDocument package the same office suite saved from the same workbook:
// the same table, or the same failure (its error-value cell).
TEST(ImportTest, AFlatOpenDocumentFileReadsAsItsPackage) {
  // Reduces an import to one string, either the cells with a bar after each and a line end after
  // each row, or the failure message, so that two files can be compared whichever way they end.
  const auto outcome_of = [](const std::string& relative) {
    const std::string path = std::string(E2X_FIXTURE_DIR) + "/" + relative;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    // A file that cannot be opened gives no bytes. If both were absent, both would fail as empty
    // files and compare equal, so this check keeps the test from passing on nothing.
    EXPECT_FALSE(bytes.empty()) << path;
    std::string outcome;
    try {
      // The same display name for both files, because a failure message contains it and would
      // otherwise differ.
      const conversion::RecordTable table = ImportWorkbookBytes(bytes, "types");
      for (int row = 0; row < table.RowCount(); ++row) {
        for (int column = 0; column < table.ColumnCount(); ++column) {
          outcome += std::string(table.Cell(column, row)) + "|";
        }
        outcome += "\n";
      }
    } catch (const base::Failure& e) {
      outcome = e.what();
    }
    return outcome;
  };
  const std::string flat = outcome_of("ods/testdata/libreoffice_types.fods");
  EXPECT_FALSE(flat.empty());
  EXPECT_EQ(flat, outcome_of("ods/testdata/libreoffice_types.ods"));
}

// A file that begins as a known binary format is never text, however it
// could be decoded; a refused file is told why.
TEST(ImportTest, FilesThatAreNoWorkbookAreToldWhy) {
  const std::string head = "文件“f.xls”不是本工具能读取的工作簿：";
  // Many samples carry commas and line ends, so that they would pass for delimited text if their
  // beginning were not looked at first. The last one is different: it is taken for possible text,
  // and the text reader then names the line that cannot be decoded.
  const struct {
    std::string bytes;
    std::string why;
  } cases[] = {
      {"\x89PNG\r\n\x1A\n,a\n", "文件是 PNG 图片，不是表格"},
      {"GIF89a,b,c\n", "文件是 GIF 图片，不是表格"},
      {"%PDF-1.4\n1 0 obj,x\n", "文件是 PDF 文档，不是表格"},
      {std::string("BM\x36\0\0\0\0\0\0\0\x36\0,a,b,c,d,e,f,g,h,i\n"sv),
       "文件是 BMP 图片，不是表格"},
      {std::string("MM\0*\0\0\0\x08,a\n"sv), "文件是 TIFF 图片，不是表格"},
      {std::string("BZh91AY&SY,a\n"), "文件是 bzip2 压缩文件，不是表格"},
      {std::string("RIFF\x10\0\0\0WAVEfmt ,a,b,c,d,e,f\n"sv),
       "文件是音频文件，不是表格"},
      {std::string("a\0b\0,\0c\0"sv),
       "文件含大量 NUL 字节，是二进制数据或没有字节顺序标记的 UTF-16 "
       "文本，不是已知的工作簿格式"},
      {"\xFF\xFE"
       "a",
       "文件以 UTF-16 的字节顺序标记开头，字节数却是奇数"},
      {std::string("a\0,b,c,d,e,f,g,h\n\xFF\n"sv),
       "文本既不是 UTF-8 也不是 GBK 编码（第2行）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Two checks per sample: it must not reach a reader as a known kind, and the message must give
    // its own reason after the common beginning.
    EXPECT_EQ(SniffFile(c.bytes), FileKind::kUnknown);
    EXPECT_EQ(FailureOf(c.bytes), head + c.why);
  }
  // Text that merely begins like a signature's first letters, up to a NUL
  // it lacks, stays text.
  for (const char* text : {"BMW,宝马\n", "MZ,a\n", "ID,姓名\n", "II,x\n",
                           "MM,a\n", "II*,x\n", "SQLite format 3,x\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SniffFile(text), FileKind::kText);
  }
}

// Markup is read in the 8-bit encoding it declares, though its bytes are
// neither UTF-8 nor GBK; text that declares nothing is still judged by
// those two.
TEST(ImportTest, MarkupInTheEncodingItDeclares) {
  // The time 19:12 is 0.8 of a day and 1899-12-29 is day -2 when 1900-01-01 is day 1, so the date
  // cell reads -2 + 0.8 = -1.2. The other two cells show bytes above 0x7F turned into UTF-8, with
  // the blank at the end kept.
  const std::string sheet =
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
      "<Worksheet ss:Name=\"S\"><Table><Row>"
      "<Cell><Data ss:Type=\"String\">Caf\xE9 </Data></Cell>"
      "<Cell><Data ss:Type=\"String\">\xC0\xFF</Data></Cell>"
      "<Cell><Data ss:Type=\"DateTime\">1899-12-29T19:12:00.000</Data></Cell>"
      "</Row></Table></Worksheet></Workbook>\n";
  EXPECT_EQ(SniffFile(sheet), FileKind::kMarkup);
  EXPECT_EQ(Rows(ImportWorkbookBytes(sheet, "x.xls")),
            (std::vector<std::vector<std::string>>{
                {"Café ", "\xC3\x80\xC3\xBF", "-1.2"}}));
  // The byte 0x80 is the euro sign in windows-1252 but a control character in iso-8859-1, so this
  // page shows that the declared encoding is the one applied.
  const std::string page =
      "<html><head><meta charset=\"windows-1252\"></head><body><table>"
      "<tr><td>\x80 5</td><td>na\xEFve</td></tr></table></body></html>";
  EXPECT_EQ(SniffFile(page), FileKind::kMarkup);
  EXPECT_EQ(Rows(ImportWorkbookBytes(page, "p.xls")),
            (std::vector<std::vector<std::string>>{{"€ 5", "naïve"}}));
  // No encoding is declared here, so the markup is judged as UTF-8 or GBK and fails, with the line
  // of the bad byte.
  EXPECT_EQ(FailureOf("<?xml version=\"1.0\"?><Workbook>\xE9 </Workbook>"),
            "文件“f.xls”不是本工具能读取的工作簿：文本既不是 UTF-8 也不是 GBK "
            "编码（第1行）");
  EXPECT_EQ(SniffFile("a,\xE9 \n"), FileKind::kUnknown);
}

TEST(ImportTest, FailuresNameTheFile) {
  // The display name goes into the message as given, folders included; nothing is opened under it,
  // since the bytes are passed in.
  EXPECT_EQ(FailureOf(std::string("BM\0\0\x01\x02", 6), "/data/照片.xls"),
            "文件“/data/照片.xls”不是本工具能读取的工作簿：文件是 BMP 图片，"
            "不是表格");
  try {
    // Here the path is really opened, and the failure comes from the reading of the file, before
    // any sniffing.
    ImportWorkbook("/nonexistent/名单.xls");
    FAIL() << "no failure";
  } catch (const base::Failure& e) {
    EXPECT_EQ(std::string(e.what()),
              "无法打开文件“/nonexistent/名单.xls”：文件或文件夹不存在");
  }
}

TEST(ImportTest, ReadsAFileFromDisk) {
  const auto path =
      std::filesystem::temp_directory_path() / "e2x_import_test.csv";
  {
    std::ofstream out(path, std::ios::binary);
    out << "h1,h2,h3\nv1,,v3\n";
  }
  // The table owns nothing that needs the file any longer: the file is removed before the cells
  // are checked.
  const auto t = ImportWorkbook(path.string());
  std::filesystem::remove(path);
  EXPECT_EQ(t.RowCount(), 2);
  EXPECT_EQ(t.Cell(2, 1), "v3");
}

// --- The worksheet read, chosen by number or name ---

// One workbook in each format the readers take, each with the worksheets
// "Notes" (hidden where the format can hide one), "List" and "Third", whose
// A1 holds "notes", "list" and "third"; a chart sheet stands between the
// first two where the format has one.
struct SheetsWorkbook {
  std::string format;
  std::string bytes;
  bool named = true;        // the format names its worksheets
  bool tells_other = true;  // the reader tells the other sheets with data
  // How many worksheets can be chosen, which the tests below use as the upper end of their loops;
  // a chart sheet is not counted.
  int sheets = 3;
};

// The .xls form of the workbook. Each worksheet holds a single text record for A1, and a
// visibility of 1 makes "Notes" the hidden one.
std::string XlsSheets() {
  namespace biff = importer::testing;
  auto sheet = [](const std::string& name, const std::string& text,
                  uint8_t visibility) {
    biff::Substream s;
    s.records =
        biff::Record(0x0204, biff::Cell(0, 0, 0) + biff::Biff8String(text));
    s.name = name;
    s.visibility = visibility;
    return s;
  };
  biff::Substream chart;
  // These two values set the chart sheet apart; the worksheets leave both at their defaults. It
  // has no records, so it must count neither as a worksheet nor as a sheet with data.
  chart.sheet_type = 2;
  chart.bof_type = 0x0020;
  chart.name = "Chart";
  return biff::Workbook(
      "", {sheet("Notes", "notes", 1), chart, sheet("List", "list", 0),
           sheet("Third", "third", 0)});
}

// The .xlsx form: a package whose parts point to one another. The root relationships lead to the
// workbook, the workbook lists its sheets by relationship id, and the workbook's own relationships
// turn these ids into part names. An id changed in one place must be changed in the other.
std::string XlsxSheets() {
  const std::string ns =
      R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  const std::string rel_ns =
      R"( xmlns="http://schemas.openxmlformats.org/package/2006/relationships")";
  const std::string type =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // The text stands in the cell itself as an inline string, so the package needs no part for
  // shared strings.
  auto worksheet = [&](const std::string& text) {
    return "<?xml version=\"1.0\"?><worksheet" + ns +
           "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
           text + "</t></is></c></row></sheetData></worksheet>";
  };
  std::string rels;
  for (int i = 1; i <= 3; ++i) {
    rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + type +
            "worksheet\" Target=\"worksheets/sheet" + std::to_string(i) +
            ".xml\"/>";
  }
  // In the workbook's list the chart sheet looks like any other sheet; the type of this
  // relationship and the part it leads to are what tell it apart.
  rels += "<Relationship Id=\"rId9\" Type=\"" + type +
          "chartsheet\" Target=\"chartsheets/sheet1.xml\"/>";
  return importer::testing::MakeZip({
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)"},
      {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships" + rel_ns +
                          "><Relationship Id=\"rId1\" Type=\"" + type +
                          "officeDocument\" Target=\"xl/workbook.xml\"/>"
                          "</Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook" + ns +
           "><sheets><sheet name=\"Notes\" sheetId=\"1\" state=\"hidden\" "
           "r:id=\"rId1\"/><sheet name=\"Chart\" sheetId=\"9\" r:id=\"rId9\"/>"
           "<sheet name=\"List\" sheetId=\"2\" r:id=\"rId2\"/><sheet "
           "name=\"Third\" sheetId=\"3\" r:id=\"rId3\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<?xml version=\"1.0\"?><Relationships" +
                                         rel_ns + ">" + rels +
                                         "</Relationships>"},
      {"xl/worksheets/sheet1.xml", worksheet("notes")},
      {"xl/worksheets/sheet2.xml", worksheet("list")},
      {"xl/worksheets/sheet3.xml", worksheet("third")},
      {"xl/chartsheets/sheet1.xml",
       "<?xml version=\"1.0\"?><chartsheet" + ns + "/>"},
  });
}

// content.xml of an .ods file, or (`flat`) a flat .fods document.
std::string OdsContentSheets(bool flat) {
  // The two forms differ only in the root element, which is used for the opening and the closing
  // tag, so they stay paired.
  const std::string root = flat ? "office:document" : "office:document-content";
  // A table is hidden through its style and not by an attribute of its own: "Notes" uses ta2,
  // whose display property is false, the other two use ta1.
  auto table = [](const std::string& name, const std::string& style,
                  const std::string& text) {
    return "<table:table table:name=\"" + name + "\" table:style-name=\"" +
           style +
           "\"><table:table-row><table:table-cell office:value-type=\"string\">"
           "<text:p>" +
           text +
           "</text:p></table:table-cell></table:table-row></table:table>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root +
         " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
         " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
         " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
         " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
         "<office:automatic-styles>"
         "<style:style style:name=\"ta1\" style:family=\"table\">"
         "<style:table-properties table:display=\"true\"/></style:style>"
         "<style:style style:name=\"ta2\" style:family=\"table\">"
         "<style:table-properties table:display=\"false\"/></style:style>"
         "</office:automatic-styles><office:body><office:spreadsheet>" +
         table("Notes", "ta2", "notes") + table("List", "ta1", "list") +
         table("Third", "ta1", "third") +
         "</office:spreadsheet></office:body></" + root + ">";
}

// The XML 2003 form. The mark of a hidden sheet follows the table, so a reader going through in
// order learns of it only after the sheet's cells.
std::string SpreadsheetMlSheets() {
  auto sheet = [](const std::string& name, const std::string& text,
                  bool hidden) {
    return "<Worksheet ss:Name=\"" + name +
           "\"><Table><Row><Cell><Data ss:Type=\"String\">" + text +
           "</Data></Cell></Row></Table>" +
           (hidden ? "<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:"
                     "office:excel\"><Visible>SheetHidden</Visible>"
                     "</WorksheetOptions>"
                   : "") +
           "</Worksheet>";
  };
  return "<?xml version=\"1.0\"?>\n"
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
         " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">" +
         sheet("Notes", "notes", true) + sheet("List", "list", false) +
         sheet("Third", "third", false) + "</Workbook>\n";
}

// The format has neither names nor hidden sheets, so tables are chosen by number. Were the inner
// table counted, it would be number 2 and push "list" to number 3.
std::string HtmlSheets() {
  // A table inside a cell belongs to that cell, and is no worksheet.
  return "<html><body><table><tr><td>notes</td><td><table><tr><td>inner</td></"
         "tr>"
         "</table></td></tr></table><p>between</p>"
         "<table><tr><td>list</td></tr></table>"
         "<table><tr><td>third</td></tr></table></body></html>";
}

// The mimetype entry comes first and uncompressed, as the OpenDocument package format asks. The
// web page and the text file are marked as having no sheet names, and the text file as a single
// sheet.
std::vector<SheetsWorkbook> SheetsWorkbooks() {
  return {
      {"xls", XlsSheets()},
      {"xlsx", XlsxSheets()},
      {"ods", importer::testing::MakeZip(
                  {{"mimetype",
                    "application/vnd.oasis.opendocument.spreadsheet", true},
                   {"content.xml", OdsContentSheets(false)}})},
      {"fods", OdsContentSheets(true)},
      {"XML 2003", SpreadsheetMlSheets()},
      {"html", HtmlSheets(), false, false},
      {"csv", "notes,x\n", false, false, 1},
  };
}

TEST(ImportSheetChoiceTest, EveryReaderReadsTheChosenSheetByTheSameRules) {
  const std::vector<std::string> names = {"Notes", "List", "Third"};
  const std::vector<std::string> texts = {"notes", "list", "third"};
  for (const SheetsWorkbook& book : SheetsWorkbooks()) {
    SCOPED_TRACE(book.format);
    // By number, and by name where the format names its worksheets; the
    // first one chosen reads as the first one does.
    for (int n = 1; n <= book.sheets; ++n) {
      // A choice by number leaves the name empty, and a choice by name has the number 0. The
      // default choice is added for the first sheet only, as it must read the same one.
      std::vector<SheetChoice> choices = {{static_cast<uint32_t>(n), ""}};
      if (book.named) choices.push_back({0, names[n - 1]});
      if (n == 1) choices.push_back({});
      for (const SheetChoice& choice : choices) {
        SCOPED_TRACE(std::to_string(choice.number) + " " + choice.name);
        const ImportResult result =
            ImportWorkbookBytesWithNotices(book.bytes, "f", choice);
        EXPECT_EQ(result.table.RowCount(), 1);
        EXPECT_EQ(result.table.Cell(0, 0), texts[n - 1]);
        // The checks from here on compare sheet names, which web pages and text files do not have.
        if (!book.named) continue;
        EXPECT_EQ(result.sheet_name, names[n - 1]);
        // Only "Notes" is hidden, and choosing it must still work: hidden sheets take part in the
        // numbering and can be read.
        EXPECT_EQ(result.sheet_hidden, n == 1);
        // The other worksheets with data, those before the one read too,
        // in workbook order; the chart sheet holds none.
        std::vector<std::string> others;
        // For n = 2 this expects "Notes" and "Third", so the reader has to report a sheet it
        // passed before the chosen one as well as those after it.
        for (int k = 1; k <= book.sheets; ++k) {
          if (k != n) others.push_back(names[k - 1]);
        }
        EXPECT_EQ(result.other_sheets, others);
        ASSERT_FALSE(result.notices.empty());
        // The notice says "first worksheet" only when the choice itself says so; asking IsFirst
        // keeps the expected words in step with that.
        const std::string opening =
            choice.IsFirst() ? "只导入第一张工作表“" : "只导入工作表“";
        EXPECT_EQ(result.notices[0].message.substr(0, opening.size()), opening);
      }
    }
  }
}

TEST(ImportSheetChoiceTest, AWebPagesLastTableMayEndWithThePage) {
  // The page breaks off inside the second table, with its cell, row and table still open.
  const std::string page =
      "<html><body><table><tr><td>a</td></tr></table>"
      "<table><tr><td>b</td><td>c";
  // Number 1 picks the table that is closed, number 2 the one ended by the end of the page, whose
  // first cell must be kept.
  for (const uint32_t n : {1u, 2u}) {
    SCOPED_TRACE(n);
    const conversion::RecordTable table =
        ImportWorkbookBytesWithNotices(page, "f.xls", {n, ""}).table;
    EXPECT_EQ(table.Cell(0, 0), n == 1 ? "a" : "b");
  }
}

TEST(ImportSheetChoiceTest, ASheetThatIsNotThereNamesThoseThatAre) {
  for (const SheetsWorkbook& book : SheetsWorkbooks()) {
    SCOPED_TRACE(book.format);
    // Builds the list the message ends with: for a workbook with names, each number followed by
    // its quoted name; for the web page just 1, 2 and 3; for the text file 1. "List" is number 2,
    // as the chart sheet takes no number.
    std::string there;
    for (int k = 1; k <= book.sheets; ++k) {
      if (k > 1) there += "、";
      there += std::to_string(k);
      if (book.named) {
        there += "“" +
                 std::vector<std::string>{"Notes", "List", "Third"}[k - 1] +
                 "”";
      }
    }
    // The number asked for is one past the last, 4 for most formats and 2 for the text file. The
    // two names must fail in every format, including those that have no sheet names at all.
    const std::vector<std::pair<SheetChoice, std::string>> cases = {
        {{static_cast<uint32_t>(book.sheets + 1), ""},
         "第" + std::to_string(book.sheets + 1) + "张"},
        // A chart sheet is no worksheet; names are compared exactly.
        {{0, "Chart"}, "“Chart”"},
        {{0, "list"}, "“list”"},
    };
    for (const auto& [choice, asked] : cases) {
      SCOPED_TRACE(asked);
      try {
        ImportWorkbookBytesWithNotices(book.bytes, "f.xls", choice);
        // Goes on to the next choice, so one that is wrongly accepted does not hide the results of
        // the others.
        ADD_FAILURE() << "no failure";
      } catch (const base::Failure& e) {
        EXPECT_EQ(std::string(e.what()),
                  "文件“f.xls”中没有要读取的工作表：要读取的" + asked +
                      "工作表不存在；工作簿中的工作表：" + there);
      }
    }
  }
}

}  // namespace
}  // namespace importer
