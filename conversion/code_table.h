#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace conversion {

// One row of the code table: a Chinese label and its numeric code.
struct CodeRow {
  std::string_view label;
  std::string_view code;
};

// The 95 rows of the code table in their fixed order. Rows 0, 8, 11, 70 and
// 84 separate the groups and are never searched.
extern const std::array<CodeRow, 95> kCodeTable;

// The first and last code-table row of the labels of column `column`
// (1-based), for the five labelled columns; nullopt for the others.
struct LabelRows {
  int first;
  int last;
};
std::optional<LabelRows> LabelRowsOf(int column);

// The first code-table row of `rows` whose label is `label`, or -1: the
// same row a search from rows.first to rows.last finds, through a hash
// table made once (a nation is one of 58 labels, looked up for every
// record).
int FindLabelRow(const LabelRows& rows, std::string_view label);

}  // namespace conversion
