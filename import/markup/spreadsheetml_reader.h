#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/passed_bytes.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// Reads the first Worksheet of an XML Spreadsheet 2003 document (the
// Workbook/Worksheet/Table/Row/Cell/Data markup that Excel saves as "XML
// Spreadsheet"), in any encoding its declaration names. Data types String,
// Number, DateTime, Boolean and Error; numbers whose style's NumberFormat
// is a date or currency format become dates or currency amounts. Cells and
// rows are placed by ss:Index or follow the previous one; ss:MergeAcross,
// ss:MergeDown and a row's ss:Span advance the position. Throws ReadError:
// kNoWorksheet when the workbook has no Worksheet, kDamaged for malformed
// XML, kTooLarge beyond the worksheet limits.
// `choice` picks another Worksheet, counted in document order
// (kNoSuchSheet, naming those there are, when there is none such).
// The document is read once, in order: `passed` learns of the bytes behind.
void ReadSpreadsheetMl(std::string_view bytes, CellSink& sink,
                       const SheetChoice& choice = {},
                       const PassedBytes& passed = {});

// True when the document's root element is a Workbook (XML Spreadsheet
// 2003). Looks only past the prolog: declaration, processing instructions,
// comments and a document type declaration.
bool LooksLikeSpreadsheetMl(std::string_view bytes);

}  // namespace importer
