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

namespace importer {
namespace {

using std::string_view_literals::operator""sv;

std::vector<std::vector<std::string>> Rows(const conversion::RecordTable& t) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < t.RowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < t.ColumnCount(); ++c) row.emplace_back(t.Cell(c, r));
    while (!row.empty() && row.back().empty()) row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

std::string FailureOf(std::string_view bytes,
                      const std::string& name = "f.xls") {
  try {
    ImportWorkbookBytes(bytes, name);
  } catch (const base::Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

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
  EXPECT_EQ(Rows(t), (std::vector<std::vector<std::string>>{
                         {"姓名"}, {"", "", "only id"}, {" "}}));
}

TEST(SheetGridTest, UnfilledFirstRowGivesOneEmptyRow) {
  SheetGrid grid;
  grid.Put(1, 2, CellValue::Text("x"));
  grid.Put(2, 1, CellValue::Text("y"));
  const conversion::RecordTable t = std::move(grid).TakeTable();
  EXPECT_EQ(t.RowCount(), 1);
  EXPECT_EQ(t.ColumnCount(), 15);
  EXPECT_EQ(t.Cell(1, 0), "");
}

TEST(SheetGridTest, LaterValuesWinAndCellsComeInAnyOrder) {
  SheetGrid grid;
  grid.Put(2, 1, CellValue::Text("second"));
  grid.Put(1, 1, CellValue::Number(1));
  grid.Put(1, 1, CellValue::Text("first"));
  grid.Put(2, 5, CellValue::Date(32874));
  grid.Put(2, 5, CellValue());
  EXPECT_EQ(Rows(std::move(grid).TakeTable()),
            (std::vector<std::vector<std::string>>{{"first"}, {"second"}}));
}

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
    grid.Put(c.row, c.column, CellValue::Error("#N/A"));
    if (c.fails) {
      EXPECT_THROW(std::move(grid).TakeTable(), base::Failure);
    } else {
      EXPECT_NO_THROW(std::move(grid).TakeTable());
    }
  }
}

TEST(SheetGridTest, AnErrorOverwrittenByAValueIsGone) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Error("#REF!"));
  grid.Put(1, 1, CellValue::Text("ok"));
  EXPECT_EQ(std::move(grid).TakeTable().Cell(0, 0), "ok");
}

TEST(SheetGridTest, AFarCellCostsLittle) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Text("h"));
  grid.Put(kMaxRows, 1, CellValue::Text("far"));
  EXPECT_EQ(std::move(grid).TakeTable().RowCount(), 1);
  SheetGrid beyond;
  EXPECT_ANY_THROW(beyond.Put(kMaxRows + 1, 1, CellValue::Text("x")));
}

// Texts of a sheet of few records are bounded, so no crafted file takes
// more memory than a real one; each record beyond 65,535 may bring more.
TEST(SheetGridTest, TextsOfFewRecordsHaveALimit) {
  const std::string big(8 << 20, 'x');
  const size_t fits = kTextBudgetBytes / big.size() - 1;
  {
    SheetGrid grid;
    grid.Put(1, 1, CellValue::Text("姓名"));
    for (size_t i = 0; i < fits; ++i) {
      grid.Put(static_cast<uint32_t>(3 + i), 2, CellValue::Text(big));
    }
    try {
      for (size_t i = 0; i < 3; ++i) grid.Put(3, 4, CellValue::Text(big));
      FAIL() << "no failure";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.problem(), ReadProblem::kTooLarge);
      EXPECT_STREQ(e.what(), "第 1 至 15 列的文本超过本工具能读取的 320 MB");
    }
  }
  {
    // The same texts and the blocks of 70,000 rows pass 320 MB; their
    // 4465 records beyond 65,535 bring 4 KB each more.
    SheetGrid grid;
    for (uint32_t r = 1; r <= 70000; ++r) grid.Put(r, 1, CellValue::Text("a"));
    for (size_t i = 0; i < fits; ++i) {
      grid.Put(static_cast<uint32_t>(1 + i), 2, CellValue::Text(big));
    }
    EXPECT_EQ(std::move(grid).TakeResult().table.RowCount(), 70000);
  }
}

