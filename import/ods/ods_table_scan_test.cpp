/*
 * Feeds the same markup to the scanner and to the expat path and requires both to give the same
 * rows, rendered as text so that a failure shows where they differ. Small table bodies go straight
 * to the scanner, with a collector keeping the rows it delivers. Some must be read to the last
 * byte, others must not, and one is cut at every position inside a row and resumed. The last test
 * builds a whole package, compares ReadOds with a single parser run over the same content, and
 * then does so for the error message of a malformed document.
 */
#include "import/ods/ods_table_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "import/cells/read_error.h"
#include "import/ods/ods_document.h"
#include "import/ods/ods_reader.h"
#include "import/testing/recording_sink.h"
#include "import/testing/zip_builder.h"

namespace importer {
namespace {

using testing::RecordingSink;

#define E2X_ODF_NS "urn:oasis:names:tc:opendocument:xmlns:"
// GeneralRows and Content both declare these, so the parser resolves to namespaces the prefixes
// that the scanner knows by spelling alone. The two sides stay comparable only while each prefix
// here is the one the test bodies write.
const std::vector<std::pair<std::string, std::string>> kBindings = {
    {"office", E2X_ODF_NS "office:1.0"},
    {"table", E2X_ODF_NS "table:1.0"},
    {"text", E2X_ODF_NS "text:1.0"},
    {"calcext",
     "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"},
};
#undef E2X_ODF_NS

class Collector : public RowReceiver {
 public:
  // Takes the row's contents by moving, so whoever calls this with a row it means to use again has
  // to reset that row first.
  void Row(OdsRow& row) override { rows.push_back(std::move(row)); }
  std::vector<OdsRow> rows;
};

// The rows as the general path (expat) reads the same children.
std::vector<OdsRow> GeneralRows(const std::string& body) {
  // A body is a run of siblings with undeclared prefixes, which no parser takes as a document. The
  // wrapper supplies the single root and the declarations; its own prefix is one that no body
  // uses.
  std::string wrapped = "<w:w xmlns:w=\"urn:w\"";
  for (const auto& [prefix, uri] : kBindings)
    wrapped += " xmlns:" + prefix + "=\"" + uri + "\"";
  wrapped += ">" + body + "</w:w>";
  Collector rows;
  // The comparison has a point only if this side stays off the scanner under test, hence false for
  // the last argument.
  OdsContentReader reader(rows, OdsContentReader::Mode::kTablePiece,
                          "content.xml", /*utf8=*/true, nullptr,
                          /*scanned=*/false);
  reader.Feed(wrapped, true);
  // A member of a local object is not moved implicitly on return; without std::move the rows would
  // be copied.
  return std::move(rows.rows);
}

std::string Describe(const std::vector<OdsRow>& rows) {
  std::string out;
  for (const OdsRow& row : rows) {
    out += "row x" + std::to_string(row.repeat) + " spaces " +
           std::to_string(row.spaces) + ":";
    // Position and repeat are printed apart, so a run stays one entry. In the case with covered
    // cells, four empty columns, one text and two covered cells put the last cell at column 8,
    // printed as "[8 x2". Numbers carry six decimals, so a smaller difference would not show.
    for (const PendingCell& cell : row.cells) {
      out += " [" + std::to_string(cell.column) + " x" +
             std::to_string(cell.repeat) + " kind " +
             std::to_string(static_cast<int>(cell.value.kind)) + " \"" +
             cell.value.text + "\" " + std::to_string(cell.value.number) +
             (cell.value.boolean ? " true" : "") + "]";
    }
    out += "\n";
  }
  return out;
}

// Scans `body` whole, or returns nullopt-like false when it is not read.
bool ScanWhole(const std::string& body, std::vector<OdsRow>& rows) {
  Collector collector;
  OdsTableScanner scanner(collector, nullptr, /*calcext=*/true);
  const OdsTableScanner::Result read = scanner.Scan(body);
  rows = std::move(collector.rows);
  // A body has no end tag of the table, so even a complete read ends with kMore. The byte count
  // rules out a child left unfinished, and the level check rules out a row group still open after
  // the last whole row.
  return read.stop == OdsTableScanner::Stop::kMore &&
         read.used == body.size() && scanner.AtTableLevel();
}

// Only the start tag: each use adds the content and the end tag. It has no office:string-value, so
// the cell's value has to come from its paragraphs.
const std::string kCell =
    "<table:table-cell table:style-name=\"ce1\" office:value-type=\"string\" "
    "calcext:value-type=\"string\">";

TEST(OdsTableScannerTest, ReadsWhatTheGeneralPathReadsTheSameWay) {
  struct Case {
    const char* name;
    std::string body;
  };
  // Several bodies set two sources against each other, such as a string-value beside a paragraph
  // with other text, or an error type beside a float of 0, to show that both paths choose alike.
  // In the text forms, one plain text:s and one with a count of 3 make the row's spaces 4.
  const std::vector<Case> cases = {
      {"strings", "<table:table-row table:style-name=\"ro1\">" + kCell +
                      "<text:p>张三</text:p></table:table-cell>" + kCell +
                      "<text:p>610102196705114630</text:p></table:table-cell>"
                      "</table:table-row>"},
      {"values",
       "<table:table-row><table:table-cell office:value-type=\"float\" "
       "office:value=\"12.5\" calcext:value-type=\"float\"><text:p>12.5"
       "</text:p></table:table-cell><table:table-cell office:value-type="
       "\"date\" office:date-value=\"1967-05-11\"/><table:table-cell "
       "office:value-type=\"time\" office:time-value=\"PT12H30M00S\"/>"
       "<table:table-cell office:value-type=\"boolean\" "
       "office:boolean-value=\"true\"/><table:table-cell office:value-type="
       "\"percentage\" office:value=\"0.5\"/><table:table-cell "
       "office:value-type=\"currency\" office:value=\"3\"/>"
       "<table:table-cell office:value-type=\"string\" "
       "office:string-value=\"A&amp;B&#x4E2D;\"><text:p>shown</text:p>"
       "</table:table-cell><table:table-cell table:formula=\"of:=1/0\">"
       "<text:p>#DIV/0!</text:p></table:table-cell><table:table-cell "
       "calcext:value-type=\"error\" office:value-type=\"float\" "
       "office:value=\"0\"><text:p>Err:502</text:p></table:table-cell>"
       "</table:table-row>"},
      {"repeats and covered cells",
       "<table:table-row table:number-rows-repeated=\"3\">"
       "<table:table-cell table:number-columns-repeated=\"4\"/>" +
           kCell +
           "<text:p>x</text:p></table:table-cell><table:covered-table-cell/>"
           "<table:covered-table-cell><text:p>hidden</text:p>"
           "</table:covered-table-cell><table:table-cell "
           "table:number-columns-repeated=\"2\" office:value-type=\"float\" "
           "office:value=\"1\"/></table:table-row><table:table-row "
           "table:number-rows-repeated=\"1048000\"/>"},
      {"text forms",
       "<table:table-row>" + kCell +
           "<text:p>a<text:s/>b<text:s text:c=\"3\"/>c  d <text:span "
           "text:style-name=\"T1\">sp  an<text:span>in</text:span></text:span>"
           "&lt;&#20013;&gt;</text:p><text:p>second<text:line-break/>l"
           "<text:tab/>t</text:p><text:p/><text:p>  lead</text:p>"
           "</table:table-cell>" +
           kCell + "<text:p>\xC2\xA0nbsp</text:p></table:table-cell>" + kCell +
           "<text:p/></table:table-cell>" + kCell +
           "</table:table-cell></table:table-row>"},
      {"blanks and the elements around rows",
       "\n <office:forms form:automatic-focus=\"false\"/>\n"
       "<table:table-column table:style-name=\"co1\" "
       "table:number-columns-repeated=\"15\"/><table:table-header-rows>"
       "<table:table-row>\n  " +
           kCell +
           "\n <text:p>h</text:p>\n</table:table-cell>\n</table:table-row>"
           "</table:table-header-rows><table:table-row-group><table:table-rows>"
           "<table:table-row>" +
           kCell +
           "<text:p>g</text:p></table:table-cell></table:table-row>"
           "</table:table-rows></table:table-row-group>\t"},
      {"quotes and other attributes",
       "<table:table-row x:y='1' table:style-name='ro1'>"
       "<table:table-cell office:value-type='float' office:value='2' "
       "xml:id=\"a&quot;b\" style:x=\"&apos;\"/></table:table-row>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OdsRow> scanned;
    // A refused body leaves only some of its rows, and comparing those would tell nothing, so the
    // test ends here.
    ASSERT_TRUE(ScanWhole(c.body, scanned));
    EXPECT_EQ(Describe(scanned), Describe(GeneralRows(c.body)));
  }
}

TEST(OdsTableScannerTest, RefusesWhatItDoesNotRead) {
  const std::string row = "<table:table-row>" + kCell;
  const std::string end = "</table:table-cell></table:table-row>";
  // Some of these are sound XML that the general path can read, others are errors it has to
  // report; the scanner turns down both alike. In "r\to" the escape is a tab, which a parser would
  // normalise to a blank, and "\xE4\xB8" is the first two bytes of a three-byte character.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a comment", row + "<!-- c --><text:p>x</text:p>" + end},
      {"a note", row +
                     "<office:annotation><text:p>n</text:p>"
                     "</office:annotation><text:p>x</text:p>" +
                     end},
      {"a CDATA section", row + "<text:p><![CDATA[x]]></text:p>" + end},
      {"a carriage return", row + "<text:p>a\r\nb</text:p>" + end},
      {"a tab in a value", "<table:table-row table:style-name=\"r\to\">" +
                               kCell + "<text:p>x</text:p>" + end},
      {"the same attribute twice", "<table:table-row a=\"1\" a=\"2\">" + kCell +
                                       "<text:p>x</text:p>" + end},
      {"an unknown element", row + "<text:p><text:a>x</text:a></text:p>" + end},
      {"text beside paragraphs", row + "x<text:p>x</text:p>" + end},
      {"]]> in text", row + "<text:p>a]]>b</text:p>" + end},
      {"a broken character", row + "<text:p>\xE4\xB8</text:p>" + end},
      {"an undeclared entity", row + "<text:p>&nbsp;</text:p>" + end},
      {"a namespace declared", "<table:table-row xmlns:t=\"urn:t\">" + kCell +
                                   "<text:p>x</text:p>" + end},
      {"a mismatched end tag",
       row + "<text:p>x</text:p></table:table-cel>" + "</table:table-row>"},
      {"an unclosed group",
       "<table:table-row-group>" + row + "<text:p>x</text:p>" + end},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    std::vector<OdsRow> scanned;
    // False also stands for bytes left over or a group left open, which is how the unclosed group
    // fails although its row is whole.
    EXPECT_FALSE(ScanWhole(body, scanned));
  }
}

TEST(OdsTableScannerTest, StopsAtTheTableEndAndBeforeAnUnfinishedRow) {
  const std::string row = "<table:table-row>" + kCell +
                          "<text:p>x y</text:p></table:table-cell>"
                          "</table:table-row>";
  const std::string body = row + row + "</table:table><table:table>";
  Collector collector;
  OdsTableScanner scanner(collector, nullptr, true);
  OdsTableScanner::Result read = scanner.Scan(body);
  EXPECT_EQ(read.stop, OdsTableScanner::Stop::kEnded);
  // The table's end tag is not counted as used, so the caller finds it at this offset.
  EXPECT_EQ(read.used, 2 * row.size());
  EXPECT_EQ(collector.rows.size(), 2u);

  // Cut anywhere inside the second row: it is read again, whole, from
  // where the scan stopped.
  for (size_t cut = row.size() + 1; cut < 2 * row.size(); ++cut) {
    Collector pieces;
    // One scanner serves both calls, so anything left from the abandoned row, such as its column
    // or cells, would show in the rows compared below.
    OdsTableScanner again(pieces, nullptr, true);
    read = again.Scan(std::string_view(body).substr(0, cut));
    ASSERT_EQ(read.stop, OdsTableScanner::Stop::kMore) << cut;
    ASSERT_EQ(read.used, row.size()) << cut;
    // Resuming at the offset returned skips the first row, already delivered, so two rows in all
    // reach the collector.
    read = again.Scan(std::string_view(body).substr(read.used));
    EXPECT_EQ(read.stop, OdsTableScanner::Stop::kEnded);
    EXPECT_EQ(Describe(pieces.rows), Describe(collector.rows)) << cut;
  }
}

std::string Content(const std::string& table_body) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content";
  for (const auto& [prefix, uri] : kBindings)
    out += " xmlns:" + prefix + "=\"" + uri + "\"";
  return out +
         "><office:body><office:spreadsheet><table:table table:name=\"S\">" +
         table_body +
         "</table:table><table:table table:name=\"T\"><table:table-row>" +
         kCell +
         "<text:p>t</text:p></table:table-cell></table:table-row>"
         "</table:table></office:spreadsheet></office:body>"
         "</office:document-content>";
}

RecordingSink OneParser(const std::string& content) {
  RecordingSink sink;
  ReadOdsContent(
      [&](const std::function<bool(std::string_view)>& piece) {
        // The result says whether more input is wanted; the whole content went in one piece, so
        // nothing depends on it. A ReadError passes through to the caller, which the malformed
        // case relies on.
        piece(content);
      },
      "content.xml", /*utf8=*/false, sink);
  return sink;
}

std::string Cells(const RecordingSink& sink) {
  // Sheet names come first, so choosing the wrong table shows as plainly as a wrong cell.
  std::string out = sink.sheet_read + "\n";
  for (const std::string& other : sink.other_sheets) out += other + "\n";
  for (const auto& [at, v] : sink.cells) {
    out += std::to_string(at.first) + "," + std::to_string(at.second) + " " +
           std::to_string(static_cast<int>(v.kind)) + " " + v.text + " " +
           std::to_string(v.number) + "\n";
  }
  return out;
}

// The table read as it is inflated, in pieces that cut rows anywhere; the
// rows the scanner refuses read by the general path, one by one.
TEST(OdsTableScannerTest, ReadOdsReadsTheTableAsOneParserDoes) {
  std::string body = "<office:forms/><table:table-column/>";
  for (int i = 0; i < 6000; ++i) {
    const std::string n = std::to_string(i);
    std::string row = "<table:table-row>" + kCell + "<text:p>名" + n +
                      "</text:p></table:table-cell>";
    // The comment makes the scanner refuse this row: 60 of the 6000, from 0 to 5959, scattered
    // among rows it reads. Order and row numbers must survive each change of path.
    if (i % 101 == 0) {
      row += kCell + "<!-- a comment --><text:p>c" + n + "</text:p>" +
             "</table:table-cell>";
    }
    // These rows the scanner can read, blanks included. As 101 times 103 exceeds 6000, only row 0
    // has both extra cells.
    if (i % 103 == 0) {
      row += kCell +
             "<text:p>a<text:s text:c=\"2\"/>b</text:p>"
             "</table:table-cell>";
    }
    body += row + "</table:table-row>";
  }
  // A row longer than the pieces the part is inflated in.
  body += "<table:table-row>";
  // Each cell takes 61 bytes plus its digits, so this one row comes to about 324,000 bytes.
  for (int i = 0; i < 5000; ++i) {
    body += "<table:table-cell office:value-type=\"float\" office:value=\"" +
            std::to_string(i) + "\"/>";
  }
  body += "</table:table-row>";
  const std::string content = Content(body);
  // Guards the premise of the test: should the body shrink below 614,400 bytes, it might no longer
  // be cut in enough places.
  ASSERT_GT(content.size(), size_t{600} << 10);
  const std::string package = testing::MakeZip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
       {"content.xml", content}});
  RecordingSink read;
  ReadOds(package, read);
  EXPECT_EQ(Cells(read), Cells(OneParser(content)));

  // A malformed row late in the table: the message the one parser gives.
  std::string broken = content;
  // Lands inside an open text:p of row 5000, where an end tag for the row cannot match, after
  // thousands of good rows have been read.
  broken.insert(broken.find("名5000"), "</table:table-row>");
  const std::string broken_package = testing::MakeZip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
       {"content.xml", broken}});
  std::string expected;
  try {
    OneParser(broken);
  } catch (const ReadError& e) {
    expected = e.what();
  }
  // Still empty if the single parser accepted the document; the comparison below would then have
  // nothing to hold against.
  ASSERT_FALSE(expected.empty());
  try {
    RecordingSink sink;
    ReadOds(broken_package, sink);
    ADD_FAILURE() << "read";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.what(), expected);
  }
}

}  // namespace
}  // namespace importer
