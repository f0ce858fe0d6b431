// Every .xls of the shared corpus against what an independent reader saw in
// its first worksheet (expected/NAME.json).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/testing/biff_builder.h"
#include "import/testing/read_file.h"
#include "import/testing/test_json.h"
#include "import/xls/xls_reader.h"

namespace importer {
namespace {

using importer::testing::ReadFileBytes;

namespace fs = std::filesystem;

using testing_json::Json;
using testing_json::JsonParser;

// The sheet text the expected cell must have: dates as "yyyy-mm-dd",
// "yyyy-mm-dd hh:mm:ss", or "hh:mm:ss" for a bare time of day; numbers in
// the general number form of their double (or the currency form when our
// reader sees a currency format: the independent reader has no currency
// kind).
std::string ExpectedText(const Json& cell, CellKind ours) {
  const std::string kind = cell.Field("kind")->string;
  const Json& value = *cell.Field("value");
  if (kind == "text") return value.string;
  if (kind == "bool") return value.boolean ? "True" : "False";
  if (kind == "error") return "<error " + value.string + ">";
  if (kind == "number") {
    return ours == CellKind::kCurrency ? CurrencyText(value.number)
                                       : GeneralNumber(value.number);
  }
  // date
  if (cell.Field("time_only") != nullptr) return value.string.substr(11);
  return value.string;
}

CellKind ExpectedKind(const Json& cell, CellKind ours) {
  const std::string kind = cell.Field("kind")->string;
  if (kind == "text") return CellKind::kText;
  if (kind == "bool") return CellKind::kBoolean;
  if (kind == "error") return CellKind::kError;
  if (kind == "date") return CellKind::kDate;
  return ours == CellKind::kCurrency ? CellKind::kCurrency : CellKind::kNumber;
}

std::string OurText(const CellValue& value) {
  if (value.kind == CellKind::kError) return "<error " + value.text + ">";
  return SheetText(value);
}

// Compares the first worksheet cell by cell over the recorded range.
void CompareCells(const testing::MapSink& sink, const Json& view) {
  const Json* sheet = view.Field("first_worksheet");
  ASSERT_NE(sheet, nullptr);
  const auto rows =
      static_cast<uint32_t>(sheet->Field("rows_recorded")->number);
  const auto columns =
      static_cast<uint32_t>(sheet->Field("cols_recorded")->number);
  std::set<std::pair<uint32_t, uint32_t>> expected_at;
  for (const Json& cell : view.Field("cells")->items) {
    const auto r = static_cast<uint32_t>(cell.Field("r")->number);
    const auto c = static_cast<uint32_t>(cell.Field("c")->number);
    expected_at.insert({r, c});
    SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
    const auto it = sink.cells.find({r, c});
    const CellValue ours = it == sink.cells.end() ? CellValue() : it->second;
    EXPECT_EQ(ours.kind, ExpectedKind(cell, ours.kind));
    EXPECT_EQ(OurText(ours), ExpectedText(cell, ours.kind));
  }
  for (const auto& [at, value] : sink.cells) {
    if (at.first > rows || at.second > columns || expected_at.count(at) != 0) {
      continue;
    }
    SCOPED_TRACE("row " + std::to_string(at.first) + " column " +
                 std::to_string(at.second));
    EXPECT_EQ(OurText(value), "") << "a cell the independent reader saw empty";
  }
}

fs::path CorpusDir() { return fs::path(E2X_CORPUS_DIR); }

// Where the task's rules and the independent reader part ways:
// - BIFF2 and BIFF4 streams are read by it; this tool refuses them as too
//   old.
const std::map<std::string, ReadProblem>& RefusedByRule() {
  static const std::map<std::string, ReadProblem> files = {
      {"edr_biff2_1904.xls", ReadProblem::kTooOld},
      {"poi_excel4_biff4.xls", ReadProblem::kTooOld},
  };
  return files;
}
// - It refuses these for a field a reader can do without: the SST's counts
//   are 0 while its strings follow (we read what is there); a byte-order
//   mark that is not the usual one while the sectors are sound; the root
//   entry's sector chain running on past its size into the workbook's
//   sectors (read to its size, every stream is whole and distinct).
bool ReadAlthoughRefused(const std::string& name) {
  return name == "edr_sst_zero_count.xls" ||
         name == "php_bad_byte_order_mark.xls" ||
         name == "xlrd_corrupted_error.xls";
}

void CheckFile(const fs::path& path) {
  const std::string name = path.filename().string();
  const Json expected =
      JsonParser(ReadFileBytes(CorpusDir() / "expected" / (name + ".json")))
          .Parse();
  const std::string bytes = ReadFileBytes(path);
  testing::MapSink sink;
  std::string failure;
  ReadProblem problem = ReadProblem::kNotWorkbook;
  try {
    ReadXls(bytes, sink);
  } catch (const ReadError& e) {
    failure = e.what();
    problem = e.problem();
    if (failure.empty()) failure = "(ReadError without detail)";
  }
  const bool ok = expected.Field("ok")->boolean;
  const Json* view = expected.Field("default_password_view");
  const Json* opens = expected.Field("opens_with_default_password");
  if (const auto it = RefusedByRule().find(name); it != RefusedByRule().end()) {
    EXPECT_NE(failure, "");
    EXPECT_EQ(problem, it->second);
  } else if (ok) {
    ASSERT_EQ(failure, "");
    CompareCells(sink, expected);
  } else if (view != nullptr) {
    // Excel opens these with its built-in password without asking.
    ASSERT_EQ(failure, "");
    CompareCells(sink, *view);
  } else if (opens != nullptr && opens->boolean) {
    EXPECT_EQ(failure, "");  // no decrypted view to compare with
  } else if (ReadAlthoughRefused(name)) {
    EXPECT_EQ(failure, "") << "read what is there";
  } else {
    EXPECT_NE(failure, "") << "the independent reader refused it";
    if (expected.Field("filepass") != nullptr) {
      EXPECT_EQ(problem, ReadProblem::kEncrypted);
    }
  }
}

TEST(XlsCorpusTest, EveryWorkbookAsExpected) {
  if (!fs::is_directory(CorpusDir() / "files")) {
    GTEST_SKIP() << "corpus folder " << CorpusDir() << " is absent: skipped";
  }
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(CorpusDir() / "files")) {
    if (entry.path().extension() == ".xls") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  ASSERT_FALSE(paths.empty());
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.filename().string());
    CheckFile(path);
  }
}

}  // namespace
}  // namespace importer
