/*
 * Tests the table and its builder at the points where storage changes hands: the edges of blocks,
 * the trimming in Build, the stores that keep text alive, and copies that share text but not
 * cells. Several tests destroy the source first and read afterwards, so a view left without its
 * store would show there.
 */
#include "conversion/record_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace conversion {
namespace {

TEST(RecordTableTest, NewTableIsOneEmptyCell) {
  const RecordTable t;
  EXPECT_EQ(t.RowCount(), 1);
  EXPECT_EQ(t.ColumnCount(), 1);
  EXPECT_EQ(t.Cell(0, 0), "");
}

TEST(RecordTableTest, CellsAcrossBlocksAndOutsideTheTable) {
  // Two full blocks and a third of five rows, so the last row lies in a short block.
  const int rows = RecordTable::kBlockRows * 2 + 5;
  RecordTable t(rows, 3);
  for (int r :
       {0, RecordTable::kBlockRows - 1, RecordTable::kBlockRows, rows - 1}) {
    t.SetCell(2, r, "r" + std::to_string(r));
  }
  t.SetCell(3, 0, "outside");
  t.SetCell(0, rows, "outside");
  EXPECT_EQ(t.Cell(2, 0), "r0");
  EXPECT_EQ(t.Cell(2, RecordTable::kBlockRows - 1),
            "r" + std::to_string(RecordTable::kBlockRows - 1));
  EXPECT_EQ(t.Cell(2, RecordTable::kBlockRows),
            "r" + std::to_string(RecordTable::kBlockRows));
  EXPECT_EQ(t.Cell(2, rows - 1), "r" + std::to_string(rows - 1));
  // This block is held because its first row was set, yet the cell itself never was; it must still
  // read as empty.
  EXPECT_EQ(t.Cell(1, RecordTable::kBlockRows + 7), "");
  EXPECT_EQ(t.Cell(3, 0), "");
  EXPECT_EQ(t.Cell(0, rows), "");
  EXPECT_EQ(t.Cell(-1, -1), "");
}

TEST(RecordTableTest, BuilderHandsOverItsRowsTrimmingTheLast) {
  RecordTableBuilder builder(2);
  for (size_t row = 0; row < 2 * RecordTable::kBlockRows; ++row) {
    for (int column = 0; column < 2; ++column)
      *builder.Slot(column, row, false) =
          row < RecordTable::kBlockRows ? "a" : "b";
  }
  // Asking to empty a cell in a block not yet reached returns nullptr and makes no room.
  EXPECT_EQ(builder.Slot(0, 3 * RecordTable::kBlockRows, true), nullptr);
  // Keeps one row of the second block, so that block is cut from 8192 rows to 1.
  const RecordTable t = std::move(builder).Build(RecordTable::kBlockRows + 1);
  EXPECT_EQ(t.RowCount(), RecordTable::kBlockRows + 1);
  EXPECT_EQ(t.Cell(1, RecordTable::kBlockRows - 1), "a");
  EXPECT_EQ(t.Cell(0, RecordTable::kBlockRows), "b");
  EXPECT_EQ(t.Cell(0, RecordTable::kBlockRows + 1), "");
}

TEST(RecordTableTest, KeepsTheStoresItsCellsView) {
  auto store = std::make_shared<std::string>("王小明");
  RecordTableBuilder builder(1);
  *builder.Slot(0, 0, false) = *store;
  *builder.Slot(0, 1, false) = *store;
  builder.KeepStore(store);
  // The weak pointer sees when the last owner of the text goes. After the reset below, only the
  // builder's store holds it, and Build moves that into the table.
  const std::weak_ptr<std::string> watch = store;
  store.reset();
  {
    const RecordTable t = std::move(builder).Build(2);
    EXPECT_FALSE(watch.expired());
    const RecordTable moved = t;
    EXPECT_EQ(moved.Cell(0, 1), "王小明");
  }
  // Both tables are gone and the builder gave its stores away, so nothing may still own the text.
  EXPECT_TRUE(watch.expired());
}

TEST(RecordTableTest, CopiesKeepTheirOwnCellsAndOutliveTheOriginal) {
  auto original = std::make_unique<RecordTable>(3, 2);
  original->SetCell(0, 0, std::string(40, 'a'));
  RecordTable copy = *original;
  copy.SetCell(1, 0, "copy");
  original->SetCell(1, 1, "original");
  // Each table was changed after the copy, and neither change may show in the other.
  EXPECT_EQ(original->Cell(1, 0), "");
  EXPECT_EQ(copy.Cell(1, 1), "");
  original.reset();
  EXPECT_EQ(copy.Cell(0, 0), std::string(40, 'a'));
  EXPECT_EQ(copy.Cell(1, 0), "copy");
  // Many cells and long texts go into more than one chunk; each stays whole.
  for (int i = 0; i < 2000; ++i)
    copy.SetCell(i % 2, i % 3, std::string(i, 'x'));
  // Cell (1, 1) is written when i leaves 1 on division by 6; the last such i below 2000 is 1999,
  // so the longest text is the one expected.
  EXPECT_EQ(copy.Cell(1, 1), std::string(1999, 'x'));
  RecordTable assigned;
  assigned = copy;
  // Writing to the source after the assignment must leave the assigned table's view and its text
  // as they were.
  copy.SetCell(1, 1, "changed");
  EXPECT_EQ(assigned.Cell(1, 1), std::string(1999, 'x'));
}

}  // namespace
}  // namespace conversion
