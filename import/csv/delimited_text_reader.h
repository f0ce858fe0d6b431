#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/passed_bytes.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// Delimited text: UTF-8 (with or without BOM), UTF-16 with BOM, else GBK;
// comma- or tab-separated as the first line shows; every cell is text, and
// a NUL ends a cell's text. Reads the whole file `bytes` into `sink`; throws
// ReadError when it cannot: kNotWorkbook for text in neither encoding,
// kDamaged for a quote that never closes, kTooLarge for a cell beyond the
// last row or column, each naming the line.
// A text file holds one worksheet: `choice` naming another throws
// kNoSuchSheet.
// The file is read in order, and `passed`, when set, learns every few
// megabytes which of its bytes the reader is done with.
void ReadDelimitedText(std::string_view bytes, CellSink& sink,
                       const SheetChoice& choice = {},
                       const PassedBytes& passed = {});

}  // namespace importer
