/*
 * Feeds OpenDocument spreadsheets to the reader and compares the cells that reach a recording sink
 * with expected lists. Most inputs are built in memory by nested string helpers: a paragraph goes
 * into a cell, the cell into a row, then a table, a content document and finally a zip package.
 * Three inputs are files saved by LibreOffice. The helpers escape nothing, so tests can pass
 * markup or break it on purpose. Each read gets its own sink, so no result depends on an earlier
 * one. Failures are checked by the ReadProblem that the thrown ReadError carries.
 */
#include "import/ods/ods_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/cells/sheet_text.h"
#include "import/ods/ods_document.h"
#include "import/testing/recording_sink.h"
#include "import/testing/zip_builder.h"
#include "import/worksheet_import.h"

namespace importer {
namespace {

using testing::B;
using testing::C;
using testing::Cell;
using testing::D;
using testing::E;
using testing::ExpectCells;
using testing::MakeZip;
using testing::N;
using testing::ProblemOf;
using testing::RecordingSink;
using testing::T;

// The media type that a package's mimetype entry must hold to count as a spreadsheet; with the
// type of a text document the same content is refused as kNotWorkbook.
constexpr char kMime[] = "application/vnd.oasis.opendocument.spreadsheet";

// Wraps tables in the smallest content document the reader accepts. The doctype goes between the
// XML declaration and the root, the only place XML allows it. The style and number namespaces are
// not declared, so tests that use styles must splice in those declarations themselves.
std::string Content(const std::string& tables,
                    const std::string& doctype = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + doctype +
         "<office:document-content"
         " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
         " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
         " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
         " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
         " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:"
         "xmlns:calcext:1.0\">"
         "<office:body><office:spreadsheet>" +
         tables +
         "</office:spreadsheet></office:body></office:document-content>";
}

// Gives each table the same name and a single column declaration, although rows may be wider: the
// tests expect cells well beyond the declared column.
std::string Table(const std::string& rows) {
  return "<table:table table:name=\"S\"><table:table-column/>" + rows +
         "</table:table>";
}

// Puts the mimetype entry first, as the OpenDocument package format asks, and content.xml after
// it. Passing another type tests how the reader judges the package apart from its content.
std::string Ods(const std::string& content, const std::string& mime = kMime) {
  return MakeZip({{"mimetype", mime, true}, {"content.xml", content}});
}

// Lets a ReadError escape, so an unexpected refusal fails the calling test instead of looking like
// an empty sheet.
RecordingSink Read(const std::string& bytes) {
  RecordingSink sink;
  ReadOds(bytes, sink);
  return sink;
}

// Inserts the text as raw XML, so callers can nest elements such as text:s or text:span; a literal
// ampersand or less-than sign must come in as a reference.
std::string P(const std::string& text) {
  return "<text:p>" + text + "</text:p>";
}
// The attributes are joined straight onto the start tag, so they must begin with a space. Several
// paragraphs may be passed in a row, and the reader joins them with line breaks.
std::string Str(const std::string& paragraphs,
                const std::string& attributes = "") {
  return "<table:table-cell office:value-type=\"string\"" + attributes + ">" +
         paragraphs + "</table:table-cell>";
}
// As with Str, the attributes need a leading space; this is how tests repeat a row with
// table:number-rows-repeated.
std::string Row(const std::string& cells, const std::string& attributes = "") {
  return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}
// One element that stands for a whole run of empty columns. It moves later cells to the right
// without delivering anything: Empty("2") after three cells puts the next value in column 6.
std::string Empty(const std::string& repeat) {
  return "<table:table-cell table:number-columns-repeated=\"" + repeat + "\"/>";
}

TEST(OdsReaderTest, LibreOfficeTypes) {
  const std::string bytes = testing::ReadFileBytes(
      testing::FixturePath("ods/testdata/libreoffice_types.ods"));
  // Stops before the comparison when there are no bytes, so a fixture that is not found is not
  // mistaken for a reading error.
  ASSERT_FALSE(bytes.empty());
  ExpectCells(Read(bytes), testing::LibreOfficeTypesCells());
}

// The same workbook saved flat (.fods): one document, no package.
TEST(OdsReaderTest, LibreOfficeFlatFile) {
  const std::string bytes = testing::ReadFileBytes(
      testing::FixturePath("ods/testdata/libreoffice_types.fods"));
  ASSERT_FALSE(bytes.empty());
  // The root element check has to accept what ReadFlatOds can read. The expected cells are the
  // same list as for the package, so both forms must give equal results.
  EXPECT_TRUE(LooksLikeFlatOds(bytes));
  RecordingSink sink;
  ReadFlatOds(bytes, sink);
  ExpectCells(sink, testing::LibreOfficeTypesCells());
}

TEST(OdsReaderTest, LibreOfficeBooleansAndLinks) {
  const std::string bytes = testing::ReadFileBytes(
      testing::FixturePath("ods/testdata/libreoffice_values.ods"));
  ASSERT_FALSE(bytes.empty());
  std::vector<Cell> cells = {B(1, 1, true), B(1, 2, false), N(1, 3, 1234.5),
                             T(1, 4, "链接网址加粗"), T(5, 3, "末行")};
  // Rows 2 to 4 hold equal values, and each must arrive as a row of its own. The value in row 5
  // then shows that the row count is still right after them.
  for (uint32_t r = 2; r <= 4; ++r) {
    cells.push_back(T(r, 1, "张三"));
    cells.push_back(N(r, 2, 1));
    cells.push_back(N(r, 3, 1));
  }
  ExpectCells(Read(bytes), cells);
}

// One table's rows as XML, with the cells expected from them. Cell positions are given as row,
// then column, both counted from 1.
struct ContentCase {
  const char* name;
  std::string rows;
  std::vector<Cell> cells;
};

// Dates and times are expected as days since 1899-12-30: 1990-12-31 is 33238, and
// 2024-03-05T06:00:00.5 is 45356 plus 0.25 for six hours plus 0.5/86400 for the half second. A
// duration of 18 hours is 0.75. When a value cannot be used, such as 29 February 2023, a
// five-digit year or a negative duration, the cell becomes text with what the file shows.
TEST(OdsReaderTest, CellContent) {
  // Positions are counted through cells that deliver nothing. In the covered case, v is in column
  // 1, the two covered cells take columns 2 and 3, and w lands in column 4. In the repeat case, a
  // fills columns 1 to 3, b follows two empty ones in column 6, and as that row counts twice, c is
  // in row 3. An error name is an error only with the calcext type or a formula; the same "#N/A"
  // in a plain cell stays text.
  const std::vector<ContentCase> cases = {
      {"text:s, text:tab, text:line-break, spans and links",
       Row(Str(
           P("a<text:s text:c=\"3\"/>b<text:s/>c<text:tab/>d<text:line-break/>"
             "<text:span>e</text:span><text:a>f</text:a>"))),
       {T(1, 1, "a   b c\td\nef")}},
      {"paragraphs joined by line breaks, empty ones kept",
       Row(Str(P("one") + "<text:p/>" + P("three"))),
       {T(1, 1, "one\n\nthree")}},
      {"white space in a paragraph collapses",
       Row(Str(P("  a \n\t b  "))),
       {T(1, 1, "a b")}},
      {"a no-break space is a character, not white space",
       Row(Str(P(" \u00A0a\u00A0 b\u00A0"))),
       {T(1, 1, "\u00A0a\u00A0 b\u00A0")}},
      {"string-value attribute wins over the shown text",
       Row(Str(P("shown"), " office:string-value=\"stored\"")),
       {T(1, 1, "stored")}},
      {"value types",
       Row("<table:table-cell office:value-type=\"float\" "
           "office:value=\"1.5E3\"/>"
           "<table:table-cell office:value-type=\"percentage\" "
           "office:value=\"0.25\"/>"
           "<table:table-cell office:value-type=\"currency\" "
           "office:currency=\"CNY\" "
           "office:value=\"9.99\"/>"
           "<table:table-cell office:value-type=\"date\" "
           "office:date-value=\"1990-12-31\"/>"
           "<table:table-cell office:value-type=\"date\" "
           "office:date-value=\"2024-03-05T06:00:00.5\"/>"
           "<table:table-cell office:value-type=\"time\" "
           "office:time-value=\"PT18H00M00S\"/>"
           "<table:table-cell office:value-type=\"boolean\" "
           "office:boolean-value=\"true\"/>"
           "<table:table-cell office:value-type=\"boolean\" "
           "office:boolean-value=\"false\"/>"),
       {N(1, 1, 1500), N(1, 2, 0.25), C(1, 3, 9.99), D(1, 4, 33238),
        D(1, 5, 45356.25 + 0.5 / 86400), D(1, 6, 0.75), B(1, 7, true),
        B(1, 8, false)}},
      {"errors: calcext type, or a formula showing an error name",
       Row("<table:table-cell table:formula=\"of:=1/0\" "
           "office:value-type=\"string\" "
           "office:string-value=\"\" calcext:value-type=\"error\">" +
           P("#DIV/0!") +
           "</table:table-cell>"
           "<table:table-cell table:formula=\"of:=NA()\">" +
           P("#N/A") +
           "</table:table-cell>"
           "<table:table-cell>" +
           P("#N/A") + "</table:table-cell>"),
       {E(1, 1, "#DIV/0!"), E(1, 2, "#N/A"), T(1, 3, "#N/A")}},
      {"a broken or out-of-calendar value falls back to the shown text",
       Row("<table:table-cell office:value-type=\"float\" office:value=\"x\">" +
           P("12") + "</table:table-cell>" +
           "<table:table-cell office:value-type=\"date\" "
           "office:date-value=\"12345-01-01\">" +
           P("far") + "</table:table-cell>" +
           "<table:table-cell office:value-type=\"date\" "
           "office:date-value=\"2023-02-29\">" +
           P("no such day") + "</table:table-cell>" +
           "<table:table-cell office:value-type=\"time\" "
           "office:time-value=\"-PT01H00M00S\">" +
           P("-01:00:00") + "</table:table-cell>"),
       {T(1, 1, "12"), T(1, 2, "far"), T(1, 3, "no such day"),
        T(1, 4, "-01:00:00")}},
      {"comments, shapes and covered cells are not content",
       Row(Str("<office:annotation>" + P("note") + "</office:annotation>" +
               P("v") + "<draw:frame><draw:text-box>" + P("shape") +
               "</draw:text-box></draw:frame>") +
           "<table:covered-table-cell table:number-columns-repeated=\"2\">" +
           P("hidden") + "</table:covered-table-cell>" + Str(P("w"))),
       {T(1, 1, "v"), T(1, 4, "w")}},
      {"repeated cells and rows with content",
       Row(Str(P("a"), " table:number-columns-repeated=\"3\"") + Empty("2") +
               Str(P("b")),
           " table:number-rows-repeated=\"2\"") +
           Row(Str(P("c"))),
       {T(1, 1, "a"), T(1, 2, "a"), T(1, 3, "a"), T(1, 6, "b"), T(2, 1, "a"),
        T(2, 2, "a"), T(2, 3, "a"), T(2, 6, "b"), T(3, 1, "c")}},
      {"rows in header and group wrappers count",
       "<table:table-header-rows>" + Row(Str(P("h"))) +
           "</table:table-header-rows>"
           "<table:table-row-group>" +
           Row(Str(P("g"))) + "</table:table-row-group>",
       {T(1, 1, "h"), T(2, 1, "g")}},
  };
  for (const ContentCase& c : cases) {
    // Adds the case name to failure messages, since the cases share the same assertion line.
    SCOPED_TRACE(c.name);
    ExpectCells(Read(Ods(Content(Table(c.rows)))), c.cells);
  }
}

// A float shown in a currency format is a currency amount, as in .xls and
// .xlsx: the format is the cell style's, its own or its parent's.
TEST(OdsReaderTest, FloatsInACurrencyFormatAreCurrency) {
  // Covers the ways a style can lead to a format. ce1 names a currency style, ce2 a number style
  // with a currency symbol element, ce3 a plain number style, and ce4 has only a parent. ce5 is
  // its own parent, so following parents must end. The paragraph style at the end shares the name
  // N104 with the currency style and must not replace it.
  const std::string styles =
      "<office:automatic-styles>"
      "<number:currency-style style:name=\"N104\"><number:currency-symbol>¥"
      "</number:currency-symbol><number:number number:decimal-places=\"2\"/>"
      "</number:currency-style>"
      "<number:number-style style:name=\"N105\"><number:number/><number:text>"
      " </number:text><number:currency-symbol>€</number:currency-symbol>"
      "</number:number-style>"
      "<number:number-style style:name=\"N2\"><number:number/>"
      "</number:number-style>"
      "<style:style style:name=\"ce1\" style:family=\"table-cell\" "
      "style:data-style-name=\"N104\"/>"
      "<style:style style:name=\"ce2\" style:family=\"table-cell\" "
      "style:data-style-name=\"N105\"/>"
      "<style:style style:name=\"ce3\" style:family=\"table-cell\" "
      "style:data-style-name=\"N2\"/>"
      "<style:style style:name=\"ce4\" style:family=\"table-cell\" "
      "style:parent-style-name=\"ce1\"/>"
      "<style:style style:name=\"ce5\" style:family=\"table-cell\" "
      "style:parent-style-name=\"ce5\"/>"
      "<style:style style:name=\"N104\" style:family=\"paragraph\"/>"
      "</office:automatic-styles>";
  // The value is the same 12.5 throughout, so a difference in the expected kind can come only from
  // the style.
  auto cell = [](const char* style) {
    return std::string("<table:table-cell table:style-name=\"") + style +
           "\" office:value-type=\"float\" office:value=\"12.5\"/>";
  };
  // The style "none" is defined nowhere, so its cell stays a plain number. The last cell has the
  // currency style ce1 but is a percentage, and its value type wins over the format.
  std::string content = Content(
      Table(Row(cell("ce1") + cell("ce2") + cell("ce3") + cell("ce4") +
                cell("ce5") + cell("none") +
                "<table:table-cell table:style-name=\"ce1\" "
                "office:value-type=\"percentage\" office:value=\"0.5\"/>")));
  const std::string namespaces =
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
      " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\">";
  // Replaces the 15 characters from the quote that ends the root's last attribute through the
  // body's start tag. The namespaces string ends with the ">" that closes the root tag, so it must
  // come first; the styles follow it and stand before the body, where the format has them.
  content.replace(content.find("\"><office:body>"), 15,
                  "\"" + namespaces + styles + "<office:body>");
  ExpectCells(Read(Ods(content)),
              {C(1, 1, 12.5), C(1, 2, 12.5), N(1, 3, 12.5), C(1, 4, 12.5),
               N(1, 5, 12.5), N(1, 6, 12.5), N(1, 7, 0.5)});

  // Common styles live in styles.xml; the content's styles may name them
  // as parents, and cells may name them directly. A broken styles part
  // only loses what it would have told.
  const std::string common =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles"
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"" +
      namespaces +
      "<office:styles><number:currency-style style:name=\"M1\">"
      "<number:currency-symbol>$</number:currency-symbol><number:number/>"
      "</number:currency-style><style:style style:name=\"Geld\" "
      "style:family=\"table-cell\" style:data-style-name=\"M1\"/>"
      "</office:styles></office:document-styles>";
  // Geld is defined only in styles.xml, ce6 reaches it as its parent, and ce3 is not defined in
  // this package, so only the first two cells can become currency.
  std::string named =
      Content(Table(Row(cell("Geld") + cell("ce6") + cell("ce3"))));
  named.replace(named.find("\"><office:body>"), 15,
                "\"" + namespaces +
                    "<office:automatic-styles><style:style style:name=\"ce6\" "
                    "style:family=\"table-cell\" "
                    "style:parent-style-name=\"Geld\"/>"
                    "</office:automatic-styles><office:body>");
  ExpectCells(Read(MakeZip({{"mimetype", kMime, true},
                            {"styles.xml", common},
                            {"content.xml", named}})),
              {C(1, 1, 12.5), C(1, 2, 12.5), N(1, 3, 12.5)});
  // The cut after 200 characters falls inside the root's start tag, before a single style. The
  // read must still succeed, with the amounts delivered as plain numbers.
  ExpectCells(Read(MakeZip({{"mimetype", kMime, true},
                            {"styles.xml", common.substr(0, 200)},
                            {"content.xml", named}})),
              {N(1, 1, 12.5), N(1, 2, 12.5), N(1, 3, 12.5)});
}

// A number style whose literal text holds a currency symbol, as the
// spreadsheet writes "$"#,##0.00, is a currency format too, in the
// content's styles and among the common ones.
TEST(OdsReaderTest, NumberStylesWithACurrencySymbolInTheirTextAreCurrency) {
  const std::string namespaces =
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
      " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\">";
  // Puts the symbol in number:text and has no currency symbol element, so the reader has to look
  // into the literal text itself.
  auto format = [](const char* name, const std::string& text) {
    return std::string("<number:number-style style:name=\"") + name +
           "\"><number:text>" + text +
           "</number:text><number:number number:decimal-places=\"2\" "
           "number:min-integer-digits=\"1\" number:grouping=\"true\"/>"
           "</number:number-style>";
  };
  auto cell_style = [](const char* name, const char* data) {
    return std::string("<style:style style:name=\"") + name +
           "\" style:family=\"table-cell\" style:data-style-name=\"" + data +
           "\"/>";
  };
  // "$" and "kg " are built the same way, so only the characters of the text can tell a currency
  // format from another unit.
  const std::string common =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles"
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"" +
      namespaces + "<office:styles>" + format("N1", "$") +
      cell_style("Dollar", "N1") + format("N2", "kg ") +
      cell_style("Weight", "N2") + "</office:styles></office:document-styles>";
  // The euro sign is written as a character reference, so the text has to be decoded before it is
  // searched. N5 holds a "$" too but is a date style, and ce3 must therefore stay a number.
  const std::string automatic =
      "<office:automatic-styles>" + format("N3", "¥") +
      cell_style("ce1", "N3") + format("N4", "&#x20AC; ") +
      cell_style("ce2", "N4") +
      "<number:date-style style:name=\"N5\"><number:year/><number:text>$"
      "</number:text></number:date-style>" +
      cell_style("ce3", "N5") + "</office:automatic-styles>";
  auto cell = [](const char* style, const char* value) {
    return std::string("<table:table-cell table:style-name=\"") + style +
           "\" office:value-type=\"float\" office:value=\"" + value + "\"/>";
  };
  // Mixes cells whose styles come from styles.xml (Dollar and Weight) with cells that use the
  // content's own styles, so both sources must be known in the same read.
  std::string content = Content(Table(Row(
      cell("Dollar", "0.00001") + cell("ce1", "12.5") + cell("ce2", "1234.5") +
      cell("Weight", "0.00001") + cell("ce3", "2"))));
  content.replace(content.find("\"><office:body>"), 15,
                  "\"" + namespaces + automatic + "<office:body>");
  const RecordingSink sink = Read(MakeZip({{"mimetype", kMime, true},
                                           {"styles.xml", common},
                                           {"content.xml", content}}));
  ExpectCells(sink, {C(1, 1, 0.00001), C(1, 2, 12.5), C(1, 3, 1234.5),
                     N(1, 4, 0.00001), N(1, 5, 2)});
  // Shows why the kind matters: 0.00001 as a currency amount is rounded to "0", while the same
  // value as a plain number under the "kg " format is written as "1E-5".
  EXPECT_EQ(SheetText(*sink.At(1, 1)), "0");
  EXPECT_EQ(SheetText(*sink.At(1, 4)), "1E-5");
}

// A date-value is an OLE date (days since 1899-12-30); only that day itself,
// or a time-value, shows the time alone.
TEST(OdsReaderTest, DateValuesShowTheirDate) {
  // Days near the start of the count are where a date is easily taken for a time. 1899-12-31 is
  // day 1 and keeps its date, while 1899-12-30T06:00:00 is 0.25 and shows only the time.
  // 1900-02-28 is day 60 and 1900-03-01 day 61, with no 29 February between them, and 1800-01-01
  // lies before day 0.
  const struct {
    const char* attributes;
    const char* text;
  } cases[] = {
      {"office:value-type=\"date\" office:date-value=\"1899-12-31\"",
       "1899-12-31"},
      {"office:value-type=\"date\" office:date-value=\"1899-12-30T06:00:00\"",
       "06:00:00"},
      {"office:value-type=\"date\" office:date-value=\"1900-01-01T12:00:00\"",
       "1900-01-01 12:00:00"},
      {"office:value-type=\"date\" office:date-value=\"1900-02-28\"",
       "1900-02-28"},
      {"office:value-type=\"date\" office:date-value=\"1900-03-01\"",
       "1900-03-01"},
      {"office:value-type=\"date\" office:date-value=\"1800-01-01\"",
       "1800-01-01"},
      {"office:value-type=\"date\" office:date-value=\"2024-03-05\"",
       "2024-03-05"},
      {"office:value-type=\"time\" office:time-value=\"PT06H00M00S\"",
       "06:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    const RecordingSink sink = Read(Ods(Content(
        Table(Row(std::string("<table:table-cell ") + c.attributes + "/>")))));
    // Ends the test if the cell is absent, because at() on the next line would throw.
    ASSERT_EQ(sink.cells.count({1, 1}), 1u);
    EXPECT_EQ(SheetText(sink.cells.at({1, 1})), c.text);
  }
}

