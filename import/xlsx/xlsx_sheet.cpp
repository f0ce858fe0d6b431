#include "import/xlsx/xlsx_sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "import/cells/calendar.h"
#include "import/cells/number_text.h"
#include "import/cells/read_error.h"
#include "import/xlsx/xlsx_scan.h"
#include "import/xlsx/xlsx_xml.h"
#include "import/xml/parallel_parse.h"
#include "import/xml/plain_markup.h"
#include "import/xml/xml_text.h"

namespace importer::xlsx {
namespace {

// The value types of the t attribute.
enum class CellType {
  kNumber,
  kShared,
  kFormulaText,
  kInline,
  kBoolean,
  kError,
  kDate
};

CellType TypeOf(std::string_view type) {
  if (type == "s") return CellType::kShared;
  if (type == "str") return CellType::kFormulaText;
  if (type == "inlineStr") return CellType::kInline;
  if (type == "b") return CellType::kBoolean;
  if (type == "e") return CellType::kError;
  if (type == "d") return CellType::kDate;
  return CellType::kNumber;  // "n", and what no writer should write
}

enum class Parsed { kOk, kMalformed, kTooLarge };

// A count that saturates just past `max`, so absurd digits cannot overflow.
uint32_t Saturated(uint64_t value, uint32_t max) {
  return value > max ? max + 1 : static_cast<uint32_t>(value);
}

// Parses a row number: decimal digits only.
Parsed ParseRowNumber(std::string_view s, uint32_t& row) {
  uint64_t value = 0;
  size_t p = 0;
  for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p) {
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(s[p] - '0'),
                               kMaxRows + 1ull);
  }
  if (p == 0 || p != s.size() || value == 0) return Parsed::kMalformed;
  row = Saturated(value, kMaxRows);
  return row > kMaxRows ? Parsed::kTooLarge : Parsed::kOk;
}

// Parses a cell reference such as "B12" into its row and column.
Parsed ParseCellReference(std::string_view s, uint32_t& row, uint32_t& column) {
  uint64_t value = 0;
  size_t p = 0;
  for (; p < s.size(); ++p) {
    char c = s[p];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    value = std::min<uint64_t>(value * 26 + static_cast<uint64_t>(c - 'A' + 1),
                               kMaxColumns + 1ull);
  }
  if (p == 0) return Parsed::kMalformed;
  const Parsed row_status = ParseRowNumber(s.substr(p), row);
  if (row_status == Parsed::kMalformed) return row_status;
  column = Saturated(value, kMaxColumns);
  return column > kMaxColumns ? Parsed::kTooLarge : row_status;
}

std::string Shortened(std::string_view s) {
  constexpr size_t kShown = 40;
  if (s.size() <= kShown) return std::string(s);
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut)) + "…";
}

// Parses the rows of a worksheet, or of a run of its rows cut out of it.
// In a run, the rows before its first row with an r attribute are counted
// from an unknown start: their cells are relative to the row before the run.
// Where the sheet handler puts the cells it reads.
class SheetOutput {
 public:
  virtual ~SheetOutput() = default;
  virtual void Cell(uint32_t row, bool relative, uint32_t column,
                    CellValue value) = 0;
  // A cell whose text is shared string `index`, not looked up yet.
  virtual void SharedCell(uint32_t row, bool relative, uint32_t column,
                          uint32_t index) = 0;
  // A cell whose text is `text`, a view into the buffer of `strings`.
  virtual void StoredText(uint32_t row, uint32_t column, std::string_view text,
                          const SharedStrings& strings) = 0;
};

class SinkOutput : public SheetOutput {
 public:
  explicit SinkOutput(CellSink& sink) : sink_(sink) {}
  void Cell(uint32_t row, bool, uint32_t column, CellValue value) override {
    sink_.Put(row, column, std::move(value));
  }
  void SharedCell(uint32_t, bool, uint32_t, uint32_t) override {}
  void StoredText(uint32_t row, uint32_t column, std::string_view text,
                  const SharedStrings& strings) override {
    if (!kept_) {
      sink_.KeepStore(strings.Store());
      kept_ = true;
    }
    sink_.PutStoredText(row, column, text);
  }

