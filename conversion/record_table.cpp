#include "conversion/record_table.h"

#include <algorithm>
#include <cstdlib>

namespace conversion {
namespace {
const std::string kEmpty;
}

RecordTable::RecordTable(int rows, int columns)
    : rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      cells_(static_cast<size_t>(rows_) * static_cast<size_t>(columns_)) {}

RecordTable::RecordTable(int rows, int columns, std::vector<std::string> cells)
    : rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      cells_(std::move(cells)) {
  cells_.resize(static_cast<size_t>(rows_) * static_cast<size_t>(columns_));
}

const std::string& RecordTable::Cell(int column, int row) const {
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return kEmpty;
  return cells_[static_cast<size_t>(row) * columns_ + column];
}

void RecordTable::SetCell(int column, int row, std::string text) {
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return;
  cells_[static_cast<size_t>(row) * columns_ + column] = std::move(text);
}

}  // namespace conversion
