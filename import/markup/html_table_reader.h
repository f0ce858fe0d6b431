#pragma once

#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/passed_bytes.h"
#include "import/cells/sheet_choice.h"

namespace importer {

// Reads the first <table> of a web page as a worksheet: each of its rows
// (<tr>) is a worksheet row, each <td> or <th> a cell holding the text a
// browser shows for it (white space collapsed, <br> and block boundaries as
// line breaks, entities decoded, a no-break space as a blank). colspan and
// rowspan take their columns and rows; the cells they cover stay empty.
// Tables nested in a cell add their text to that cell. The page's encoding
// comes from its byte-order mark, <meta> charset or XML declaration, else
// UTF-8 or GBK. Throws ReadError(kNotWorkbook) when the page has no table,
// kTooLarge when text lies beyond the worksheet limits or nesting is too deep.
// `choice` picks another table by its number among the page's tables that
// stand in no other (kNoSuchSheet, naming them, when there is none such).
// The page is read once, in order: `passed` learns of the bytes behind.
void ReadHtmlTable(std::string_view bytes, CellSink& sink,
                   const SheetChoice& choice = {},
                   const PassedBytes& passed = {});

}  // namespace importer