std::vector<std::string> Texts(const std::vector<conversion::Notice>& notices) {
  std::vector<std::string> texts;
  for (const conversion::Notice& n : notices) {
    texts.push_back(conversion::NoticeText(n));
  }
  return texts;
}

TEST(SheetGridNoticeTest, RowsBelowTheEndOfTheScanThatHoldData) {
  SheetGrid grid;
  for (uint32_t r = 1; r <= 3; ++r) grid.Put(r, 1, CellValue::Text("n"));
  grid.Put(4, 5, CellValue::Text("ends the scan"));  // counts: it holds data
  grid.Put(5, 2, CellValue::Text(""));               // empty: does not
  grid.Put(6, 20, CellValue::Text("past column 15 alone"));
  grid.Put(9, 4, CellValue::Error("#N/A"));  // never read, but data
  grid.Put(20000, 1, CellValue::Text("far below, in a block of its own"));
  const ImportResult result = std::move(grid).TakeResult();
  EXPECT_EQ(result.table.RowCount(), 3);  // the table is as without notices
  EXPECT_EQ(Texts(result.notices),
            (std::vector<std::string>{
                "第4行的姓名和身份证号都为空，导入到此为止；以下还有4行含数据，"
                "没有导入：E4",
                "T列（第20列）有1个单元格含数据，只导入前15列，这一列没有导入："
                "T6"}));
  EXPECT_EQ(result.notices[0].kind, conversion::NoticeKind::kRowsNotRead);
}

TEST(SheetGridNoticeTest, NoNoticeWhenNothingIsLeftUnread) {
  SheetGrid grid;
  grid.Put(1, 1, CellValue::Text("h"));
  grid.Put(2, 3, CellValue::Text("id"));
  grid.Put(3, 2, CellValue());
  grid.SheetRead("Sheet1", false);
  EXPECT_TRUE(std::move(grid).TakeResult().notices.empty());
}

TEST(SheetGridNoticeTest, ColumnsPastTheFifteenthByColumnBounded) {
  SheetGrid grid;
  for (uint32_t r = 1; r <= 3; ++r) grid.Put(r, 1, CellValue::Text("n"));
  grid.Put(3, 16, CellValue::Number(1));
  grid.Put(2, 16, CellValue::Text("P2 comes later but is first"));
  grid.Put(1, 17, CellValue::Error("#REF!"));
  grid.Put(1, 18, CellValue::Text(""));
  for (uint32_t c = 100; c < 250; ++c) grid.Put(1, c, CellValue::Boolean(true));
  const std::vector<std::string> texts =
      Texts(std::move(grid).TakeResult().notices);
  ASSERT_EQ(texts.size(), 101u);  // the bound, then the count of the rest
  EXPECT_EQ(texts[0],
            "P列（第16列）有2个单元格含数据，只导入前15列，这一列没有导入："
            "P2");
  EXPECT_EQ(texts[1],
            "Q列（第17列）有1个单元格含数据，只导入前15列，这一列没有导入："
            "Q1");
  EXPECT_EQ(texts[2].substr(0, 5), "CV列");  // column 100
  EXPECT_EQ(texts[100], "……另有52处未列出。");
}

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
      const bool hidden = other[0] == '.';
      grid.OtherSheetWithData(hidden ? other.substr(1) : other, hidden, 3, 2);
    }
    EXPECT_EQ(Texts(std::move(grid).TakeResult().notices), c.expected);
  }
}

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
    ASSERT_EQ(texts.size(), c.told.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_NE(texts[i].find("“" + c.told[i] + "”也含数据"), std::string::npos)
          << texts[i];
    }
  }
}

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
  EXPECT_EQ(result.unread.back().cell.row,
            static_cast<int>(10 + kMaxUnreadRows - 3));
  EXPECT_EQ(result.table.RowCount(), 3);
}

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
  grid.Put(5, 3, CellValue::Text("110101199001011234"));  // replaced
  grid.Put(9, 3, CellValue::Number(1e16));                // not read
  const ImportResult result = std::move(grid).TakeResult();
  EXPECT_EQ(result.long_numbers,
            (std::vector<conversion::SheetCell>{{2, 3}, {4, 3}, {4, 13}}));
}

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
    SCOPED_TRACE(c.bytes.substr(0, 40));
    EXPECT_EQ(FailureOf(c.bytes, "f.csv"), c.message);
  }
}

