#pragma once

#include <string>
#include <string_view>

#include "conversion/record_table.h"
#include "import/cells/sheet_choice.h"
#include "import/import_result.h"

namespace importer {

// Reads the first worksheet of the file at `path`, chosen by its content,
// and returns the new record table: 15 columns, one row for each filled row
// from row 1 on (a row is filled when column 1 or column 3 has text), or one
// row of 15 empty cells when row 1 is not filled. Throws base::Failure with
// the message the user sees; the caller's table is never touched.
conversion::RecordTable ImportWorkbook(const std::string& path);

// The same for a file's bytes; `display_name` names it in messages.
conversion::RecordTable ImportWorkbookBytes(std::string_view bytes,
                                            const std::string& display_name);

// The same with the notices of what the workbook holds that was not read
// and the cells read from long numbers. An error-value cell that ends the
// import throws ImportFailure, whose notice names the cell. `sheet` reads
// another worksheet instead of the first, by the same rules; a worksheet
// the workbook does not have is a failure naming those it has.
ImportResult ImportWorkbookWithNotices(const std::string& path,
                                       const SheetChoice& sheet = {});
ImportResult ImportWorkbookBytesWithNotices(std::string_view bytes,
                                            const std::string& display_name,
                                            const SheetChoice& sheet = {});

}  // namespace importer
