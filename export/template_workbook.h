#pragma once

#include <string>

namespace exporter {

// Writes the blank registration workbook at `path` (.xlsx, atomically),
// for the senders to fill in: a first sheet with the 15 headings in their
// order, the identity card number, telephone, mobile and post code
// columns (and the birthday, typed yyyy-mm-dd) formatted as text; a
// drop-down list from the code table for the five labelled columns, the
// lists on a hidden sheet; a length rule for the mobile (11) and post code
// (6) and a form rule for the birthday; an input message on each column
// with its rule; and a sheet with the rules in full. Its own sheets are
// named in conversion::kOwnSheetsProperty. Throws base::Failure when it
// cannot be written.
void WriteTemplateWorkbook(const std::string& path);

}  // namespace exporter
