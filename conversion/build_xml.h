#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conversion/record_table.h"

namespace conversion {

// Converts and checks every record row of `table` (row 0 is the heading and
// is never converted). Returns the lines of the XML document, or, when any
// problem was found, the lines of the error report (heading first).
// Throws base::Failure "List index out of bounds (15)" when the table has
// more columns than there are field tags.
std::vector<std::string> BuildXML(const RecordTable& table, int current_year);

// What BuildSavedXML gives: the lines BuildXML would, except that for a
// document the record lines are left empty and `saved` holds the bytes of
// the saved file (SavedFileBytes of the whole document) in consecutive
// parts. For an error report `saved` is empty.
struct SavedXML {
  std::vector<std::string> lines;
  std::vector<std::string> saved;
};

// BuildXML for a caller that only saves the document: the record lines go
// straight into the saved file's bytes on the threads that make them.
SavedXML BuildSavedXML(const RecordTable& table, int current_year);

// True when the first line is the XML declaration, letter case ignored:
// the output holds an XML document, not an error report.
bool IsXmlDocument(const std::vector<std::string>& lines);

// `value` with "&", "<" and ">" replaced by their entity references.
std::string EscapeMarkup(std::string_view value);

}  // namespace conversion
