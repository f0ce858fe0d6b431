/*
 * Checks the sorting of number formats into number, date and currency, by format code and by
 * built-in format id. The two tests share no state: one walks a table of codes, the other works
 * out the expected kind for a run of ids. Both use non-fatal expectations under a scoped trace, so
 * one run lists every mismatch together with the input behind it.
 */
#include "import/cells/number_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace importer {
namespace {

TEST(NumberFormatTest, FormatCodes) {
  struct Case {
    std::string code;
    NumberFormatKind kind;
  };
  // Brackets carry different meanings: [h] makes a code a date, [Red] changes nothing, and [$-804]
  // with no symbol before the hyphen leaves 0.00 a number, while [$¥-804] makes it currency.
  const std::vector<Case> cases = {
      {"General", NumberFormatKind::kNumber},
      {"0.00", NumberFormatKind::kNumber},
      {"#,##0.00_);[Red](#,##0.00)", NumberFormatKind::kNumber},
      {"0.00E+00", NumberFormatKind::kNumber},
      {"@", NumberFormatKind::kNumber},
      {"yyyy\"年\"m\"月\"d\"日\"", NumberFormatKind::kDate},
      {"yyyy/m/d", NumberFormatKind::kDate},
      {"[$-804]yyyy\"年\"m\"月\"", NumberFormatKind::kDate},
      {"[DBNum1][$-804]m\"月\"d\"日\"", NumberFormatKind::kDate},
      {"h:mm:ss", NumberFormatKind::kDate},
      {"[h]:mm:ss", NumberFormatKind::kDate},
      {"mm:ss.0", NumberFormatKind::kDate},
      {"m/d/yy h:mm AM/PM", NumberFormatKind::kDate},
      {"d-mmm-yy", NumberFormatKind::kDate},
      {"[$-804]aaaa", NumberFormatKind::kDate},
      {"上午/下午h\"时\"mm\"分\"", NumberFormatKind::kDate},
      {"G/通用格式", NumberFormatKind::kNumber},
      {"[DBNum1][$-804]G/通用格式", NumberFormatKind::kNumber},
      {"0.0\"万元\"", NumberFormatKind::kNumber},
      // Letters in quotes, escapes, fills, colours and conditions are shown
      // or say how, they are no date parts.
      {"0.0\"days\"", NumberFormatKind::kNumber},
      {"0\\d", NumberFormatKind::kNumber},
      {"0_m", NumberFormatKind::kNumber},
      {"*d0", NumberFormatKind::kNumber},
      {"[Magenta]0", NumberFormatKind::kNumber},
      {"[Red][<=100]0;[Blue]0", NumberFormatKind::kNumber},
      {"[$-804]0.00", NumberFormatKind::kNumber},
      {"[>=100000000]0;[>=10000]0.0", NumberFormatKind::kNumber},
      // Currency: bare, quoted, escaped, fullwidth, in a [$sym-lcid] tag.
      {"\"¥\"#,##0.00;\"¥\"\\-#,##0.00", NumberFormatKind::kCurrency},
      {"\"$\"#,##0_);\\(\"$\"#,##0\\)", NumberFormatKind::kCurrency},
      {"\\$#,##0.00", NumberFormatKind::kCurrency},
      {"¥#,##0", NumberFormatKind::kCurrency},
      {"￥#,##0.00", NumberFormatKind::kCurrency},
      {"#,##0.00 €", NumberFormatKind::kCurrency},
      {"£0.00", NumberFormatKind::kCurrency},
      {"[$¥-804]#,##0.00", NumberFormatKind::kCurrency},
      {"[$USD] #,##0", NumberFormatKind::kCurrency},
      {"_-[$€-2] * #,##0.00_-", NumberFormatKind::kCurrency},
      // A date with a currency sign in its text is still a date.
      {"yyyy-mm-dd \"$\"", NumberFormatKind::kDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ClassifyFormatCode(c.code), c.kind);
  }
}

TEST(NumberFormatTest, BuiltinFormats) {
  // Runs well past 58, the last id with a special kind, so ids 59 to 199 pin the fallback to a
  // plain number.
  for (int id = 0; id < 200; ++id) {
    SCOPED_TRACE(id);
    // Both ends of each range count. Ids in the gaps, such as 23 to 26 or 48 and 49, must not
    // become dates.
    const bool date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) ||
                      (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
    // Ids 41 and 43 sit beside the currency ids 42 and 44 but stay plain numbers.
    const bool currency = (id >= 5 && id <= 8) || id == 42 || id == 44;
    // No id is in both sets, so testing date first does not affect the result.
    EXPECT_EQ(ClassifyBuiltinFormat(id), date ? NumberFormatKind::kDate
                                         : currency
                                             ? NumberFormatKind::kCurrency
                                             : NumberFormatKind::kNumber);
  }
}

}  // namespace
}  // namespace importer