// Huge repeats of empty cells cost nothing; content may reach the last row
// and column. Checked by its corners: a million rows of one cell each.
TEST(OdsReaderTest, ContentAtTheLimits) {
  // Row 1 is a billion empty columns. The rows with "a" run from 2 to 1048575, and "z" follows
  // 16383 empty columns in row 1048576, so it sits in column 16384, the last one. The closing
  // billion empty rows go past the end, which is allowed because no content follows them.
  const std::string rows =
      Row(Empty("1000000000")) +
      Row(Str(P("a")), " table:number-rows-repeated=\"1048574\"") +
      Row(Empty("16383") + Str(P("z"))) +
      Row(Empty("16384"), " table:number-rows-repeated=\"1000000000\"");
  RecordingSink sink = Read(Ods(Content(Table(rows))));
  // 1048574 cells with "a" plus the one with "z".
  EXPECT_EQ(sink.cells.size(), 1048575u);
  EXPECT_EQ(sink.cells.count({2, 1}), 1u);
  EXPECT_EQ(sink.cells.count({1048575, 1}), 1u);
  EXPECT_EQ(sink.cells.at({1048576, 16384}).text, "z");
}

// Both tables put their value in row 1, column 1, so if the second were read as well it would
// clash with the first.
TEST(OdsReaderTest, OnlyTheFirstTable) {
  ExpectCells(Read(Ods(Content(Table(Row(Str(P("first")))) +
                               Table(Row(Str(P("second"))))))),
              {T(1, 1, "first")});
}

