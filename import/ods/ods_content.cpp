// The content document of OpenDocument spreadsheets as LibreOffice and WPS
// write it: the first table's rows, cells and their values.

#include "import/ods/ods_content.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "import/cells/calendar.h"
#include "import/cells/number_format.h"
#include "import/cells/read_error.h"
#include "import/ods/odf_names.h"
#include "import/ods/ods_document.h"
#include "import/ods/ods_table_scan.h"
#include "import/xml/xml_stream.h"
#include "import/xml/xml_text.h"

namespace importer {
namespace {

using odf::kCalcExtNs;
using odf::kDrawingNs;
using odf::kNumberNs;
using odf::kOfficeNs;
using odf::kStyleNs;
using odf::kTableNs;
using odf::kTextNs;

bool Is(const XmlName& name, std::string_view ns, std::string_view local) {
  return name.local == local && name.ns == ns;
}

// Content that repetition (number-rows-repeated, number-columns-repeated,
// text:c) may add beyond what the file spells out; a cell copy counts
// kCopyCost bytes plus its text.
constexpr uint64_t kMaxExpansionBytes = uint64_t{128} << 20;
constexpr uint64_t kCopyCost = 32;
constexpr uint64_t kCounterCeiling = uint64_t{1} << 62;

// Keeps row and column counters at 2^62 at most. As long as a is within that ceiling, the inner
// sum is at most 2^63 and cannot wrap, so a huge repeat count ends far beyond the sheet limits
// instead of coming back as a small position.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return std::min(kCounterCeiling, a + std::min(b, kCounterCeiling));
}

// The attributes of a table:table-cell that decide its value.
struct CellAttributes {
  std::string value_type;
  std::string calc_value_type;
  std::string value;
  std::string date_value;
  std::string time_value;
  std::string boolean_value;
  // Optional, so that an empty string-value differs from a missing one.
  std::optional<std::string> string_value;
  std::string style_name;
  bool has_formula = false;
  uint64_t repeat = 1;

  // One object serves the cells in turn, so it starts from the defaults: a value or style that
  // this cell lacks must not be left over from the one before.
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
        } else if (name.local == "style-name") {
          style_name = v;
        } else if (name.local == "number-columns-repeated") {
          // A count that is 0 or cannot be parsed becomes 1, so the cell still takes up its
          // column.
          repeat = std::max<uint64_t>(1, ParseCount(v).value_or(1));
        }
      } else if (Is(name, kCalcExtNs, "value-type")) {
        calc_value_type = v;
      }
    }
  }
};

// `row` 0: blanks of text:s, found before their row is placed.
void ThrowExpansion(uint64_t row) {
  const std::string limit = std::to_string(kMaxExpansionBytes >> 20) + " MB";
  if (row == 0) {
    throw ReadError(ReadProblem::kTooLarge,
                    "单元格文本中的空格（text:s）展开后超过 " + limit);
  }
  throw ReadError(ReadProblem::kTooLarge,
                  LineText(row) + "附近重复的单元格或空格展开后超过 " + limit);
}

// The events of a content document, in one of OdsContentReader's modes.
class OdsContentHandler : public XmlHandler {
 public:
  using Mode = OdsContentReader::Mode;

