#pragma once

#include <array>
#include <string_view>

#include "conversion/texts.h"

namespace exporter {

// The heading of each of the 15 columns, in their order, as a new
// workbook spells it: the first form of each in the heading list the
// checks know.
inline constexpr std::array<std::string_view, 15> kHeadings = [] {
  std::array<std::string_view, 15> first{};
  for (size_t c = 0; c < first.size(); ++c) {
    first[c] = conversion::kColumnHeadings[c][0];
  }
  return first;
}();

}  // namespace exporter
