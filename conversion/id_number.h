#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace conversion {

// The resident identity number: 6 digits of the area (the first two the
// province's), the birth date as 8 digits (yyyymmdd), 3 digits of order
// whose last is odd for a man and even for a woman, and a check character.
// The older form of 15 digits has the year in 2 digits (19yy) and no check
// character.

// The check character that the first 17 digits of `number` call for: the
// digits weighted 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2, their sum mod 11
// an index into "10X98765432". `number` must begin with 17 ASCII digits.
char IdCheckCharacter(std::string_view number);

// The 18-character form of a 15-digit number: "19" inserted before the
// year, and the check character appended.
std::string IdEighteenForm(std::string_view fifteen);

// True when `number` has the form of a resident identity number: 15
// digits, or 17 digits and a digit, "X" or "x".
bool HasIdNumberForm(std::string_view number);

// One person's number whichever form it is written in: for a number of
// the form, its 18-character form with an upper-case X, as an integer (the
// 17 digits times 11 plus the place of the check character in
// "0123456789X"); nothing for any other text.
std::optional<uint64_t> IdPersonKey(std::string_view number);

// The cells of a record that its identity number is checked with, each
// cleaned as the conversion cleans it.
struct IdRecord {
  std::string_view identity_type;
  std::string_view number;
  std::string_view sex;
  std::string_view birthday;
};

// True when the number is checked as a resident identity number: the
// identity type is the code table's label of the resident identity card,
// or it is empty or no label while the number has the form.
bool IsResidentIdRecord(const IdRecord& record);

// The hint for the identity number of `record`: everything found wrong
// with it in one text, naming the number; nothing when it is empty, not
// checked (IsResidentIdRecord) or nothing is wrong. Looked at: the length and
// the characters; the older 15-digit form (with its 18-character form); a
// lower-case x; the check character; the province code; the birth date
// digits (a real date from 1900 to the end of `current_year`); the birth
// date against the birthday column, where that passes the birthday rule
// and is a real date; the order digit's sex against the sex label. Costs
// a fixed multiple of the cells' length.
std::optional<std::string> IdNumberHint(const IdRecord& record,
                                        int current_year);

}  // namespace conversion