 private:
  CellSink& sink_;
  bool kept_ = false;
};

class RunOutput : public SheetOutput {
 public:
  explicit RunOutput(std::vector<RunCell>& cells) : cells_(cells) {}
  void Cell(uint32_t row, bool relative, uint32_t column,
            CellValue value) override {
    cells_.push_back(
        {row, column, relative, std::move(value), RunCell::kNotShared});
  }
  void SharedCell(uint32_t row, bool relative, uint32_t column,
                  uint32_t index) override {
    cells_.push_back({row, column, relative, CellValue::Text(""), index});
  }
  void StoredText(uint32_t, uint32_t, std::string_view,
                  const SharedStrings&) override {}

 private:
  std::vector<RunCell>& cells_;
};

class SheetHandler : public PartHandler {
 public:
  // `in_run`: parsing a run of rows, whose rows count from an unknown start
  // and whose shared strings are looked up after the parse.
  SheetHandler(const std::string& part, const SheetContext& context,
               SheetOutput& out, bool in_run)
      : part_(part),
        context_(context),
        out_(out),
        in_run_(in_run),
        relative_(in_run) {}

  // The number of the last row so far, and whether it is relative.
  uint32_t last_row() const { return row_; }
  bool last_row_relative() const { return relative_; }

  void StartElement(std::string_view name, const char** attributes) override {
    ++depth_;
    if (in_cell_) {
      StartInCell(name);
    } else if (in_row_) {
      if (depth_ == row_depth_ + 1 && name == "c") StartCell(attributes);
    } else if (in_data_) {
      if (depth_ == data_depth_ + 1 && name == "row") StartRow(attributes);
    } else if (name == "sheetData") {
      in_data_ = true;
      data_depth_ = depth_;
    }
  }

  void EndElement(std::string_view name) override {
    if (in_cell_) {
      if (depth_ == cell_depth_) {
        EndCell();
      } else {
        EndInCell(name);
      }
    } else if (in_row_ && depth_ == row_depth_) {
      in_row_ = false;
    } else if (in_data_ && depth_ == data_depth_) {
      in_data_ = false;
    }
    --depth_;
  }

  void Characters(std::string_view s) override {
    if (in_value_) {
      Append(value_, s);
    } else if (in_text_) {
      Append(text_, s);
    }
  }

  bool HasWhole() const override { return true; }

  // Rows and cells in the forms writers use for nearly all, read at once;
  // the scanner reads any other. A cell: <c r="A1" s="1" t="s"><v>0</v></c>
  // or <c r="A1" s="1"/> (attributes r, s and t, each once, in any order,
  // values of plain bytes; a <v> of plain text, or none). A row: <row> with
  // any attributes of plain values, such cells, </row>; or <row .../>.
  size_t Whole(std::string_view data, size_t at) override {
    if (in_row_) {
      if (in_cell_ || depth_ != row_depth_) return 0;
      CellForm cell;
      const size_t end = ReadCellForm(data, at, cell);
      if (end == plain::kNo) return 0;
      PutCellForm(cell);
      return end;
    }
    if (in_data_ && depth_ == data_depth_) return WholeRow(data, at);
    return 0;
  }

 private:
  // A cell read at once: its attributes (views with no data for those
  // absent) and the text of its <v>.
  struct CellForm {
    std::string_view r;
    std::string_view s;
    std::string_view t;
    std::string_view v;
    bool has_value = false;
  };

