#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_arena.h"
#include "import/cells/cell_value.h"

namespace importer {

// Largest row and column numbers a worksheet may have.
inline constexpr uint32_t kMaxRows = 1048576;
inline constexpr uint32_t kMaxColumns = 16384;

// Where a reader delivers the cells of the first worksheet. Row and column
// are 1-based; a later value for the same cell replaces an earlier one;
// cells may come in any order. A reader need not deliver empty cells.
class CellSink {
 public:
  virtual ~CellSink() = default;
  virtual void Put(uint32_t row, uint32_t column, CellValue value) = 0;

  // A text cell whose text lives in a store the reader handed over with
  // KeepStore: a sink that keeps the store may keep the view, uncopied.
  virtual void PutStoredText(uint32_t row, uint32_t column,
                             std::string_view text) {
    Put(row, column, CellValue::Text(std::string(text)));
  }
  // Memory that views given to PutStoredText point into.
  virtual void KeepStore(base::TextStore /*store*/) {}

  // What the workbook holds besides the cells delivered, for telling the
  // operator what was not read; a reader tells what its format has. The
  // sheet whose cells are delivered: its name and whether it is hidden.
  // It comes before any OtherSheetWithData; a reader that reads the file
  // again tells it again, and what it told of other sheets goes.
  virtual void SheetRead(std::string_view /*name*/, bool /*hidden*/) {}
  // Another worksheet that holds data, with the first cell with data the
  // reader met in it. A reader looks no further into that sheet than that
  // cell, and a sheet it cannot look into counts as holding none.
  virtual void OtherSheetWithData(std::string_view /*name*/, bool /*hidden*/,
                                  uint32_t /*row*/, uint32_t /*column*/) {}

  // Damage in the file that the reader read past, for telling the operator.
  // A text cell whose record ends before its text does: the characters
  // there were delivered.
  virtual void TextCutShort(uint32_t /*row*/, uint32_t /*column*/) {}
  // A number format whose code ends with its record: `code` is the part
  // there, which the cells using the format were read by.
  virtual void FormatCutShort(std::string_view /*code*/) {}

  // A custom document property of the workbook with a text value, for
  // knowing a workbook by what wrote it; a reader tells what its format
  // has, before the sheets.
  virtual void WorkbookProperty(std::string_view /*name*/,
                                std::string_view /*value*/) {}
};

}  // namespace importer
