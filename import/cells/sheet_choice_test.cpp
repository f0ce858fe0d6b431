/*
 * Checks which position ChosenSheet returns for a choice and, when there is no such worksheet, the
 * problem and exact wording of the ReadError. The first test uses a workbook with named
 * worksheets, the second covers nameless worksheets and an empty workbook.
 */
#include "import/cells/sheet_choice.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "import/cells/read_error.h"

namespace importer {
namespace {

TEST(SheetChoiceTest, ByNumberOrNameElseAFailureNamingTheSheetsThere) {
  const std::vector<std::string> names = {"说明", "名单", "Sheet3"};
  struct Case {
    SheetChoice choice;
    int expected;  // -1: no such sheet
    std::string detail;
  };
  const std::vector<Case> cases = {
      {{}, 0, ""},
      {{1, ""}, 0, ""},
      {{2, ""}, 1, ""},
      {{3, ""}, 2, ""},
      {{0, "名单"}, 1, ""},
      {{0, "Sheet3"}, 2, ""},
      {{4, ""},
       -1,
       "要读取的第4张工作表不存在；工作簿中的工作表：1“说明”、2“名单”、3“Sheet3"
       "”"},
      // Names are compared exactly.
      {{0, "sheet3"},
       -1,
       "要读取的“sheet3”工作表不存在；工作簿中的工作表：1“说明”、2“名单”、"
       "3“Sheet3”"},
  };
  for (const Case& c : cases) {
    // Both traces together tell which row failed, since rows by name all have number 0.
    SCOPED_TRACE(c.choice.number);
    SCOPED_TRACE(c.choice.name);
    if (c.expected >= 0) {
      EXPECT_EQ(ChosenSheet(c.choice, names), static_cast<size_t>(c.expected));
      continue;
    }
    try {
      ChosenSheet(c.choice, names);
      // Reached only when ChosenSheet returns instead of throwing; it records a failure without
      // throwing, so the catch below does not see it.
      ADD_FAILURE() << "no failure";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.problem(), ReadProblem::kNoSuchSheet);
      EXPECT_EQ(std::string(e.what()), c.detail);
    }
  }
}

TEST(SheetChoiceTest, SheetsWithoutNamesAreNamedByTheirNumbers) {
  // A choice by number needs no names: 2 of three nameless worksheets is position 1.
  EXPECT_EQ(ChosenSheet({2, ""}, std::vector<std::string>(3)), 1u);
  try {
    ChosenSheet({2, ""}, std::vector<std::string>(1));
    ADD_FAILURE() << "no failure";
  } catch (const ReadError& e) {
    EXPECT_EQ(std::string(e.what()),
              "要读取的第2张工作表不存在；工作簿中的工作表：1");
  }
  try {
    // Even the first worksheet is missing from an empty workbook, and the message then has no
    // list.
    ChosenSheet({1, ""}, {});
    ADD_FAILURE() << "no failure";
  } catch (const ReadError& e) {
    EXPECT_EQ(std::string(e.what()),
              "要读取的第1张工作表不存在；工作簿中没有工作表");
  }
}

}  // namespace
}  // namespace importer
