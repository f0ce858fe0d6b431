#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "import/cell_sink.h"
#include "import/xlsx_shared_strings.h"
#include "import/xlsx_styles.h"
#include "import/zip_archive.h"

namespace importer::xlsx {

// What a worksheet's cells refer to outside the worksheet part.
struct SheetContext {
  const SharedStrings& strings;
  const CellFormats& formats;
  bool date1904 = false;
};

// Streams the worksheet part `part` into `sink`: every cell with a value,
// by its type (s, str, inlineStr, b, e, n, d) and, for numbers, its cell
// format (date, currency, number). Rows and cells without an r attribute
// follow the previous one. Throws ReadError: kTooLarge for a row beyond
// kMaxRows or a column beyond kMaxColumns, kDamaged for a value that does
// not fit its type, naming the part and the cell.
void ReadWorksheet(const ZipArchive& zip, const std::string& part,
                   const SheetContext& context, CellSink& sink);

// The 1900-system serial of an ISO 8601 date, date-time or time of day
// ("2024-03-05", "2024-03-05T08:30:00Z", "08:30:00"); nullopt when the text
// is none of these.
std::optional<double> IsoDateSerial(std::string_view text);

// The column letters of a 1-based column number ("A", "AA").
std::string ColumnName(uint32_t column);

}  // namespace importer::xlsx
