/*
 * Checks the calendar functions against fixed dates and against each other: known day counts must
 * convert both ways, and month lengths must agree with the leap years and with consecutive day
 * numbers.
 */
#include "base/civil_date.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

// The cases lie on both sides of day 0 and include a leap day and 1600-03-01, where a 400-year era
// begins.
TEST(CivilDateTest, DaysAndDatesRoundTrip) {
  struct Case {
    int64_t year;
    int month;
    int day;
    int64_t days;
  } cases[] = {
      {1970, 1, 1, 0},       {1899, 12, 30, -25569}, {1900, 3, 1, -25508},
      {2000, 2, 29, 11016},  {1, 1, 1, -719162},     {9999, 12, 31, 2932896},
      {1600, 3, 1, -135080}, {1969, 12, 31, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days);
    const CivilDate d = CivilFromDays(c.days);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
  }
}

TEST(CivilDateTest, LeapYearsAndMonthLengths) {
  struct Case {
    int64_t year;
    int month;
    int days;
  } cases[] = {
      {1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28},
      {2100, 2, 28}, {2023, 4, 30}, {2023, 1, 31}, {2023, 12, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    EXPECT_EQ(DaysInMonth(c.year, c.month), c.days);
    if (c.month == 2) {
      EXPECT_EQ(IsLeapYear(c.year), c.days == 29);
    }
  }
  // Every day of a leap year and of a common one follows the one before.
  for (const int64_t year : {1999, 2000}) {
    // Counted up by one a day, apart from the conversion it is compared with; after December it
    // must have grown by 365 for 1999 and by 366 for 2000.
    int64_t days = DaysFromCivil(year, 1, 1);
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonth(year, m); ++d, ++days) {
        ASSERT_EQ(DaysFromCivil(year, m, d), days);
      }
    }
    EXPECT_EQ(days, DaysFromCivil(year + 1, 1, 1));
  }
}

}  // namespace
}  // namespace base
