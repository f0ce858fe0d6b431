// XML Spreadsheet 2003, the XML format Excel 2002 and 2003 save and that
// many web systems export with an .xls ending.

#include "import/markup/spreadsheetml_reader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/cells/calendar.h"
#include "import/cells/number_format.h"
#include "import/cells/number_text.h"
#include "import/cells/read_error.h"
#include "import/xml/xml_stream.h"
#include "import/xml/xml_text.h"

namespace importer {
namespace {

constexpr std::string_view kSpreadsheetNs =
    "urn:schemas-microsoft-com:office:spreadsheet";
// Ends the parent walk in StyleKind when styles name each other in a circle: if a is the parent of
// b and b the parent of a, the search gives up after 64 steps and the number counts as a plain
// one.
constexpr int kMaxStyleChain = 64;
constexpr double kLastSerial = 2958465;  // 9999-12-31

// The local name of an element or attribute of the spreadsheet namespace
// or of none; empty for other declared namespaces (o:, x:, html:).
// Exporters that forget to declare the ss: prefix are read as if they had.
std::string_view SsLocal(const XmlName& name) {
  if (name.ns.empty() || name.ns == kSpreadsheetNs ||
      name.ns == kUnboundNamespace) {
    return name.local;
  }
  return {};
}

// Null means the attribute is missing, which callers can tell apart from one that is present but
// empty. An attribute of another declared namespace does not match, because SsLocal turns its name
// into an empty one.
const char* Attribute(const XmlAttributes& attributes, std::string_view local) {
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (SsLocal(attributes.name(i)) == local) return attributes.value(i);
  }
  return nullptr;
}

// A missing count and one that ParseCount rejects both give `fallback`.
uint64_t CountAttribute(const XmlAttributes& attributes, std::string_view local,
                        uint64_t fallback) {
  const char* value = Attribute(attributes, local);
  if (value == nullptr) return fallback;
  return ParseCount(value).value_or(fallback);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The kind of an ss:Format value: one of Excel's named formats or a code.
NumberFormatKind ClassifyNamedFormat(std::string_view format) {
  static constexpr std::string_view kDates[] = {
      "General Date", "Long Date",   "Medium Date", "Short Date",
      "Long Time",    "Medium Time", "Short Time"};
  static constexpr std::string_view kCurrencies[] = {"Currency",
                                                     "Euro Currency"};
  // These names must be matched before the code classifier sees them: "Standard" and "Scientific"
  // contain d and s, which stand for days and seconds in a format code.
  static constexpr std::string_view kNumbers[] = {
      "General",    "General Number", "Fixed",      "Standard", "Percent",
      "Scientific", "Yes/No",         "True/False", "On/Off"};
  for (const auto name : kDates) {
    if (EqualsNoCase(format, name)) return NumberFormatKind::kDate;
  }
  for (const auto name : kCurrencies) {
    if (EqualsNoCase(format, name)) return NumberFormatKind::kCurrency;
  }
  for (const auto name : kNumbers) {
    if (EqualsNoCase(format, name)) return NumberFormatKind::kNumber;
  }
  return ClassifyFormatCode(format);
}

// The place of an open element in the document. An element gets a tag other than kOther only under
// its expected parent, so everything below an unknown element is kOther too and is passed over.
enum class Tag {
  kWorkbook,
  kStyles,
  kStyle,
  kNumberFormat,
  kWorksheet,
  kTable,
  kColumn,
  kRow,
  kCell,
  kData,
  kWorksheetOptions,
  kVisible,
  kOther
};

// A `format` without a value means the style has no NumberFormat, so the parent is asked. An empty
// string means there was a NumberFormat without a Format attribute, and that ends the search.
struct Style {
  std::string parent;
  std::optional<std::string> format;
};

// Both ends are inclusive and count from 1: Index 3 with Span 2 gives first 3 and last 5.
struct ColumnStyle {
  uint64_t first;
  uint64_t last;
  std::string style;
};

class SpreadsheetMlHandler : public XmlHandler {
 public:
  SpreadsheetMlHandler(CellSink& sink, const SheetChoice& choice)
      : sink_(sink), sheets_(choice) {}
  void set_stream(XmlStream* stream) { stream_ = stream; }
  bool saw_worksheet() const { return saw_worksheet_; }
  // True once the first worksheet (or the one chosen) has been read whole:
  // what follows only tells which other worksheets hold data.
  bool first_read() const {
    return probing_ && (sheets_.choice().IsFirst() || sheets_.chosen_seen());
  }
  // A worksheet was chosen and has not come.
  bool chosen_missing() const { return sheets_.chosen_missing(); }
  const std::vector<std::string>& sheet_names() const {
    return sheets_.names();
  }

  void StartElement(const XmlName& name,
                    const XmlAttributes& attributes) override {
    const Tag parent = stack_.empty() ? Tag::kOther : stack_.back();
    const std::string_view local = SsLocal(name);
    Tag tag = Tag::kOther;
    if (stack_.empty()) {
      if (local != "Workbook") {
        throw ReadError(ReadProblem::kNotWorkbook,
                        "XML 文档的根元素不是 Workbook");
      }
      tag = Tag::kWorkbook;
    } else if (parent == Tag::kWorkbook && local == "Styles") {
      tag = Tag::kStyles;
    } else if (parent == Tag::kStyles && local == "Style") {
      tag = Tag::kStyle;
      StartStyle(attributes);
    } else if (parent == Tag::kStyle && local == "NumberFormat") {
      tag = Tag::kNumberFormat;
      const char* format = Attribute(attributes, "Format");
      styles_[style_id_].format = format == nullptr ? "" : format;
    } else if (parent == Tag::kWorkbook && local == "Worksheet") {
      tag = Tag::kWorksheet;
      saw_worksheet_ = true;
      StartWorksheet(attributes);
    } else if (parent == Tag::kWorksheet &&
               name.local == "WorksheetOptions") {  // in the x: namespace
      tag = Tag::kWorksheetOptions;
    } else if (parent == Tag::kWorksheetOptions && name.local == "Visible") {
      tag = Tag::kVisible;
      visible_text_.clear();
    } else if (parent == Tag::kWorksheet && local == "Table") {
      tag = Tag::kTable;
    } else if (parent == Tag::kTable && local == "Column") {
      tag = Tag::kColumn;
      StartColumn(attributes);
    } else if (parent == Tag::kTable && local == "Row") {
      tag = Tag::kRow;
      StartRow(attributes);
    } else if (parent == Tag::kRow && local == "Cell") {
      tag = Tag::kCell;
      StartCell(attributes);
    } else if (parent == Tag::kCell && local == "Data") {
      // Only a Data directly under Cell gets here. The Data inside a cell's Comment has kOther as
      // its parent, so the remark does not become part of the value.
      tag = Tag::kData;
      const char* type = Attribute(attributes, "Type");
      data_type_ = type == nullptr ? "" : type;
      data_text_.clear();
      in_data_ = true;
    }
    // Unknown elements are pushed as well, so that each EndElement pops the tag of its own start.
    stack_.push_back(tag);
  }

  void EndElement() override {
    const Tag tag = stack_.back();
    stack_.pop_back();
    if (tag == Tag::kData) {
      in_data_ = false;
      EmitData();
    } else if (tag == Tag::kVisible) {
      const std::string_view v = TrimXmlSpace(visible_text_);
      sheet_hidden_ = v == "SheetHidden" || v == "SheetVeryHidden";
    } else if (tag == Tag::kWorksheet) {
      EndWorksheet();
    }
  }

  void CharacterData(std::string_view text) override {
    // Tests the flag and not the top of the stack, because rich text puts further elements inside
    // Data: <B>a</B><Font>b</Font> must give "ab".
    if (in_data_) data_text_.append(text);
    if (!stack_.empty() && stack_.back() == Tag::kVisible &&
        visible_text_.size() < 64) {
      visible_text_.append(text);
    }
  }

 private:
  // Every worksheet starts from the first row and column, with its own
  // columns and merged areas; styles are the workbook's.
  void StartWorksheet(const XmlAttributes& attributes) {
    const char* name = Attribute(attributes, "Name");
    sheet_name_ = name == nullptr ? "" : name;
    sheet_hidden_ = false;
    found_ = false;
    column_styles_.clear();
    next_column_ = 1;
    row_ = 0;
    next_row_ = 1;
    column_ = 1;
    covered_until_.clear();
    // Each worksheet until the chosen one is only looked into.
    if (!sheets_.choice().IsFirst()) probing_ = !sheets_.Next(sheet_name_);
  }

  // The first worksheet's cells are all read; of the others, only whether
  // they hold data, which their first cell with a value tells.
  void EndWorksheet() {
    if (!probing_) {
      sink_.SheetRead(sheet_name_, sheet_hidden_);
      for (const SheetsInOrder::Other& other : sheets_.TakeEarlier()) {
        TellOther(other);
      }
      probing_ = true;
      return;
    }
    if (found_) {
      sheets_.OtherWithData(
          {sheet_name_, sheet_hidden_, static_cast<uint32_t>(found_row_),
           static_cast<uint32_t>(found_column_)},
          [this](const SheetsInOrder::Other& other) { TellOther(other); });
    }
  }

  void TellOther(const SheetsInOrder::Other& other) {
    sink_.OtherSheetWithData(other.name, other.hidden, other.row, other.column);
  }

  void StartStyle(const XmlAttributes& attributes) {
    const char* id = Attribute(attributes, "ID");
    style_id_ = id == nullptr ? "" : id;
    const char* parent = Attribute(attributes, "Parent");
    styles_[style_id_].parent = parent == nullptr ? "" : parent;
  }

  void StartColumn(const XmlAttributes& attributes) {
    const uint64_t index = CountAttribute(attributes, "Index", next_column_);
    const uint64_t span = CountAttribute(attributes, "Span", 0);
    // Span counts the further columns: Index 3 with Span 2 covers 3 to 5, and the next Column
    // without an Index describes 6. The position moves on even when the column has no style.
    next_column_ = index + span + 1;
    if (const char* style = Attribute(attributes, "StyleID")) {
      column_styles_.push_back({index, index + span, style});
    }
  }

  void StartRow(const XmlAttributes& attributes) {
    row_ = CountAttribute(attributes, "Index", next_row_);
    // Rows count from 1, so an Index of 0 is treated like a missing one.
    if (row_ == 0) row_ = next_row_;
    // Span repeats the row that many more times: row 7 with Span 2 stands for 7 to 9, and the next
    // row is 10.
    next_row_ = row_ + CountAttribute(attributes, "Span", 0) + 1;
    const char* style = Attribute(attributes, "StyleID");
    row_style_ = style == nullptr ? "" : style;
    column_ = 1;
  }

  bool Covered(uint64_t column) const {
    return column >= 1 && column <= covered_until_.size() &&
           covered_until_[column - 1] >= row_;
  }

  void StartCell(const XmlAttributes& attributes) {
    // An explicit Index is taken as it is, even inside a merged area. Only a cell without one
    // looks for the next column that no merge from above covers.
    if (const char* index = Attribute(attributes, "Index")) {
      column_ = std::max<uint64_t>(1, ParseCount(index).value_or(column_));
    } else {
      while (Covered(column_)) ++column_;
    }
    // The position is kept apart from `column_`, which moves past the merged columns below, before
    // the cell's Data arrives.
    cell_row_ = row_;
    cell_column_ = column_;
    const uint64_t across = CountAttribute(attributes, "MergeAcross", 0);
    const uint64_t down = CountAttribute(attributes, "MergeDown", 0);
    // Only a merge that reaches down has to be remembered; within the row, advancing `column_` is
    // enough. A cell at row 5, column 1 with MergeAcross 1 and MergeDown 1 marks columns 1 and 2
    // up to row 6, so the first cell of row 6 without an Index lands in column 3.
    if (down > 0) Cover(column_, column_ + across, row_ + down);
    column_ += across + 1;
    const char* style = Attribute(attributes, "StyleID");
    // The nearest style wins: the cell's own, then the row's, then the column's, and "Default"
    // when none of them names one.
    cell_style_ = style != nullptr      ? style
                  : !row_style_.empty() ? row_style_
                                        : ColumnStyleOf(cell_column_);
  }

  // Marks columns first..last as taken by a merged area down to `last_row`.
  void Cover(uint64_t first, uint64_t last, uint64_t last_row) {
    // The column limit keeps `covered_until_` at kMaxColumns entries at most, however large the
    // MergeAcross in the document is.
    if (first > kMaxColumns) return;
    last = std::min<uint64_t>(last, kMaxColumns);
    if (covered_until_.size() < last) covered_until_.resize(last, 0);
    for (uint64_t c = first; c <= last; ++c) {
      // Where two merged areas overlap, the one that reaches further down counts.
      covered_until_[c - 1] = std::max(covered_until_[c - 1], last_row);
    }
  }

  std::string ColumnStyleOf(uint64_t column) const {
    // The first matching range in document order wins.
    for (const auto& range : column_styles_) {
      if (column >= range.first && column <= range.last) return range.style;
    }
    return "Default";
  }

  // Follows the parents until a style has a NumberFormat. A style "child" without one, whose
  // parent "sd" has "Short Date", is therefore a date. An unknown id, or a chain that ends without
  // a format, gives kNumber.
  NumberFormatKind StyleKind(const std::string& id) {
    if (const auto it = kinds_.find(id); it != kinds_.end()) return it->second;
    NumberFormatKind kind = NumberFormatKind::kNumber;
    std::string at = id;
    for (int step = 0; step < kMaxStyleChain; ++step) {
      const auto it = styles_.find(at);
      if (it == styles_.end()) break;
      if (it->second.format) {
        kind = ClassifyNamedFormat(*it->second.format);
        break;
      }
      if (it->second.parent.empty()) break;
      at = it->second.parent;
    }
    kinds_.emplace(id, kind);
    return kind;
  }

  std::optional<CellValue> DataValue() {
    if (data_type_ == "Number") {
      const auto n = ParseNumber(data_text_);
      if (!n) return CellValue::Text(data_text_);
      switch (StyleKind(cell_style_)) {
        case NumberFormatKind::kDate:
          // Excel shows numbers outside its calendar as numbers.
          return *n >= 0 && *n < kLastSerial + 1 ? CellValue::Date(*n)
                                                 : CellValue::Number(*n);
        case NumberFormatKind::kCurrency:
          return CellValue::Currency(*n);
        case NumberFormatKind::kNumber:
          return CellValue::Number(*n);
      }
    }
    if (data_type_ == "DateTime") {
      // Excel writes a time of day alone on 1899-12-31, its "1900-01-00".
      if (const auto date = ParseIsoDateTime(data_text_)) {
        if (const auto serial = Serial1900(*date))
          return CellValue::Date(*serial);
        // Before 1899-12-30 the serial counts on below 0 from 1899-12-31,
        // its day 0: 1899-12-29T19:12 is -2 + 0.8. Under a date format
        // the sheet shows such a serial as its number, as .xls and .xlsx
        // cells of one do.
        const double day = static_cast<double>(
            DaysFromCivil(date->date.year, date->date.month, date->date.day) -
            kOleEpochDays - 1);
        return CellValue::Date(day + date->seconds / 86400.0);
      }
      return CellValue::Text(data_text_);
    }
    if (data_type_ == "Boolean") {
      const std::string_view b = TrimXmlSpace(data_text_);
      if (b == "1" || EqualsNoCase(b, "true")) return CellValue::Boolean(true);
      if (b == "0" || EqualsNoCase(b, "false"))
        return CellValue::Boolean(false);
      return CellValue::Text(data_text_);
    }
    if (data_type_ == "Error") {
      const std::string_view name = TrimXmlSpace(data_text_);
      return CellValue::Error(name.empty() ? "#VALUE!" : std::string(name));
    }
    if (data_text_.empty()) return std::nullopt;
    return CellValue::Text(data_text_);
  }

  void EmitData() {
    // One value is enough to know that a later worksheet holds data, so the rest of it is not
    // converted.
    if (probing_ && found_) return;
    std::optional<CellValue> value = DataValue();
    if (!value) return;
    if (probing_) {
      // A value beyond the limits does not count in a later worksheet and raises no error; the
      // search goes on with the next value.
      found_ = cell_row_ <= kMaxRows && cell_column_ <= kMaxColumns;
      found_row_ = cell_row_;
      found_column_ = cell_column_;
      return;
    }
    // Comes after the value test, so that empty cells far outside the sheet pass, and before the
    // casts, which would turn row 4294967297 into row 1.
    CheckCellPosition(cell_row_, cell_column_);
    sink_.Put(static_cast<uint32_t>(cell_row_),
              static_cast<uint32_t>(cell_column_), std::move(*value));
  }

  CellSink& sink_;
  XmlStream* stream_ = nullptr;
  std::vector<Tag> stack_;
  bool saw_worksheet_ = false;

  std::unordered_map<std::string, Style> styles_;
  // Results of StyleKind by style id, so that the cells sharing a style walk its parents once.
  std::unordered_map<std::string, NumberFormatKind> kinds_;
  std::string style_id_;
  std::vector<ColumnStyle> column_styles_;
  uint64_t next_column_ = 1;  // of Column elements

  uint64_t row_ = 0;
  uint64_t next_row_ = 1;
  std::string row_style_;
  // Where the next cell without an Index starts looking, not the place of the current cell, which
  // is `cell_column_`.
  uint64_t column_ = 1;
  std::vector<uint64_t> covered_until_;  // by column - 1: last row merged down

  uint64_t cell_row_ = 0;
  uint64_t cell_column_ = 0;
  std::string cell_style_;
  bool in_data_ = false;
  std::string data_type_;
  std::string data_text_;

  std::string sheet_name_;
  bool sheet_hidden_ = false;
  std::string visible_text_;
  bool probing_ = false;  // past the first worksheet
  // A worksheet chosen instead of the first: whether it has come, the
  // names so far, and those before it that hold data.
  SheetsInOrder sheets_;
  bool found_ = false;  // the worksheet looked into holds data
  uint64_t found_row_ = 0;
  uint64_t found_column_ = 0;
};

}  // namespace

bool LooksLikeSpreadsheetMl(std::string_view bytes) {
  return LocalName(RootElementName(bytes)) == "Workbook";
}

void ReadSpreadsheetMl(std::string_view bytes, CellSink& sink,
                       const SheetChoice& choice, const PassedBytes& passed) {
  SpreadsheetMlHandler handler(sink, choice);
  XmlStream stream(handler, "XML 表格", /*utf8=*/true);
  handler.set_stream(&stream);
  try {
    // The stream copies what it keeps of a piece.
    bool going = true;
    DecodeMarkupInSteps(bytes, /*html=*/false, passed,
                        [&](std::string_view utf8) {
                          going = stream.Feed(utf8, /*last=*/false);
                          return going;
                        });
    if (going) stream.Feed({}, /*last=*/true);
  } catch (const ReadError&) {
    // Damage past the first worksheet is no part of the import.
    if (!handler.first_read()) throw;
  }
  if (!handler.saw_worksheet()) {
    throw ReadError(ReadProblem::kNoWorksheet, "XML 表格中没有 Worksheet");
  }
  if (handler.chosen_missing()) {
    throw ReadError(ReadProblem::kNoSuchSheet,
                    NoSuchSheetDetail(choice, handler.sheet_names()));
  }
}

}  // namespace importer