// Besides the cells, the sink is told which table was read and where the first content of other
// tables lies. A table counts as hidden when its style has table:display="false", so ta2 marks
// hidden tables and ta1 visible ones.
TEST(OdsReaderTest, TellsTheTableReadAndWhichOthersHoldData) {
  const std::string styles =
      "<office:automatic-styles"
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\">"
      "<style:style style:name=\"ta1\" style:family=\"table\">"
      "<style:table-properties table:display=\"true\"/></style:style>"
      "<style:style style:name=\"ta2\" style:family=\"table\">"
      "<style:table-properties table:display=\"false\"/></style:style>"
      "</office:automatic-styles>";
  auto table = [](const std::string& name, const std::string& style,
                  const std::string& rows) {
    return "<table:table table:name=\"" + name + "\" table:style-name=\"" +
           style + "\">" + rows + "</table:table>";
  };
  // The second table has 1000 rows but no content and must not be reported. In the third, two
  // empty rows and three empty cells come before "x", so it is reported at 3,4, and "y" adds
  // nothing. The last table has an unclosed cell, yet the read must succeed and leave that table
  // out.
  const std::string tables =
      table("名单", "ta2", Row(Str(P("first")))) +
      table("空", "ta1",
            Row(Empty("5"), " table:number-rows-repeated=\"1000\"")) +
      table("第三", "ta2",
            Row(Empty("2"), " table:number-rows-repeated=\"2\"") +
                "<table:table-row-group>" +
                Row(Empty("3") + Str(P("x")) + Str(P("y"))) +
                "</table:table-row-group>") +
      table("第四", "ta1", Row(Str(P("z")))) +
      table("损坏", "ta1", Row("<table:table-cell>"));
  std::string content = Content(tables);
  // A replacement of length 0 is an insertion. The styles declare their namespace on their own
  // element, so the root tag needs no change, and they precede the tables that refer to them.
  content.replace(content.find("<office:body>"), 0, styles);

  // The same document goes through both entry points, which must report the same table, cells and
  // other sheets.
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "read in one pass" : "read as a package");
    RecordingSink sink;
    if (flat) {
      // The source is a function that is handed a consumer and calls it with bytes. This one
      // passes the whole document in a single call and can ignore the returned bool, since it has
      // no further piece to hold back.
      ReadOdsContent(
          [&content](const std::function<bool(std::string_view)>& piece) {
            piece(content);
          },
          "content.xml", /*utf8=*/false, sink);
    } else {
      ReadOds(Ods(content), sink);
    }
    ExpectCells(sink, {T(1, 1, "first")});
    // Checks the count as well, so that a value from another table cannot arrive unnoticed.
    EXPECT_EQ(sink.cells.size(), 1u);
    EXPECT_EQ(sink.sheet_read, "名单 (hidden)");
    EXPECT_EQ(sink.other_sheets, (std::vector<std::string>{
                                     "第三 (hidden) at 3,4", "第四 at 1,1"}));
  }
}

