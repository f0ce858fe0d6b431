#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// Office Open XML packages (.xlsx, .xlsm): reads the first worksheet of
// the whole file `bytes` into `sink`, or the one `choice` names. Throws
// ReadError when it cannot, kNotWorkbook for a zip file that is no such
// package.
void ReadXlsx(std::string_view bytes, CellSink& sink,
              const SheetChoice& choice = {});

}  // namespace importer
