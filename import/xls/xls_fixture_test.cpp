// Workbooks written by real programs (scripts/make_xls_fixtures.py).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "import/cells/sheet_text.h"
#include "import/testing/biff_builder.h"
#include "import/worksheet_import.h"
#include "import/xls/xls_reader.h"

namespace importer {
namespace {

// Binary mode keeps the workbook's bytes unchanged on platforms that translate line ends. A file
// that can't be opened is recorded as a test failure but doesn't stop the caller, which goes on
// with an empty string.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(E2X_FIXTURE_DIR) + "/xls/testdata/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Rows and columns count from 1, as the sink's keys do, so the top left cell is {1, 1}.
struct Expected {
  uint32_t row, column;
  CellKind kind;
  std::string text;  // sheet text, or the error's name
};

// Checks only the cells listed; extra cells in the sink go unnoticed, so callers compare the
// sink's size as well. A missing cell ends this helper at once, but the calling test carries on.
void ExpectCells(const testing::MapSink& sink,
                 const std::vector<Expected>& cells) {
  for (const Expected& e : cells) {
    SCOPED_TRACE("row " + std::to_string(e.row) + " column " +
                 std::to_string(e.column));
    const auto it = sink.cells.find({e.row, e.column});
    ASSERT_NE(it, sink.cells.end());
    EXPECT_EQ(it->second.kind, e.kind);
    // Error cells are compared by their stored text, such as "#DIV/0!", and other kinds by the
    // text SheetText makes of them.
    EXPECT_EQ(
        e.kind == CellKind::kError ? it->second.text : SheetText(it->second),
        e.text);
  }
}

// xlwt: every cell kind, BIFF8, the first tab a hidden worksheet.
TEST(XlsFixtureTest, XlwtCellKinds) {
  testing::MapSink sink;
  ReadXls(Fixture("xlwt_kinds.xls"), sink);
  // The two kEmpty cells of row 6 must be present as entries in the sink, since ExpectCells fails
  // on an absent key. In row 3 an 11-digit number is expected in full, but one of 18 digits in
  // exponent form.
  ExpectCells(sink, {
                        {1, 1, CellKind::kText, "隐藏的第一张工作表"},
                        {2, 1, CellKind::kText, "张三"},
                        {2, 2, CellKind::kText, " 前后空格 "},
                        {2, 3, CellKind::kText, "café"},
                        {3, 1, CellKind::kNumber, "13912345678"},
                        {3, 2, CellKind::kNumber, "100081"},
                        {3, 3, CellKind::kNumber, "0.5"},
                        {3, 4, CellKind::kNumber, "-1234.5678"},
                        {3, 5, CellKind::kNumber, "1.1010119900307E17"},
                        {3, 6, CellKind::kNumber, "1E-5"},
                        {4, 1, CellKind::kDate, "1990-03-07"},
                        {4, 2, CellKind::kDate, "2001-12-31"},
                        {4, 3, CellKind::kDate, "08:30:15"},
                        {4, 4, CellKind::kDate, "2020-02-29 23:59:59"},
                        {4, 5, CellKind::kCurrency, "12.3457"},
                        {4, 6, CellKind::kNumber, "3"},
                        {5, 1, CellKind::kBoolean, "True"},
                        {5, 2, CellKind::kBoolean, "False"},
                        {5, 3, CellKind::kError, "#DIV/0!"},
                        {5, 4, CellKind::kError, "#N/A"},
                        {6, 1, CellKind::kEmpty, ""},
                        {6, 5, CellKind::kEmpty, ""},
                        {7, 1, CellKind::kText, "later"},
                    });
  EXPECT_EQ(sink.cells.count({2, 2}), 1u);  // nothing of the second sheet
  // The list above names 23 cells; the other three are covered by this count alone.
  EXPECT_EQ(sink.cells.size(), 26u);
}

// The import reads the error value of row 5 while copying, and fails.
TEST(XlsFixtureTest, ErrorValueEndsTheImport) {
  try {
    ImportWorkbookBytes(Fixture("xlwt_kinds.xls"), "kinds.xls");
    // Without this an import that returns normally would pass the test.
    FAIL() << "no failure";
  } catch (const base::Failure& e) {
    EXPECT_EQ(std::string(e.what()), kErrorValueMessage);
  }
}

// xlwt: a workbook stream of many sectors, the SST over CONTINUE records
// with long UTF-16 and one-byte strings cut at their boundaries.
TEST(XlsFixtureTest, XlwtLongSharedStrings) {
  testing::MapSink sink;
  ReadXls(Fixture("xlwt_long_sst.xls"), sink);
  // 400 rows of four columns. This has to come before the lookups below, because operator[] adds
  // an empty cell for a missing key and so changes the size.
  ASSERT_EQ(sink.cells.size(), 1600u);
  for (uint32_t r = 0; r < 400; ++r) {
    SCOPED_TRACE(r);
    char name[32];
    // Zero-padded to four digits: row index 7 gives "考生0007号".
    std::snprintf(name, sizeof name, "考生%04u号", r);
    std::string address, latin;
    // Eight repeats give 104 characters for a one-digit r and 120 for a three-digit one; the Latin
    // text has 340 to 380, and its trailing space must survive reading.
    for (int i = 0; i < 8; ++i)
      address += "北京市海淀区中关村大街" + std::to_string(r) + "号";
    for (int i = 0; i < 20; ++i)
      latin += "Latin text row " + std::to_string(r) + " ";
    auto at = [&](uint32_t column) {
      return sink.cells[std::make_pair(r + 1, column)];
    };
    EXPECT_EQ(at(1).text, name);
    EXPECT_EQ(at(2).text, address);
    EXPECT_EQ(at(3).text, latin);
    // Multiples of 1.25 are exact in a double, so no rounding blurs the comparison: r = 3 gives
    // 3.75.
    EXPECT_EQ(SheetText(at(4)), GeneralNumber(r * 1.25));
  }
}

// LibreOffice: a tiny workbook whose stream lies in the mini stream, read
// all the way into the record table.
TEST(XlsFixtureTest, LibreOfficeMiniStream) {
  const conversion::RecordTable table =
      ImportWorkbookBytes(Fixture("soffice_mini_stream.xls"), "mini.xls");
  // The heading row counts as a row of the table, at index 0.
  ASSERT_EQ(table.RowCount(), 3);
  ASSERT_EQ(table.ColumnCount(), 15);
  const std::vector<std::vector<std::string>> rows = {
      {"姓名", "证件类型", "身份证号"},
      {"李四", "身份证", "1.1010119900307E17"},
      {"Zoë", "护照", "12.5"},
  };
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 15; ++c) {
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
      // Cell takes the column first, and both indexes start at 0, unlike the sink's keys. Columns
      // 3 to 14 have no entry in rows, so the c < 3 test keeps the index in range and expects them
      // empty.
      EXPECT_EQ(table.Cell(c, r), c < 3 ? rows[r][c] : "");
    }
  }
}

}  // namespace
}  // namespace importer