  OdsContentHandler(RowReceiver& rows, Mode mode,
                    std::shared_ptr<const OdsCurrencyStyles> styles)
      : rows_(rows), suspend_at_table_(mode == Mode::kFindTable) {
    if (mode == Mode::kTablePiece) {
      // The root of the piece stands for the table: rows below it are taken at once, without a
      // table:table start being handled first, and the end at depth 1 closes the table.
      saw_spreadsheet_ = true;
      in_table_ = true;
      table_depth_ = 1;
      styles_ = std::move(styles);
    } else if (mode == Mode::kOtherTables) {
      // The root stands for office:spreadsheet, so tables are expected at depth 2. Probing from
      // the start means they are looked into and not read.
      saw_spreadsheet_ = true;
      spreadsheet_depth_ = 1;
      probing_ = true;
      styles_ = std::move(styles);
    } else {
      // Works on a copy, as the styles passed in are shared and const. This document's own styles
      // are added behind them, which lets them win in Resolve when names are equal.
      read_styles_ = styles != nullptr
                         ? std::make_shared<OdsCurrencyStyles>(*styles)
                         : std::make_shared<OdsCurrencyStyles>();
    }
  }
  std::shared_ptr<const OdsCurrencyStyles> styles() const {
    return styles_ != nullptr ? styles_ : read_styles_;
  }
  void set_stream(XmlStream* stream) { stream_ = stream; }
  bool saw_spreadsheet() const { return saw_spreadsheet_; }
  // table_depth_ is set when a table starts and not reset at its end, so this stays true
  // afterwards.
  bool saw_table() const { return table_depth_ != 0; }
  // With suspend_at_table: where the first table's start tag begins.
  std::optional<uint64_t> table_offset() const { return table_offset_; }
  const std::string& table_name() const { return table_name_; }
  bool table_hidden() const { return table_hidden_; }
  bool probing() const { return probing_; }
  std::unordered_set<std::string>& hidden_styles() { return hidden_styles_; }
  // kDocument: read the table `choice` names instead of the first; the
  // tables before it are looked into as those after it are.
  void set_choice(const SheetChoice& choice) {
    tables_ = SheetsInOrder(choice);
  }
  // With a choice, probing also goes on before the chosen table has come, so probing alone does
  // not prove that the table was read; chosen_seen tells the two apart.
  bool first_table_read() const {
    return probing_ && (tables_.choice().IsFirst() || tables_.chosen_seen());
  }
  bool chosen_missing() const { return tables_.chosen_missing(); }
  const std::vector<std::string>& table_names() const {
    return tables_.names();
  }
  const SheetChoice& choice() const { return tables_.choice(); }

  void StartElement(const XmlName& name,
                    const XmlAttributes& attributes) override {
    // Counted even while content is skipped, because end tags are matched by depth alone.
    ++depth_;
    if (ignore_depth_ != 0) return;
    // Tested before the table, so that a table nested in a cell goes to StartInCell and its rows
    // are not taken for rows of this one.
    if (in_cell_) {
      StartInCell(name, attributes);
    } else if (in_table_) {
      // Rows are matched at any depth below the table, so those wrapped in header or group
      // elements count too.
      if (Is(name, kTableNs, "table-row")) {
        StartRow(attributes);
      } else if (in_row_ && name.ns == kTableNs &&
                 (name.local == "table-cell" ||
                  name.local == "covered-table-cell")) {
        StartCell(name.local == "covered-table-cell", attributes);
      }
    } else if (Is(name, kOfficeNs, "spreadsheet")) {
      saw_spreadsheet_ = true;
      spreadsheet_depth_ = depth_;
      // Styles are gathered up to this element, so they are resolved here, once, before the first
      // cell asks for them.
      if (read_styles_ && !styles_) {
        read_styles_->Resolve();
        styles_ = read_styles_;
      }
    } else if (Is(name, kTableNs, "table") && spreadsheet_depth_ != 0 &&
               depth_ == spreadsheet_depth_ + 1) {
      // Reached only for direct children of office:spreadsheet; a table deeper down is no sheet.
      StartTable(attributes);
    } else if (spreadsheet_depth_ == 0) {
      if (read_styles_) StartStyle(name, attributes);
      NoteTableStyle(name, attributes);
    }
  }

  void EndElement() override {
    // The depth of the element now ending, the same number its start was given; depth_ itself
    // already stands for the parent.
    const int depth = depth_--;
    if (ignore_depth_ != 0) {
      if (depth == ignore_depth_) ignore_depth_ = 0;
      return;
    }
    if (depth == format_text_depth_) format_text_depth_ = 0;
    if (depth == format_depth_) EndFormat();
    if (in_cell_) {
      if (depth == cell_depth_) {
        EndCell();
      } else if (depth <= paragraph_depth_) {
        // The end of the paragraph itself. Spans and links inside it end at a greater depth and
        // leave it open.
        paragraph_depth_ = 0;
      }
    } else if (in_row_ && depth == row_depth_) {
      in_row_ = false;
      // A row goes out whole at its end tag, with its repeat counts not yet expanded.
      if (probing_) {
        ProbeRow();
      } else {
        rows_.Row(run_);
      }
    } else if (in_table_ && depth == table_depth_) {
      // Only the first table is read; the later ones are looked into.
      in_table_ = false;
      probing_ = true;
    }
  }

