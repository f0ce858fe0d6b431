#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// OLE2 compound files (.xls BIFF5/BIFF8, .et) and bare BIFF streams.
// Reads the first worksheet of the whole file `bytes` into `sink`, or the
// one `choice` names, and throws ReadError when it cannot.
void ReadXls(std::string_view bytes, CellSink& sink,
             const SheetChoice& choice = {});

}  // namespace importer
