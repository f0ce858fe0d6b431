#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conversion/record_table.h"
#include "import/cells/cell_sink.h"

namespace importer {

// Number of worksheet columns the record table takes.
inline constexpr int kTableColumns = 15;

// The memory the texts of columns 1..15 and their cells may take, so that
// no file of a few records, however crafted, takes more than a real one of
// a million: beyond kRecordsBeforeGrowth filled rows each further one may
// bring kTextPerLaterRecord more.
inline constexpr size_t kTextBudgetBytes = size_t{320} << 20;
inline constexpr uint32_t kRecordsBeforeGrowth = 65535;
inline constexpr size_t kTextPerLaterRecord = 4096;

// A CellSink that keeps the sheet text of columns 1..15 and remembers error
// values, which fail only if the import reads them.
class SheetGrid : public CellSink {
 public:
  void Put(uint32_t row, uint32_t column, CellValue value) override;
  void PutStoredText(uint32_t row, uint32_t column,
                     std::string_view text) override;
  void KeepStore(base::TextStore store) override;

  // The record table by the row scan and copy: the filled rows that follow
  // one another from row 1 on, 15 columns. Throws base::Failure with the
  // error-value message when a cell it reads holds an error value.
  conversion::RecordTable TakeTable() &&;

 private:
  // The cell at (row, column), made room for; nullptr when the cell is
  // outside the table's columns, or when it is to be emptied and its rows
  // hold nothing, so nothing needs doing. Throws for a position beyond any
  // worksheet's.
  std::string_view* Slot(uint32_t row, uint32_t column, bool empty);
  std::string_view TextAt(uint32_t row, uint32_t column) const;
  bool IsFilled(uint32_t row) const;
  // Counts `bytes` of text put at `row` against the budget; throws
  // ReadError(kTooLarge) beyond it.
  void Spend(size_t bytes, uint32_t row, uint32_t column);
  void ThrowIfError(uint32_t row, uint32_t column) const;

  conversion::RecordTableBuilder table_{kTableColumns};
  std::set<std::pair<uint32_t, uint32_t>>
      errors_;  // cells holding error values
  size_t text_bytes_ = 0;  // texts put so far (replaced ones too), blocks
  uint32_t filled_ = 0;    // rows 1..filled_ seen filled so far
};

}  // namespace importer