  void CharacterData(std::string_view text) override {
    if (format_text_depth_ != 0) {
      // A number style's literal text with a currency symbol ("$"#,##0.00)
      // makes a currency format, as the same code does in .xls and .xlsx.
      // A symbol split between two pieces of text is put together.
      format_text_.append(text.substr(0, kMaxFormatText));
      if (HasCurrencySymbol(format_text_)) format_is_currency_ = true;
      if (format_text_.size() > kMaxFormatText)
        format_text_.erase(0, format_text_.size() - 3);
      return;
    }
    // Blanks and line ends between the elements of a cell lie outside its paragraphs and are not
    // part of its text.
    if (in_cell_ && paragraph_depth_ != 0 && ignore_depth_ == 0)
      text_.AddCollapsible(text);
  }

 private:
  // The number formats and cell styles before the body.
  void StartStyle(const XmlName& name, const XmlAttributes& attributes) {
    if (name.ns == kNumberNs) {
      // Any name ending in "-style", such as date-style, opens a format. The length test comes
      // first because size() - 6 would wrap for a shorter name.
      if (format_depth_ == 0 && name.local.size() > 6 &&
          name.local.substr(name.local.size() - 6) == "-style") {
        const char* style_name = attributes.Find(kStyleNs, "name");
        format_depth_ = depth_;
        format_name_ = style_name != nullptr ? style_name : "";
        format_is_currency_ = name.local == "currency-style";
        // Literal text is looked at in a number-style only, so a currency symbol in the text of a
        // date-style does not turn dates into amounts.
        format_is_number_ = name.local == "number-style";
      } else if (format_depth_ != 0 && name.local == "currency-symbol") {
        format_is_currency_ = true;
      } else if (format_depth_ != 0 && format_is_number_ &&
                 name.local == "text") {
        format_text_depth_ = depth_;
      }
      return;
    }
    if (Is(name, kStyleNs, "style")) {
      const char* family = attributes.Find(kStyleNs, "family");
      const char* style_name = attributes.Find(kStyleNs, "name");
      if (family == nullptr || std::string_view(family) != "table-cell" ||
          style_name == nullptr) {
        // Without a name no cell can refer to the style, and other families do not format cells.
        return;
      }
      const char* data = attributes.Find(kStyleNs, "data-style-name");
      const char* parent = attributes.Find(kStyleNs, "parent-style-name");
      read_styles_->AddCellStyle(style_name, data != nullptr ? data : "",
                                 parent != nullptr ? parent : "");
    }
  }

  void EndFormat() {
    // The name may be moved from here; clear() below brings it back to a known state. A format
    // without a name cannot be referred to and is dropped.
    if (format_is_currency_ && !format_name_.empty())
      read_styles_->AddCurrencyFormat(std::move(format_name_));
    format_depth_ = 0;
    format_name_.clear();
    format_is_currency_ = false;
    format_is_number_ = false;
    format_text_depth_ = 0;
    format_text_.clear();
  }

  void StartTable(const XmlAttributes& attributes) {
    const char* name = attributes.Find(kTableNs, "name");
    const char* style = attributes.Find(kTableNs, "style-name");
    table_name_ = name == nullptr ? "" : name;
    table_hidden_ = style != nullptr && hidden_styles_.count(style) != 0;
    in_table_ = true;
    table_depth_ = depth_;
    // Each table until the chosen one is only looked into.
    if (!tables_.choice().IsFirst()) probing_ = !tables_.Next(table_name_);
    // A table that is only looked into counts its rows here from 1, since none of them reaches the
    // receiver.
    if (probing_) {
      probe_row_ = 1;
      return;
    }
    if (suspend_at_table_) {
      // The offset has to be asked for during this start event, while the parser stands at the
      // tag. Stop then ends the parse before any row of the table is seen.
      table_offset_ = stream_->CurrentByteIndex();
      stream_->Stop();
      return;
    }
    // The sheet read is named first; only then are the tables before it that hold data told,
    // having been held back until now.
    rows_.SheetRead(table_name_, table_hidden_);
    for (const SheetsInOrder::Other& other : tables_.TakeEarlier()) {
      TellOther(other);
    }
  }

