// Markup files with a workbook's ending: XML Spreadsheet 2003 documents
// and web pages holding a table.

#include "import/markup/markup_reader.h"

#include <string>

#include "import/cells/read_error.h"
#include "import/markup/html_table_reader.h"
#include "import/markup/spreadsheetml_reader.h"

namespace importer {
namespace {

// Whether "<table" occurs, in any letter case.
bool HasTableTag(std::string_view bytes) {
  static constexpr std::string_view kTag = "<table";
  for (size_t at = bytes.find('<'); at != std::string_view::npos;
       at = bytes.find('<', at + 1)) {
    if (bytes.size() - at < kTag.size()) return false;
    bool same = true;
    for (size_t i = 1; i < kTag.size() && same; ++i) {
      const char c = bytes[at + i];
      same = (c >= 'A' && c <= 'Z' ? c + 32 : c) == kTag[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

void ReadMarkup(std::string_view bytes, CellSink& sink,
                const SheetChoice& choice) {
  if (LooksLikeSpreadsheetMl(bytes)) {
    ReadSpreadsheetMl(bytes, sink, choice);
    return;
  }
  if (HasTableTag(bytes)) {
    ReadHtmlTable(bytes, sink, choice);
    return;
  }
  throw ReadError(
      ReadProblem::kNotWorkbook,
      "既不是含表格的网页，也不是 XML 表格（XML Spreadsheet 2003）");
}

}  // namespace importer
