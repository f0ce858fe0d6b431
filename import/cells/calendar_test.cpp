/*
 * Checks the date conversions against tables of worked values. The first test parses each text and
 * feeds the result to both day counts; the second goes the other way, from a day number and its
 * base to the text shown. The rows crowd around the places where the counts change: the days about
 * 1900-03-01, the first day of each system and the end of the year 9999.
 */
#include "import/cells/calendar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "import/cells/sheet_text.h"

namespace importer {
namespace {

// Each ISO text with its OLE date and its 1900-system serial (nullopt: not
// a date, or none in that count).
TEST(CalendarTest, IsoDateTexts) {
  struct Case {
    const char* in;
    // An empty `ole` means that parsing itself must fail; an empty `serial` beside a filled `ole`
    // means that the text parses but lies before 1899-12-30.
    std::optional<double> ole;
    std::optional<double> serial;
  };
  const Case cases[] = {
      {"1900-01-01", 2, 1},
      {"1900-02-28", 60, 59},
      {"1900-02-29", 61, 60},  // the spreadsheets' fictional day
      {"1900-03-01", 61, 61},
      {"2024-03-05", 45356, 45356},
      {" 2024-03-05T12:00:00 ", 45356.5, 45356.5},
      {"2024-03-05T06:00:00.5Z", 45356.25 + 0.5 / 86400,
       45356.25 + 0.5 / 86400},
      {"2024-03-05 18:00:00-05:00", 45356.75, 45356.75},
      {"2024-03-05T18:00:00,5+0800", 45356.75 + 0.5 / 86400,
       45356.75 + 0.5 / 86400},
      {"06:00:00", 0.25, 0.25},
      {"1899-12-30T06:00:00", 0.25, 0.25},
      {"1899-12-31T06:00:00", 1.25, 0.25},
      {"1899-12-29T06:00:00", -0.75, std::nullopt},
      {"1800-01-01", -36522, std::nullopt},
      {"0001-01-01", -693593, std::nullopt},
      {"2024-3-5", std::nullopt, std::nullopt},
      {"2023-02-29", std::nullopt, std::nullopt},
      {"2024-04-31", std::nullopt, std::nullopt},
      {"0000-01-01", std::nullopt, std::nullopt},
      {"2024-13-01", std::nullopt, std::nullopt},
      {"2024-03-05T25:00:00", std::nullopt, std::nullopt},
      {"2024-03-05T24:00:01", std::nullopt, std::nullopt},
      {"2024-03-05junk", std::nullopt, std::nullopt},
      {"2024-03-05T12", std::nullopt, std::nullopt},
      {"12:00:00+", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::optional<IsoDateTime> t = ParseIsoDateTime(c.in);
    // ASSERT rather than EXPECT, since both optionals are dereferenced below; a mismatch ends the
    // test, leaving the later rows unchecked.
    ASSERT_EQ(t.has_value(), c.ole.has_value());
    if (!t) continue;
    EXPECT_DOUBLE_EQ(OleDate(*t), *c.ole);
    const std::optional<double> serial = Serial1900(*t);
    ASSERT_EQ(serial.has_value(), c.serial.has_value());
    if (serial) {
      EXPECT_DOUBLE_EQ(*serial, *c.serial);
    }
  }
}

// The date texts of each date system, as the conversion of a date cell to
// text shows them.
TEST(CalendarTest, DateTextsOfEachSystem) {
  // A k1904 number plus 1462 gives the OLE day: -1461.5 becomes 0.5, shown as a time alone, and
  // 2957003 becomes 2958465, the last day shown as a date. Numbers below -1462 come out as plain
  // numbers, whereas kOle goes on counting back to the year 1.
  struct Case {
    double number;
    DateBase base;
    const char* text;
  } cases[] = {
      {1, DateBase::kOle, "1899-12-31"},
      {0.5, DateBase::kOle, "12:00:00"},
      {-0.75, DateBase::kOle, "1899-12-29 06:00:00"},
      {-36522, DateBase::kOle, "1800-01-01"},
      {-693593, DateBase::kOle, "0001-01-01"},
      {61, DateBase::kOle, "1900-03-01"},
      {2958465, DateBase::kOle, "9999-12-31"},
      {2958466, DateBase::kOle, "2958466"},
      // 1904 system: OLE date s + 1462.
      {0, DateBase::k1904, "1904-01-01"},
      {-1401, DateBase::k1904, "1900-03-01"},
      {-1402, DateBase::k1904, "1900-02-28"},  // no fictional day here
      {-1460, DateBase::k1904, "1900-01-01"},
      {-1461, DateBase::k1904, "1899-12-31"},
      {-1461.5, DateBase::k1904, "12:00:00"},
      {-1462, DateBase::k1904, "00:00:00"},
      {-1463, DateBase::k1904, "-1463"},
      {-1462.25, DateBase::k1904, "-1462.25"},
      {2957003, DateBase::k1904, "9999-12-31"},
      {2957004, DateBase::k1904, "2957004"},
      {41696.5, DateBase::k1904, "2018-02-27 12:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(DateText(c.number, c.base), c.text);
    // The same text must come out when the number travels inside a date cell, so the cell has to
    // carry its base along.
    EXPECT_EQ(SheetText(CellValue::Date(c.number, c.base)), c.text);
  }
}

}  // namespace
}  // namespace importer
