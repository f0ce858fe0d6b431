#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/passed_bytes.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// OpenDocument spreadsheets (.ods): reads the first table of the whole file
// `bytes` into `sink`, or the one `choice` names. Throws ReadError when it
// cannot, kNotWorkbook for a zip file that is no such package.
void ReadOds(std::string_view bytes, CellSink& sink,
             const SheetChoice& choice = {});

// True when a markup document's root element is office:document (a flat
// OpenDocument file, .fods).
bool LooksLikeFlatOds(std::string_view bytes);

// Flat OpenDocument files: reads the first table of the whole document
// `bytes` (or the one `choice` names), in the encoding it declares (UTF-8
// without one), into `sink`. Throws ReadError as ReadOds does. The
// document is read in order: `passed` learns of the bytes behind.
void ReadFlatOds(std::string_view bytes, CellSink& sink,
                 const SheetChoice& choice = {},
                 const PassedBytes& passed = {});

}  // namespace importer
