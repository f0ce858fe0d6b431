#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// OpenDocument spreadsheets (.ods): reads the first table of the whole file
// `bytes` into `sink`, or the one `choice` names. Throws ReadError when it
// cannot, kNotWorkbook for a zip file that is no such package.
void ReadOds(std::string_view bytes, CellSink& sink,
             const SheetChoice& choice = {});

}  // namespace importer
