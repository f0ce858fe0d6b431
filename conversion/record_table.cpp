/*
 * Keeps the cell blocks of a record table and the text stores their views point into consistent
 * while a table is built, copied or changed. RecordTableBuilder grows blocks as cells arrive, and
 * Build moves them into a RecordTable, whose constructor fits them to the final row count.
 */
#include "conversion/record_table.h"

#include <algorithm>

namespace conversion {

RecordTable::RecordTable(int rows, int columns)
    : RecordTable(rows, columns, std::vector<Block>(),
                  std::vector<base::TextStore>()) {}

RecordTable::RecordTable(int rows, int columns, std::vector<Block> blocks,
                         std::vector<base::TextStore> stores)
    : rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      blocks_(std::move(blocks)),
      stores_(std::move(stores)) {
  // Rounds up, so 8193 rows take two blocks.
  blocks_.resize((static_cast<size_t>(rows_) + kBlockRows - 1) / kBlockRows);
  for (size_t b = 0; b < blocks_.size(); ++b) {
    // Cell and SetCell index a non-empty block without checking its size, so one the builder left
    // short, or too long for the rows kept, is resized here.
    if (!blocks_[b].empty()) blocks_[b].resize(BlockCells(b));
  }
}

RecordTable::RecordTable(const RecordTable& other)
    : rows_(other.rows_),
      columns_(other.columns_),
      blocks_(other.blocks_),
      stores_(other.stores_) {
  // The copied views may point into the other table's arena, so its stores are kept here too;
  // arena_ itself starts out new.
  const std::vector<base::TextStore>& copies = other.arena_.Stores();
  stores_.insert(stores_.end(), copies.begin(), copies.end());
}

RecordTable& RecordTable::operator=(const RecordTable& other) {
  if (this != &other) *this = RecordTable(other);
  return *this;
}

// The block must start below rows_, or the subtraction wraps. With 10000 rows, block 1 has 10000 -
// 8192 = 1808 rows.
size_t RecordTable::BlockCells(size_t block) const {
  const size_t first_row = block * kBlockRows;
  const size_t block_rows =
      std::min<size_t>(kBlockRows, static_cast<size_t>(rows_) - first_row);
  return block_rows * static_cast<size_t>(columns_);
}

void RecordTable::SetCell(int column, int row, std::string_view text) {
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return;
  const size_t b = static_cast<size_t>(row) / kBlockRows;
  Block& block = blocks_[b];
  if (block.empty()) {
    // An absent block already reads as empty cells, so clearing one allocates nothing.
    if (text.empty()) return;
    block.resize(BlockCells(b));
  }
  block[static_cast<size_t>(row % kBlockRows) * columns_ + column] =
      arena_.Copy(text);
}

void RecordTableBuilder::Grow(RecordTable::Block& block, size_t index) {
  const size_t columns = static_cast<size_t>(columns_);
  const size_t full = static_cast<size_t>(RecordTable::kBlockRows) * columns;
  const size_t rows_needed = index / columns + 1;
  // Sizes are whole rows. With 15 columns, row 300 in an empty block asks for 301 * 15 = 4515
  // cells, above the 256-row minimum of 3840; row 301 then doubles that to 9030.
  size_t cells = std::max(
      {rows_needed * columns, 2 * block.size(), size_t{256} * columns});
  cells = std::min(cells, full);
  // Must precede the resize, since it needs the old size.
  block_bytes_ += (cells - block.size()) * sizeof(std::string_view);
  block.resize(cells);
}

RecordTable RecordTableBuilder::Build(int rows) && {
  rows = std::max(rows, 1);
  blocks_.resize((static_cast<size_t>(rows) + RecordTable::kBlockRows - 1) /
                 RecordTable::kBlockRows);
  const std::vector<base::TextStore>& copies = arena_.Stores();
  stores_.insert(stores_.end(), copies.begin(), copies.end());
  return RecordTable(rows, columns_, std::move(blocks_), std::move(stores_));
}

}  // namespace conversion
