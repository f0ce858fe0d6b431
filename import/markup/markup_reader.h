#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// Markup: an HTML page's first table, an XML Spreadsheet 2003 document or a
// flat OpenDocument file, read from the whole file `bytes` into `sink`.
// Throws ReadError when it cannot, kNotWorkbook for markup that is neither.
// `choice` picks another worksheet (a web page: another table).
void ReadMarkup(std::string_view bytes, CellSink& sink,
                const SheetChoice& choice = {});

}  // namespace importer
