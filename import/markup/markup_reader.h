#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"

namespace importer {

// Markup: an HTML page's first table, an XML Spreadsheet 2003 document or a
// flat OpenDocument file, read from the whole file `bytes` into `sink`.
// Throws ReadError when it cannot, kNotWorkbook for markup that is neither.
void ReadMarkup(std::string_view bytes, CellSink& sink);

}  // namespace importer
