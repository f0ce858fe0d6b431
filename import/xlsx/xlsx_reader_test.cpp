/*
 * Checks what ReadXlsx hands to a sink, or which ReadError it throws, for whole packages held in
 * memory. Packages come either from fixture files on disk or from Package, which assembles a small
 * one out of XML fragments so that a test states just the part it cares about. Read and ProblemOf
 * are the two ways through: Read returns the RecordingSink for packages that should load, and
 * ProblemOf turns a thrown ReadError into a value that can be compared. ExpectSheetTexts then
 * compares chosen cells by position, kind and text. The tests share no mutable state and can run
 * in any order.
 */
#include "import/xlsx/xlsx_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/testing/recording_sink.h"
#include "import/testing/zip_builder.h"
#include "import/xlsx/xlsx_shared_strings.h"
#include "import/xlsx/xlsx_sheet.h"
#include "import/xlsx/xlsx_xml.h"
#include "import/zip/zip_archive.h"

namespace importer {
namespace {

using testing::MakeZip;
using testing::ZipEntry;

using testing::RecordingSink;

// What a test expects of one cell: its kind and its sheet text (for an
// error value, its name).
struct ExpectedCell {
  // Rows and columns count from 1, so {1, 1} is A1 and {1048576, 16384} is XFD1048576.
  uint32_t row;
  uint32_t column;
  // With kEmpty the position may hold no cell at all, and `text` is then not compared.
  CellKind kind;
  std::string text;
};

// Looks up just the positions listed in `cells`, so a cell the sink holds beyond them goes
// unnoticed; a test that cares must check sink.cells itself. A missing cell ends this function
// through ASSERT_NE and leaves the rest of the list unchecked, but the calling test goes on,
// because a fatal assertion returns only from the function it stands in.
void ExpectSheetTexts(const RecordingSink& sink,
                      const std::vector<ExpectedCell>& cells) {
  for (const ExpectedCell& want : cells) {
    SCOPED_TRACE("row " + std::to_string(want.row) + ", column " +
                 std::to_string(want.column) + ": " + want.text);
    const CellValue* got = sink.At(want.row, want.column);
    // An empty cell may reach the sink as nothing or as a value with no text, and both pass. The
    // kind is deliberately left out here, so an empty text that must be a text cell has to be
    // expected as kText with "".
    if (want.kind == CellKind::kEmpty) {
      EXPECT_TRUE(got == nullptr || SheetText(*got).empty());
      continue;
    }
    ASSERT_NE(got, nullptr);
    // The kinds are compared as integers so that a failure prints readable numbers.
    EXPECT_EQ(static_cast<int>(got->kind), static_cast<int>(want.kind));
    EXPECT_EQ(got->kind == CellKind::kError ? got->text : SheetText(*got),
              want.text);
  }
}

// Returns the bytes of a fixture, or an empty string when the file cannot be opened: inserting
// from an unopened stream adds no characters and throws nothing. Callers therefore have to test
// for emptiness themselves. E2X_FIXTURE_DIR must come from the build.
std::string Fixture(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(E2X_FIXTURE_DIR) / "xlsx" / "testdata" / name;
  // Binary mode keeps the zip bytes unchanged on platforms that translate line ends in text mode.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The problem ReadXlsx reports for `bytes`, or nullopt when it reads them.
std::optional<ReadProblem> ProblemOf(const std::string& bytes,
                                     std::string* detail = nullptr) {
  // Whatever was recorded before a failure is dropped with this sink. An exception of another type
  // than ReadError is not caught, so it fails the calling test instead of passing for a reported
  // problem.
  RecordingSink sink;
  try {
    ReadXlsx(bytes, sink);
  } catch (const ReadError& e) {
    // `detail` is written only on failure and keeps its old content when the reading succeeds.
    if (detail != nullptr) *detail = e.what();
    return e.problem();
  }
  return std::nullopt;
}

// Cells of the fixtures written by scripts/make_xlsx_fixtures.py.
const std::vector<ExpectedCell> kTypesCells = {
    {1, 1, CellKind::kText, "张三"},
    {1, 2, CellKind::kNumber, "42"},
    {1, 3, CellKind::kNumber, "0.5"},
    {1, 4, CellKind::kBoolean, "True"},
    {1, 5, CellKind::kBoolean, "False"},
    {1, 6, CellKind::kDate, "2024-03-05 08:30:00"},
    {1, 7, CellKind::kDate, "2024-03-05"},
    {1, 8, CellKind::kDate, "10:20:30"},
    {1, 9, CellKind::kText, "文本"},
    {1, 10, CellKind::kCurrency, "1234.5"},
    {1, 11, CellKind::kDate, "2023-03-15"},
    {1, 12, CellKind::kNumber, "13812345678"},
    {1, 13, CellKind::kNumber, "1.10101199001011E17"},
    {1, 14, CellKind::kText, "  两边有空格  "},
    {1, 15, CellKind::kNumber, "1E-5"},
    {2, 1, CellKind::kText, "李四"},
    {2, 3, CellKind::kText, "110101199001011234"},
    {2, 5, CellKind::kText, "1990-01-01"},
    {3, 1, CellKind::kEmpty, ""},
    {5, 1, CellKind::kError, "#DIV/0!"},
};

// Holds the openpyxl and LibreOffice type fixtures to one table, kTypesCells, although the two
// files store strings and booleans differently. A change that suits one writer's form and breaks
// the other's shows up here.
TEST(XlsxReaderTest, ReadsTheFixturesOfRealWriters) {
  struct Case {
    const char* file;
    std::vector<ExpectedCell> cells;
  };
  const std::vector<Case> cases = {
      // openpyxl writes strings inline and numbers with styles.
      {"openpyxl_types.xlsx", kTypesCells},
      // LibreOffice writes shared strings and booleans as formulas.
      {"libreoffice_types.xlsx", kTypesCells},
      // A chart sheet comes first in tab order and the first worksheet is
      // hidden: the hidden worksheet is read.
      {"openpyxl_sheet_order.xlsx",
       {{1, 1, CellKind::kText, "隐藏的第一张工作表"}}},
      {"openpyxl_1904.xlsx",
       {{1, 1, CellKind::kDate, "2017-02-27"},
        {1, 2, CellKind::kDate, "2017-02-28 13:45:10"},
        {1, 3, CellKind::kNumber, "7"}}},
      {"patched_strings.xlsx",
       {{1, 1, CellKind::kText, "東京 都庁"},
        {1, 2, CellKind::kText, "内联文本"},
        {1, 3, CellKind::kText, "行一\r\n行二_x000D_和\t制表"},
        {2, 1, CellKind::kNumber, "1"},
        {2, 2, CellKind::kText, "B2"},
        {2, 3, CellKind::kEmpty, ""},
        {2, 5, CellKind::kNumber, "5"},
        {2, 6, CellKind::kNumber, "6"},
        {3, 1, CellKind::kNumber, "3"},
        {5, 3, CellKind::kText, "公式结果\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Fixture(c.file);
    // rfind with position 0 can match only at the start of the name, so this is a prefix test. An
    // absent LibreOffice fixture is reported on stderr and passed over, while any other absent
    // fixture fails the test at the assertion below.
    if (bytes.empty() && std::string(c.file).rfind("libreoffice", 0) == 0) {
      std::cerr << "LibreOffice fixture " << c.file << " absent, not checked\n";
      continue;
    }
    ASSERT_FALSE(bytes.empty()) << "fixture missing";
    RecordingSink sink;
    ReadXlsx(bytes, sink);
    ExpectSheetTexts(sink, c.cells);
  }
}

// A minimal package around worksheet XML, with the parts a test changes.
struct Package {
  std::string sheet_data;  // the content of <sheetData>
  // The content of <sst>. When it is not empty, Bytes adds both the part and the relationship
  // leading to it; when it is empty, the package has neither.
  std::string shared_strings;
  // The content of <styleSheet>, added together with its relationship in the same way as the
  // shared strings.
  std::string styles;
  // Goes in just before <sheets>; the tests use it for a <workbookPr> element that selects the
  // 1904 date system.
  std::string workbook_pr;
  // The r:id values here must match the Id values in workbook_rels. A test that replaces one of
  // the two usually has to look at the other.
  std::string sheets = R"(<sheet name="S" sheetId="1" r:id="rId1"/>)";
  std::string workbook_rels =
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)";
  // Written unchanged as the target in _rels/.rels. The workbook part itself stays at
  // xl/workbook.xml, so this changes how the part is referred to, not where it lies.
  std::string office_target = "xl/workbook.xml";
  // An empty string counts as not set, so a worksheet part of zero bytes cannot be made this way.
  std::string sheet_xml;  // replaces the whole worksheet when set
  // false: the workbook's content type is only the Default of ".xml".
  bool workbook_override = true;
  // Further parts, placed after the standard ones. They get no relationship by themselves; a sheet
  // among them needs its own entry in workbook_rels.
  std::vector<ZipEntry> extra;

  // Builds the zip afresh on each call from the current fields, so a test may set them in any
  // order before calling. The fragments are pasted in without escaping or checking, which is what
  // lets a test put malformed XML into a part.
  std::string Bytes() const {
    // Starts with a space because it is appended directly to an element name, as in "<workbook" +
    // ns.
    const std::string ns =
        R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    std::string rels = workbook_rels;
    if (!shared_strings.empty()) {
      // This target is relative and resolves against the folder of the workbook part, giving
      // xl/sharedStrings.xml. The styles target below is absolute instead, so a package with both
      // parts needs both forms of target to work.
      rels +=
          R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    }
    if (!styles.empty()) {
      rels +=
          R"(<Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="/xl/styles.xml"/>)";
    }
    std::vector<ZipEntry> entries = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/>)" +
             std::string(
                 workbook_override
                     ? R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
                     : "") +
             "</Types>"},
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target=")" +
             office_target + R"("/></Relationships>)"},
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook" + ns + ">" +
                                workbook_pr + "<sheets>" + sheets +
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
             rels + "</Relationships>"},
        {"xl/worksheets/sheet1.xml",
         sheet_xml.empty()
             ? "<?xml version=\"1.0\"?><worksheet" + ns + "><sheetData>" +
                   sheet_data + "</sheetData></worksheet>"
             : sheet_xml},
    };
    if (!shared_strings.empty()) {
      entries.push_back({"xl/sharedStrings.xml",
                         "<sst" + ns + ">" + shared_strings + "</sst>"});
    }
    if (!styles.empty()) {
      entries.push_back({"xl/styles.xml",
                         "<styleSheet" + ns + ">" + styles + "</styleSheet>"});
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return MakeZip(entries);
  }
};

// For packages that must load: a ReadError is let through and fails the test that called.
RecordingSink Read(const Package& package) {
  RecordingSink sink;
  ReadXlsx(package.Bytes(), sink);
  return sink;
}

TEST(XlsxReaderTest, CellTypesAndStyles) {
  Package p;
  p.shared_strings =
      "<si><t>共享</t></si><si><r><t>富</t></r><r><t>文本</t></r></si>";
  // A cell's `s` is a zero-based index into cellXfs, so s="3" means the fourth xf, format 165, a
  // currency. The xf in cellStyleXfs and the numFmt in dxfs are there to be ignored. If the reader
  // counted the cellStyleXfs entry too, the indices would shift by one: s="1" would land on format
  // 0 and A2 would come out as the number 45000.
  p.styles =
      R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;"/>)"
      R"(<numFmt numFmtId="165" formatCode="[$¥-804]#,##0.00"/></numFmts>)"
      R"(<cellStyleXfs><xf numFmtId="14"/></cellStyleXfs>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/>)"
      R"(<xf numFmtId="21"/><xf numFmtId="7"/></cellXfs>)"
      R"(<dxfs><dxf><numFmt numFmtId="166" formatCode="0.00"/></dxf></dxfs>)";
  // Row 2 tells numbers apart by format alone: 45000 under s="1" is 2023-03-15, and 45000.75 under
  // s="2" adds three quarters of a day, 18:00:00. The text shows the full value even though format
  // 164 displays just year and month. s="99" lies beyond the six formats and leaves a plain
  // number. In row 3 the zone of an ISO date is dropped without shifting the time:
  // 1900-03-01T00:00:00+08:00 stays on 1 March and does not slip back to the day before.
  p.sheet_data =
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
      R"(<c r="C1" t="str"><f>A1</f><v>公式</v></c><c r="D1" t="inlineStr"><is><t>内联</t></is></c>)"
      R"(<c r="E1" t="b"><v>1</v></c><c r="F1" t="e"><v>#N/A</v></c><c r="G1"><v>1.5E+3</v></c>)"
      R"(<c r="H1" t="n"><v>-0.25</v></c></row>)"
      R"(<row r="2"><c r="A2" s="1"><v>45000</v></c><c r="B2" s="2"><v>45000.75</v></c>)"
      R"(<c r="C2" s="3"><v>12.5</v></c><c r="D2" s="4"><v>0.5</v></c><c r="E2" s="5"><v>3</v></c>)"
      R"(<c r="F2" s="99"><v>45000</v></c><c r="G2" s="1"/><c r="H2" s="1"><f>NOW()</f></c></row>)"
      R"(<row r="3"><c r="A3" t="d"><v>2024-03-05</v></c><c r="B3" t="d"><v>2024-03-05T08:30:15Z</v></c>)"
      R"(<c r="C3" t="d"><v>1900-02-28</v></c><c r="D3" t="d"><v>1900-03-01T00:00:00+08:00</v></c>)"
      R"(<c r="E3" t="d"><v>12:00:00</v></c><c r="F3" t="b"><v>false</v></c></row>)";
  const RecordingSink sink = Read(p);
  ExpectSheetTexts(sink,
                   {
                       {1, 1, CellKind::kText, "共享"},
                       {1, 2, CellKind::kText, "富文本"},
                       {1, 3, CellKind::kText, "公式"},
                       {1, 4, CellKind::kText, "内联"},
                       {1, 5, CellKind::kBoolean, "True"},
                       {1, 6, CellKind::kError, "#N/A"},
                       {1, 7, CellKind::kNumber, "1500"},
                       {1, 8, CellKind::kNumber, "-0.25"},
                       {2, 1, CellKind::kDate, "2023-03-15"},
                       {2, 2, CellKind::kDate, "2023-03-15 18:00:00"},
                       {2, 3, CellKind::kCurrency, "12.5"},
                       {2, 4, CellKind::kDate, "12:00:00"},
                       {2, 5, CellKind::kCurrency, "3"},
                       {2, 6, CellKind::kNumber, "45000"},  // no such format
                       {2, 7, CellKind::kEmpty, ""},
                       {2, 8, CellKind::kEmpty, ""},  // formula never computed
                       {3, 1, CellKind::kDate, "2024-03-05"},
                       {3, 2, CellKind::kDate, "2024-03-05 08:30:15"},
                       {3, 3, CellKind::kDate, "1900-02-28"},
                       {3, 4, CellKind::kDate, "1900-03-01"},
                       {3, 5, CellKind::kDate, "12:00:00"},
                       {3, 6, CellKind::kBoolean, "False"},
                   });
}

// Serial 41696 counted from 1904-01-01 is 2018-02-27; counted in the 1900 system it would be
// 2014-02-26. C1 carries the same date style but is written as ISO text, so it must not be
// shifted, and D1 has no date style, so its number must stay as it is.
TEST(XlsxReaderTest, DateSystem1904ShiftsSerialsButNotIsoDates) {
  Package p;
  p.workbook_pr = R"(<workbookPr date1904="true"/>)";
  p.styles = R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs>)";
  p.sheet_data =
      R"(<row r="1"><c r="A1" s="1"><v>0</v></c><c r="B1" s="1"><v>41696</v></c>)"
      R"(<c r="C1" t="d" s="1"><v>2017-02-27</v></c><c r="D1"><v>41696</v></c></row>)";
  ExpectSheetTexts(Read(p), {{1, 1, CellKind::kDate, "1904-01-01"},
                             {1, 2, CellKind::kDate, "2018-02-27"},
                             {1, 3, CellKind::kDate, "2017-02-27"},
                             {1, 4, CellKind::kNumber, "41696"}});
}