  // Table styles that hide their tables, from the automatic styles before
  // the spreadsheet.
  void NoteTableStyle(const XmlName& name, const XmlAttributes& attributes) {
    if (Is(name, kStyleNs, "style")) {
      const char* family = attributes.Find(kStyleNs, "family");
      const char* style = attributes.Find(kStyleNs, "name");
      // Each style replaces the name, and one that is not a table's empties it. Otherwise the
      // table-properties that follow could be credited to an earlier table style.
      style_name_ = family != nullptr && std::string_view(family) == "table" &&
                            style != nullptr
                        ? style
                        : "";
    } else if (Is(name, kStyleNs, "table-properties") && !style_name_.empty()) {
      const char* display = attributes.Find(kTableNs, "display");
      if (display != nullptr && std::string_view(display) == "false" &&
          hidden_styles_.size() < kMaxHiddenStyles) {
        hidden_styles_.insert(style_name_);
      }
    }
  }

  // A row of a table after the first: its first cell with a value tells
  // that the table holds data, and the rest of the table is passed over.
  void TellOther(const SheetsInOrder::Other& other) {
    rows_.OtherSheetWithData(other.name, other.hidden, other.row, other.column);
  }

  void ProbeRow() {
    // Cells are added in column order, so the front one is the leftmost with a value. A find
    // beyond the sheet limits is not told, but it ends the look into this table all the same.
    if (!run_.cells.empty()) {
      const uint64_t column = run_.cells.front().column;
      if (probe_row_ <= kMaxRows && column <= kMaxColumns) {
        // Told once the chosen table has been.
        tables_.OtherWithData(
            {table_name_, table_hidden_, static_cast<uint32_t>(probe_row_),
             static_cast<uint32_t>(column)},
            [this](const SheetsInOrder::Other& other) { TellOther(other); });
      }
      // Skipping runs to the end tag at table_depth_. EndElement returns early for that tag and so
      // does not clear in_table_ itself, which is why it is done here; the next table would
      // otherwise be missed.
      in_table_ = false;
      ignore_depth_ = table_depth_;
      return;
    }
    // An empty first row repeated 4 times puts the next row at 5.
    probe_row_ = SaturatingAdd(probe_row_, run_.repeat);
  }

  void StartInCell(const XmlName& name, const XmlAttributes& attributes) {
    if (Is(name, kOfficeNs, "annotation") || Is(name, kTableNs, "table") ||
        name.ns == kDrawingNs) {
      ignore_depth_ =
          depth_;  // comments, shapes and sub-tables are no cell text
      return;
    }
    if (name.ns != kTextNs) return;
    if (name.local == "p" || name.local == "h") {
      // Two paragraphs give one text with a line break between them; a paragraph inside another
      // adds no break.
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
      // Bounded here too, before the blanks are made, however the rows are
      // gathered.
      spaces_ += count;
      if (spaces_ > kMaxExpansionBytes) ThrowExpansion(0);
      // Counted a second time for the row: spaces_ runs over the whole document, while run_.spaces
      // goes with the row to the receiver, which adds it to its own account.
      run_.spaces += count;
      text_.AddLiteral(std::string(count, ' '));
    } else if (name.local == "tab") {
      text_.AddLiteral("\t");
    } else if (name.local == "line-break") {
      text_.AddLineBreak();
    }
  }

  void StartRow(const XmlAttributes& attributes) {
    // run_ is reused for each row, so what the last one left has to go first. A missing, zero or
    // unreadable repeat count means one row.
    run_.repeat = 1;
    run_.cells.clear();
    run_.spaces = 0;
    if (const char* n = attributes.Find(kTableNs, "number-rows-repeated")) {
      run_.repeat = std::max<uint64_t>(1, ParseCount(n).value_or(1));
    }
    in_row_ = true;
    row_depth_ = depth_;
    column_ = 1;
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
    OdsCellFacts facts;
    facts.value_type = a.value_type;
    facts.calc_value_type = a.calc_value_type;
    facts.value = a.value;
    facts.date_value = a.date_value;
    facts.time_value = a.time_value;
    facts.boolean_value = a.boolean_value;
    if (a.string_value) facts.string_value = *a.string_value;
    facts.style_name = a.style_name;
    facts.has_formula = a.has_formula;
    return OdsCellValue(facts, std::move(text), styles_.get());
  }