// Counts deliveries and keeps no cells, so a read that delivers far too much does not also fill
// the test's memory.
class CountingSink : public CellSink {
 public:
  void Put(uint32_t, uint32_t, CellValue) override { ++puts; }
  uint64_t puts = 0;
};

TEST(OdsReaderTest, HostileContent) {
  // Each entity repeats the one before it ten times: "a" is 10 characters, "b" 100, and "g"
  // reaches 10 million from a few hundred bytes of text.
  const std::string laughs_doctype =
      "<!DOCTYPE office:document-content [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
      "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
      "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
      "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>";
  // The spans are never closed. The expected problem is kTooLarge, so the nesting limit has to
  // stop the read before the missing end tags are noticed as damage.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<text:span>";
  struct Case {
    const char* name;
    std::string content;
    ReadProblem problem;
  };
  // Rows end at 1048576 and columns at 16384, so repeats of 1048577 and 16385 are each one too
  // many. The case with 4000 spaces, 16000 columns and a million rows stays within both limits but
  // would make 64 trillion characters, so the total needs a limit of its own. A spreadsheet
  // without tables is kNoWorksheet, while a body of another kind is kNotWorkbook.
  const std::vector<Case> cases = {
      {"billion laughs", Content(Table(Row(Str(P("&g;")))), laughs_doctype),
       ReadProblem::kTooLarge},
      {"nesting 100000 deep", Content(Table(Row(Str(P(deep))))),
       ReadProblem::kTooLarge},
      {"a value after a billion empty rows",
       Content(
           Table(Row(Empty("1"), " table:number-rows-repeated=\"1000000000\"") +
                 Row(Str(P("x"))))),
       ReadProblem::kTooLarge},
      {"a value after a billion empty columns",
       Content(Table(Row(Empty("1000000000") + Str(P("x"))))),
       ReadProblem::kTooLarge},
      {"a row with content repeated beyond the last row",
       Content(
           Table(Row(Str(P("x")), " table:number-rows-repeated=\"1048577\""))),
       ReadProblem::kTooLarge},
      {"a cell with content repeated beyond the last column",
       Content(
           Table(Row(Str(P("x"), " table:number-columns-repeated=\"16385\"")))),
       ReadProblem::kTooLarge},
      {"repetition far beyond the file's size",
       Content(Table(Row(Str(P("<text:s text:c=\"4000\"/>"),
                             " table:number-columns-repeated=\"16000\""),
                         " table:number-rows-repeated=\"1000000\""))),
       ReadProblem::kTooLarge},
      {"a billion spaces",
       Content(Table(Row(Str(P("<text:s text:c=\"1000000000\"/>"))))),
       ReadProblem::kTooLarge},
      {"malformed XML", Content(Table(Row("<table:table-cell>"))),
       ReadProblem::kDamaged},
      {"table closed by a wrong end tag",
       Content("<table:table>" + Row(Str(P("x")))), ReadProblem::kDamaged},
      {"no table", Content(""), ReadProblem::kNoWorksheet},
      {"no spreadsheet body",
       "<office:document-content "
       "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
       "<office:body><office:text/></office:body></office:document-content>",
       ReadProblem::kNotWorkbook},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingSink sink;
    try {
      ReadOds(Ods(c.content), sink);
      // Reached only when ReadOds returns normally, which would mean a cut-off or wrong table
      // passed as a good one.
      ADD_FAILURE() << "read without error";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.problem(), c.problem) << e.what();
      EXPECT_NE(std::string(e.what()), "");
    }
    // Cells may reach the sink before the error is thrown, so zero is not required, but the read
    // must stop well before the repeats have been played out.
    EXPECT_LT(sink.puts, 5'000'000u);
  }
}

