#pragma once

#include <string_view>

#include "import/cell_sink.h"

namespace importer {

// The readers, one per file format. Each reads the first worksheet of the
// whole file `bytes` into `sink` and throws ReadError when it cannot.

// OLE2 compound files (.xls BIFF5/BIFF8, .et) and bare BIFF streams.
void ReadXls(std::string_view bytes, CellSink& sink);
// Office Open XML packages (.xlsx, .xlsm). Throws kNotWorkbook for a zip
// file that is no such package.
void ReadXlsx(std::string_view bytes, CellSink& sink);
// OpenDocument spreadsheets (.ods). Throws kNotWorkbook for a zip file that
// is no such package.
void ReadOds(std::string_view bytes, CellSink& sink);
// Markup: an HTML page's first table, or an XML Spreadsheet 2003 document.
// Throws kNotWorkbook for markup that is neither.
void ReadMarkup(std::string_view bytes, CellSink& sink);
// Delimited text: UTF-8 (with or without BOM), UTF-16 with BOM, else GBK;
// comma- or tab-separated as the first line shows; every cell is text.
void ReadDelimitedText(std::string_view bytes, CellSink& sink);

}  // namespace importer
