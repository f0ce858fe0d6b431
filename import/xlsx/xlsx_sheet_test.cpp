#include "import/xlsx/xlsx_sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/cells/cell_sink.h"
#include "import/testing/recording_sink.h"
#include "import/testing/zip_builder.h"
#include "import/xlsx/xlsx_shared_strings.h"
#include "import/zip/zip_archive.h"

namespace importer {
namespace {

using testing::MakeZip;
using testing::RecordingSink;

bool SameValue(const CellValue& a, const CellValue& b) {
  return a.kind == b.kind && a.text == b.text &&
         (a.number == b.number ||
          (a.number != a.number && b.number != b.number)) &&
         a.boolean == b.boolean;
}

// `s` with the first `from` replaced by `to`.
std::string Replaced(std::string s, const std::string& from,
                     const std::string& to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// A worksheet of `rows` rows, large enough to be cut into several runs.
// `style`: 0 every row and cell with r; 1 most without; 2 prefixed names.
std::string BigSheet(int rows, int style, const std::string& middle = "") {
  const std::string p = style == 2 ? "x:" : "";
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "worksheet xmlns" +
      (style == 2 ? ":x" : "") +
      "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + p +
      "dimension ref=\"A1\"/><" + p + "sheetData>";
  for (int r = 1; r <= rows; ++r) {
    if (r == rows / 2) xml += middle;
    const bool with_r = style != 1 || r % 997 == 1;
    const std::string row_number =
        std::to_string(with_r && style == 1 ? r + 3 : r);
    if (r % 50 == 0) {  // an empty row
      xml +=
          "<" + p + "row" + (with_r ? " r=\"" + row_number + "\"" : "") + "/>";
      continue;
    }
    xml += "<" + p + "row" + (with_r ? " r=\"" + row_number + "\"" : "") + ">";
    const std::string ref =
        with_r && style != 1 ? " r=\"A" + row_number + "\"" : "";
    xml += "<" + p + "c" + ref + " t=\"s\"><" + p + "v>" +
           std::to_string(r % 3) + "</" + p + "v></" + p + "c>";
    xml += "<" + p + "c><" + p + "v>" + std::to_string(r) + ".25</" + p +
           "v></" + p + "c>";
    xml += "<" + p + "c t=\"inlineStr\"><" + p + "is><" + p + "t>行" +
           std::to_string(r) + "&amp;_x000D_</" + p + "t></" + p + "is></" + p +
           "c>";
    xml += "<" + p + "c s=\"1\"><" + p + "v>45000</" + p + "v></" + p + "c></" +
           p + "row>";
  }
  xml += "</" + p + "sheetData><" + p + "pageMargins left=\"0.7\"/></" + p +
         "worksheet>";
  return xml;
}

TEST(XlsxSheetTest, RunsOnThreadsGiveWhatOnePassGives) {
  xlsx::SharedStrings strings;
  for (const char* s : {"甲", "乙", "丙"}) strings.Add(s);
  const xlsx::CellFormats formats = {NumberFormatKind::kNumber,
                                     NumberFormatKind::kDate};
  const xlsx::SheetContext context{xlsx::ReadyStrings(strings), formats, false};
  struct Case {
    const char* what;
    std::string xml;
    std::optional<ReadProblem> problem;
  };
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
    EXPECT_EQ(parallel_error, sequential_error);
    if (c.problem) continue;
    ASSERT_EQ(parallel.cells.size(), sequential.cells.size());
    for (const auto& [at, value] : sequential.cells) {
      const CellValue* other = parallel.At(at.first, at.second);
      ASSERT_NE(other, nullptr) << at.first << "," << at.second;
      ASSERT_TRUE(SameValue(*other, value)) << at.first << "," << at.second;
    }
  }
}

}  // namespace
}  // namespace importer
