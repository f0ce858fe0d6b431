#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/workers.h"
#include "import/cells/cell_sink.h"
#include "import/xlsx/xlsx_shared_strings.h"
#include "import/xlsx/xlsx_styles.h"
#include "import/zip/zip_archive.h"

namespace importer::xlsx {

// What a worksheet's cells refer to outside the worksheet part.
struct SheetContext {
  // The shared strings, which may still be being read on another thread:
  // Get() waits for them and throws what their reading threw.
  base::Task<SharedStrings> strings;
  const CellFormats& formats;
  bool date1904 = false;
  // Those of the shared strings read so far, when they are read in runs.
  const StringsSoFar* so_far = nullptr;
};

// Shared strings already read, for a SheetContext.
base::Task<SharedStrings> ReadyStrings(SharedStrings strings);

// Streams the worksheet part `part` into `sink`: every cell with a value,
// by its type (s, str, inlineStr, b, e, n, d) and, for numbers, its cell
// format (date, currency, number). Rows and cells without an r attribute
// follow the previous one. Throws ReadError: kTooLarge for a row beyond
// kMaxRows or a column beyond kMaxColumns, kDamaged for a value that does
// not fit its type, naming the part and the cell.
// The worksheet part is cut into runs of rows parsed on several threads
// when it allows (UTF-8, no comments, CDATA sections or processing
// instructions among the rows); otherwise, and whenever a run fails, it is
// read again in one pass, which then reports the failure exactly.
void ReadWorksheet(const ZipArchive& zip, const std::string& part,
                   const SheetContext& context, CellSink& sink);

// The one-pass reading.
void ReadWorksheetSequentially(const ZipArchive& zip, const std::string& part,
                               const SheetContext& context, CellSink& sink);

// A cell of a run of rows. `relative`: `row` counts from the row before
// the run, which only the runs before it tell.
struct RunCell {
  uint32_t row;
  uint32_t column;
  bool relative;
  CellValue value;
  // The index of the cell's shared string (the run is parsed while the
  // shared strings may still be being read); kNotShared otherwise.
  uint32_t shared;
  static constexpr uint32_t kNotShared = UINT32_MAX;
};

struct RowRun {
  std::vector<RunCell> cells;
  uint32_t last_row = 0;  // the run's last row number, relative or not
  bool last_row_relative = true;
};

// Parses `rows`, a run of whole <row> elements cut out of worksheet `part`
// and put into a document "<sheetData>...</sheetData>" of its own. Cells of
// shared strings keep their index, for the run's taker to look up. Throws what
// ReadWorksheetSequentially throws, but its details need not name the right
// line or row.
RowRun ParseRowRun(std::string_view rows, const std::string& part,
                   const SheetContext& context);

// For comparing the two readings in tests and fuzzing: the worksheet XML
// `xml` read in one pass by the fast scanner alone (`scanned`, fed pieces
// of `piece` bytes, 0 for all at once; throws ScanRefused for what it
// leaves to expat), or by expat alone.
void ReadWorksheetXml(std::string_view xml, const std::string& part,
                      const SheetContext& context, CellSink& sink, bool scanned,
                      size_t piece = 0);

// The column letters of a 1-based column number ("A", "AA").
std::string ColumnName(uint32_t column);

}  // namespace importer::xlsx
