/*
 * Checks ParseNumber against a table of texts, reading each in both modes so that a row shows
 * where refusing and accepting non-finite numbers differ. NaN is checked apart from the table.
 */
#include "import/cells/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace importer {
namespace {

TEST(NumberTextTest, ParseNumberTakesWhatTheFormatsWrite) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    std::optional<double> finite;  // NonFinite::kRefused
    std::optional<double> any;     // NonFinite::kAccepted
  };
  // Rows such as "1 2" and "0x10" begin with a readable number and must still fail, because text
  // is left over after it.
  const std::vector<Case> cases = {
      {"12", 12, 12},
      {" \t\r\n-1.5e3\n", -1500, -1500},
      {"+7", 7, 7},
      {".5", 0.5, 0.5},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"--1", std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},
      {"1 2", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"\f1", std::nullopt, std::nullopt},  // no XML white space
      {"1e400", std::nullopt, std::nullopt},
      {"INF", std::nullopt, kInf},
      {"-inf", std::nullopt, -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    // Leaving out the second argument also checks that kRefused is the default.
    EXPECT_EQ(ParseNumber(c.text), c.finite);
    EXPECT_EQ(ParseNumber(c.text, NonFinite::kAccepted), c.any);
  }
  // NaN compares unequal even to itself, so the table's EXPECT_EQ could not check it.
  EXPECT_FALSE(ParseNumber("nan"));
  const std::optional<double> nan = ParseNumber("NaN", NonFinite::kAccepted);
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace importer
