#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace conversion {

// The error report: its heading, then one line per problem found.
using ErrorList = std::vector<std::string>;

// The identity card numbers of the records converted so far, one entry per
// record in row order (entry i belongs to sheet row i + 2), with an index
// from number to the entries that hold it.
class IdCardList {
 public:
  void Append(std::string number);
  void Reserve(int records);
  size_t size() const { return count_; }
  // Indexes of the entries equal to `number`, ascending; empty when none.
  std::vector<int> Find(std::string_view number) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
      return std::hash<std::string_view>()(s);
    }
  };
  // The last entry of each number, and for every entry the one before it
  // with the same number (-1 for the first): one map node per distinct
  // number.
  std::unordered_map<std::string, int, Hash, std::equal_to<>> last_;
  std::vector<int> previous_;
  int count_ = 0;
};

// Checks one cleaned cell by the rule of its column (1-based `column`),
// appends a line to `errors` for every problem found and returns the
// converted text: the code of a labelled field, otherwise the cell text.
// `current_year` bounds the birth year.
std::string CheckField(std::string_view cell, int sheet_row, int column,
                       ErrorList& errors, const IdCardList& id_cards,
                       int current_year);

// The same, returning a view of `cell` or of a code in the code table, for
// callers that convert many cells.
std::string_view CheckFieldView(std::string_view cell, int sheet_row,
                                int column, ErrorList& errors,
                                const IdCardList& id_cards, int current_year);

// The message for the identity card number in `sheet_row` repeating the one
// in `earlier_row`.
std::string DuplicateMessage(int sheet_row, int column, int earlier_row);

// The four-digit year of the local date.
int CurrentYear();

}  // namespace conversion