// The 1904 system's serial s is the OLE date s + 1462: below 0 or past
// 9999-12-31 the cell shows s itself; on day 0 the time alone.
TEST(XlsxReaderTest, DateSystem1904CountsFromItsOwnDay) {
  Package p;
  p.workbook_pr = R"(<workbookPr date1904="1"/>)";
  p.styles = R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="22"/></cellXfs>)";
  // With 1462 added, -1401 becomes 61, which is 1900-03-01, and -1402 becomes 60, which is
  // 1900-02-28: the day numbers run straight on with no 29 February 1900. -1461.75 becomes 0.25,
  // day 0 at 06:00. -1463 becomes -1, one day too low, and 2957003 becomes 2958465, the last day
  // that still is a date, so 2957004 falls back to its own number.
  const struct {
    const char* value;
    const char* text;
  } cases[] = {
      {"-1401", "1900-03-01"}, {"-1402", "1900-02-28"},
      {"-1461", "1899-12-31"}, {"-1461.75", "06:00:00"},
      {"-1463", "-1463"},      {"2957003", "9999-12-31"},
      {"2957004", "2957004"},  {"1.5", "1904-01-02 12:00:00"},
  };
  std::string row = R"(<row r="1">)";
  // The cells carry no `r`, so the reader numbers them from column 1 in the order of `cases`; the
  // counter in the loop below relies on that order.
  for (const auto& c : cases)
    row += std::string(R"(<c s="1"><v>)") + c.value + "</v></c>";
  p.sheet_data = row + "</row>";
  const RecordingSink sink = Read(p);
  uint32_t column = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ++column;
    // Stops the test before the pointer is dereferenced on the next line.
    ASSERT_NE(sink.At(1, column), nullptr);
    EXPECT_EQ(SheetText(*sink.At(1, column)), c.text);
  }
}

