#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "conversion/notices.h"
#include "conversion/record_table.h"

namespace conversion {

// The hints for the record rows of `table` (row 0, the heading, is not
// looked at), kind by kind, each kind bounded and grouped by distinct value:
// - identity card numbers read from number cells of 10^15 or more (the
//   cells `long_numbers` names, from the import), which have lost digits;
// - full-width digits, letters, blanks and signs in the identity card
//   number, birthday, mobile number and post code;
// - a heading row below a title row, or with its columns moved, under
//   which every record is read under the wrong heading;
// - resident identity numbers that break their rules (IdNumberHint), and
//   two rows whose numbers are one person's in two forms;
// - labels not in the code table, with the label of the same field they
//   resemble (SuggestLabel) when there is one, else the field's labels;
// - characters the saved file cannot hold as GBK, with what it writes
//   instead.
// The hints change nothing of what BuildXML gives.
std::vector<Notice> FindHints(const RecordTable& table,
                              const std::vector<SheetCell>& long_numbers);
// The same, passing over the record rows `plain_rows` (BuildXMLResult's,
// record row r at r - 1) marks as having nothing to hint at (their identity
// numbers are still looked at), with birth years bounded by
// `current_year` (0: the local date's).
std::vector<Notice> FindHints(const RecordTable& table,
                              const std::vector<SheetCell>& long_numbers,
                              const std::vector<uint8_t>& plain_rows,
                              int current_year = 0);

// For a cleaned cell of labelled column `column` (1-based) that is not in
// the code table: the label of the same field that it matches once blanks
// are removed and full-width characters made half-width, or once its
// punctuation is removed too; else the one label that contains it with the
// fewest other characters. Nothing when there is no such label, or more
// than one equally near: a label with more words than a label's ("初中以上")
// is not that label. Costs a fixed multiple of the cell's length.
std::optional<std::string_view> SuggestLabel(int column, std::string_view cell);

// `text` with full-width ASCII forms (U+FF01..U+FF5E) made half-width and
// ideographic spaces (U+3000) made plain spaces.
std::string HalfWidth(std::string_view text);

}  // namespace conversion
