#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/sheet_choice.h"
#include "import/xls/biff_records.h"

namespace importer {

// Reads the first worksheet of a BIFF5 or BIFF8 workbook stream (the
// "Workbook" or "Book" stream, already decrypted) into `sink`. Throws
// ReadError: kTooOld for BIFF2..4, kNoWorksheet, kDamaged with the record
// and offset, kEncrypted for a FILEPASS it was not given decrypted.
// `choice` picks another worksheet instead (kNoSuchSheet when there is none).
void ReadBiffWorkbook(std::string_view stream, CellSink& sink,
                      const SheetChoice& choice = {});
// The same for a stream in pieces.
void ReadBiffWorkbook(const BiffStream& stream, CellSink& sink,
                      const SheetChoice& choice = {});

}  // namespace importer
