#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conversion/record_table.h"
#include "import/cells/cell_sink.h"
#include "import/import_result.h"

namespace importer {

// Number of worksheet columns the record table takes.
inline constexpr int kTableColumns = 15;

// The memory the cells of columns 1..15 may take: their texts (replaced
// ones too), the blocks of the rows they stand in, and what the grid keeps
// of each beside (an error value, a cell read from a long number). A real
// table of a million records takes about 450 MB of it, and no file,
// however crafted, takes more.
inline constexpr size_t kTextBudgetBytes = size_t{512} << 20;

// The memory the kept texts of cells past the 15th column may take, each
// cell counted with kUnreadCellBytes more for its keeping.
inline constexpr size_t kUnreadTextBytes = size_t{64} << 20;
inline constexpr size_t kUnreadCellBytes = 64;

// A CellSink that keeps the sheet text of columns 1..15 and remembers error
// values, which fail only if the import reads them. Of the cells past the
// 15th column and of the other sheets it keeps only what the notices tell:
// counts, first cells and names.
class SheetGrid : public CellSink {
 public:
  // `text_budget`: kTextBudgetBytes, or less for a test.
  explicit SheetGrid(size_t text_budget = kTextBudgetBytes)
      : text_budget_(text_budget) {}

  void Put(uint32_t row, uint32_t column, CellValue value) override;
  void PutStoredText(uint32_t row, uint32_t column,
                     std::string_view text) override;
  void KeepStore(base::TextStore store) override;
  void SheetRead(std::string_view name, bool hidden) override;
  void OtherSheetWithData(std::string_view name, bool hidden, uint32_t row,
                          uint32_t column) override;
  void TextCutShort(uint32_t row, uint32_t column) override;
  void FormatCutShort(std::string_view code) override;

  // The sheet read was chosen instead of the first: the notices say so.
  void SetSheetChosen(bool chosen) { sheet_chosen_ = chosen; }
  void WorkbookProperty(std::string_view name, std::string_view value) override;

  // The record table by the row scan and copy: the filled rows that follow
  // one another from row 1 on, 15 columns; with the notices of what was not
  // read and the cells read from long numbers. Throws ImportFailure with the
  // error-value message, and a notice naming the cell, when a cell it reads
  // holds an error value.
  ImportResult TakeResult() &&;
  // The table alone.
  conversion::RecordTable TakeTable() && {
    return std::move(*this).TakeResult().table;
  }

 private:
  // The cell at (row, column), made room for; nullptr when the cell is
  // outside the table's columns, or when it is to be emptied and its rows
  // hold nothing, so nothing needs doing. Throws for a position beyond any
  // worksheet's.
  std::string_view* Slot(uint32_t row, uint32_t column, bool empty);
  void NoteOutsideColumns(uint32_t row, uint32_t column);
  // Keeps the text of a cell past the 15th column for the result's unread
  // cells, within kMaxUnreadRows rows and kUnreadTextBytes.
  void KeepOutside(uint32_t row, uint32_t column, std::string_view text);
  std::vector<conversion::UnreadCell> UnreadCells(uint32_t filled) const;
  std::string_view TextAt(uint32_t row, uint32_t column) const;
  bool IsFilled(uint32_t row) const;
  // Counts `bytes` against the budget; throws ReadError(kTooLarge) beyond
  // it.
  void Spend(size_t bytes);
  bool IsLongNumber(uint32_t row, uint32_t column) const;
  void ThrowIfError(uint32_t row, uint32_t column) const;
  void AddRowsNotRead(uint32_t filled,
                      std::vector<conversion::Notice>& notices) const;
  void AddColumnsNotRead(std::vector<conversion::Notice>& notices) const;
  void AddSheets(std::vector<conversion::Notice>& notices) const;
  void AddDamage(std::vector<conversion::Notice>& notices) const;

  conversion::RecordTableBuilder table_{kTableColumns};
  // The last row a cell of the table's columns was given text in: no row
  // below it holds any.
  uint32_t last_table_row_ = 0;
  // Cells holding error values, with the error's name.
  std::map<std::pair<uint32_t, uint32_t>, std::string> errors_;
  // Cells of the table's columns read from numbers of 10^15 or more: for
  // row r, at r - 1, one bit a column (bit 0 for column 1).
  std::vector<uint16_t> long_numbers_;
  // Past the 15th column: for each column from the 16th, how many cells
  // hold data and the first row that does; and which rows hold such data,
  // one bit a row.
  struct OutsideColumn {
    uint32_t cells = 0;
    uint32_t first_row = 0;
  };
  std::vector<OutsideColumn> outside_columns_;
  std::vector<uint64_t> rows_with_outside_data_;
  // The texts of cells past the 15th column, of the first rows that have
  // any; with the cells of each row and the memory they take.
  std::map<std::pair<uint32_t, uint32_t>, std::string> outside_texts_;
  std::map<uint32_t, uint32_t> outside_rows_;
  size_t outside_bytes_ = 0;
  // The sheets the workbook's writer added (a workbook of this system's):
  // no other sheets of data.
  std::set<std::string, std::less<>> own_sheets_;
  // The sheet read and the other worksheets with data.
  bool sheet_told_ = false;
  bool sheet_chosen_ = false;
  std::string sheet_name_;
  bool sheet_hidden_ = false;
  struct OtherSheet {
    std::string name;
    bool hidden;
    uint32_t row;
    uint32_t column;
  };
  std::vector<OtherSheet> other_sheets_;
  // Damage read past: the cells whose text was cut short and the format
  // codes cut short, as many as a notice lists, and how many more.
  std::vector<conversion::SheetCell> cut_texts_;
  size_t more_cut_texts_ = 0;
  std::vector<std::string> cut_formats_;
  size_t more_cut_formats_ = 0;
  const size_t text_budget_;
  size_t text_bytes_ = 0;  // texts put so far (replaced ones too)
};

}  // namespace importer