// Dates written as text show their date in either system, before 1900 too;
// a NUL ends a text; an empty value is an empty cell.
TEST(XlsxReaderTest, IsoDatesNulsAndEmptyValues) {
  // The expectations are the same for both date systems, since the sheet holds no styled serial
  // number that a shift could move.
  for (const char* pr : {"", R"(<workbookPr date1904="1"/>)"}) {
    SCOPED_TRACE(pr);
    Package p;
    p.workbook_pr = pr;
    // _x0000_ is the escaped spelling of a NUL. The first string is cut to the part before it, and
    // the second, which begins with it, becomes a text cell with an empty text, not an empty cell.
    p.shared_strings =
        "<si><t>共享_x0000_后面</t></si><si><t>_x0000_x</t></si>";
    p.styles = R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs>)";
    // 1899-12-30 is day 0, so with 06:00:00 only the time is shown, while 1800-01-01T12:00:00
    // keeps its date. In row 3 a lone space counts as no value in a number cell but is kept as
    // text under t="str", where blanks are content.
    p.sheet_data =
        R"(<row r="1"><c t="d"><v>1899-12-31</v></c><c t="d"><v>1800-01-01T12:00:00</v></c>)"
        R"(<c t="d"><v>1899-12-30T06:00:00</v></c><c t="d"><v>0001-01-01</v></c>)"
        R"(<c t="d" s="1"><v>1900-01-01</v></c><c t="d"><v>2024-03-05</v></c></row>)"
        R"(<row r="2"><c t="s"><v>0</v></c><c t="s"><v>1</v></c>)"
        R"(<c t="inlineStr"><is><t>内联_x0000_后</t></is></c><c t="str"><v>公式_x0000_x</v></c></row>)"
        R"(<row r="3"><c><v></v></c><c s="1"><v> </v></c><c t="s"><v/></c>)"
        R"(<c t="b"><v></v></c><c t="d"><v></v></c><c t="e"><v></v></c>)"
        R"(<c t="str"><v> </v></c></row>)";
    ExpectSheetTexts(Read(p),
                     {
                         {1, 1, CellKind::kDate, "1899-12-31"},
                         {1, 2, CellKind::kDate, "1800-01-01 12:00:00"},
                         {1, 3, CellKind::kDate, "06:00:00"},
                         {1, 4, CellKind::kDate, "0001-01-01"},
                         {1, 5, CellKind::kDate, "1900-01-01"},
                         {1, 6, CellKind::kDate, "2024-03-05"},
                         {2, 1, CellKind::kText, "共享"},
                         {2, 2, CellKind::kText, ""},
                         {2, 3, CellKind::kText, "内联"},
                         {2, 4, CellKind::kText, "公式"},
                         {3, 1, CellKind::kEmpty, ""},
                         {3, 2, CellKind::kEmpty, ""},
                         {3, 3, CellKind::kEmpty, ""},
                         {3, 4, CellKind::kEmpty, ""},
                         {3, 5, CellKind::kEmpty, ""},
                         {3, 6, CellKind::kEmpty, ""},
                         {3, 7, CellKind::kText, " "},
                     });
  }
}

