/*
 * Pins the exact text that cell values turn into, from the separate number, date and currency
 * forms up to the function that picks one by the value's kind. The form tests come first and cover
 * rounding and range limits. The last test passes one or two values of each kind through the
 * dispatcher, including the error kind, which throws instead of returning text.
 */
#include "import/cells/sheet_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/failure.h"

namespace importer {
namespace {

TEST(GeneralNumberTest, FifteenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1, "-1"},
      {0.5, "0.5"},
      {1e-5, "1E-5"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {13800138000, "13800138000"},
      {100010, "100010"},
      {123456789012345, "123456789012345"},
      {999999999999999, "999999999999999"},
      {1e15, "1E15"},
      {1e16, "1E16"},
      {110101199003071234.0, "1.10101199003071E17"},
      {110101199003070000.0, "1.1010119900307E17"},
      {100000000000000000.0, "1E17"},
      {3.14159265358979, "3.14159265358979"},
      {std::numbers::pi, "3.14159265358979"},
      {-3.14159265358979e-300, "-3.14159265358979E-300"},
      {3.14159265358979e+300, "3.14159265358979E300"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {999999999999999.9, "1E15"},
      {123456789012344.5, "123456789012345"},  // the 16th digit 5 rounds up
      {12.5, "12.5"},
      {-1234.5678, "-1234.5678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GeneralNumber(c.value), c.text);
  }
}

// The calls leave out the base, so serials are read in the 1900 system. For 0.75 the day is 0 and
// 64800 seconds remain, which gives the time alone.
TEST(DateTextTest, SerialsInTheSpreadsheetCalendar) {
  struct Case {
    double serial;
    const char* text;
  } cases[] = {
      {1, "1900-01-01"},
      {59, "1900-02-28"},
      {60, "1900-02-29"},
      {61, "1900-03-01"},
      {32874, "1990-01-01"},
      {33037, "1990-06-13"},
      {45658, "2025-01-01"},
      {2958465, "9999-12-31"},
      {32874.5, "1990-01-01 12:00:00"},
      {32874 + 1.0 / 86400, "1990-01-01 00:00:01"},
      // 0.999999 days is 86399.9136 s: rounds to the next midnight.
      {32874.999999, "1990-01-02"},
      {0.75, "18:00:00"},
      {0, "00:00:00"},
      {1462, "1904-01-01"},
      {1462 + 0.3333333333, "1904-01-01 08:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(DateText(c.serial), c.text);
  }
}

// -1 is below the first serial and 3e6 is above the last, 2958465.99999, so both come back through
// GeneralNumber.
TEST(DateTextTest, ValuesNoDateCanShowFallBackToTheNumber) {
  EXPECT_EQ(DateText(-1), "-1");
  EXPECT_EQ(DateText(3e6), "3000000");
}

// 100 is first printed as 100.0000, and trimming stops at the point, so its own zeros survive.
// -0.00001 rounds to -0.0000, trims to -0 and loses its sign.
TEST(CurrencyTextTest, FourDecimalsTrailingZerosDropped) {
  EXPECT_EQ(CurrencyText(12.5), "12.5");
  EXPECT_EQ(CurrencyText(100), "100");
  EXPECT_EQ(CurrencyText(-0.1234), "-0.1234");
  EXPECT_EQ(CurrencyText(1.23456), "1.2346");
  EXPECT_EQ(CurrencyText(-0.00001), "0");
  EXPECT_EQ(CurrencyText(1234567.891), "1234567.891");
}

TEST(SheetTextTest, EveryKind) {
  EXPECT_EQ(SheetText(CellValue()), "");
  // Text passes through untrimmed, with its outer spaces.
  EXPECT_EQ(SheetText(CellValue::Text("  a ")), "  a ");
  EXPECT_EQ(SheetText(CellValue::Number(13800138000)), "13800138000");
  EXPECT_EQ(SheetText(CellValue::Date(32874)), "1990-01-01");
  EXPECT_EQ(SheetText(CellValue::Currency(12.5)), "12.5");
  EXPECT_EQ(SheetText(CellValue::Boolean(true)), "True");
  EXPECT_EQ(SheetText(CellValue::Boolean(false)), "False");
  // Caught by hand because the message matters as well as the type. FAIL is reached only if
  // nothing was thrown.
  try {
    SheetText(CellValue::Error("#N/A"));
    FAIL() << "no failure";
  } catch (const base::Failure& e) {
    // what() returns a C string, so the contents are compared, not the pointers.
    EXPECT_STREQ(
        e.what(),
        "Could not convert variant of type (Error) into type (String)");
  }
}

}  // namespace
}  // namespace importer
