#pragma once

#include <string>
#include <utility>
#include <vector>

namespace conversion {

// The record table: a grid of text cells addressed by 0-based column and row
// index. Row 0 holds the worksheet's heading row; rows 1.. are records.
// Cells are stored row by row.
class RecordTable {
 public:
  // The table of a new window: 1 column by 1 row, the cell empty.
  RecordTable() : RecordTable(1, 1) {}
  // A table of `rows` by `columns` empty cells (each at least 1).
  RecordTable(int rows, int columns);
  // A table over `cells`, row by row; `cells.size()` must be rows * columns.
  RecordTable(int rows, int columns, std::vector<std::string> cells);

  int RowCount() const { return rows_; }
  int ColumnCount() const { return columns_; }

  // The text of cell (column, row); empty outside the table.
  const std::string& Cell(int column, int row) const;
  void SetCell(int column, int row, std::string text);

 private:
  int rows_;
  int columns_;
  std::vector<std::string> cells_;
};

}  // namespace conversion