TEST(XlsxReaderTest, PrefixedNamesAndMissingReferences) {
  // Some writers prefix every element; cells and rows without r count on.
  Package p;
  // A missing `r` means one past the previous position. The first row is row 1 with cells in
  // columns 1 and 2; after C4 the next cell is D4, and the row after row 4 is row 5, where columns
  // start again at 1.
  p.sheet_xml =
      R"(<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
      R"(<x:row><x:c t="inlineStr"><x:is><x:t>a</x:t></x:is></x:c><x:c><x:v>2</x:v></x:c></x:row>)"
      R"(<x:row r="4"><x:c r="C4"><x:v>3</x:v></x:c><x:c><x:v>4</x:v></x:c></x:row>)"
      R"(<x:row><x:c><x:v>5</x:v></x:c></x:row></x:sheetData></x:worksheet>)";
  ExpectSheetTexts(Read(p), {{1, 1, CellKind::kText, "a"},
                             {1, 2, CellKind::kNumber, "2"},
                             {4, 3, CellKind::kNumber, "3"},
                             {4, 4, CellKind::kNumber, "4"},
                             {5, 1, CellKind::kNumber, "5"}});
}

TEST(XlsxReaderTest, FindsTheFirstWorksheetThroughTheRelationships) {
  const std::string worksheet_type =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "worksheet";
  const std::string chart_type =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "chartsheet";
  // A whole worksheet whose A1 holds `text`, so the text found tells which part was read.
  auto sheet = [](const std::string& text) {
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>)" +
           text + "</t></is></c></row></sheetData></worksheet>";
  };
  struct Case {
    const char* what;
    std::string sheets;
    std::string rels;
    std::string office_target;
    std::string expected;
  };
  // In the first case rId2 comes first in <sheets> but second among the relationships, so
  // following the relationships' order would give "first". In the second, dialogsheets/d.xml is
  // not in the package at all: the sheet has to be passed over by its relationship type, without
  // opening the part, and the veryHidden worksheet behind it is still taken. The third asks for
  // Worksheets/Sheet1.XML while the archive holds worksheets/sheet1.xml.
  const std::vector<Case> cases = {
      {"tab order, not relationship order",
       R"(<sheet name="b" sheetId="2" r:id="rId2"/><sheet name="a" sheetId="1" r:id="rId1"/>)",
       R"(<Relationship Id="rId1" Type=")" + worksheet_type +
           R"(" Target="worksheets/sheet1.xml"/>)"
           R"(<Relationship Id="rId2" Type=")" +
           worksheet_type + R"(" Target="/xl/worksheets/other.xml"/>)",
       "xl/workbook.xml", "other"},
      {"a chart sheet and a dialog sheet before the worksheet",
       R"(<sheet name="c" sheetId="1" r:id="rId3"/><sheet name="d" sheetId="2" r:id="rId4"/><sheet name="a" sheetId="3" state="veryHidden" r:id="rId1"/>)",
       R"(<Relationship Id="rId3" Type=")" + chart_type +
           R"(" Target="chartsheets/sheet1.xml"/>)"
           R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/dialogsheet" Target="dialogsheets/d.xml"/>)"
           R"(<Relationship Id="rId1" Type=")" +
           worksheet_type +
           R"(" Target="./worksheets/../worksheets/sheet1.xml"/>)",
       "/xl/workbook.xml", "first"},
      {"part names differing in letter case",
       R"(<sheet name="a" sheetId="1" r:id="rId1"/>)",
       R"(<Relationship Id="rId1" Type=")" + worksheet_type +
           R"(" Target="Worksheets/Sheet1.XML"/>)",
       "xl/workbook.xml", "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package p;
    p.sheets = c.sheets;
    p.workbook_rels = c.rels;
    p.office_target = c.office_target;
    p.sheet_xml = sheet("first");
    // Both parts are present in each case, so a wrong choice of worksheet shows as the wrong text
    // and not as a missing part.
    p.extra = {{"xl/worksheets/other.xml", sheet("other")},
               {"xl/chartsheets/sheet1.xml", "<chartsheet/>"}};
    ExpectSheetTexts(Read(p), {{1, 1, CellKind::kText, c.expected}});
  }
}

