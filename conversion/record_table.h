#pragma once

#include <string>
#include <utility>
#include <vector>

namespace conversion {

// The record table: a grid of text cells addressed by 0-based column and row
// index. Row 0 holds the worksheet's heading row; rows 1.. are records.
// Cells are stored row by row in blocks of kBlockRows rows, so a large
// table is handed over without copying and empty blocks cost nothing.
class RecordTable {
 public:
  static constexpr int kBlockRows = 4096;
  // The cells of kBlockRows rows (fewer in the last block), row by row; an
  // empty block stands for rows of empty cells.
  using Block = std::vector<std::string>;

  // The table of a new window: 1 column by 1 row, the cell empty.
  RecordTable() : RecordTable(1, 1) {}
  // A table of `rows` by `columns` empty cells (each at least 1).
  RecordTable(int rows, int columns);
  // A table over `blocks`: block i holds rows i * kBlockRows on, each block
  // either empty or of (its rows) * columns cells; missing blocks are empty.
  RecordTable(int rows, int columns, std::vector<Block> blocks);

  int RowCount() const { return rows_; }
  int ColumnCount() const { return columns_; }

  // The text of cell (column, row); empty outside the table.
  const std::string& Cell(int column, int row) const;
  void SetCell(int column, int row, std::string text);

 private:
  size_t BlockCells(size_t block) const;

  int rows_;
  int columns_;
  std::vector<Block> blocks_;
};

}  // namespace conversion