TEST(OdsReaderTest, PackagesThatAreNoSpreadsheet) {
  const std::string content = Content(Table(Row(Str(P("x")))));
  struct Case {
    const char* name;
    std::string bytes;
    ReadProblem problem;
  };
  // The mimetype entry changes the verdict: a zip that says it is a spreadsheet but has no
  // content.xml is damaged, while a zip without either is simply no workbook. In the encrypted
  // case the content is unreadable too, so the manifest's encryption-data has to decide, or the
  // file would be reported as damaged.
  const std::vector<Case> cases = {
      {"text document", Ods(content, "application/vnd.oasis.opendocument.text"),
       ReadProblem::kNotWorkbook},
      {"some other zip", MakeZip({{"readme.txt", "hello"}}),
       ReadProblem::kNotWorkbook},
      {"no content.xml", MakeZip({{"mimetype", kMime, true}}),
       ReadProblem::kDamaged},
      {"encrypted",
       MakeZip({{"mimetype", kMime, true},
                {"META-INF/manifest.xml",
                 "<manifest:manifest><manifest:file-entry><manifest:encryption-"
                 "data/>"
                 "</manifest:file-entry></manifest:manifest>"},
                {"content.xml", "\x01\x02garbage"}}),
       ReadProblem::kEncrypted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProblemOf(ReadOds, c.bytes), c.problem);
  }
  // Without a mimetype entry the content decides.
  ExpectCells(Read(MakeZip({{"content.xml", content}})), {T(1, 1, "x")});
}

