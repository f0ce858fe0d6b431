#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace importer {

// Which worksheet a reader reads. Worksheets are counted from 1 in workbook
// order, hidden ones included, chart and macro sheets not; a CSV file has
// one, a web page's tables are its worksheets. Every worksheet is read by
// the same rules as the first.
struct SheetChoice {
  uint32_t number = 0;  // 1-based; 0 when the choice is by name or none
  std::string name;     // the worksheet's name, exactly; empty for none

  // The first worksheet, chosen or not.
  bool IsFirst() const {
    return (number == 0 && name.empty()) || (number == 1 && name.empty());
  }
  bool operator==(const SheetChoice&) const = default;
};

// The 0-based position in `names` (the worksheets' names in workbook order;
// empty for worksheets without a name) of the worksheet `choice` names. Throws
// ReadError(kNoSuchSheet) naming the worksheets there are when there is no such
// worksheet.
size_t ChosenSheet(const SheetChoice& choice,
                   const std::vector<std::string>& names);

// The detail of a ReadError(kNoSuchSheet): the sheet asked for, then those
// there are ("第3张、“报名表”以外的工作表：1“说明”、2“名单”").
std::string NoSuchSheetDetail(const SheetChoice& choice,
                              const std::vector<std::string>& names);

}  // namespace importer
