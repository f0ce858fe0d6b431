#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"

namespace importer {

// OpenDocument spreadsheets (.ods): reads the first table of the whole file
// `bytes` into `sink`. Throws ReadError when it cannot, kNotWorkbook for a
// zip file that is no such package.
void ReadOds(std::string_view bytes, CellSink& sink);

}  // namespace importer
