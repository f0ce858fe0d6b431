#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/huge_pages.h"
#include "base/text_arena.h"

namespace conversion {

// The record table: a grid of text cells addressed by 0-based column and row
// index. Row 0 holds the worksheet's heading row; rows 1.. are records.
// Cells are views stored row by row in blocks of kBlockRows rows; the text
// they view lives in stores the table keeps (a reader's string table, an
// arena of copies), so a large table is handed over without copying its
// text and empty blocks cost nothing.
class RecordTable {
 public:
  // A block of 15 columns fills one 2 MB page.
  static constexpr int kBlockRows = 8192;
  // The cells of kBlockRows rows (fewer in the last block), row by row; an
  // empty block stands for rows of empty cells.
  using Block = std::vector<std::string_view,
                            base::LargeBufferAllocator<std::string_view>>;

  // The table of a new window: 1 column by 1 row, the cell empty.
  RecordTable() : RecordTable(1, 1) {}
  // A table of `rows` by `columns` empty cells (each at least 1).
  RecordTable(int rows, int columns);

  RecordTable(RecordTable&&) noexcept = default;
  RecordTable& operator=(RecordTable&&) noexcept = default;
  // A copy shares the stores, which are never written again, and copies
  // what it is given later into an arena of its own.
  RecordTable(const RecordTable& other);
  RecordTable& operator=(const RecordTable& other);

  int RowCount() const { return rows_; }
  int ColumnCount() const { return columns_; }

  // The text of cell (column, row); empty outside the table. The view is
  // valid as long as the table (or a copy of it) lives.
  std::string_view Cell(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return {};
    const Block& block = blocks_[static_cast<size_t>(row) / kBlockRows];
    if (block.empty()) return {};
    return block[static_cast<size_t>(row % kBlockRows) * columns_ + column];
  }
  // Sets a cell to a copy of `text`.
  void SetCell(int column, int row, std::string_view text);

 private:
  friend class RecordTableBuilder;
  // A table over `blocks`, whose views point into `stores`: block i holds
  // rows i * kBlockRows on, each block either empty or of (its rows) *
  // columns cells; missing blocks are empty.
  RecordTable(int rows, int columns, std::vector<Block> blocks,
              std::vector<base::TextStore> stores);
  size_t BlockCells(size_t block) const;

  int rows_;
  int columns_;
  std::vector<Block> blocks_;
  std::vector<base::TextStore> stores_;
  base::TextArena arena_;  // copies made by SetCell
};

// Fills a record table of `columns` columns cell by cell, in any order,
// then hands it over without copying: the rows live in blocks that are
// made when a cell of theirs arrives, so a lone cell far down costs little.
class RecordTableBuilder {
 public:
  explicit RecordTableBuilder(int columns) : columns_(std::max(columns, 1)) {}

  // The cell (column, row), both 0-based, made room for. nullptr when
  // `empty` (the cell is to be emptied) and its rows hold nothing yet, so
  // nothing needs doing. `column` must be below the builder's columns.
  std::string_view* Slot(int column, size_t row, bool empty) {
    const size_t b = row / RecordTable::kBlockRows;
    if (b >= blocks_.size()) {
      if (empty) return nullptr;
      blocks_.resize(b + 1);
    }
    RecordTable::Block& block = blocks_[b];
    const size_t index = (row % RecordTable::kBlockRows) * columns_ + column;
    if (index >= block.size()) {
      if (empty) return nullptr;
      Grow(block, index);
    }
    return &block[index];
  }
  // The text of cell (column, row); empty when never set.
  std::string_view Cell(int column, size_t row) const {
    const size_t b = row / RecordTable::kBlockRows;
    if (b >= blocks_.size()) return {};
    const size_t index = (row % RecordTable::kBlockRows) * columns_ + column;
    return index < blocks_[b].size() ? blocks_[b][index] : std::string_view();
  }
  // The memory the cells of the rows made room for take.
  size_t BlockBytes() const { return block_bytes_; }
  // The rows the builder has made room for: every row from here on is
  // empty.
  size_t RowSpan() const {
    return blocks_.size() * static_cast<size_t>(RecordTable::kBlockRows);
  }
  // False when no cell of the block holding `row` was ever set, so all its
  // rows are empty.
  bool BlockHeld(size_t row) const {
    const size_t b = row / RecordTable::kBlockRows;
    return b < blocks_.size() && !blocks_[b].empty();
  }
  // A copy of `text` that lives as long as the table.
  std::string_view Copy(std::string_view text) { return arena_.Copy(text); }
  // Memory that views given to Slot point into, kept by the table.
  void KeepStore(base::TextStore store) { stores_.push_back(std::move(store)); }

  // The table of the first `rows` rows (at least 1); the rest go.
  RecordTable Build(int rows) &&;

 private:
  // Makes room in `block` for cell `index` and the rest of its row: a
  // block grows as its rows arrive, so a small sheet does not fill a whole
  // block of empty cells.
  void Grow(RecordTable::Block& block, size_t index);

  int columns_;
  size_t block_bytes_ = 0;
  std::vector<RecordTable::Block> blocks_;
  base::TextArena arena_;
  std::vector<base::TextStore> stores_;
};

}  // namespace conversion