  // The cell at `at` in the form Whole reads, into `cell`: the position
  // after it, or plain::kNo.
  static size_t ReadCellForm(std::string_view data, size_t at, CellForm& cell) {
    size_t p = plain::Literal(data, at, "<c");
    if (p == plain::kNo || p >= data.size()) return plain::kNo;
    const size_t n = data.size();
    while (data[p] == ' ') {
      // The name, one letter, '=' and the quote: plain::Attribute's form
      // for the names a cell's reading looks at, read here at once.
      if (n - p < 5 || data[p + 2] != '=' ||
          (data[p + 3] != '"' && data[p + 3] != '\'')) {
        return plain::kNo;
      }
      const char quote = data[p + 3];
      const size_t value_at = p + 4;
      size_t end = value_at;
      while (end < n &&
             plain::kPlainValue[static_cast<unsigned char>(data[end])])
        ++end;
      if (end + 1 >= n || data[end] != quote) return plain::kNo;
      const std::string_view value = data.substr(value_at, end - value_at);
      std::string_view* slot = nullptr;
      switch (data[p + 1]) {
        case 'r':
          slot = &cell.r;
          break;
        case 's':
          slot = &cell.s;
          break;
        case 't':
          slot = &cell.t;
          break;
        default:
          return plain::kNo;
      }
      if (slot->data() != nullptr) return plain::kNo;  // twice
      *slot = value;
      p = end + 1;
    }
    if (data[p] == '/') return plain::Literal(data, p, "/>");
    if (data[p] != '>') return plain::kNo;
    ++p;
    if (const size_t in_v = plain::Literal(data, p, "<v>");
        in_v != plain::kNo) {
      const size_t end = plain::TextEnd(data, in_v);
      p = plain::Literal(data, end, "</v>");
      if (p == plain::kNo) return plain::kNo;
      cell.v = data.substr(in_v, end - in_v);
      cell.has_value = true;
    }
    return plain::Literal(data, p, "</c>");
  }

  // What the events of a cell read at once do.
  void PutCellForm(const CellForm& cell) {
    ++depth_;
    StartCell(cell.r, cell.s, cell.t);
    if (cell.has_value) {
      has_value_ = true;
      Append(value_, cell.v);
    }
    EndCell();
    --depth_;
  }

  // A row at `at` in the form Whole reads, read and put: the position
  // after it, or 0 (and nothing done).
  size_t WholeRow(std::string_view data, size_t at) {
    size_t p = plain::Literal(data, at, "<row");
    if (p == plain::kNo || p >= data.size()) return 0;
    std::string_view r;
    row_names_.clear();
    while (data[p] == ' ') {
      std::string_view name;
      std::string_view value;
      p = RowAttribute(data, p + 1, name, value);
      if (p == plain::kNo || p >= data.size()) return 0;
      for (const std::string_view other : row_names_) {
        if (other == name) return 0;  // twice: not well-formed
      }
      row_names_.push_back(name);
      // As FindAttribute: the first whose name is r after any prefix.
      if (r.data() == nullptr && LocalName(name) == "r") r = value;
    }
    row_cells_.clear();
    if (data[p] == '/') {
      p = plain::Literal(data, p, "/>");
      if (p == plain::kNo) return 0;
    } else if (data[p] == '>') {
      ++p;
      for (;;) {
        if (const size_t end = plain::Literal(data, p, "</row>");
            end != plain::kNo) {
          p = end;
          break;
        }
        CellForm cell;
        p = ReadCellForm(data, p, cell);
        if (p == plain::kNo) return 0;
        row_cells_.push_back(cell);
      }
    } else {
      return 0;
    }
    // What the events of the row do.
    ++depth_;
    StartRow(r);
    for (const CellForm& cell : row_cells_) PutCellForm(cell);
    in_row_ = false;
    --depth_;
    return p;
  }