// The first worksheet supplies the cells; the others are merely looked at for data. Trouble in one
// of those must not fail a reading that is otherwise good, so the sheet without a part and the
// malformed one are left out silently.
TEST(XlsxReaderTest, TellsTheSheetReadAndWhichOthersHoldData) {
  const std::string type =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "worksheet";
  auto sheet = [](const std::string& rows) {
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
  };
  Package p;
  p.sheets =
      R"(<sheet name="名单" sheetId="1" state="hidden" r:id="rId1"/>)"
      R"(<sheet name="空白" sheetId="2" r:id="rId2"/>)"
      R"(<sheet name="缺少部件" sheetId="3" r:id="rId3"/>)"
      R"(<sheet name="损坏" sheetId="4" r:id="rId4"/>)"
      R"(<sheet name="第二张" sheetId="5" state="veryHidden" r:id="rId5"/>)";
  // Appends rId2 to rId5 to the default rId1. No worksheets/s3.xml is added below, which makes the
  // third sheet the one whose part is missing.
  for (int i = 2; i <= 5; ++i) {
    p.workbook_rels += R"(<Relationship Id="rId)" + std::to_string(i) +
                       R"(" Type=")" + type + R"(" Target="worksheets/s)" +
                       std::to_string(i) + R"(.xml"/>)";
  }
  p.sheet_xml = sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
  // The blank sheet has a styled cell without a value and an empty row, neither of which is data.
  // In the last sheet A3 is an empty string and does not count either, so its data begins at B3,
  // reported as "3,2". The malformed sheet has a value before the point where it breaks and is
  // still not reported.
  p.extra = {{"xl/worksheets/s2.xml",
              sheet(R"(<row r="1"><c r="A1" s="1"/></row><row r="2"/>)")},
             {"xl/worksheets/s4.xml", sheet("<row><c><v>1</v></row>")},
             {"xl/worksheets/s5.xml",
              sheet(R"(<row r="3"><c r="A3" t="inlineStr"><is><t></t></is></c>)"
                    R"(<c r="B3" t="inlineStr"><is><t>x</t></is></c></row>)"
                    R"(<row r="4"><c r="A4"><v>2</v></c></row>)")}};
  const RecordingSink sink = Read(p);
  EXPECT_EQ(sink.sheet_read, "名单 (hidden)");
  EXPECT_EQ(sink.other_sheets,
            (std::vector<std::string>{"第二张 (hidden) at 3,2"}));
  // Looking through the other sheets must not add their cells to the sink.
  EXPECT_EQ(sink.cells.size(), 1u);

  RecordingSink fixture;
  ReadXlsx(Fixture("openpyxl_sheet_order.xlsx"), fixture);
  EXPECT_EQ(fixture.sheet_read.find(" (hidden)") != std::string::npos, true)
      << fixture.sheet_read;
}

