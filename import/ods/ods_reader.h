#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"

namespace importer {

// OpenDocument spreadsheets (.ods): reads the first table of the whole file
// `bytes` into `sink`. Throws ReadError when it cannot, kNotWorkbook for a
// zip file that is no such package.
void ReadOds(std::string_view bytes, CellSink& sink);

// True when a markup document's root element is office:document (a flat
// OpenDocument file, .fods).
bool LooksLikeFlatOds(std::string_view bytes);

// Flat OpenDocument files: reads the first table of the whole document
// `bytes`, in the encoding it declares (UTF-8 without one), into `sink`.
// Throws ReadError as ReadOds does.
void ReadFlatOds(std::string_view bytes, CellSink& sink);

}  // namespace importer