  // An attribute of a row: plain::Attribute, whose name may have one
  // prefix ("x14ac:dyDescent").
  static size_t RowAttribute(std::string_view data, size_t p,
                             std::string_view& name, std::string_view& value) {
    std::string_view local;
    const size_t end = plain::Attribute(data, p, local, value);
    if (end != plain::kNo) {
      name = local;
      return end;
    }
    // prefix ':' local
    size_t q = p;
    if (q >= data.size() || !plain::IsNameStart(data[q]) || data[q] == ':') {
      return plain::kNo;
    }
    ++q;
    while (q < data.size() &&
           plain::kLocalName[static_cast<unsigned char>(data[q])]) {
      ++q;
    }
    if (q >= data.size() || data[q] != ':') return plain::kNo;
    const size_t after = plain::Attribute(data, q + 1, local, value);
    if (after == plain::kNo) return plain::kNo;
    name = data.substr(p, local.data() + local.size() - (data.data() + p));
    return after;
  }

  void StartRow(const char** attributes) {
    StartRow(Present(FindAttribute(attributes, "r")));
  }

  void StartRow(std::string_view r) {
    in_row_ = true;
    row_depth_ = depth_;
    column_ = 0;
    if (r.data() == nullptr) {
      if (++row_ > kMaxRows && !relative_)
        ThrowRowTooLarge("行号", std::to_string(row_));
      return;
    }
    relative_ = false;
    const Parsed status = ParseRowNumber(r, row_);
    if (status == Parsed::kMalformed) {
      throw ReadError(ReadProblem::kDamaged,
                      part_ + " 中的行号“" + Shortened(r) + "”无法识别");
    }
    if (status == Parsed::kTooLarge) ThrowRowTooLarge("行号", std::string(r));
  }

  void StartCell(const char** attributes) {
    StartCell(Present(FindAttribute(attributes, "r")),
              Present(FindAttribute(attributes, "s")),
              Present(FindAttribute(attributes, "t")));
  }

  // The attributes' values; a view with no data for one that is absent.
  static std::string_view Present(const char* value) {
    return value == nullptr ? std::string_view() : std::string_view(value);
  }

  void StartCell(std::string_view r, std::string_view s, std::string_view t) {
    in_cell_ = true;
    cell_depth_ = depth_;
    has_value_ = false;
    has_inline_ = false;
    value_.clear();
    text_.clear();
    type_ = TypeOf(t);
    style_ = 0;
    if (!s.empty()) std::from_chars(s.data(), s.data() + s.size(), style_);
    if (r.data() == nullptr) {
      cell_row_ = row_;
      cell_relative_ = relative_;
      if (++column_ > kMaxColumns)
        ThrowColumnTooLarge(ColumnName(column_) + std::to_string(row_));
      return;
    }
    cell_relative_ = false;
    const Parsed status = ParseCellReference(r, cell_row_, column_);
    if (status == Parsed::kMalformed) {
      throw ReadError(ReadProblem::kDamaged,
                      part_ + " 中的单元格位置“" + Shortened(r) + "”无法识别");
    }
    if (status == Parsed::kTooLarge) {
      if (cell_row_ > kMaxRows) ThrowRowTooLarge("单元格", std::string(r));
      ThrowColumnTooLarge(std::string(r));
    }
  }

  void StartInCell(std::string_view name) {
    if (depth_ == cell_depth_ + 1) {
      if (name == "v") {
        in_value_ = true;
        has_value_ = true;
      } else if (name == "is") {
        in_inline_ = true;
        has_inline_ = true;
      }
    } else if (in_inline_) {
      if (name == "rPh" && phonetic_depth_ == 0) {
        phonetic_depth_ = depth_;
      } else if (name == "t" && phonetic_depth_ == 0) {
        in_text_ = true;
      }
    }
  }

  void EndInCell(std::string_view name) {
    if (depth_ == phonetic_depth_) phonetic_depth_ = 0;
    if (depth_ == cell_depth_ + 1) {
      in_value_ = false;
      in_inline_ = false;
    }
    if (name == "t") in_text_ = false;
  }

