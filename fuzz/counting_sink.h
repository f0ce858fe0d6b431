#pragma once

#include <cstddef>
#include <cstdint>

#include "import/cells/cell_sink.h"
#include "import/cells/sheet_text.h"

namespace fuzzing {

// A sink that turns every value into its sheet text, as the import does, and
// keeps only a count, so the fuzz targets exercise the text rules too.
class CountingSink : public importer::CellSink {
 public:
  void Put(uint32_t row, uint32_t column, importer::CellValue value) override {
    cells_ += row + column;
    if (value.kind != importer::CellKind::kError) {
      cells_ += importer::SheetText(value).size();
    }
  }

  size_t cells() const { return cells_; }

 private:
  size_t cells_ = 0;
};

}  // namespace fuzzing
