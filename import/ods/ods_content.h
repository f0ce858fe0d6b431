#pragma once

// The content document of an OpenDocument spreadsheet (content.xml, or a
// flat .fods file), read into rows of cell values. The .ods reader drives
// these pieces on several threads; see ods_reader.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "import/cells/cell_sink.h"
#include "import/cells/cell_value.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// A cell with content as read: its first column, how many columns it
// repeats over and its value.
struct PendingCell {
  uint64_t column;
  uint64_t repeat;
  CellValue value;
};

// One table:table-row as read: its cells with content, how often it
// repeats, and how many blanks its text:s elements added.
struct OdsRow {
  uint64_t repeat = 1;
  std::vector<PendingCell> cells;
  uint64_t spaces = 0;
};

// The cell styles whose number format shows a currency (a
// number:currency-style, or a number style with a currency symbol), as the
// styles before the spreadsheet body declare them.
class OdsCurrencyStyles {
 public:
  bool Has(std::string_view cell_style) const;

  // While reading the styles. Past kMaxStyles the rest are not kept.
  static constexpr size_t kMaxStyles = 100000;
  void AddCurrencyFormat(std::string name);
  void AddCellStyle(std::string name, std::string data_style,
                    std::string parent);
  // Once the styles are read: resolves each cell style's format, its own or
  // its parents'.
  void Resolve();

 private:
  struct CellStyle {
    std::string data_style;
    std::string parent;
  };
  std::vector<std::string> currency_formats_;
  std::vector<std::pair<std::string, CellStyle>> cell_styles_;
  std::vector<std::string> currency_cells_;  // sorted
};

class RowReceiver {
 public:
  virtual ~RowReceiver() = default;
  // `run` may be moved from.
  virtual void Row(OdsRow& run) = 0;
  // As CellSink's: the first table, and later tables that hold data.
  virtual void SheetRead(std::string_view /*name*/, bool /*hidden*/) {}
  virtual void OtherSheetWithData(std::string_view /*name*/, bool /*hidden*/,
                                  uint32_t /*row*/, uint32_t /*column*/) {}
};

// Places the rows of the first table in the worksheet, in document order:
// rows and cells repeated with content are copied, repeated empty ones only
// advance the position. Throws ReadError(kTooLarge) for content beyond the
// last row or column and when repetition (rows, columns, text:c) adds more
// than 128 MB beyond what the file spells out.
class RowEmitter : public RowReceiver {
 public:
  explicit RowEmitter(CellSink& sink) : sink_(sink) {}
  void Row(OdsRow& run) override;
  void SheetRead(std::string_view name, bool hidden) override {
    sink_.SheetRead(name, hidden);
  }
  void OtherSheetWithData(std::string_view name, bool hidden, uint32_t row,
                          uint32_t column) override {
    sink_.OtherSheetWithData(name, hidden, row, column);
  }
  // Whether any row has come.
  bool Delivered() const { return row_ > 1; }

 private:
  void Spend(uint64_t bytes);

  CellSink& sink_;
  uint64_t row_ = 1;  // the number of the next row
  uint64_t expansion_ = 0;
};

// One expat parser over a content document, fed piece by piece.
//   kDocument: the rows of the first table go to `rows`, with its name
//     (SheetRead); the tables after it are only looked into for their
//     first cell with a value (OtherSheetWithData).
//   kFindTable: reading ends at the first table's start tag, whose offset,
//     name and the namespaces in effect there it then tells.
//   kTablePiece: the pieces are direct children of a table (rows, columns,
//     row groups) wrapped in one element; their rows go to `rows`.
//   kStyles: a styles document (styles.xml), whose styles the content's
//     cells may name; reading keeps them for styles().
//   kOtherTables: the pieces are what follows the first table in the
//     spreadsheet, wrapped in one element; the tables among them are looked
//     into as kDocument does after its first table.
// A table is hidden when its automatic style says table:display="false";
// kFindTable and kDocument see those styles before the tables.
// Throws ReadError as XmlStream does, and kTooLarge for blanks beyond the
// expansion limit.
class OdsContentReader {
 public:
  enum class Mode { kDocument, kFindTable, kTablePiece, kStyles, kOtherTables };

  // kTablePiece: `styles` are those of the document's prologue (nullptr:
  // none). kDocument, kFindTable: those of styles.xml, which the
  // document's own add to. `scanned`: read by the fast scanner, Feed
  // throwing ScanRefused for what it leaves to expat (kDocument and
  // kTablePiece only).
  OdsContentReader(RowReceiver& rows, Mode mode, std::string part, bool utf8,
                   std::shared_ptr<const OdsCurrencyStyles> styles = nullptr,
                   bool scanned = false);
  ~OdsContentReader();
  OdsContentReader(const OdsContentReader&) = delete;
  OdsContentReader& operator=(const OdsContentReader&) = delete;

  // Returns false once reading has ended.
  bool Feed(std::string_view piece, bool last);
  // After the last piece: throws kNotWorkbook when the document held no
  // spreadsheet, kNoWorksheet when it held no table.
  void CheckFound() const;

  // kFindTable, once Feed returned false: where the table's start tag
  // begins in the document, and the namespace declarations then in effect
  // (prefix, URI), outermost first.
  std::optional<uint64_t> table_offset() const;
  // kFindTable, once Feed returned false: the styles read before the table;
  // kStyles, after the last piece: those of the styles document.
  std::shared_ptr<const OdsCurrencyStyles> styles() const;
  // kFindTable, once the table's start tag has come: its name and whether
  // its style hides it.
  const std::string& table_name() const;
  bool table_hidden() const;
  // True once the first table has ended: what follows only tells which
  // other tables hold data, and a failure there is no failure of the import.
  bool first_table_read() const;
  // kDocument: the table read is the one `choice` names; CheckFound throws
  // kNoSuchSheet, naming the tables there are, when none is.
  void set_sheet_choice(const SheetChoice& choice);
  // The table styles that hide their tables, as kFindTable saw them; a
  // kOtherTables reader, which sees no styles, is given them.
  const std::unordered_set<std::string>& hidden_table_styles() const;
  void set_hidden_table_styles(std::unordered_set<std::string> styles);
  std::vector<std::pair<std::string, std::string>> Bindings() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace importer