  void EndCell() {
    in_cell_ = false;
    in_value_ = false;
    in_inline_ = false;
    in_text_ = false;
    phonetic_depth_ = 0;
    if (has_inline_ && (type_ == CellType::kInline || !has_value_)) {
      Put(CellValue::Text(DecodeEscapes(std::move(text_))));
      return;
    }
    if (!has_value_) return;  // a formatted cell without a value is empty
    // So is an empty value, <v></v>, of any type but text.
    if (type_ != CellType::kFormulaText && type_ != CellType::kInline &&
        TrimXmlSpace(value_).empty()) {
      return;
    }
    switch (type_) {
      case CellType::kShared:
        PutShared();
        return;
      case CellType::kFormulaText:
      case CellType::kInline:
        Put(CellValue::Text(DecodeEscapes(std::move(value_))));
        return;
      case CellType::kBoolean:
        PutBoolean();
        return;
      case CellType::kError:
        Put(CellValue::Error(std::string(TrimXmlSpace(value_))));
        return;
      case CellType::kDate:
        PutIsoDate();
        return;
      case CellType::kNumber:
        PutNumber();
        return;
    }
  }

  // The shared string index in value_: short runs of digits at once.
  std::optional<double> SharedIndex() const {
    if (!value_.empty() && value_.size() <= 9) {
      uint32_t index = 0;
      bool digits = true;
      for (const char c : value_) {
        if (c < '0' || c > '9') {
          digits = false;
          break;
        }
        index = index * 10 + static_cast<uint32_t>(c - '0');
      }
      if (digits) return index;
    }
    return ParseNumber(value_, NonFinite::kAccepted);
  }

  void PutShared() {
    const std::optional<double> index = SharedIndex();
    if (in_run_) {
      if (!index || *index < 0 || *index >= RunCell::kNotShared ||
          *index != std::floor(*index)) {
        ThrowBadValue("共享字符串序号");
      }
      out_.SharedCell(cell_row_, cell_relative_, column_,
                      static_cast<uint32_t>(*index));
      return;
    }
    if (strings_ == nullptr) strings_ = &context_.strings.Get();
    const size_t count = strings_->size();
    if (!index || *index < 0 || *index >= static_cast<double>(count) ||
        *index != std::floor(*index)) {
      throw ReadError(ReadProblem::kDamaged,
                      CellName() + " 引用的共享字符串“" + Shortened(value_) +
                          "”不存在（共有 " + std::to_string(count) + " 个）");
    }
    out_.StoredText(cell_row_, column_,
                    strings_->At(static_cast<size_t>(*index)), *strings_);
  }

  void PutBoolean() {
    const std::string_view v = TrimXmlSpace(value_);
    if (v == "1" || v == "true") {
      Put(CellValue::Boolean(true));
    } else if (v == "0" || v == "false") {
      Put(CellValue::Boolean(false));
    } else {
      ThrowBadValue("逻辑值");
    }
  }

  void PutIsoDate() {
    const std::optional<IsoDateTime> date = ParseIsoDateTime(value_);
    if (!date) ThrowBadValue("日期");
    // The text is a calendar date whatever the date system.
    const double ole = OleDate(*date);
    if (KindOf(context_.formats, style_) == NumberFormatKind::kCurrency) {
      Put(CellValue::Currency(ole));
    } else {
      Put(CellValue::Date(ole, DateBase::kOle));
    }
  }

  void PutNumber() {
    const std::optional<double> number =
        ParseNumber(value_, NonFinite::kAccepted);
    if (!number) ThrowBadValue("数值");
    switch (KindOf(context_.formats, style_)) {
      case NumberFormatKind::kDate:
        Put(context_.date1904 ? CellValue::Date(*number, DateBase::k1904)
                              : CellValue::Date(*number));
        return;
      case NumberFormatKind::kCurrency:
        Put(CellValue::Currency(*number));
        return;
      case NumberFormatKind::kNumber:
        Put(CellValue::Number(*number));
        return;
    }
  }

