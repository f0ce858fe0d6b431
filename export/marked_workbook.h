#pragma once

#include <string>
#include <vector>

#include "conversion/check_field.h"
#include "conversion/notices.h"
#include "conversion/record_table.h"

namespace exporter {

// What a marked workbook shows: the records read, what BuildXML found in
// them, and what the operator was told beside.
struct MarkedInput {
  const conversion::RecordTable& table;
  // The error report's lines, heading first, with the cell each names;
  // both empty when the records converted.
  const std::vector<std::string>& report;
  const std::vector<conversion::ProblemCell>& report_cells;
  // The notices and hints, in the order told.
  const std::vector<conversion::Notice>& notices;
  // The cells with data that were not read.
  const std::vector<conversion::UnreadCell>& unread;
  // The year birth years were checked against.
  int current_year;
};

// Writes the marked copy of the records at `path` (an .xlsx workbook,
// atomically): a first sheet with the heading row and every record at its
// sheet row, all as text, columns as wide as their content, the heading
// row frozen and filtered; each cell with a problem light red, with a
// comment holding its report lines (at most 10, then how many more) while
// its lines are within the report's bound, each cell with a hint light
// yellow with the hint as comment; the cells not read grey, the notice
// saying why on the first of them. A second sheet lists the problems,
// notices and hints (ProblemEntries), each with a link to its cell. The
// workbook names its own sheets in a document property
// (conversion::kOwnSheetsProperty), so that reading it back takes the
// records alone. Throws base::Failure when it cannot be written.
void WriteMarkedWorkbook(const std::string& path, const MarkedInput& input);

// `source` with its extension replaced by ".problems.xlsx": the name a
// marked copy of it is proposed under.
std::string MarkedWorkbookName(const std::string& source);

// `path` with ".xlsx" appended unless it already ends so (in any letter
// case).
std::string WithXlsxSuffix(std::string path);

}  // namespace exporter
