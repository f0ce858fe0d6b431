// The .xlsx workbooks of the shared corpus, read cell by cell and compared
// with what an independent reader recorded of their first worksheet.

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/testing/read_file.h"
#include "import/testing/recording_sink.h"
#include "import/testing/test_json.h"
#include "import/xlsx/xlsx_reader.h"

namespace importer {
namespace {

using importer::testing::ReadFileBytes;

using testing_json::Json;
using testing_json::JsonParser;

using testing::RecordingSink;

// The names serve failure messages only: ExpectCell compares CellKind values, not these strings. A
// kind without a case comes out as "?".
const char* KindName(CellKind kind) {
  switch (kind) {
    case CellKind::kEmpty:
      return "empty";
    case CellKind::kText:
      return "text";
    case CellKind::kNumber:
      return "number";
    case CellKind::kDate:
      return "date";
    case CellKind::kCurrency:
      return "currency";
    case CellKind::kBoolean:
      return "bool";
    case CellKind::kError:
      return "error";
  }
  return "?";
}

// Compares one recorded cell with what the reader gave for it.
void ExpectCell(const Json& expected, const CellValue& actual) {
  // Both fields are dereferenced unchecked, so a record must give every cell a kind and a value. A
  // failing ASSERT below returns from this function only; the caller goes on with the next cell.
  const std::string kind = expected.Field("kind")->string;
  const Json& value = *expected.Field("value");
  SCOPED_TRACE("expected kind " + kind + ", got " + KindName(actual.kind));
  if (kind == "text") {
    ASSERT_EQ(actual.kind, CellKind::kText);
    EXPECT_EQ(actual.text, value.string);
  } else if (kind == "number") {
    // The independent reader does not tell currency from other numbers.
    ASSERT_TRUE(actual.kind == CellKind::kNumber ||
                actual.kind == CellKind::kCurrency);
    // Compared exactly, with no tolerance, so a rounding difference between the two readers counts
    // as a failure.
    EXPECT_EQ(actual.number, value.number);
  } else if (kind == "date") {
    ASSERT_EQ(actual.kind, CellKind::kDate);
    // For a bare time, substr(11) below drops ten characters of date and one separator:
    // "1899-12-30 08:30:00" becomes "08:30:00".
    std::string want = value.string;
    // A bare time of day is recorded on 1899-12-30; the sheet text shows
    // the time alone.
    if (expected.Field("time_only") != nullptr) want = want.substr(11);
    EXPECT_EQ(DateText(actual.number, actual.date_base), want);
  } else if (kind == "bool") {
    ASSERT_EQ(actual.kind, CellKind::kBoolean);
    EXPECT_EQ(actual.boolean, value.boolean);
  } else if (kind == "error") {
    ASSERT_EQ(actual.kind, CellKind::kError);
    EXPECT_EQ(actual.text, value.string);
  } else {
    // A kind this function does not know must fail, or its cells would count as compared without a
    // check.
    ADD_FAILURE() << "unknown kind " << kind;
  }
}

// Blank cells may reach the sink as kEmpty or as empty text; both count as nothing there when the
// record does not list the cell.
bool IsEmptyValue(const CellValue& v) {
  return v.kind == CellKind::kEmpty ||
         (v.kind == CellKind::kText && v.text.empty());
}

// Each workbook is checked in both directions: every cell of the record must be in the sink with
// its value, and a cell the sink has beyond the record must be empty. The first finds lost or
// misread cells, the second invented ones.
TEST(XlsxCorpusTest, FirstWorksheetsMatchTheRecord) {
  const std::filesystem::path corpus(E2X_CORPUS_DIR);
  if (!std::filesystem::is_directory(corpus / "files")) {
    GTEST_SKIP() << "corpus folder " << corpus
                 << " is absent: xlsx corpus not checked";
  }
  int compared = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(corpus / "files")) {
    const std::filesystem::path path = entry.path();
    if (path.extension() != ".xlsx") continue;
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    // The record's name keeps the workbook's extension: "a.xlsx" is described by "a.xlsx.json".
    const Json expected =
        JsonParser(ReadFileBytes(corpus / "expected" / (name + ".json")))
            .Parse();
    const std::string bytes = ReadFileBytes(path);
    if (expected.Field("format")->string != "xlsx") {
      // Encrypted packages are compound files, which this reader refuses.
      RecordingSink sink;
      try {
        ReadXlsx(bytes, sink);
        ADD_FAILURE() << "read a file that is no xlsx package";
      } catch (const ReadError& e) {
        // Several problems are acceptable for such a file, but not a claim that it is too large.
        EXPECT_NE(e.problem(), ReadProblem::kTooLarge);
      }
      continue;
    }
    ASSERT_TRUE(expected.Field("ok")->boolean);
    RecordingSink sink;
    ReadXlsx(bytes, sink);
    const Json& sheet = *expected.Field("first_worksheet");
    // The record covers only this many rows and columns. Both bounds are inclusive: with 10 rows,
    // an unlisted value in row 10 is checked and one in row 11 is skipped.
    const uint32_t rows =
        static_cast<uint32_t>(sheet.Field("rows_recorded")->number);
    const uint32_t columns =
        static_cast<uint32_t>(sheet.Field("cols_recorded")->number);
    // The map points into `expected`, which must outlive it.
    std::map<std::pair<uint32_t, uint32_t>, const Json*> listed;
    for (const Json& cell : expected.Field("cells")->items) {
      listed[{static_cast<uint32_t>(cell.Field("r")->number),
              static_cast<uint32_t>(cell.Field("c")->number)}] = &cell;
    }
    for (const auto& [at, cell] : listed) {
      SCOPED_TRACE("row " + std::to_string(at.first) + ", column " +
                   std::to_string(at.second));
      auto it = sink.cells.find(at);
      // Unlike a failure inside ExpectCell, a missing cell ends the whole test here, since there
      // is no value to pass on.
      ASSERT_NE(it, sink.cells.end()) << "cell missing";
      ExpectCell(*cell, it->second);
      ++compared;
    }
    for (const auto& [at, value] : sink.cells) {
      if (at.first > rows || at.second > columns || listed.count(at) != 0)
        continue;
      EXPECT_TRUE(IsEmptyValue(value))
          << "unexpected " << KindName(value.kind) << " at row " << at.first
          << ", column " << at.second;
    }
  }
  // Without this, a corpus folder holding no .xlsx files would pass with nothing checked.
  EXPECT_GT(compared, 0) << "no xlsx cell compared";
}

}  // namespace
}  // namespace importer
