#pragma once

#include <optional>
#include <string>
#include <vector>

#include "conversion/notices.h"

namespace conversion {

// The problem list as CSV for a spreadsheet to open: UTF-8 with a byte-order
// mark, CR LF after every line, a columns line (row, column, cell, message,
// kind), then one line for each problem line of `report` (its heading is
// left out) and one for each cell of each notice and hint (a notice without
// cells gets one line with empty cell fields). `report_cells` gives the cell
// each report line names (nullopt for none), index for index; a line
// without a cell, such as the report's bound, has empty cell fields.
std::string ProblemListCsv(
    const std::vector<std::string>& report,
    const std::vector<std::optional<SheetCell>>& report_cells,
    const std::vector<Notice>& notices);

// `path` with ".csv" appended unless it already ends so (in any letter case).
std::string WithCsvSuffix(std::string path);

}  // namespace conversion
