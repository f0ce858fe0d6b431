// Markup files with a workbook's ending: XML Spreadsheet 2003 documents
// and web pages holding a table.

#include "import/markup/markup_reader.h"

#include <string>

#include "import/cells/read_error.h"
#include "import/markup/html_table_reader.h"
#include "import/markup/spreadsheetml_reader.h"

namespace importer {
namespace {

// Whether "<table" occurs, in any letter case. Looked for in steps that
// end after a line end, which the tag never spans.
bool HasTableTag(std::string_view bytes, const PassedBytes& passed) {
  static constexpr std::string_view kTag = "<table";
  const auto in = [](std::string_view s) {
    for (size_t at = s.find('<'); at != std::string_view::npos;
         at = s.find('<', at + 1)) {
      if (s.size() - at < kTag.size()) return false;
      bool same = true;
      for (size_t i = 1; i < kTag.size() && same; ++i) {
        const char c = s[at + i];
        same = (c >= 'A' && c <= 'Z' ? c + 32 : c) == kTag[i];
      }
      if (same) return true;
    }
    return false;
  };
  return !EachTextStep(bytes, 0, passed,
                       [&](std::string_view step) { return !in(step); });
}

}  // namespace

void ReadMarkup(std::string_view bytes, CellSink& sink,
                const SheetChoice& choice, const PassedBytes& passed) {
  if (LooksLikeSpreadsheetMl(bytes)) {
    ReadSpreadsheetMl(bytes, sink, choice, passed);
    return;
  }
  if (HasTableTag(bytes, passed)) {
    ReadHtmlTable(bytes, sink, choice, passed);
    return;
  }
  throw ReadError(
      ReadProblem::kNotWorkbook,
      "既不是含表格的网页，也不是 XML 表格（XML Spreadsheet 2003）");
}

}  // namespace importer
