/*
 * Checks that different ways of reading a worksheet give the same result: the fast scanner against
 * expat on short snippets, and the threaded reading against the one-pass reading on sheets of more
 * than 3 MiB. Each test builds XML text, reads it twice into recording sinks and compares the
 * cells by row and column, or the errors. The expat or one-pass reading serves as the reference,
 * and a few literal values tie it down. Two tests hold the shared strings back behind a promise
 * that the receiving sink fulfils, so that cells come in before their strings do.
 */
#include "import/xlsx/xlsx_sheet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/workers.h"
#include "import/cells/cell_sink.h"
#include "import/testing/recording_sink.h"
#include "import/testing/zip_builder.h"
#include "import/xlsx/xlsx_shared_strings.h"
#include "import/xml/fast_scan.h"
#include "import/zip/zip_archive.h"

namespace importer {
namespace {

using testing::MakeZip;
using testing::RecordingSink;

// Two NaNs count as equal here, since a plain == would make a NaN cell differ from its own copy.
// All four fields are compared whatever the kind, so a field that the kind does not use has to
// match as well.
bool SameValue(const CellValue& a, const CellValue& b) {
  return a.kind == b.kind && a.text == b.text &&
         (a.number == b.number ||
          (a.number != a.number && b.number != b.number)) &&
         a.boolean == b.boolean;
}

// `read` holds the cells of `expected`, each of the same value.
void ExpectSameCells(const RecordingSink& read, const RecordingSink& expected) {
  // The sizes have to be compared as well: the loop looks up only the places `expected` holds, so
  // a surplus cell in `read` would go unnoticed. A failed ASSERT leaves this function only, and
  // the calling test carries on.
  ASSERT_EQ(read.cells.size(), expected.cells.size());
  for (const auto& [at, value] : expected.cells) {
    const CellValue* other = read.At(at.first, at.second);
    ASSERT_NE(other, nullptr) << at.first << "," << at.second;
    ASSERT_TRUE(SameValue(*other, value)) << at.first << "," << at.second;
  }
}

// `s` with the first `from` replaced by `to`.
std::string Replaced(std::string s, const std::string& from,
                     const std::string& to) {
  // Only the first match changes, and a text without `from` comes back as it was. Replacing
  // "UTF-8" in a sheet therefore touches the XML declaration at its start.
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// A worksheet of `rows` rows, large enough to be cut into several runs.
// `style`: 0 every row and cell with r; 1 most without; 2 prefixed names.
std::string BigSheet(int rows, int style, const std::string& middle = "") {
  // Style 2 binds the namespace to the prefix x and puts "x:" before every element name, while the
  // other styles declare it as the default namespace. Attribute names stay without a prefix in all
  // three.
  const std::string p = style == 2 ? "x:" : "";
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "worksheet xmlns" +
      (style == 2 ? ":x" : "") +
      "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + p +
      "dimension ref=\"A1\"/><" + p + "sheetData>";
  for (int r = 1; r <= rows; ++r) {
    // The extra markup stands between two whole rows, just before row 20000 of a 40000-row sheet,
    // which puts it well away from both ends of the text.
    if (r == rows / 2) xml += middle;
    // In style 1 only rows 1, 998, 1995 and so on carry a number, and it is r + 3. Row 1 is
    // numbered 4, counting on brings row 997 to 1000, and row 998 then says 1001, so the written
    // numbers agree with the counted ones. A run that starts between two of them cannot know its
    // row numbers by itself. A row added through `middle` shifts the count by one until the next
    // written number.
    const bool with_r = style != 1 || r % 997 == 1;
    const std::string row_number =
        std::to_string(with_r && style == 1 ? r + 3 : r);
    if (r % 50 == 0) {  // an empty row
      xml +=
          "<" + p + "row" + (with_r ? " r=\"" + row_number + "\"" : "") + "/>";
      continue;
    }
    xml += "<" + p + "row" + (with_r ? " r=\"" + row_number + "\"" : "") + ">";
    // At most the first cell of a row has a reference. The other three have none in any style and
    // take columns B, C and D by following it.
    const std::string ref =
        with_r && style != 1 ? " r=\"A" + row_number + "\"" : "";
    // The index cycles through 0, 1 and 2, so the context must hold at least three shared strings.
    xml += "<" + p + "c" + ref + " t=\"s\"><" + p + "v>" +
           std::to_string(r % 3) + "</" + p + "v></" + p + "c>";
    xml += "<" + p + "c><" + p + "v>" + std::to_string(r) + ".25</" + p +
           "v></" + p + "c>";
    // The text needs both an XML entity and an _xHHHH_ escape decoded: row 7 reads as 行7, an
    // ampersand and a carriage return.
    xml += "<" + p + "c t=\"inlineStr\"><" + p + "is><" + p + "t>行" +
           std::to_string(r) + "&amp;_x000D_</" + p + "t></" + p + "is></" + p +
           "c>";
    // Cell format 1 is a date in the tests that use this sheet, so 45000 goes through the date
    // path, unlike the plain number in column B.
    xml += "<" + p + "c s=\"1\"><" + p + "v>45000</" + p + "v></" + p + "c></" +
           p + "row>";
  }
  xml += "</" + p + "sheetData><" + p + "pageMargins left=\"0.7\"/></" + p +
         "worksheet>";
  return xml;
}

// One reading of a worksheet's XML: its cells, or the message it failed
// with, or "refused" when the fast scanner left the bytes to expat.
std::string Reading(std::string_view xml, const xlsx::SheetContext& context,
                    bool scanned, size_t piece) {
  RecordingSink sink;
  try {
    xlsx::ReadWorksheetXml(xml, "sheet.xml", context, sink, scanned, piece);
  } catch (const ScanRefused&) {
    return "refused";
  } catch (const ReadError& e) {
    return std::string("error: ") + e.what();
  }
  // A reading that failed has returned by now, so cells that reached the sink before the failure
  // do not count, only the message. The kind is written out too, which keeps a text cell "7" apart
  // from a number 7. std::to_string gives six decimals, so smaller differences do not show.
  std::string cells;
  for (const auto& [at, value] : sink.cells) {
    cells += std::to_string(at.first) + "," + std::to_string(at.second) + " " +
             std::to_string(static_cast<int>(value.kind)) + " " + value.text +
             " " + std::to_string(value.number) + "\n";
  }
  return cells;
}

// The cells the scanner reads at once (Whole) and those it leaves to its
// general reading or to expat come out as expat reads them, whole or fed
// in pieces that cut the cells anywhere.
TEST(XlsxSheetTest, TheScannerReadsCellsAsExpatDoes) {
  xlsx::SharedStrings strings;
  for (const char* s : {"甲", "乙", "丙"}) strings.Add(s);
  const xlsx::CellFormats formats = {NumberFormatKind::kNumber,
                                     NumberFormatKind::kDate};
  const xlsx::SheetContext context{xlsx::ReadyStrings(strings), formats, false};
  // kRead expects the same cells as expat and no error, kFails the same error message as expat,
  // and kRefused that the scanner gives up. For kRefused the expat result is not checked.
  enum Scan { kRead, kFails, kRefused };
  struct Case {
    const char* cells;
    Scan scan;  // what the scanner does with the bytes whole
  };
  // Each snippet lands inside an open <row r="1">. Those starting with "</row>" close that row and
  // leave their own last row open for the closing tag added below. The limits are hit exactly:
  // three strings make index 3 the first one missing, column XFE is 16385, one past XFD, and row
  // 1048577 is one past the last. Attributes count by local name, so x:r="4" numbers a row just as
  // r="4" does.
  const Case cases[] = {
      {"<c r=\"A1\" s=\"1\" t=\"s\"><v>2</v></c><c r=\"B1\" s=\"0\"/>", kRead},
      {"<c t='s' r='C1'><v>0</v></c><c s=\"1\" r=\"D1\"><v>45000</v></c>",
       kRead},
      {"<c r=\"A1\" t=\"str\"><v>中文 text\tand\nlines</v></c>", kRead},
      {"<c r=\"A1\" t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c>", kRead},
      {"<c r=\"A1\"><v></v></c><c r=\"B1\" t=\"s\"></c><c><v>7</v></c>", kRead},
      {"<c r=\"A1\" t=\"str\"><v>a&amp;b</v></c><c r=\"B1\" cm=\"1\"><v>1</v>"
       "</c><c r=\"C1\" ><v>2</v></c ><c r=\"D1\"><f>1+1</f><v>2</v></c>",
       kRead},
      {"<c r=\"A1\" t=\"inlineStr\"><is><t>in</t></is></c><c\tr=\"B1\"><v>3"
       "</v></c><c r=\"C1\" t=\"str\"><v>1]2</v></c>",
       kRead},
      // Rows, read at once when each of their cells is.
      {"<c r=\"A1\"><v>1</v></c></row><row r=\"2\" spans=\"1:2\" "
       "x14ac:dyDescent=\"0.25\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>"
       "<row r='3' ht=\"12\"/><row><c><v>2</v></c><c s=\"1\"/>",
       kRead},
      {"</row><row r=\"2\"><c r=\"A2\"><f>1</f><v>1</v></c><c><v>2</v></c>"
       "</row><row a:b:c=\"1\" x:r=\"4\" x:=\"\"><c><v>3</v></c>",
       kRead},
      {"</row><row r=\"0\"><c><v>1</v></c>", kFails},
      {"</row><row x:r=\"1048577\"><c><v>1</v></c>", kFails},
      {"</row><row r=\"2\" r=\"3\"><c><v>1</v></c>", kRefused},
      {"</row><row r=\"2\"><c><v>1</v></c></row ><row><c/></rows>", kRefused},
      {"<c r=\"A1\" t=\"s\"><v>3</v></c>", kFails},     // no such string
      {"<c r=\"A1\" t=\"s\"><v>1x</v></c>", kFails},    // no index
      {"<c r=\"XFE1\"><v>1</v></c>", kFails},           // beyond the columns
      {"<c r=\"1A\"><v>1</v></c>", kFails},             // no reference
      {"<c r=\"A1\" t=\"b\"><v>2</v></c>", kFails},     // no truth value
      {"<c r=\"A1\" r=\"B1\"><v>1</v></c>", kRefused},  // r twice
      {"<c r=\"A1\"><v>1</v></C>", kRefused},           // unmatched end
      {"<c r=\"A1\"><v>1]]>2</v></c>", kRefused},       // "]]>" in text
      {"<c r=\"A1\"><v>1\x01</v></c>", kRefused},       // a control byte
      {"<c r=\"A1\"><v>\xC3(</v></c>", kRefused},       // broken UTF-8
      {"<c r=\"A<1\"><v>1</v></c>", kRefused},          // '<' in a value
      {"<c r=\"A1\"/ >", kRefused},
      {"<c r=\"A1\" s=\"1\"t=\"s\"><v>1</v></c>", kRefused},  // no blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    const std::string xml = std::string("<worksheet><sheetData><row r=\"1\">") +
                            c.cells + "</row></sheetData></worksheet>";
    const std::string expat = Reading(xml, context, false, 0);
    const std::string scanned = Reading(xml, context, true, 0);
    switch (c.scan) {
      case kRead:
        EXPECT_EQ(scanned, expat);
        EXPECT_EQ(expat.find("error"), std::string::npos) << expat;
        break;
      case kFails:
        EXPECT_EQ(scanned, expat);
        EXPECT_EQ(expat.find("error"), 0u) << expat;
        break;
      case kRefused:
        EXPECT_EQ(scanned, "refused");
        break;
    }
    // The pieces are 1, 6 and 11 bytes long. One byte at a time splits every tag, attribute,
    // entity and multi-byte character, and the other two sizes move the cuts to different places.
    for (size_t piece = 1; piece < 12; piece += 5) {
      const std::string pieces = Reading(xml, context, true, piece);
      // The outcome must not depend on where the input is cut, so pieces are held to the expat
      // reading of the whole text, error messages included.
      EXPECT_EQ(pieces, c.scan == kRefused ? "refused" : expat) << piece;
    }
  }
}

TEST(XlsxSheetTest, RunsOnThreadsGiveWhatOnePassGives) {
  xlsx::SharedStrings strings;
  for (const char* s : {"甲", "乙", "丙"}) strings.Add(s);
  const xlsx::CellFormats formats = {NumberFormatKind::kNumber,
                                     NumberFormatKind::kDate};
  const xlsx::SheetContext context{xlsx::ReadyStrings(strings), formats, false};
  // `problem` is what both readings must throw; nullopt means that both must succeed.
  struct Case {
    const char* what;
    std::string xml;
    std::optional<ReadProblem> problem;
  };
  // Several cases put a "</row>" where no row ends, or break the text at the middle or after the
  // last row, when earlier rows have already parsed well. In the Latin-1 case the 行 bytes also
  // decode as Latin-1, which does no harm because the readings are compared with each other only.
  // In the case counting past the last row, the added row is 1048570, row 20000 follows as
  // 1048571, and row 20006 would be 1048577, long before the next written number at row 20938.
  const std::vector<Case> cases = {
      {"rows and cells with r", BigSheet(40000, 0), std::nullopt},
      {"rows and cells counted on", BigSheet(40000, 1), std::nullopt},
      {"prefixed names", BigSheet(40000, 2), std::nullopt},
      {"a comment among the rows", BigSheet(40000, 0, "<!-- </row> -->"),
       std::nullopt},
      {"a CDATA section holding a row end",
       BigSheet(
           40000, 1,
           "<row><c "
           "t=\"inlineStr\"><is><t><![CDATA[a</row>b]]></t></is></c></row>"),
       std::nullopt},
      {"a byte order mark", "\xEF\xBB\xBF" + BigSheet(40000, 1), std::nullopt},
      {"Latin-1 text",
       Replaced(
           BigSheet(
               40000, 1,
               "<row><c t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row>"),
           "UTF-8", "ISO-8859-1"),
       std::nullopt},
      {"a row after the rows",
       Replaced(BigSheet(40000, 0), "</sheetData>",
                "</sheetData><row r=\"5\"><c><v>9</v></c></row>"),
       std::nullopt},
      {"malformed late", BigSheet(40000, 0, "<row><c></row>"),
       ReadProblem::kDamaged},
      {"counting on past the last row late",
       BigSheet(40000, 1, "<row r=\"1048570\"/>"), ReadProblem::kTooLarge},
      {"markup after the rows malformed",
       Replaced(BigSheet(40000, 0), "</worksheet>", "</worksheet"),
       ReadProblem::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.xml.size(), size_t{3} << 20);  // several runs
    const std::string bytes = MakeZip({{"sheet.xml", c.xml}});
    const ZipArchive zip(bytes);
    RecordingSink parallel;
    RecordingSink sequential;
    std::string parallel_error;
    std::string sequential_error;
    std::optional<ReadProblem> parallel_problem;
    std::optional<ReadProblem> sequential_problem;
    try {
      xlsx::ReadWorksheet(zip, "sheet.xml", context, parallel);
    } catch (const ReadError& e) {
      parallel_problem = e.problem();
      parallel_error = e.what();
    }
    try {
      xlsx::ReadWorksheetSequentially(zip, "sheet.xml", context, sequential);
    } catch (const ReadError& e) {
      sequential_problem = e.problem();
      sequential_error = e.what();
    }
    EXPECT_EQ(parallel_problem, c.problem) << parallel_error;
    EXPECT_EQ(sequential_problem, c.problem) << sequential_error;
    // The messages must be equal too, not just the kind of problem: a failure met while parsing
    // runs has to be reported with the same part and place as in one pass.
    EXPECT_EQ(parallel_error, sequential_error);
    // After an expected failure the sinks may have stopped at different cells, so their contents
    // are not compared.
    if (c.problem) continue;
    ExpectSameCells(parallel, sequential);
  }
}

// Tells when the sheet's cells have come as far as row `row`.
class RowSignal : public RecordingSink {
 public:
  // The promise is held by reference and has to outlive this sink. Nothing else may fulfil it,
  // because a second set_value throws.
  RowSignal(uint32_t row, std::promise<void>& reached)
      : row_(row), reached_(reached) {}
  void Put(uint32_t row, uint32_t column, CellValue value) override {
    // The test is >= because the awaited row may have no cells: row 30000 of BigSheet is a
    // multiple of 50 and therefore empty, so row 30001 gives the signal. `signalled_` keeps later
    // cells from fulfilling the promise again; it is a plain bool, so calls of Put must not
    // overlap.
    if (!signalled_ && row >= row_) {
      signalled_ = true;
      reached_.set_value();
    }
    RecordingSink::Put(row, column, std::move(value));
  }

 private:
  const uint32_t row_;
  std::promise<void>& reached_;
  bool signalled_ = false;
};

// While the shared strings are still being read, the cells of shared
// strings wait and the others go on; a later cell at the place of a
// waiting one, or one that replaces the value of another, still wins. The
// shared strings come once the cells have passed those in the middle of
// the sheet, or after a while (the cell there waits for them).
TEST(XlsxSheetTest, RunsWhileTheSharedStringsAreReadGiveWhatOnePassGives) {
  xlsx::SharedStrings strings;
  for (const char* s : {"甲", "乙", "丙"}) strings.Add(s);
  const xlsx::CellFormats formats = {NumberFormatKind::kNumber,
                                     NumberFormatKind::kDate};
  // These cells come at the middle of the sheet but overwrite row 3 near its start. A3 turns from
  // a waiting shared string into the number 7, B3 from the number 3.25 into 乙, and C3 from inline
  // text into 丙. A waiting cell filled in too late, or in the wrong order, would bring an old
  // value back.
  const std::string late_cells =
      "<row r=\"3\"><c r=\"A3\"><v>7</v></c><c r=\"B3\" t=\"s\"><v>1</v></c>"
      "</row><row r=\"3\"><c r=\"C3\" t=\"s\"><v>2</v></c></row>";
  const std::string xml = BigSheet(40000, 0, late_cells);
  const std::string bytes = MakeZip({{"sheet.xml", xml}});
  const ZipArchive zip(bytes);
  std::promise<void> reached;
  std::shared_future<void> past_middle = reached.get_future().share();
  // The task takes `strings` by reference, so they must outlive it, and holds its own copy of the
  // shared future. The wait is limited because the reader may itself be waiting for the strings
  // before it reaches row 30000; without a limit each side could wait for the other for good.
  const xlsx::SheetContext late{
      base::Workers::Shared().Start([&strings, past_middle] {
        past_middle.wait_for(std::chrono::milliseconds(500));
        return strings;
      }),
      formats, false};
  RowSignal parallel(30000, reached);
  xlsx::ReadWorksheet(zip, "sheet.xml", late, parallel);
  const xlsx::SheetContext ready{xlsx::ReadyStrings(strings), formats, false};
  RecordingSink sequential;
  xlsx::ReadWorksheetSequentially(zip, "sheet.xml", ready, sequential);
  ExpectSameCells(parallel, sequential);
  EXPECT_EQ(sequential.At(3, 1)->number, 7);
  EXPECT_EQ(sequential.At(3, 2)->text, "乙");
  EXPECT_EQ(sequential.At(3, 3)->text, "丙");
}

// Cells of strings already read go on while the rest of the strings are
// read, each with the text of its string, whichever run read it.
TEST(XlsxSheetTest, CellsOfStringsReadSoFarGiveWhatOnePassGives) {
  xlsx::SharedStrings strings;
  for (int i = 0; i < 10000; ++i) strings.Add("串" + std::to_string(i));
  xlsx::StringsSoFar so_far;
  // Three pieces cover strings 0 to 2999, 3000 to 5999 and 6000 to 8999. The last thousand come
  // only with the finished task, so both sources are needed.
  for (int first = 0; first < 9000; first += 3000) {
    xlsx::SharedStrings piece;
    for (int i = first; i < first + 3000; ++i) piece.Add(strings.At(i));
    so_far.Publish(std::make_shared<const xlsx::SharedStrings>(piece));
  }
  std::string xml = "<worksheet><sheetData>";
  // 7919 and 31 share no factor with 10000, so both columns run through every index and jump
  // between the pieces. About one string cell in ten needs an unpublished string: row 1 asks for
  // 7919, which is there, and row 5 for 9595, which is not. The number between them never has to
  // wait.
  for (int r = 1; r <= 60000; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>" +
           std::to_string(r * 7919 % 10000) + "</v></c><c><v>" +
           std::to_string(r) + "</v></c><c t=\"s\"><v>" +
           std::to_string(r * 31 % 10000) + "</v></c></row>";
  }
  xml += "</sheetData></worksheet>";
  ASSERT_GT(xml.size(), size_t{3} << 20);  // several runs
  const std::string bytes = MakeZip({{"sheet.xml", xml}});
  const ZipArchive zip(bytes);
  const xlsx::CellFormats formats = {NumberFormatKind::kNumber};
  std::promise<void> reached;
  std::shared_future<void> past_middle = reached.get_future().share();
  const xlsx::SheetContext late{
      base::Workers::Shared().Start([&strings, past_middle] {
        past_middle.wait_for(std::chrono::milliseconds(500));
        return strings;
      }),
      formats, false, &so_far};
  RowSignal parallel(40000, reached);
  xlsx::ReadWorksheet(zip, "sheet.xml", late, parallel);
  const xlsx::SheetContext ready{xlsx::ReadyStrings(strings), formats, false};
  RecordingSink sequential;
  xlsx::ReadWorksheetSequentially(zip, "sheet.xml", ready, sequential);
  ExpectSameCells(parallel, sequential);
  // 2 * 7919 is 15838, which leaves 5838, a string of the second piece.
  EXPECT_EQ(sequential.At(2, 1)->text, "串5838");
}

}  // namespace
}  // namespace importer