  void EndCell() {
    in_cell_ = false;
    paragraph_depth_ = 0;
    // Taken for a covered cell as well, so that its text is not left for the next cell.
    std::string text = text_.Take();
    const uint64_t at = column_;
    // Done before the returns below, as covered and empty cells take up columns too: a cell at
    // column 2 repeated 3 times puts the next at 5.
    column_ = SaturatingAdd(column_, attributes_.repeat);
    if (covered_) return;  // a merged area shows its first cell only
    std::optional<CellValue> value = Value(std::move(text));
    if (!value) return;
    // Stored once with its count; RowEmitter::Row makes the copies.
    run_.cells.push_back({at, attributes_.repeat, std::move(*value)});
  }

  static constexpr size_t kMaxHiddenStyles = 4096;

  RowReceiver& rows_;
  const bool suspend_at_table_;
  std::shared_ptr<OdsCurrencyStyles> read_styles_;  // while reading them
  // When styles are read from the document, this stays null until office:spreadsheet starts and
  // then shares the set read_styles_ points to.
  std::shared_ptr<const OdsCurrencyStyles> styles_;
  int format_depth_ = 0;  // of the open number:*-style, 0 outside one
  std::string format_name_;
  bool format_is_currency_ = false;
  bool format_is_number_ = false;  // a number:number-style
  int format_text_depth_ = 0;      // of its open number:text, 0 outside one
  std::string format_text_;        // the end of its literal texts
  static constexpr size_t kMaxFormatText = 64;
  std::string table_name_;
  bool table_hidden_ = false;
  std::string style_name_;  // of the table style being read, if any
  std::unordered_set<std::string> hidden_styles_;
  bool probing_ = false;  // past the first table
  // A table chosen instead of the first: whether it has come, the tables'
  // names so far, and the tables before it that hold data.
  SheetsInOrder tables_;
  uint64_t probe_row_ = 1;  // the row number of the next row looked into
  XmlStream* stream_ = nullptr;
  std::optional<uint64_t> table_offset_;
  int depth_ = 0;
  int ignore_depth_ = 0;  // depth of an element whose content is skipped
  bool saw_spreadsheet_ = false;
  int spreadsheet_depth_ = 0;
  bool in_table_ = false;
  int table_depth_ = 0;
  // Blanks from text:s over the whole document, not reset between rows.
  uint64_t spaces_ = 0;

  bool in_row_ = false;
  int row_depth_ = 0;
  OdsRow run_;
  uint64_t column_ = 1;  // the number of the next cell

  bool in_cell_ = false;
  bool covered_ = false;
  int cell_depth_ = 0;
  int paragraph_depth_ = 0;
  int paragraphs_ = 0;
  CellAttributes attributes_;
  CellTextBuilder text_{CellTextBuilder::NoBreakSpace::kKept};
};

}  // namespace

// Needs the sorted list that Resolve leaves; a style added since then is not found until Resolve
// runs again.
bool OdsCurrencyStyles::Has(std::string_view cell_style) const {
  return std::binary_search(currency_cells_.begin(), currency_cells_.end(),
                            cell_style);
}

// Formats past kMaxStyles are dropped without an error, which bounds the memory; cells using them
// then do not count as currency.
void OdsCurrencyStyles::AddCurrencyFormat(std::string name) {
  if (currency_formats_.size() < kMaxStyles)
    currency_formats_.push_back(std::move(name));
}

// The order of the calls matters: of two styles with one name, Resolve goes by the one added
// later.
void OdsCurrencyStyles::AddCellStyle(std::string name, std::string data_style,
                                     std::string parent) {
  if (cell_styles_.size() >= kMaxStyles) return;
  cell_styles_.push_back(
      {std::move(name), {std::move(data_style), std::move(parent)}});
}

