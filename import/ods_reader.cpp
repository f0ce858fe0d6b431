// OpenDocument spreadsheets (.ods) as LibreOffice and WPS write them: the
// first table of content.xml, streamed through expat.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "import/markup_ods.h"
#include "import/markup_text.h"
#include "import/markup_xml.h"
#include "import/read_error.h"
#include "import/readers.h"
#include "import/zip_archive.h"

namespace importer {
namespace {

#define E2X_ODF_NS "urn:oasis:names:tc:opendocument:xmlns:"
constexpr std::string_view kOfficeNs = E2X_ODF_NS "office:1.0";
constexpr std::string_view kTableNs = E2X_ODF_NS "table:1.0";
constexpr std::string_view kTextNs = E2X_ODF_NS "text:1.0";
constexpr std::string_view kDrawingNs = E2X_ODF_NS "drawing:1.0";
#undef E2X_ODF_NS
constexpr std::string_view kCalcExtNs =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

bool Is(const XmlName& name, std::string_view ns, std::string_view local) {
  return name.local == local && name.ns == ns;
}

constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// Content that repetition (number-rows-repeated, number-columns-repeated,
// text:c) may add beyond what the file spells out; a cell copy counts
// kCopyCost bytes plus its text.
constexpr uint64_t kMaxExpansionBytes = uint64_t{128} << 20;
constexpr uint64_t kCopyCost = 32;
constexpr uint64_t kCounterCeiling = uint64_t{1} << 62;

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return std::min(kCounterCeiling, a + std::min(b, kCounterCeiling));
}

bool IsErrorName(std::string_view s) {
  static constexpr std::string_view kNames[] = {
      "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
  if (s.substr(0, 4) == "Err:") return true;  // LibreOffice's numbered errors
  return std::find(std::begin(kNames), std::end(kNames), s) != std::end(kNames);
}

// The attributes of a table:table-cell that decide its value.
struct CellAttributes {
  std::string value_type;
  std::string calc_value_type;
  std::string value;
  std::string date_value;
  std::string time_value;
  std::string boolean_value;
  std::optional<std::string> string_value;
  bool has_formula = false;
  uint64_t repeat = 1;

  void Read(const XmlAttributes& attributes) {
    *this = CellAttributes();
    for (size_t i = 0; i < attributes.size(); ++i) {
      const XmlName name = attributes.name(i);
      const char* v = attributes.value(i);
      if (name.ns == kOfficeNs) {
        if (name.local == "value-type") {
          value_type = v;
        } else if (name.local == "value") {
          value = v;
        } else if (name.local == "date-value") {
          date_value = v;
        } else if (name.local == "time-value") {
          time_value = v;
        } else if (name.local == "boolean-value") {
          boolean_value = v;
        } else if (name.local == "string-value") {
          string_value = v;
        }
      } else if (name.ns == kTableNs) {
        if (name.local == "formula") {
          has_formula = true;
        } else if (name.local == "number-columns-repeated") {
          repeat = std::max<uint64_t>(1, ParseCount(v).value_or(1));
        }
      } else if (Is(name, kCalcExtNs, "value-type")) {
        calc_value_type = v;
      }
    }
  }
};

struct PendingCell {
  uint64_t column;
  uint64_t repeat;
  CellValue value;
};

class OdsContentHandler : public XmlHandler {
 public:
  explicit OdsContentHandler(CellSink& sink) : sink_(sink) {}
  void set_stream(XmlStream* stream) { stream_ = stream; }
  bool saw_spreadsheet() const { return saw_spreadsheet_; }
  bool saw_table() const { return table_depth_ != 0; }

  void StartElement(const XmlName& name, const XmlAttributes& attributes) override {
    ++depth_;
    if (ignore_depth_ != 0) return;
    if (in_cell_) {
      StartInCell(name, attributes);
    } else if (in_table_) {
      if (Is(name, kTableNs, "table-row")) {
        StartRow(attributes);
      } else if (in_row_ && name.ns == kTableNs &&
                 (name.local == "table-cell" || name.local == "covered-table-cell")) {
        StartCell(name.local == "covered-table-cell", attributes);
      }
    } else if (Is(name, kOfficeNs, "spreadsheet")) {
      saw_spreadsheet_ = true;
      spreadsheet_depth_ = depth_;
    } else if (Is(name, kTableNs, "table") && spreadsheet_depth_ != 0 &&
               depth_ == spreadsheet_depth_ + 1) {
      in_table_ = true;
      table_depth_ = depth_;
    }
  }

  void EndElement() override {
    const int depth = depth_--;
    if (ignore_depth_ != 0) {
      if (depth == ignore_depth_) ignore_depth_ = 0;
      return;
    }
    if (in_cell_) {
      if (depth == cell_depth_) {
        EndCell();
      } else if (depth <= paragraph_depth_) {
        paragraph_depth_ = 0;
      }
    } else if (in_row_ && depth == row_depth_) {
      EndRow();
    } else if (in_table_ && depth == table_depth_) {
      in_table_ = false;
      stream_->Stop();  // only the first table is read
    }
  }

  void CharacterData(std::string_view text) override {
    if (in_cell_ && paragraph_depth_ != 0 && ignore_depth_ == 0) text_.AddCollapsible(text);
  }

 private:
  void StartInCell(const XmlName& name, const XmlAttributes& attributes) {
    if (Is(name, kOfficeNs, "annotation") || Is(name, kTableNs, "table") ||
        name.ns == kDrawingNs) {
      ignore_depth_ = depth_;  // comments, shapes and sub-tables are no cell text
      return;
    }
    if (name.ns != kTextNs) return;
    if (name.local == "p" || name.local == "h") {
      if (paragraph_depth_ == 0) {
        if (paragraphs_++ > 0) text_.AddLineBreak();
        paragraph_depth_ = depth_;
      }
      return;
    }
    if (paragraph_depth_ == 0) return;
    if (name.local == "s") {
      uint64_t count = 1;
      if (const char* c = attributes.Find(kTextNs, "c")) {
        count = std::max<uint64_t>(1, ParseCount(c).value_or(1));
      }
      Spend(count);
      text_.AddLiteral(std::string(count, ' '));
    } else if (name.local == "tab") {
      text_.AddLiteral("\t");
    } else if (name.local == "line-break") {
      text_.AddLineBreak();
    }
  }

  void StartRow(const XmlAttributes& attributes) {
    row_repeat_ = 1;
    if (const char* n = attributes.Find(kTableNs, "number-rows-repeated")) {
      row_repeat_ = std::max<uint64_t>(1, ParseCount(n).value_or(1));
    }
    in_row_ = true;
    row_depth_ = depth_;
    column_ = 1;
    cells_.clear();
  }

  void StartCell(bool covered, const XmlAttributes& attributes) {
    attributes_.Read(attributes);
    covered_ = covered;
    in_cell_ = true;
    cell_depth_ = depth_;
    paragraph_depth_ = 0;
    paragraphs_ = 0;
  }

  std::optional<CellValue> Value(std::string text) const {
    const CellAttributes& a = attributes_;
    if (a.calc_value_type == "error") {
      return CellValue::Error(text.empty() ? "#VALUE!" : std::move(text));
    }
    const std::string& type = a.value_type;
    if (type == "float" || type == "percentage" || type == "currency") {
      if (const auto n = ParseNumber(a.value)) {
        return type == "currency" ? CellValue::Currency(*n) : CellValue::Number(*n);
      }
    } else if (type == "date") {
      if (const auto serial = IsoDateTimeToSerial(a.date_value)) return CellValue::Date(*serial);
    } else if (type == "time") {
      if (const auto days = IsoDurationToDays(a.time_value)) return CellValue::Date(*days);
    } else if (type == "boolean") {
      if (a.boolean_value == "true" || a.boolean_value == "1") return CellValue::Boolean(true);
      if (a.boolean_value == "false" || a.boolean_value == "0") return CellValue::Boolean(false);
    } else if (type == "string" && a.string_value) {
      if (a.string_value->empty()) return std::nullopt;
      return CellValue::Text(*a.string_value);
    } else if (type.empty() && a.has_formula && IsErrorName(text)) {
      return CellValue::Error(std::move(text));
    }
    // A string, or a value whose attribute is missing or broken: the text
    // the cell shows.
    if (text.empty()) return std::nullopt;
    return CellValue::Text(std::move(text));
  }

  void EndCell() {
    in_cell_ = false;
    paragraph_depth_ = 0;
    std::string text = text_.Take();
    const uint64_t at = column_;
    column_ = SaturatingAdd(column_, attributes_.repeat);
    if (covered_) return;  // a merged area shows its first cell only
    std::optional<CellValue> value = Value(std::move(text));
    if (!value) return;
    CheckCellPosition(row_, SaturatingAdd(at, attributes_.repeat - 1));
    cells_.push_back({at, attributes_.repeat, std::move(*value)});
  }

  void EndRow() {
    in_row_ = false;
    const uint64_t first = row_;
    row_ = SaturatingAdd(row_, row_repeat_);
    if (cells_.empty()) return;  // empty rows cost nothing, however many
    CheckCellPosition(first + row_repeat_ - 1, 1);
    for (uint64_t k = 0; k < row_repeat_; ++k) {
      for (PendingCell& cell : cells_) {
        for (uint64_t j = 0; j < cell.repeat; ++j) {
          const bool last_use = k + 1 == row_repeat_ && j + 1 == cell.repeat;
          if (k > 0 || j > 0) Spend(kCopyCost + cell.value.text.size());
          sink_.Put(static_cast<uint32_t>(first + k), static_cast<uint32_t>(cell.column + j),
                    last_use ? std::move(cell.value) : cell.value);
        }
      }
    }
    cells_.clear();
  }

  void Spend(uint64_t bytes) {
    expansion_ += bytes;
    if (expansion_ > kMaxExpansionBytes) {
      throw ReadError(ReadProblem::kTooLarge,
                      "第" + std::to_string(row_) +
                          "行附近重复的单元格或空格展开后超过 " +
                          std::to_string(kMaxExpansionBytes >> 20) + " MB");
    }
  }

  CellSink& sink_;
  XmlStream* stream_ = nullptr;
  int depth_ = 0;
  int ignore_depth_ = 0;  // depth of an element whose content is skipped
  bool saw_spreadsheet_ = false;
  int spreadsheet_depth_ = 0;
  bool in_table_ = false;
  int table_depth_ = 0;
  uint64_t expansion_ = 0;

  uint64_t row_ = 1;  // the number of the next row
  bool in_row_ = false;
  int row_depth_ = 0;
  uint64_t row_repeat_ = 1;
  uint64_t column_ = 1;  // the number of the next cell
  std::vector<PendingCell> cells_;

  bool in_cell_ = false;
  bool covered_ = false;
  int cell_depth_ = 0;
  int paragraph_depth_ = 0;
  int paragraphs_ = 0;
  CellAttributes attributes_;
  CellTextBuilder text_;
};

// Thrown through ZipArchive::ReadChunks to stop reading once the first
// table is done.
struct StopReading {};

void CheckPackage(const ZipArchive& zip) {
  if (zip.Has("mimetype")) {
    std::string mime = zip.ReadAll("mimetype");
    while (!mime.empty() && static_cast<unsigned char>(mime.back()) <= ' ') mime.pop_back();
    if (mime != kOdsMimeType && mime != std::string(kOdsMimeType) + "-template") {
      throw ReadError(ReadProblem::kNotWorkbook,
                      "压缩包的类型为“" + mime.substr(0, 100) + "”，不是 OpenDocument 电子表格");
    }
  } else if (!zip.Has("content.xml")) {
    throw ReadError(ReadProblem::kNotWorkbook, "压缩包既不是 Office Open XML 也不是 OpenDocument 工作簿");
  }
  if (!zip.Has("content.xml")) {
    throw ReadError(ReadProblem::kDamaged, "OpenDocument 电子表格中缺少 content.xml");
  }
  if (zip.Has("META-INF/manifest.xml") &&
      zip.ReadAll("META-INF/manifest.xml").find("encryption-data") != std::string::npos) {
    throw ReadError(ReadProblem::kEncrypted, "OpenDocument 电子表格已用密码加密");
  }
}

}  // namespace

void ReadOdsContent(
    const std::function<void(const std::function<bool(std::string_view)>&)>& feed,
    std::string_view part, bool utf8, CellSink& sink) {
  OdsContentHandler handler(sink);
  XmlStream stream(handler, std::string(part), utf8);
  handler.set_stream(&stream);
  bool more = true;
  feed([&](std::string_view piece) {
    if (more) more = stream.Feed(piece, false);
    return more;
  });
  if (more) stream.Feed({}, true);
  if (!handler.saw_spreadsheet()) {
    throw ReadError(ReadProblem::kNotWorkbook, std::string(part) + " 中没有电子表格内容");
  }
  if (!handler.saw_table()) {
    throw ReadError(ReadProblem::kNoWorksheet, std::string(part) + " 中没有工作表");
  }
}

bool LooksLikeFlatOds(std::string_view bytes) {
  const std::string_view root = RootElementName(bytes);
  return root == "office:document";
}

void ReadOds(std::string_view bytes, CellSink& sink) {
  const ZipArchive zip(bytes);
  CheckPackage(zip);
  ReadOdsContent(
      [&](const std::function<bool(std::string_view)>& piece) {
        try {
          zip.ReadChunks("content.xml", [&](std::string_view chunk) {
            if (!piece(chunk)) throw StopReading();
          });
        } catch (const StopReading&) {
        }
      },
      "content.xml", /*utf8=*/false, sink);
}

}  // namespace importer
