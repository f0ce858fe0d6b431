#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"

namespace importer {

// Delimited text: UTF-8 (with or without BOM), UTF-16 with BOM, else GBK;
// comma- or tab-separated as the first line shows; every cell is text.
// Reads the whole file `bytes` into `sink`; throws ReadError when it cannot.
void ReadDelimitedText(std::string_view bytes, CellSink& sink);

}  // namespace importer