// The import finds the reader by content: a zip that is no xlsx package is
// tried as .ods; a web page with an .xls ending goes to the markup reader.
TEST(OdsReaderTest, ImportChoosesTheReaderByContent) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string third;
  };
  // The 18-digit number is cut to 15 significant digits when shown, 1.10101199001011E17. The web
  // page's value is text in the page and keeps its own spelling, with "E+17". Its four name bytes
  // are GBK for the same two characters the .ods case holds, so one expectation serves both.
  const std::vector<Case> cases = {
      {"ods",
       Ods(Content(Table(Row(Str(P("姓名")) + Str(P("x")) +
                             "<table:table-cell office:value-type=\"float\" "
                             "office:value=\"110101199001011234\"/>")))),
       "1.10101199001011E17"},
      {"web page",
       "<meta charset=gbk><table><tr><td>\xD0\xD5\xC3\xFB</td><td>x</td>"
       "<td>1.10101199001012E+17</td></tr></table>",
       "1.10101199001012E+17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both inputs are given the same .xls name, so the ending cannot tell them apart.
    const conversion::RecordTable table =
        ImportWorkbookBytes(c.bytes, "test.xls");
    ASSERT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Cell(0, 0), "姓名");
    // Cell takes the column first and then the row, both from 0, so this is the third column of
    // the only row.
    EXPECT_EQ(table.Cell(2, 0), c.third);
  }
}

}  // namespace
}  // namespace importer

