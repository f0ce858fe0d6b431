#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/passed_bytes.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// Markup: an HTML page's first table or an XML Spreadsheet 2003 document,
// read from the whole file `bytes` into `sink` (a flat OpenDocument file
// goes to the OpenDocument reader, import/ods/ods_reader.h).
// Throws ReadError when it cannot, kNotWorkbook for markup that is neither.
// `choice` picks another worksheet (a web page: another table). The file
// is gone through in order: `passed` learns of the bytes behind.
void ReadMarkup(std::string_view bytes, CellSink& sink,
                const SheetChoice& choice = {}, const PassedBytes& passed = {});

}  // namespace importer