  void Put(CellValue value) {
    out_.Cell(cell_row_, cell_relative_, column_, std::move(value));
  }

  void Append(std::string& to, std::string_view s) {
    if (to.size() + s.size() > kMaxCellTextBytes) {
      throw ReadError(ReadProblem::kTooLarge,
                      CellName() + " 的内容超过 " +
                          std::to_string(kMaxCellTextBytes) + " 字节");
    }
    to.append(s);
  }

  std::string CellName() const {
    return part_ + " 中的单元格 " + ColumnName(column_) +
           std::to_string(cell_row_);
  }

  [[noreturn]] void ThrowBadValue(const char* what) const {
    throw ReadError(ReadProblem::kDamaged, CellName() + " 的" + what + "“" +
                                               Shortened(value_) + "”无法识别");
  }

  // `where`: the row number, or the cell reference that holds it, as
  // `what` names it.
  [[noreturn]] void ThrowRowTooLarge(const char* what,
                                     const std::string& where) const {
    throw ReadError(ReadProblem::kTooLarge,
                    part_ + " 中的" + what + "“" + Shortened(where) +
                        "”超出工作表最多 " + std::to_string(kMaxRows) +
                        " 行的范围");
  }

  [[noreturn]] void ThrowColumnTooLarge(const std::string& reference) const {
    throw ReadError(ReadProblem::kTooLarge,
                    part_ + " 中的单元格“" + Shortened(reference) +
                        "”超出工作表最多 " + std::to_string(kMaxColumns) +
                        " 列的范围");
  }

  const std::string& part_;
  const SheetContext& context_;
  SheetOutput& out_;
  const bool in_run_;
  bool relative_;
  const SharedStrings* strings_ = nullptr;  // once waited for

  int depth_ = 0;
  bool in_data_ = false;
  int data_depth_ = 0;
  bool in_row_ = false;
  int row_depth_ = 0;
  uint32_t row_ = 0;     // number of the current or last row
  uint32_t column_ = 0;  // column of the current or last cell in the row

  bool in_cell_ = false;
  int cell_depth_ = 0;
  uint32_t cell_row_ = 0;
  bool cell_relative_ = false;
  CellType type_ = CellType::kNumber;
  uint32_t style_ = 0;
  bool has_value_ = false;
  bool in_value_ = false;
  std::string value_;
  bool has_inline_ = false;
  bool in_inline_ = false;
  bool in_text_ = false;
  int phonetic_depth_ = 0;
  std::string text_;
  // A row read at once: its attributes' names and its cells.
  std::vector<std::string_view> row_names_;
  std::vector<CellForm> row_cells_;
};

// Hands the runs' cells to the sink in the runs' order, shared strings as
// views of their table, which the sink is given to keep. While the shared
// strings are still being read, a cell of a string not read yet waits in
// a compact list and the others go on, so that the reading of the sheet
// goes on too, and the waiting cells go as soon as their strings are read.
// That changes nothing the sink ends with while no cell comes at or before
// the place of the one before it (so each has a place of its own, and the
// order of their going does not matter); the first that does makes the
// waiting ones go first, all strings read, and so do more than kMaxWaiting
// of them, which bounds their memory.
class RunTaker {
 public:
  RunTaker(CellSink& sink, const std::string& part, const SheetContext& context)
      : sink_(sink), part_(part), context_(context) {}

