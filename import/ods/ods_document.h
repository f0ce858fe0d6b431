#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "import/cells/cell_sink.h"
#include "import/cells/sheet_choice.h"
#include "import/ods/ods_content.h"

namespace importer {

// Reads the first table of an OpenDocument spreadsheet's content document:
// content.xml of an .ods package, or a flat .fods document (office:document)
// whose pieces `feed` hands, one call per piece, to the function it is given,
// which returns false once reading may stop. `part` names the document in
// messages; `utf8` true: the pieces are UTF-8 whatever the XML declaration
// says. Throws ReadError: kNotWorkbook when the document holds no
// spreadsheet, kNoWorksheet when it has no table, kDamaged for malformed
// XML, kTooLarge for content beyond the worksheet limits, for repetitions
// that would expand far beyond the file, and for hostile markup.
// `styles`: those of the package's styles.xml, or nullptr. `scanned`: read
// by the fast scanner (import/xml/fast_scan.h), throwing ScanRefused for
// what it leaves to expat, possibly after some cells reached `sink`.
// `choice`: the table read instead of the first (kNoSuchSheet, naming the
// tables there are, when there is none such).
void ReadOdsContent(
    const std::function<void(const std::function<bool(std::string_view)>&)>&
        feed,
    std::string_view part, bool utf8, CellSink& sink,
    std::shared_ptr<const OdsCurrencyStyles> styles = nullptr,
    bool scanned = false, const SheetChoice& choice = {});

}  // namespace importer
