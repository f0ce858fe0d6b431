#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"

namespace importer {

// Reads the first worksheet of a BIFF5 or BIFF8 workbook stream (the
// "Workbook" or "Book" stream, already decrypted) into `sink`. Throws
// ReadError: kTooOld for BIFF2..4, kNoWorksheet, kDamaged with the record
// and offset, kEncrypted for a FILEPASS it was not given decrypted.
void ReadBiffWorkbook(std::string_view stream, CellSink& sink);

}  // namespace importer