  void Take(RowRun run) {
    if (waiting_count_ > 0) {
      if (context_.strings.Ready()) {
        PutWaiting();
      } else {
        PutReadSoFar();
      }
    }
    for (RunCell& cell : run.cells) {
      const uint64_t row =
          cell.relative ? uint64_t{base_} + cell.row : cell.row;
      if (row == 0 || row > kMaxRows) throw CannotCut();
      const auto place = static_cast<uint32_t>(row);
      const bool after = place > last_row_ ||
                         (place == last_row_ && cell.column > last_column_);
      last_row_ = place;
      last_column_ = cell.column;
      if (!after && waiting_count_ > 0) PutWaiting();
      if (cell.shared == RunCell::kNotShared) {
        sink_.Put(place, cell.column, std::move(cell.value));
      } else if (strings_ != nullptr || context_.strings.Ready()) {
        PutShared(place, cell.column, cell.shared);
      } else if (cell.shared < read_so_far_) {
        PutSharedSoFar(place, cell.column, cell.shared);
      } else {
        Wait({place, cell.column, cell.shared});
      }
    }
    const uint64_t last =
        run.last_row_relative ? uint64_t{base_} + run.last_row : run.last_row;
    if (last > kMaxRows) throw CannotCut();
    base_ = static_cast<uint32_t>(last);
  }

  // After the last run.
  void Finish() { PutWaiting(); }

  // 48 MB of waiting cells.
  static constexpr size_t kMaxWaiting = size_t{1} << 22;

 private:
  struct Waiting {
    uint32_t row;
    uint32_t column;
    uint32_t index;
  };
  // Waiting cells by their strings' indexes, kBucketBits of them a bucket;
  // the last bucket takes all beyond.
  static constexpr int kBucketBits = 12;
  static constexpr size_t kLastBucket = 4096;

  void Wait(const Waiting& w) {
    const size_t bucket = std::min<size_t>(w.index >> kBucketBits, kLastBucket);
    if (bucket >= waiting_.size()) waiting_.resize(bucket + 1);
    waiting_[bucket].push_back(w);
    if (++waiting_count_ > kMaxWaiting) PutWaiting();
  }

  void PutShared(uint32_t row, uint32_t column, uint32_t index) {
    if (strings_ == nullptr) {
      strings_ = &context_.strings.Get();
      sink_.KeepStore(strings_->Store());
      // From here on every string is looked up in the whole table: the
      // pieces' indexes go (their texts are the table's too).
      std::vector<StringsSoFar::Piece>().swap(pieces_);
      std::vector<size_t>().swap(piece_ends_);
    }
    // The one-pass reading names the cell; this only has to fail.
    if (index >= strings_->size()) {
      throw ReadError(ReadProblem::kDamaged,
                      part_ + " 引用了不存在的共享字符串");
    }
    sink_.PutStoredText(row, column, strings_->At(index));
  }

  // Requires index < read_so_far_.
  void PutSharedSoFar(uint32_t row, uint32_t column, uint32_t index) {
    const size_t piece = static_cast<size_t>(
        std::upper_bound(piece_ends_.begin(), piece_ends_.end(), index) -
        piece_ends_.begin());
    const size_t first = piece == 0 ? 0 : piece_ends_[piece - 1];
    sink_.PutStoredText(row, column, pieces_[piece]->At(index - first));
  }

  // Puts the waiting cells whose strings have been read, bucket by bucket.
  void PutReadSoFar() {
    if (context_.so_far == nullptr) return;
    const size_t had = pieces_.size();
    context_.so_far->Update(pieces_);
    for (size_t i = had; i < pieces_.size(); ++i) {
      read_so_far_ += pieces_[i]->size();
      piece_ends_.push_back(read_so_far_);
      sink_.KeepStore(pieces_[i]->Store());
    }
    while (next_bucket_ < waiting_.size() && next_bucket_ < kLastBucket &&
           ((next_bucket_ + 1) << kBucketBits) <= read_so_far_) {
      for (const Waiting& w : waiting_[next_bucket_]) {
        PutSharedSoFar(w.row, w.column, w.index);
      }
      waiting_count_ -= waiting_[next_bucket_].size();
      std::vector<Waiting>().swap(waiting_[next_bucket_]);
      ++next_bucket_;
    }
  }