// Covers a worksheet without sheetData, both spellings of an empty sheetData, and rows without
// cells. The check is on `cells` itself, so even a cell recorded as empty would fail it.
TEST(XlsxReaderTest, EmptyWorksheetsGiveNoCells) {
  const std::string ns =
      R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  for (const std::string& xml :
       {"<worksheet" + ns + "/>",
        "<worksheet" + ns + "><sheetData/></worksheet>",
        "<worksheet" + ns + "><sheetData></sheetData></worksheet>",
        "<worksheet" + ns +
            "><sheetData><row r=\"1\"/><row/></sheetData></worksheet>"}) {
    SCOPED_TRACE(xml);
    Package p;
    p.sheet_xml = xml;
    EXPECT_TRUE(Read(p).cells.empty());
  }
}

// Here the content type says no more than application/xml, so the workbook has to be recognised by
// other means, and the package must not be refused for it.
TEST(XlsxReaderTest, ReadsAWorkbookWhoseContentTypeIsPlainXml) {
  Package p;
  p.workbook_override = false;
  p.sheet_data = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
  ExpectSheetTexts(Read(p), {{1, 1, CellKind::kNumber, "1"}});
}

// Separates three outcomes: kNotWorkbook when the zip is some other kind of package, kNoWorksheet
// when the workbook lists no worksheet, and kDamaged when it lists one whose part is not there.
// The default <sheets> of chart_only still points to rId1, which is now a chart sheet. The chart
// part does not exist either, yet the answer is kNoWorksheet, because a chart sheet is never
// needed.
TEST(XlsxReaderTest, RefusesPackagesThatAreNoWorkbookOrHaveNoWorksheet) {
  Package chart_only;
  chart_only.workbook_rels =
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>)";
  Package no_sheets;
  no_sheets.sheets = "";
  Package missing_sheet_part;
  missing_sheet_part.workbook_rels =
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/nowhere.xml"/>)";
  struct Case {
    const char* what;
    std::string bytes;
    ReadProblem problem;
  };
  // The content of workbook.bin is given with its length because it ends in a zero byte, which a
  // string built from the bare literal would lose.
  const std::vector<Case> cases = {
      {"plain zip", MakeZip({{"readme.txt", "hello"}}),
       ReadProblem::kNotWorkbook},
      {"OpenDocument spreadsheet",
       MakeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet",
                 true},
                {"content.xml", "<office:document-content/>"}}),
       ReadProblem::kNotWorkbook},
      {"word processing package",
       MakeZip(
           {{"[Content_Types].xml",
             R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
            {"_rels/.rels",
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
            {"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"}}),
       ReadProblem::kNotWorkbook},
      {"binary workbook",
       MakeZip(
           {{"[Content_Types].xml",
             R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/xl/workbook.bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/></Types>)"},
            {"_rels/.rels",
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>)"},
            {"xl/workbook.bin", std::string("\x83\x01\x00", 3)}}),
       ReadProblem::kNotWorkbook},
      {"only a chart sheet", chart_only.Bytes(), ReadProblem::kNoWorksheet},
      {"no sheet at all", no_sheets.Bytes(), ReadProblem::kNoWorksheet},
      {"worksheet part missing", missing_sheet_part.Bytes(),
       ReadProblem::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string detail;
    EXPECT_EQ(ProblemOf(c.bytes, &detail), c.problem);
    EXPECT_FALSE(detail.empty());
  }
}

// Each message must help a user find the spot. Errors in a cell's content name the cell, a
// malformed reference is quoted as written, and errors not tied to one cell name the worksheet
// part.
TEST(XlsxReaderTest, DamagedContentIsNamed) {
  struct Case {
    const char* what;
    std::string sheet_data;
    const char* in_detail;
  };
  const std::vector<Case> cases = {
      {"shared string beyond the table",
       R"(<row r="1"><c r="B1" t="s"><v>5</v></c></row>)", "B1"},
      {"shared string index not a number",
       R"(<row r="1"><c r="A1" t="s"><v>x</v></c></row>)", "A1"},
      {"number that is none", R"(<row r="2"><c r="C2"><v>1,5</v></c></row>)",
       "C2"},
      {"boolean that is none",
       R"(<row r="1"><c r="A1" t="b"><v>yes</v></c></row>)", "A1"},
      {"date that is none",
       R"(<row r="1"><c r="A1" t="d"><v>2024-13-01</v></c></row>)", "A1"},
      {"date that does not exist",
       R"(<row r="1"><c r="A1" t="d"><v>2023-02-29</v></c></row>)", "A1"},
      {"date text that is no date",
       R"(<row r="3"><c r="B3" t="d"><v>yesterday</v></c></row>)", "B3"},
      {"malformed reference", R"(<row r="1"><c r="1A"><v>1</v></c></row>)",
       "1A"},
      {"row number zero", R"(<row r="0"><c><v>1</v></c></row>)", "sheet1.xml"},
      {"unclosed element", R"(<row r="1"><c r="A1"><v>1</v></row>)",
       "sheet1.xml"},
      {"undefined entity", R"(<row r="1"><c r="A1"><v>&bogus;</v></c></row>)",
       "sheet1.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package p;
    // The table holds one string, index 0, so index 5 in the first case is out of range. Having a
    // table at all makes sure the case fails for its index and not for want of shared strings.
    p.shared_strings = "<si><t>one</t></si>";
    p.sheet_data = c.sheet_data;
    std::string detail;
    EXPECT_EQ(ProblemOf(p.Bytes(), &detail), ReadProblem::kDamaged);
    EXPECT_NE(detail.find(c.in_detail), std::string::npos) << detail;
  }
}

// Malformed markup is named by part, line and column in the words every
// reader of XML uses.
TEST(XlsxReaderTest, MalformedXmlNamesPartAndPlace) {
  struct Case {
    const char* what;
    std::string sheet_data;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"unclosed element", R"(<row r="1"><c r="A1"><v>1</v></row>)",
       "mismatched tag"},
      {"undefined entity", R"(<row r="1"><c r="A1"><v>&bogus;</v></c></row>)",
       "undefined entity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package p;
    p.sheet_data = c.sheet_data;
    std::string detail;
    EXPECT_EQ(ProblemOf(p.Bytes(), &detail), ReadProblem::kDamaged);
    // The pattern is anchored at both ends, so it fixes the whole message and not just a fragment.
    // The Chinese words are matched byte by byte as literals, which works because the bracket
    // expressions contain ASCII digits only. The parentheses in the message are full-width
    // characters and form no regex group.
    const std::regex words(
        "^xl/worksheets/sheet1\\.xml 第[0-9]+行第[0-9]+列"
        "：XML 格式错误（" +
        std::string(c.reason) + "）$");
    EXPECT_TRUE(std::regex_search(detail, words)) << detail;
  }
}

TEST(XlsxReaderTest, HostilePackagesFailInBoundedTimeAndMemory) {
  const std::string ns =
      R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY l0 \"ha\">";
  // Each entity is twice the one before, so &l30; stands for 2^30 copies of "ha", 2 GiB of text
  // from a few hundred characters of input. It has to be refused without being expanded.
  for (int i = 1; i <= 30; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"&l" +
              std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";\">";
  }
  laughs += "]><worksheet" + ns +
            "><sheetData><row r=\"1\"><c r=\"A1\" "
            "t=\"inlineStr\"><is><t>&l30;</t></is>"
            "</c></row></sheetData></worksheet>";
  std::string nested = "<worksheet" + ns + "><sheetData>";
  // The elements are never closed. A reader that went on to the end would call the part malformed,
  // so expecting kTooLarge proves that the depth limit takes effect first.
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  std::string zeros_row = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
  // 120 MB of one character: deflates over 1000 to 1.
  std::string bomb_sheet = "<worksheet" + ns + "><sheetData>" + zeros_row;
  // 120 << 20 is 125,829,120 bytes in a single text, while the zip entry stays small; the limit
  // has to act on the inflated size.
  bomb_sheet.append(size_t{120} << 20, 'a');
  bomb_sheet += "</t></is></c></row></sheetData></worksheet>";

  struct Case {
    const char* what;
    std::string sheet_xml;
    std::string sheet_data;
    ReadProblem problem;
  };
  // The sheet ends at row 1048576 and column XFD, 16384, so XFE is the first column outside it.
  // The sixteen letters and the 23-digit row exceed 64 bits: plain accumulation would wrap round
  // and might land on a valid position. The row after 1048576 has no number of its own, so the
  // limit must also hold for positions the reader counts itself.
  std::vector<Case> cases = {
      {"billion laughs", laughs, "", ReadProblem::kDamaged},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY x SYSTEM "
       "\"file:///etc/passwd\">]>"
       "<worksheet" +
           ns +
           "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t>"
           "</is></c></row></sheetData></worksheet>",
       "", ReadProblem::kDamaged},
      {"nesting 100000 deep", nested, "", ReadProblem::kTooLarge},
      {"row 2000000", "", R"(<row r="2000000"><c><v>1</v></c></row>)",
       ReadProblem::kTooLarge},
      {"cell in row 2000000", "",
       R"(<row r="1"><c r="A2000000"><v>1</v></c></row>)",
       ReadProblem::kTooLarge},
      {"column 16385", "", R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)",
       ReadProblem::kTooLarge},
      {"absurd column letters", "",
       R"(<row r="1"><c r="ZZZZZZZZZZZZZZZZ1"><v>1</v></c></row>)",
       ReadProblem::kTooLarge},
      {"absurd row digits", "", R"(<row r="99999999999999999999999"/>)",
       ReadProblem::kTooLarge},
      {"counting on past the last row", "",
       R"(<row r="1048576"><c><v>1</v></c></row><row><c><v>2</v></c></row>)",
       ReadProblem::kTooLarge},
      {"zip bomb worksheet", bomb_sheet, "", ReadProblem::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package p;
    // A case fills one of the two fields. With sheet_xml empty, Bytes wraps sheet_data in a normal
    // worksheet.
    p.sheet_xml = c.sheet_xml;
    p.sheet_data = c.sheet_data;
    std::string detail;
    EXPECT_EQ(ProblemOf(p.Bytes(), &detail), c.problem) << detail;
  }
  // The message names the offending number as the file writes it.
  Package far;
  far.sheet_data = R"(<row r="2000000"><c><v>1</v></c></row>)";
  std::string far_detail;
  // The return value is not needed, as the same row is checked for kTooLarge above; only the
  // message matters here.
  ProblemOf(far.Bytes(), &far_detail);
  EXPECT_NE(far_detail.find("2000000"), std::string::npos) << far_detail;
  // The last row and column themselves are fine.
  Package edge;
  edge.sheet_data = R"(<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)";
  ExpectSheetTexts(Read(edge), {{1048576, 16384, CellKind::kNumber, "1"}});
}

TEST(XlsxReaderTest, DamagedSharedStringsFailTheReading) {
  // The shared strings are read beside the sheet; their failure still ends
  // the reading, whether or not a cell needs them.
  for (const char* sheet_data :
       {R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)",
        R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}) {
    SCOPED_TRACE(sheet_data);
    Package p;
    // The <t> is left open, so the part is malformed XML. The second sheet holds just a number and
    // would read well by itself, which shows that the failure is not put off until a cell asks for
    // a string.
    p.shared_strings = "<si><t>unclosed</si>";
    p.sheet_data = sheet_data;
    std::string detail;
    EXPECT_EQ(ProblemOf(p.Bytes(), &detail), ReadProblem::kDamaged);
    // The message must name the shared strings part, not the worksheet that was being read at the
    // same time.
    EXPECT_NE(detail.find("sharedStrings.xml"), std::string::npos) << detail;
  }
}

// A zip archive is opened through the directory and end record at its end, so each of these cuts
// makes it unreadable, down to the loss of the last ten bytes. Empty input belongs here as well:
// it gives kDamaged, whereas an intact zip without a workbook gives kNotWorkbook.
TEST(XlsxReaderTest, DamagedArchivesAreDamaged) {
  Package p;
  p.sheet_data = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
  const std::string good = p.Bytes();
  for (size_t keep :
       {size_t{0}, size_t{30}, good.size() / 2, good.size() - 10}) {
    SCOPED_TRACE(keep);
    EXPECT_EQ(ProblemOf(good.substr(0, keep)), ReadProblem::kDamaged);
  }
}

}  // namespace
}  // namespace importer
