#include "conversion/record_table.h"

#include <gtest/gtest.h>

namespace conversion {
namespace {

TEST(RecordTableTest, NewTableIsOneEmptyCell) {
  const RecordTable t;
  EXPECT_EQ(t.RowCount(), 1);
  EXPECT_EQ(t.ColumnCount(), 1);
  EXPECT_EQ(t.Cell(0, 0), "");
}

TEST(RecordTableTest, CellsAcrossBlocksAndOutsideTheTable) {
  const int rows = RecordTable::kBlockRows * 2 + 5;
  RecordTable t(rows, 3);
  for (int r : {0, RecordTable::kBlockRows - 1, RecordTable::kBlockRows, rows - 1}) {
    t.SetCell(2, r, "r" + std::to_string(r));
  }
  t.SetCell(3, 0, "outside");
  t.SetCell(0, rows, "outside");
  EXPECT_EQ(t.Cell(2, 0), "r0");
  EXPECT_EQ(t.Cell(2, RecordTable::kBlockRows - 1), "r4095");
  EXPECT_EQ(t.Cell(2, RecordTable::kBlockRows), "r4096");
  EXPECT_EQ(t.Cell(2, rows - 1), "r" + std::to_string(rows - 1));
  EXPECT_EQ(t.Cell(1, RecordTable::kBlockRows + 7), "");
  EXPECT_EQ(t.Cell(3, 0), "");
  EXPECT_EQ(t.Cell(0, rows), "");
  EXPECT_EQ(t.Cell(-1, -1), "");
}

TEST(RecordTableTest, TakesOverBlocksTrimmingTheLast) {
  std::vector<RecordTable::Block> blocks(2);
  blocks[0].assign(RecordTable::kBlockRows * 2, "a");
  blocks[1].assign(RecordTable::kBlockRows * 2, "b");
  const RecordTable t(RecordTable::kBlockRows + 1, 2, std::move(blocks));
  EXPECT_EQ(t.Cell(1, RecordTable::kBlockRows - 1), "a");
  EXPECT_EQ(t.Cell(0, RecordTable::kBlockRows), "b");
  EXPECT_EQ(t.Cell(0, RecordTable::kBlockRows + 1), "");
}

}  // namespace
}  // namespace conversion