  void PutWaiting() {
    for (std::vector<Waiting>& bucket : waiting_) {
      for (const Waiting& w : bucket) PutShared(w.row, w.column, w.index);
      std::vector<Waiting>().swap(bucket);
    }
    waiting_count_ = 0;
  }

  CellSink& sink_;
  const std::string& part_;
  const SheetContext& context_;
  const SharedStrings* strings_ = nullptr;  // once all read
  // The strings of the runs read so far (context_.so_far), where each
  // run's end, and how many in all.
  std::vector<StringsSoFar::Piece> pieces_;
  std::vector<size_t> piece_ends_;
  size_t read_so_far_ = 0;
  uint32_t base_ = 0;  // the number of the row before the next run
  uint32_t last_row_ = 0;
  uint32_t last_column_ = 0;
  std::vector<std::vector<Waiting>> waiting_;
  size_t waiting_count_ = 0;
  size_t next_bucket_ = 0;  // buckets before it are put
};

}  // namespace

void ReadWorksheet(const ZipArchive& zip, const std::string& part,
                   const SheetContext& context, CellSink& sink) {
  if (WorthRuns(zip.DeclaredSize(part))) {
    try {
      RunTaker taker(sink, part, context);
      ParseInRuns<RowRun>(
          [&](const std::function<void(std::string_view)>& take) {
            zip.ReadChunks(part, take);
          },
          part, PartRules(), "sheetData", "row",
          [&](const std::string& run) {
            return ParseRowRun(run, part, context);
          },
          [&](RowRun run) { taker.Take(std::move(run)); });
      taker.Finish();
      return;
    } catch (const CannotCut&) {
    } catch (const ReadError&) {
    } catch (const std::bad_alloc&) {
      // The one pass needs less memory than the runs under way.
    }
  }
  // The one pass also redelivers the cells the runs delivered; a later
  // value for a cell replaces the earlier one, so the sink ends the same.
  ReadWorksheetSequentially(zip, part, context, sink);
}

void ReadWorksheetSequentially(const ZipArchive& zip, const std::string& part,
                               const SheetContext& context, CellSink& sink) {
  const auto read = [&](bool fast) {
    SinkOutput out(sink);
    SheetHandler handler(part, context, out, false);
    if (fast) {
      ScanPart(zip, part, handler);
    } else {
      ParsePart(zip, part, handler);
    }
  };
  ScanOrParse([&] { read(true); }, [&] { read(false); });
}

RowRun ParseRowRun(std::string_view rows, const std::string& part,
                   const SheetContext& context) {
  RowRun run;
  const auto read = [&](bool fast) {
    run.cells.clear();
    RunOutput out(run.cells);
    SheetHandler handler(part, context, out, true);
    if (fast) {
      ScanXml(rows, handler);
    } else {
      ParseXml(rows, part, handler);
    }
    run.last_row = handler.last_row();
    run.last_row_relative = handler.last_row_relative();
  };
  // A run never waits for the shared strings on a worker, where the
  // workers that would read them could all be waiting too: its taker
  // looks them up.
  ScanOrParse([&] { read(true); }, [&] { read(false); });
  return run;
}

void ReadWorksheetXml(std::string_view xml, const std::string& part,
                      const SheetContext& context, CellSink& sink, bool scanned,
                      size_t piece) {
  SinkOutput out(sink);
  SheetHandler handler(part, context, out, false);
  if (scanned) {
    ScanXml(xml, handler, piece);
  } else {
    ParseXml(xml, part, handler);
  }
}

base::Task<SharedStrings> ReadyStrings(SharedStrings strings) {
  return base::Task<SharedStrings>::Done(std::move(strings));
}

std::string ColumnName(uint32_t column) {
  std::string name;
  while (column > 0) {
    name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    column = (column - 1) / 26;
  }
  return name;
}

}  // namespace importer::xlsx
