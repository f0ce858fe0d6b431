/*
 * Finds the position of the chosen worksheet in the workbook's list of names, or throws a
 * ReadError whose text lists the worksheets there are. A non-empty name decides alone; the number
 * counts only without one.
 */
#include "import/cells/sheet_choice.h"

#include "import/cells/read_error.h"

namespace importer {

std::string NoSuchSheetDetail(const SheetChoice& choice,
                              const std::vector<std::string>& names) {
  std::string detail(kAskedSheetOpen);
  if (choice.name.empty()) {
    detail += "第" + std::to_string(choice.number) + "张";
  } else {
    detail += "“" + choice.name + "”";
  }
  if (names.empty()) {
    detail += kNoSheetsThere;
    return detail;
  }
  detail += kSheetsThereOpen;
  // A workbook of thousands of worksheets names the first ones.
  constexpr size_t kMostNamed = 50;
  for (size_t i = 0; i < names.size() && i < kMostNamed; ++i) {
    if (i > 0) detail += "、";
    detail += std::to_string(i + 1);
    // A worksheet without a name is listed by its number only.
    if (!names[i].empty()) detail += "“" + names[i] + "”";
  }
  // With 60 worksheets the list stops at 50 and ends in "……（共 60 张）".
  if (names.size() > kMostNamed) {
    detail += "……（共 " + std::to_string(names.size()) + " 张）";
  }
  return detail;
}

size_t ChosenSheet(const SheetChoice& choice,
                   const std::vector<std::string>& names) {
  if (choice.name.empty()) {
    // Without name or number the first worksheet is meant; an empty `names` still fails, as 1 > 0.
    const size_t number = choice.number == 0 ? 1 : choice.number;
    if (number <= names.size()) return number - 1;
  } else {
    for (size_t i = 0; i < names.size(); ++i) {
      // Among equal names the first one wins.
      if (names[i] == choice.name) return i;
    }
  }
  throw ReadError(ReadProblem::kNoSuchSheet, NoSuchSheetDetail(choice, names));
}

}  // namespace importer