// A NUL ends a cell's text and the rest of the file is read; a first cell
// starting with "<" is no web page.
TEST(ImportTest, TextsWithNulsAndAngleBrackets) {
  const struct {
    std::string bytes;
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {std::string("姓名,号\0码,x\n张\0三,1,\"2\0\"\n"sv),
       {{"姓名", "号", "x"}, {"张", "1", "2"}}},
      {std::string("\0a,b,c,d,e,f\n"sv), {{"", "b", "c", "d", "e", "f"}}},
      {"<姓名>,类型\n<张三>,1\n", {{"<姓名>", "类型"}, {"<张三>", "1"}}},
      {"<b>粗体</b>,x\n", {{"<b>粗体</b>", "x"}}},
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
    std::ofstream out(path, std::ios::binary);
    out << "a,b\n";
  }
  // Sparse: the test writes nothing, and a reading of it would take seconds.
  std::filesystem::resize_file(path, (2ull << 30) + 1);
  std::string message;
  try {
    ImportWorkbook(path.string());
  } catch (const base::Failure& e) {
    message = e.what();
  }
  std::filesystem::remove(path);
  EXPECT_EQ(message, "文件“" + path.string() +
                         "”超出本工具能读取的范围：文件有 2.0 GB，"
                         "超过本工具最多读取的 2 GB");
}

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
    EXPECT_EQ(SniffFile(markup), std::string_view(markup) == "<html"
                                     ? FileKind::kText
                                     : FileKind::kMarkup);
  }
  for (const char* text : {"<姓名>,号码\n", "<tablex>,a", "<b>x</b>", "<"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SniffFile(text), FileKind::kText);
  }
  // NULs in text are rare; in binary files, and in UTF-16 without its
  // byte-order mark, they are not.
  EXPECT_EQ(SniffFile("姓名,号码\n张三,\0\n"sv), FileKind::kText);
  EXPECT_EQ(SniffFile("a\0b\0,\0c\0"sv), FileKind::kUnknown);
  EXPECT_EQ(SniffFile("\x01\0a,b,c,d,e,f,g,h,i,j\n"sv), FileKind::kUnknown);
  EXPECT_EQ(SniffFile("a,b\n"), FileKind::kText);
  EXPECT_EQ(SniffFile(std::string("BM\0\0\x01", 5)), FileKind::kUnknown);
  EXPECT_EQ(SniffFile("\xFF\xFF\xFF"),
            FileKind::kUnknown);  // neither UTF-8 nor GBK
}

TEST(ImportTest, FailuresNameTheFile) {
  EXPECT_EQ(FailureOf(std::string("BM\0\0\x01\x02", 6), "/data/照片.xls"),
            "文件“/data/照片.xls”不是本工具能读取的工作簿");
  try {
    ImportWorkbook("/nonexistent/名单.xls");
    FAIL() << "no failure";
  } catch (const base::Failure& e) {
    EXPECT_EQ(std::string(e.what()),
              "无法打开文件“/nonexistent/名单.xls”：No such file or directory");
  }
}

TEST(ImportTest, ReadsAFileFromDisk) {
  const auto path =
      std::filesystem::temp_directory_path() / "e2x_import_test.csv";
  {
    std::ofstream out(path, std::ios::binary);
    out << "h1,h2,h3\nv1,,v3\n";
  }
  const auto t = ImportWorkbook(path.string());
  std::filesystem::remove(path);
  EXPECT_EQ(t.RowCount(), 2);
  EXPECT_EQ(t.Cell(2, 1), "v3");
}

}  // namespace
}  // namespace importer
