#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/check_field.h"
#include "conversion/record_table.h"

namespace conversion {

// What a caller of BuildXML needs of the document.
enum class XmlForm {
  kLines,       // its lines, as the output pane shows them
  kSavedBytes,  // only the bytes of the saved file, made as the lines are
};

// What BuildXML gives.
struct BuildXMLResult {
  // True when no problem was found: the result is the XML document.
  bool document = false;
  // The document's lines (with XmlForm::kSavedBytes none are kept), or the
  // error report's lines, heading first.
  std::vector<std::string> lines;
  // For a report, the cell each line names, line by line; empty for a
  // document.
  std::vector<ProblemCell> cells;
  // With XmlForm::kSavedBytes, the document's saved file (SavedFileBytes of
  // its lines) in consecutive parts; empty for a report.
  std::vector<std::string> saved;
  // With XmlForm::kSavedBytes, record row r at r - 1: 1 when the row was
  // converted and all its cells hold only ASCII and the common Chinese
  // characters U+4E00..U+9FA5, without blanks, its labels all in the code
  // table: a row FindHints finds nothing in. 0 where that is not known.
  std::vector<uint8_t> plain_rows;
};

// Takes the saved file's parts, in order, while BuildXML makes them with
// XmlForm::kSavedBytes, so that a large document need not be held whole.
class SavedSink {
 public:
  virtual ~SavedSink() = default;
  // Takes the next part. False when it can take no more: BuildXML then
  // makes no further saved bytes (the sink says why when asked).
  virtual bool Take(std::string_view part) = 0;
};

// Converts and checks every record row of `table` (row 0 is the heading and
// is never converted) into the XML document or, when any problem was found,
// the error report: at most ErrorList::kMaxListed problem lines in the
// order found, then, if there are more, one line counting the rest.
// Throws base::Failure "List index out of bounds (15)" when the table has
// more columns than there are field tags.
//
// With a `sink` (XmlForm::kSavedBytes only) the records are converted a
// round of rows at a time and the saved parts go to the sink as each round
// ends (a round converted on one thread gives them as they fill), the
// document's head first, for as long as no problem has been found and the
// sink takes them; result.saved then holds only the parts
// not given to it (the document's tail). A report is made as without one:
// whatever the sink took is then no document, and its taker discards it.
BuildXMLResult BuildXML(const RecordTable& table, int current_year,
                        XmlForm form = XmlForm::kLines,
                        SavedSink* sink = nullptr);

// True when the first line is the XML declaration, letter case ignored:
// the output holds an XML document, not an error report.
bool IsXmlDocument(const std::vector<std::string>& lines);

// `value` with "&", "<" and ">" replaced by their entity references.
std::string EscapeMarkup(std::string_view value);

}  // namespace conversion