namespace importer {
namespace {

// Large tables are cut into pieces parsed on several threads; what arrives
// must be what one parser reads, also when the cut falls into row groups,
// when the content holds markup the cutting leaves to one parser (a comment,
// a namespace declaration), and when a piece is broken.
TEST(OdsReaderTest, LargeTablesReadAsOneParserReadsThem) {
  std::string rows;
  for (int i = 0; i < 40000; ++i) {
    const std::string n = std::to_string(i);
    // Fills columns 1, 3, 4 and 5: a text, a gap, a number, and a text repeated twice. The index
    // is part of each value, so a row that lands in the wrong place shows up in the comparison.
    std::string row =
        Str(P("名" + n)) + Empty("1") +
        "<table:table-cell office:value-type=\"float\" office:value=\"" + n +
        "\"/>" +
        Str(P("a<text:s text:c=\"2\"/>" + n),
            " table:number-columns-repeated=\"2\"");
    // Each such group takes four rows, three repeated and one empty, where a plain entry takes
    // one. Row numbers therefore drift away from the number of row elements, and a piece that
    // starts later must still get its first row number right.
    if (i % 997 == 0) {
      rows += "<table:table-row-group>" +
              Row(row, " table:number-rows-repeated=\"3\"") + Row(Empty("5")) +
              "</table:table-row-group>";
    } else if (i % 1013 == 0) {
      // The covered cell takes column 2 without delivering its text, so the usual cells start in
      // column 3 in these rows.
      rows += Row(Str(P("合并"), " table:number-columns-spanned=\"2\"") +
                  "<table:covered-table-cell>" + P("hidden") +
                  "</table:covered-table-cell>" + row);
    } else {
      rows += Row(row);
    }
  }
  // Produces the reference result by handing over the content in one call, outside a package.
  const auto sequential = [](const std::string& content) {
    RecordingSink sink;
    ReadOdsContent(
        [&](const std::function<bool(std::string_view)>& piece) {
          piece(content);
        },
        "content.xml", /*utf8=*/false, sink);
    return sink;
  };
  struct Case {
    const char* name;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"plain", Content(Table(rows))},
      {"a comment late in the table",
       Content(Table(rows + "<!-- late -->" + Row(Str(P("z")))))},
      {"a namespace declared inside",
       Content(Table(rows + "<table:table-row xmlns:x=\"urn:x\">" +
                     Str(P("z")) + "</table:table-row>"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the input above 4 MiB (4194304 bytes), so that a change to the generated rows cannot
    // quietly turn this into a test of small tables.
    ASSERT_GT(c.content.size(), 4u << 20);
    const RecordingSink expected = sequential(c.content);
    const RecordingSink actual = Read(Ods(c.content));
    // With equal counts, finding each expected position in the loop below also proves that no
    // extra cell arrived.
    ASSERT_EQ(actual.cells.size(), expected.cells.size());
    for (const auto& [at, v] : expected.cells) {
      const auto it = actual.cells.find(at);
      ASSERT_NE(it, actual.cells.end()) << at.first << "," << at.second;
      EXPECT_EQ(it->second.kind, v.kind);
      EXPECT_EQ(it->second.text, v.text);
      // Compared exactly, without a tolerance, because both ways read the number from the same
      // characters.
      EXPECT_EQ(it->second.number, v.number);
    }
  }
  std::string broken = Content(Table(rows));
  // The middle of the bytes may be inside a tag, a text or even a character; a start tag put there
  // makes the document malformed in each of these places.
  broken.insert(broken.size() / 2, "<table:table-cell>");
  std::string detail;
  EXPECT_EQ(ProblemOf(ReadOds, Ods(broken), &detail), ReadProblem::kDamaged);
  EXPECT_NE(detail.find("content.xml 第1行第"), std::string::npos) << detail;
}

}  // namespace
}  // namespace importer