void OdsCurrencyStyles::Resolve() {
  std::sort(currency_formats_.begin(), currency_formats_.end());
  // The later of two styles of one name counts, as automatic styles follow
  // the common ones.
  std::stable_sort(
      cell_styles_.begin(), cell_styles_.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  // upper_bound lands just past the last entry with this name, so the entry before it is the
  // latest one added, provided its name matches at all.
  auto find = [&](const std::string& name) -> const CellStyle* {
    auto it = std::upper_bound(
        cell_styles_.begin(), cell_styles_.end(), name,
        [](const std::string& n, const auto& e) { return n < e.first; });
    if (it == cell_styles_.begin() || std::prev(it)->first != name)
      return nullptr;
    return &std::prev(it)->second;
  };
  // A set copied from another document may bring along the result of an earlier Resolve, so the
  // list is built afresh.
  currency_cells_.clear();
  for (size_t i = 0; i < cell_styles_.size(); ++i) {
    // Equal names are neighbours after the sort, so skipping all but the last of them judges the
    // style that counts, and judges it once.
    if (i + 1 < cell_styles_.size() &&
        cell_styles_[i + 1].first == cell_styles_[i].first) {
      continue;
    }
    // A parent chain is bounded: a loop in a damaged file ends it.
    const CellStyle* style = &cell_styles_[i].second;
    for (int step = 0; style != nullptr && step < 32; ++step) {
      // The first style in the chain that names a data style decides, currency or not. If ce2
      // names none and its parent ce1 names the currency format N104, ce2 counts as currency; had
      // ce2 named a plain N2 itself, its parent would not be asked.
      if (!style->data_style.empty()) {
        if (std::binary_search(currency_formats_.begin(),
                               currency_formats_.end(), style->data_style))
          currency_cells_.push_back(cell_styles_[i].first);
        break;
      }
      style = style->parent.empty() ? nullptr : find(style->parent);
    }
  }
  std::sort(currency_cells_.begin(), currency_cells_.end());
}

// Writes a run of equal rows to the sink, row by row and from left to right. A run at row 3 with
// repeat 2 and a cell at column 4 with repeat 3 fills rows 3 to 4 and columns 4 to 6: six cells,
// of which five are charged as copies. row_ moves on by the whole run first, so empty rows advance
// the position too.
void RowEmitter::Row(OdsRow& run) {
  Spend(run.spaces);
  const uint64_t first = row_;
  row_ = SaturatingAdd(row_, run.repeat);
  if (run.cells.empty()) return;  // empty rows cost nothing, however many
  // The far corner of each cell's block is checked before the first Put, since the casts to 32
  // bits below rely on positions within the sheet. Empty rows have returned already and may lie
  // beyond it.
  for (const PendingCell& cell : run.cells) {
    CheckCellPosition(first + run.repeat - 1,
                      SaturatingAdd(cell.column, cell.repeat - 1));
  }
  for (uint64_t k = 0; k < run.repeat; ++k) {
    for (PendingCell& cell : run.cells) {
      for (uint64_t j = 0; j < cell.repeat; ++j) {
        // The value is moved out at its very last use and copied before that; moving any earlier
        // would leave the remaining copies empty.
        const bool last_use = k + 1 == run.repeat && j + 1 == cell.repeat;
        // The first cell is spelled out in the file and costs nothing; each copy is charged before
        // it is made.
        if (k > 0 || j > 0) Spend(kCopyCost + cell.value.text.size());
        sink_.Put(static_cast<uint32_t>(first + k),
                  static_cast<uint32_t>(cell.column + j),
                  last_use ? std::move(cell.value) : cell.value);
      }
    }
  }
}

// The sum runs over all rows and is not reset. At kCopyCost each, 4194304 copies without text just
// fit into the limit, and one more throws.
void RowEmitter::Spend(uint64_t bytes) {
  expansion_ += bytes;
  if (expansion_ > kMaxExpansionBytes) ThrowExpansion(row_);
}

// The members depend on their order: stream refers to handler, so handler is built before it and
// destroyed after it. part is copied for the messages of CheckFound before the parameter is moved
// into the stream.
struct OdsContentReader::Impl {
  Impl(RowReceiver& rows, Mode mode, std::string part, bool utf8,
       std::shared_ptr<const OdsCurrencyStyles> styles, bool scanned)
      : part(part),
        handler(rows, mode, std::move(styles)),
        stream(handler, std::move(part), utf8, scanned) {
    // The handler needs the stream as well, for Stop and the byte offset, but the stream is built
    // last, so the link is closed here.
    handler.set_stream(&stream);
  }
  std::string part;
  OdsContentHandler handler;
  XmlStream stream;
};

OdsContentReader::OdsContentReader(
    RowReceiver& rows, Mode mode, std::string part, bool utf8,
    std::shared_ptr<const OdsCurrencyStyles> styles, bool scanned)
    : impl_(std::make_unique<Impl>(rows, mode, std::move(part), utf8,
                                   std::move(styles), scanned)) {}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
OdsContentReader::~OdsContentReader() = default;

bool OdsContentReader::Feed(std::string_view piece, bool last) {
  return impl_->stream.Feed(piece, last);
}

// Meant for after the last Feed, since the document may still bring what is missing. The tests go
// from the outside in, so a document without a spreadsheet is reported as that and not as one
// without tables.
void OdsContentReader::CheckFound() const {
  if (!impl_->handler.saw_spreadsheet()) {
    throw ReadError(ReadProblem::kNotWorkbook,
                    impl_->part + " 中没有电子表格内容");
  }
  if (!impl_->handler.saw_table()) {
    throw ReadError(ReadProblem::kNoWorksheet, impl_->part + " 中没有工作表");
  }
  if (impl_->handler.chosen_missing()) {
    throw ReadError(ReadProblem::kNoSuchSheet,
                    NoSuchSheetDetail(impl_->handler.choice(),
                                      impl_->handler.table_names()));
  }
}

std::optional<uint64_t> OdsContentReader::table_offset() const {
  return impl_->handler.table_offset();
}

std::shared_ptr<const OdsCurrencyStyles> OdsContentReader::styles() const {
  return impl_->handler.styles();
}

const std::string& OdsContentReader::table_name() const {
  return impl_->handler.table_name();
}

bool OdsContentReader::table_hidden() const {
  return impl_->handler.table_hidden();
}

bool OdsContentReader::first_table_read() const {
  return impl_->handler.first_table_read();
}

void OdsContentReader::set_sheet_choice(const SheetChoice& choice) {
  impl_->handler.set_choice(choice);
}

const std::unordered_set<std::string>& OdsContentReader::hidden_table_styles()
    const {
  return impl_->handler.hidden_styles();
}

void OdsContentReader::set_hidden_table_styles(
    std::unordered_set<std::string> styles) {
  impl_->handler.hidden_styles() = std::move(styles);
}

std::vector<std::pair<std::string, std::string>> OdsContentReader::Bindings()
    const {
  return impl_->stream.Bindings();
}

void ReadOdsContent(
    const std::function<void(const std::function<bool(std::string_view)>&)>&
        feed,
    std::string_view part, bool utf8, CellSink& sink,
    std::shared_ptr<const OdsCurrencyStyles> styles, bool scanned,
    const SheetChoice& choice) {
  // Declared before the reader, which keeps a reference to it.
  RowEmitter emitter(sink);
  OdsContentReader reader(emitter, OdsContentReader::Mode::kDocument,
                          std::string(part), utf8, std::move(styles), scanned);
  reader.set_sheet_choice(choice);
  bool more = true;
  // Past the first table a failure only ends the looking into the others.
  auto feed_reader = [&](std::string_view piece, bool last) {
    try {
      // A false return, once the handler has stopped, ends the feeding just as a failure among the
      // later tables does.
      more = reader.Feed(piece, last);
    } catch (const ReadError&) {
      // A failure before the wanted table has ended is passed on, as its cells would be
      // incomplete. Exceptions other than ReadError are not caught at all.
      if (!reader.first_table_read()) throw;
      more = false;
    }
  };
  // The callback returns false once nothing more is wanted, and any pieces that still come are
  // ignored.
  feed([&](std::string_view piece) {
    if (more) feed_reader(piece, false);
    return more;
  });
  // The empty last piece tells the parser that the document is over, which is how one that was cut
  // off is noticed. It is left out when reading has already ended early.
  if (more) feed_reader({}, true);
  // Runs after an early end too, so a chosen sheet that never came is still reported.
  reader.CheckFound();
}

}  // namespace importer
