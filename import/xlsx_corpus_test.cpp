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

#include "import/read_error.h"
#include "import/readers.h"
#include "import/sheet_text.h"

namespace importer {
namespace {

// Just enough JSON for the expectation files.
struct Json {
  // Tells which one member below holds the value; the others keep their defaults. A JSON null is
  // simply a default-made Json.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // Null for a name the object lacks, which lets a caller test for an optional field such as
  // time_only. The pointer leads into this object's map, so it lasts no longer than the Json
  // itself.
  const Json* Field(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
  }
};

// A recursive descent parser with pos_ as its one cursor: Value picks the form from the next
// character and calls itself for items and fields. Malformed text that it detects ends in a
// std::runtime_error, which fails the test.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : s_(text) {}

  Json Parse() {
    Json value = Value();
    Blanks();
    if (pos_ != s_.size()) throw std::runtime_error("trailing JSON");
    return value;
  }

 private:
  void Blanks() {
    while (pos_ < s_.size() &&
           std::isspace(static_cast<unsigned char>(s_[pos_])))
      ++pos_;
  }
  // Skips blanks and returns the next character without consuming it; the caller moves pos_ on
  // once it has decided what the character means.
  char Next() {
    Blanks();
    if (pos_ >= s_.size()) throw std::runtime_error("JSON ends early");
    return s_[pos_];
  }
  void Expect(char c) {
    if (Next() != c) throw std::runtime_error(std::string("JSON expects ") + c);
    ++pos_;
  }
  Json Value() {
    Json v;
    const char c = Next();
    if (c == '{') {
      v.kind = Json::kObject;
      ++pos_;
      // The empty object is settled before the loop, because the loop wants a key first. That also
      // makes {"a":1,} an error: after the comma, String finds "}" instead of a quote.
      if (Next() == '}') return ++pos_, v;
      for (;;) {
        std::string key = String();
        Expect(':');
        // A repeated name keeps its last value.
        v.fields[key] = Value();
        if (Next() == ',') {
          ++pos_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::kArray;
      ++pos_;
      if (Next() == ']') return ++pos_, v;
      for (;;) {
        v.items.push_back(Value());
        if (Next() == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::kString;
      v.string = String();
      return v;
    }
    if (s_.substr(pos_, 4) == "true")
      return pos_ += 4, v.kind = Json::kBool, v.boolean = true, v;
    if (s_.substr(pos_, 5) == "false")
      return pos_ += 5, v.kind = Json::kBool, v;
    if (s_.substr(pos_, 4) == "null") return pos_ += 4, v;
    v.kind = Json::kNumber;
    // Whatever matched no other form is tried as a number, so a stray character is reported as a
    // bad number. from_chars ignores the locale and yields the nearest double, which ExpectCell
    // relies on when it compares numbers exactly.
    const auto [end, error] =
        std::from_chars(s_.data() + pos_, s_.data() + s_.size(), v.number);
    if (error != std::errc()) throw std::runtime_error("bad JSON number");
    pos_ = static_cast<size_t>(end - s_.data());
    return v;
  }
  std::string String() {
    // Blanks may precede the opening quote. After it the loop reads s_ directly rather than
    // through Next, so blanks inside the string are kept.
    Expect('"');
    std::string out;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      c = s_[pos_++];
      switch (c) {
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'u': {
          unsigned cp =
              std::stoul(std::string(s_.substr(pos_, 4)), nullptr, 16);
          pos_ += 4;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            const unsigned low =
                std::stoul(std::string(s_.substr(pos_ + 2, 4)), nullptr, 16);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            pos_ += 6;
          }
          AppendUtf8(out, cp);
          break;
        }
        // An escaped quote, backslash or slash stands for itself.
        default:
          out.push_back(c);
      }
    }
    ++pos_;
    return out;
  }
  // Lead byte first, then six bits per following byte. U+00E9 takes the second branch: 0xC0 | 3
  // and 0x80 | 0x29 give C3 A9.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // A view, so the text must outlive the parser. The test passes a temporary string, which lasts
  // until the full expression that calls Parse ends; the Json returned owns its strings.
  std::string_view s_;
  size_t pos_ = 0;
};

// Binary mode keeps the package bytes unaltered. A file that cannot be opened gives an empty
// string, which JsonParser then rejects as ending early.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Keyed by row, then column, and a later Put replaces an earlier one. ReadWorksheet depends on
// that when it falls back to one pass and delivers cells again.
class RecordingSink : public CellSink {
 public:
  void Put(uint32_t row, uint32_t column, CellValue value) override {
    cells[{row, column}] = std::move(value);
  }
  std::map<std::pair<uint32_t, uint32_t>, CellValue> cells;
};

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
  const std::string kind = expected.Field("kind")->string;
  const Json& value = *expected.Field("value");
  SCOPED_TRACE("expected kind " + kind + ", got " + KindName(actual.kind));
  if (kind == "text") {
    // A failed ASSERT leaves only this function, so a value of the wrong kind is not compared
    // further and the test goes on with the next cell.
    ASSERT_EQ(actual.kind, CellKind::kText);
    EXPECT_EQ(actual.text, value.string);
  } else if (kind == "number") {
    // The independent reader does not tell currency from other numbers.
    ASSERT_TRUE(actual.kind == CellKind::kNumber ||
                actual.kind == CellKind::kCurrency);
    EXPECT_EQ(actual.number, value.number);
  } else if (kind == "date") {
    ASSERT_EQ(actual.kind, CellKind::kDate);
    // The mere presence of time_only counts, not its value. Dropping 11 characters removes the ten
    // of the date and one separator, so "1899-12-30 08:30:00" becomes "08:30:00".
    std::string want = value.string;
    // A bare time of day is recorded on 1899-12-30; the sheet text shows
    // the time alone.
    if (expected.Field("time_only") != nullptr) want = want.substr(11);
    EXPECT_EQ(DateText(actual.number), want);
  } else if (kind == "bool") {
    ASSERT_EQ(actual.kind, CellKind::kBoolean);
    EXPECT_EQ(actual.boolean, value.boolean);
  } else if (kind == "error") {
    ASSERT_EQ(actual.kind, CellKind::kError);
    EXPECT_EQ(actual.text, value.string);
  } else {
    ADD_FAILURE() << "unknown kind " << kind;
  }
}

// An empty text counts as no value, so the reader may deliver one where the record lists nothing.
bool IsEmptyValue(const CellValue& v) {
  return v.kind == CellKind::kEmpty ||
         (v.kind == CellKind::kText && v.text.empty());
}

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
    // The record's name keeps the workbook's extension: book.xlsx goes with book.xlsx.json.
    const Json expected =
        JsonParser(Slurp(corpus / "expected" / (name + ".json"))).Parse();
    const std::string bytes = Slurp(path);
    if (expected.Field("format")->string != "xlsx") {
      // Encrypted packages are compound files, which this reader refuses.
      RecordingSink sink;
      try {
        ReadXlsx(bytes, sink);
        ADD_FAILURE() << "read a file that is no xlsx package";
      } catch (const ReadError& e) {
        // The refusal must rest on what the file is, not on its size.
        EXPECT_NE(e.problem(), ReadProblem::kTooLarge);
      }
      continue;
    }
    ASSERT_TRUE(expected.Field("ok")->boolean);
    RecordingSink sink;
    ReadXlsx(bytes, sink);
    const Json& sheet = *expected.Field("first_worksheet");
    const uint32_t rows =
        static_cast<uint32_t>(sheet.Field("rows_recorded")->number);
    const uint32_t columns =
        static_cast<uint32_t>(sheet.Field("cols_recorded")->number);
    // The pointers lead into `expected`, which stays unchanged until the end of this loop pass.
    // The index serves both checks below: recorded cells against the sink, then the sink against
    // the record.
    std::map<std::pair<uint32_t, uint32_t>, const Json*> listed;
    for (const Json& cell : expected.Field("cells")->items) {
      listed[{static_cast<uint32_t>(cell.Field("r")->number),
              static_cast<uint32_t>(cell.Field("c")->number)}] = &cell;
    }
    for (const auto& [at, cell] : listed) {
      SCOPED_TRACE("row " + std::to_string(at.first) + ", column " +
                   std::to_string(at.second));
      auto it = sink.cells.find(at);
      // Unlike the assertions in ExpectCell, this one ends the whole test, remaining workbooks
      // included, and it must come before `it` is dereferenced.
      ASSERT_NE(it, sink.cells.end()) << "cell missing";
      ExpectCell(*cell, it->second);
      ++compared;
    }
    // The reverse check: a cell the record does not list must be empty, but only within the
    // recorded extent. With 10 rows and 4 columns recorded, an unlisted text at row 3, column 2
    // fails, while one at row 11 is passed over.
    for (const auto& [at, value] : sink.cells) {
      if (at.first > rows || at.second > columns || listed.count(at) != 0)
        continue;
      EXPECT_TRUE(IsEmptyValue(value))
          << "unexpected " << KindName(value.kind) << " at row " << at.first
          << ", column " << at.second;
    }
  }
  // Catches a corpus folder that exists but yields no comparison, which would otherwise pass
  // unnoticed.
  EXPECT_GT(compared, 0) << "no xlsx cell compared";
}

}  // namespace
}  // namespace importer
