/*
 * Feeds small XML Spreadsheet 2003 documents to ReadMarkup and compares what arrives in a
 * RecordingSink with the expected cells. Workbook and Data build the markup as text, Read runs the
 * reader over it, and ExpectCells checks the outcome. Documents that must be refused go through
 * ProblemOf instead, which gives back the ReadProblem and its detail. The tests share no state,
 * and the one that needs a corpus file is skipped without it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/cells/sheet_text.h"
#include "import/markup/markup_reader.h"
#include "import/testing/recording_sink.h"

namespace importer {
namespace {

// ProblemOf is handed the reader as a function, so this gives it one with just the two parameters
// bytes and sink.
void ReadMarkupWhole(std::string_view bytes, CellSink& sink) {
  ReadMarkup(bytes, sink);
}

using testing::B;
using testing::C;
using testing::Cell;
using testing::D;
using testing::E;
using testing::ExpectCells;
using testing::N;
using testing::ProblemOf;
using testing::RecordingSink;
using testing::T;

// Lets a ReadError escape, so a document that should be readable but is refused fails its test by
// the exception.
RecordingSink Read(const std::string& bytes) {
  RecordingSink sink;
  ReadMarkup(bytes, sink);
  return sink;
}

// The arguments are pasted in as markup without escaping, so a test can pass broken XML on
// purpose. The default namespace and the ss prefix name the same URI, which puts unprefixed
// elements and ss: attributes in one namespace. No encoding is declared, so XML's default of UTF-8
// applies unless a test replaces the declaration.
std::string Workbook(const std::string& styles, const std::string& table,
                     const std::string& more_sheets = "") {
  return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
         " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
         " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
         " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
         " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n"
         "<Styles>" +
         styles +
         "</Styles>\n"
         "<Worksheet ss:Name=\"S1\"><Table>" +
         table + "</Table></Worksheet>" + more_sheets + "</Workbook>\n";
}

// cell_attributes must bring its own leading blank, as it is joined straight to "<Cell".
std::string Data(const std::string& type, const std::string& value,
                 const std::string& cell_attributes = "") {
  return "<Cell" + cell_attributes + "><Data ss:Type=\"" + type + "\">" +
         value + "</Data></Cell>";
}

TEST(SpreadsheetMlTest, ValueTypesAndStyles) {
  // The child style has no NumberFormat of its own and must take Short Date from its parent sd,
  // while Fixed must leave a number plain.
  const std::string styles =
      "<Style ss:ID=\"Default\" ss:Name=\"Normal\"><NumberFormat/></Style>"
      "<Style ss:ID=\"sd\"><NumberFormat ss:Format=\"Short Date\"/></Style>"
      "<Style ss:ID=\"gd\"><NumberFormat ss:Format=\"General Date\"/></Style>"
      "<Style ss:ID=\"cur\"><NumberFormat ss:Format=\"Currency\"/></Style>"
      "<Style ss:ID=\"eur\"><NumberFormat ss:Format=\"Euro Currency\"/></Style>"
      "<Style ss:ID=\"ymd\"><NumberFormat "
      "ss:Format=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/></Style>"
      "<Style ss:ID=\"yuan\"><NumberFormat "
      "ss:Format=\"[$¥-804]#,##0.00\"/></Style>"
      "<Style ss:ID=\"fixed\"><NumberFormat ss:Format=\"Fixed\"/></Style>"
      "<Style ss:ID=\"child\" ss:Parent=\"sd\"><Font/></Style>";
  // The cell in the fourth row has no style, so the row's sd has to decide. In the fifth row the
  // HTML runs inside Data must join into one text, and the Comment's Data must stay out of it.
  const std::string table =
      "<Row>" + Data("String", "  文本  ") + Data("Number", "13800138000") +
      Data("Number", "0.5") + Data("Boolean", "1") + Data("Boolean", "0") +
      "</Row>"
      "<Row>" +
      Data("DateTime", "2024-03-05T00:00:00.000") +
      Data("DateTime", "2024-03-05T10:20:30.000") +
      Data("DateTime", "1899-12-31T12:30:00.000") + Data("Error", "#DIV/0!") +
      Data("String", "a&#10;b") +
      "</Row>"
      "<Row>" +
      Data("Number", "45356", " ss:StyleID=\"sd\"") +
      Data("Number", "45356.5", " ss:StyleID=\"gd\"") +
      Data("Number", "12.5", " ss:StyleID=\"cur\"") +
      Data("Number", "3", " ss:StyleID=\"eur\"") +
      Data("Number", "33238", " ss:StyleID=\"ymd\"") +
      Data("Number", "7", " ss:StyleID=\"yuan\"") +
      Data("Number", "2.5", " ss:StyleID=\"fixed\"") +
      Data("Number", "61", " ss:StyleID=\"child\"") +
      "</Row>"
      "<Row ss:StyleID=\"sd\">" +
      Data("Number", "1") +
      "</Row>"
      "<Row><Cell><ss:Data ss:Type=\"String\" "
      "xmlns=\"http://www.w3.org/TR/REC-html40\">"
      "<B>粗</B><Font>体</Font></ss:Data>"
      "<Comment><ss:Data>批注</ss:Data></Comment></Cell></Row>";
  // 45356 is 2024-03-05 in the 1900 date system, and 10:20:30 adds 37230 of the day's 86400
  // seconds. 1899-12-31 counts as day 0, so 12:30 on it is 0.5 + 1/48. Nothing from the second
  // Worksheet may appear.
  ExpectCells(
      Read(Workbook(styles, table,
                    "<Worksheet><Table><Row>" + Data("String", "second") +
                        "</Row></Table></Worksheet>")),
      {T(1, 1, "  文本  "),
       N(1, 2, 13800138000),
       N(1, 3, 0.5),
       B(1, 4, true),
       B(1, 5, false),
       D(2, 1, 45356),
       D(2, 2, 45356 + (10 * 3600 + 20 * 60 + 30) / 86400.0),
       D(2, 3, 0.5 + 1 / 48.0),
       E(2, 4, "#DIV/0!"),
       T(2, 5, "a\nb"),
       D(3, 1, 45356),
       D(3, 2, 45356.5),
       C(3, 3, 12.5),
       C(3, 4, 3),
       D(3, 5, 33238),
       C(3, 6, 7),
       N(3, 7, 2.5),
       D(3, 8, 61),
       D(4, 1, 1),
       T(5, 1, "粗体")});
}

// A date before the 1900 date system's first day is the serial the
// spreadsheet stores for it, below 0, which the sheet shows as its number.
TEST(SpreadsheetMlTest, DateTimesBeforeTheFirstSerialDay) {
  // With 1899-12-31 as day 0, 1899-12-29 is -2. 19:12 is 0.8 of a day and gives -1.2; 06:00 on the
  // 28th gives -3 + 0.25 = -2.75. The last two entries are the other side of the border and must
  // show as times.
  const struct {
    const char* value;
    const char* text;
  } cases[] = {
      {"1899-12-29T19:12:00.000", "-1.2"},
      {"1899-12-29T00:00:00.000", "-2"},
      {"1899-12-28T06:00:00", "-2.75"},
      {"1800-01-01T00:00:00.000", "-36523"},
      {"1899-12-30T12:00:00.000", "12:00:00"},
      {"1899-12-31T00:00:00.000", "00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const RecordingSink sink =
        Read(Workbook("", "<Row>" + Data("DateTime", c.value) + "</Row>"));
    // ASSERT, not EXPECT: with no cell there, the lines below would dereference null.
    ASSERT_NE(sink.At(1, 1), nullptr);
    // The cell stays a date even where its text is a plain number.
    EXPECT_EQ(sink.At(1, 1)->kind, CellKind::kDate);
    EXPECT_EQ(SheetText(*sink.At(1, 1)), c.text);
  }
}

TEST(SpreadsheetMlTest, Positions) {
  // In row 1, b jumps to column 4 and c follows at 5. In row 5, m covers columns 1 and 2, so n
  // lands in column 3; m also reaches down into row 6, which pushes "under" to column 3 there. The
  // empty row with Span 2 takes rows 7 to 9, so the next row is 10.
  const std::string table =
      "<Row>" + Data("String", "a") + Data("String", "b", " ss:Index=\"4\"") +
      Data("String", "c") +
      "</Row>"
      "<Row ss:Index=\"5\">" +
      Data("String", "m", " ss:MergeAcross=\"1\" ss:MergeDown=\"1\"") +
      Data("String", "n") +
      "</Row>"
      "<Row>" +
      Data("String", "under") +
      "</Row>"
      "<Row ss:Span=\"2\"/>" +
      "<Row>" + Data("String", "after span") + "</Row>";
  ExpectCells(Read(Workbook("", table)),
              {T(1, 1, "a"), T(1, 4, "b"), T(1, 5, "c"), T(5, 1, "m"),
               T(5, 3, "n"), T(6, 3, "under"), T(10, 1, "after span")});
}

// Some web systems write the markup without declaring its namespaces.
TEST(SpreadsheetMlTest, UndeclaredPrefixes) {
  // The ss prefix is bound to nothing here, yet ss:Index and ss:Type must still work: without the
  // index the 5 would land in column 1.
  ExpectCells(
      Read("<?xml version=\"1.0\"?><Workbook><Worksheet><Table><Row>"
           "<Cell ss:Index=\"2\"><Data ss:Type=\"Number\">5</Data></Cell>"
           "</Row></Table></Worksheet></Workbook>"),
      {N(1, 2, 5)});
}

TEST(SpreadsheetMlTest, EncodingFromDeclaration) {
  // These four bytes are 张三 in GB2312 and are not valid UTF-8, so the right text can come out only
  // if the declaration is obeyed.
  std::string doc =
      Workbook("", "<Row>" + Data("String", "\xD5\xC5\xC8\xFD") + "</Row>");
  // 21 is the length of the declaration being replaced; the rest of the document stays as Workbook
  // built it.
  doc.replace(doc.find("<?xml version=\"1.0\"?>"), 21,
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>");
  ExpectCells(Read(doc), {T(1, 1, "张三")});
  // Latin-1 in XML is ISO-8859-1: 0x80 is a C1 control, not the euro sign.
  doc = Workbook("", "<Row>" + Data("String", "caf\xE9\x80") + "</Row>");
  doc.replace(doc.find("<?xml version=\"1.0\"?>"), 21,
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  ExpectCells(Read(doc), {T(1, 1, "café\xC2\x80")});
}

TEST(SpreadsheetMlTest, ExcelXmlFromCorpus) {
  const std::string path =
      testing::CorpusPath("sheetjs_excel_spreadsheetml.xml.xls");
  const std::string bytes = testing::ReadFileBytes(path);
  // An absent or empty file skips the test instead of failing it, so the suite runs without the
  // corpus.
  if (bytes.empty()) GTEST_SKIP() << "corpus file missing: " << path;
  ExpectCells(Read(bytes),
              {T(1, 1, "a"), T(1, 2, "b"), T(1, 3, "c"), T(2, 1, "d"),
               T(2, 2, "e"), T(3, 1, "f"), T(4, 1, "g"), T(4, 2, "h"),
               T(4, 3, "I"), T(4, 4, "j"), T(5, 1, "k"), T(5, 4, "l")});
}

TEST(SpreadsheetMlTest, HostileAndBrokenDocuments) {
  // Each entity holds the one before it ten times: a is 10 characters, b 100, and i would be
  // 1,000,000,000 if expanded.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE Workbook [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
      "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
      "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
      "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
      "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i "
      "\"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet><"
      "Table><Row>"
      "<Cell><Data "
      "ss:Type=\"String\">&i;</Data></Cell></Row></Table></Worksheet></"
      "Workbook>";
  // The entity points at a local file. The document must be refused, so that no file content can
  // reach a cell.
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE Workbook [<!ENTITY x SYSTEM "
      "\"file:///etc/passwd\">]>"
      "<Workbook "
      "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet><"
      "Table><Row>"
      "<Cell><Data>&x;</Data></Cell></Row></Table></Worksheet></Workbook>";
  std::string deep = Workbook("", "<Row>" + Data("String", "x") + "</Row>");
  // The 100000 start tags are never closed, so the nesting limit has to strike before the first
  // mismatched end tag would turn the result into kDamaged.
  deep.insert(deep.find("x</Data>"), [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "<B>";
    return s;
  }());
  struct Case {
    const char* name;
    std::string bytes;
    ReadProblem problem;
  };
  // 1048577 and 16385 lie one past the last row, 1048576, and the last column, 16384. The huge
  // index does not fit in 64 bits and must not wrap round to a valid row. The cut at 400 bytes
  // falls inside the first row, before its cell is complete.
  const std::vector<Case> cases = {
      {"billion laughs", laughs, ReadProblem::kTooLarge},
      {"external entity", external, ReadProblem::kTooLarge},
      {"nesting 100000 deep", deep, ReadProblem::kTooLarge},
      {"row beyond the last row",
       Workbook("",
                "<Row ss:Index=\"1048577\">" + Data("String", "x") + "</Row>"),
       ReadProblem::kTooLarge},
      {"cell beyond the last column",
       Workbook(
           "", "<Row>" + Data("String", "x", " ss:Index=\"16385\"") + "</Row>"),
       ReadProblem::kTooLarge},
      {"huge index",
       Workbook("", "<Row ss:Index=\"99999999999999999999999\">" +
                        Data("String", "x") + "</Row>"),
       ReadProblem::kTooLarge},
      {"no worksheet",
       "<Workbook "
       "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"><Styles/></"
       "Workbook>",
       ReadProblem::kNoWorksheet},
      {"malformed", Workbook("", "<Row><Cell></Row>"), ReadProblem::kDamaged},
      {"cut off",
       Workbook("", "<Row>" + Data("String", "x") + "</Row>").substr(0, 400),
       ReadProblem::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string detail;
    EXPECT_EQ(ProblemOf(ReadMarkupWhole, c.bytes, &detail), c.problem);
    // Each refusal must also say something, as the detail becomes part of the message the user
    // sees.
    EXPECT_FALSE(detail.empty());
  }
}

// A row far down that is empty beyond the limit costs nothing and fails
// nothing; only content there does.
TEST(SpreadsheetMlTest, TellsTheSheetReadAndWhichOthersHoldData) {
  const std::string hidden =
      "<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">"
      "<Visible>SheetHidden</Visible></WorksheetOptions>";
  // The first extra sheet has only an empty cell and must not be told. In the second, the empty
  // cell and the empty String give no data, so the 7 in row 3, column 3 is the find. Its hidden
  // mark comes after the table, so it must still be noticed once the data has been found. The
  // third breaks off at an unclosed element.
  const std::string more =
      "<Worksheet "
      "ss:Name=\"空白\"><Table><Row><Cell/></Row></Table></Worksheet>"
      "<Worksheet ss:Name=\"名单\"><Table><Row ss:Index=\"3\"><Cell/>" +
      Data("String", "") + Data("Number", "7") + Data("String", "later") +
      "</Row></Table>" + hidden +
      "</Worksheet>"
      "<Worksheet ss:Name=\"损坏\"><Table><Row>" +
      Data("String", "x") + "</Row></Table><Broken></Worksheet>";
  const RecordingSink sink =
      Read(Workbook("", "<Row>" + Data("String", "a") + "</Row>", more));
  ExpectCells(sink, {T(1, 1, "a")});
  EXPECT_EQ(sink.cells.size(), 1u);
  EXPECT_EQ(sink.sheet_read, "S1");
  // The damaged sheet ends the looking, not the import.
  EXPECT_EQ(sink.other_sheets,
            (std::vector<std::string>{"名单 (hidden) at 3,3"}));
}

TEST(SpreadsheetMlTest, EmptyRowsBeyondTheLimitAreHarmless) {
  // Row 2000000 is past the last row, but its one cell is empty, so no error may come of it.
  ExpectCells(
      Read(Workbook("", "<Row>" + Data("String", "a") +
                            "</Row><Row ss:Index=\"2000000\"><Cell/></Row>")),
      {T(1, 1, "a")});
}

}  // namespace
}  // namespace importer
