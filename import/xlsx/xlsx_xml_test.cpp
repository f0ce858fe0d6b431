/*
 * Runs DecodeEscapes over a table of inputs and expected texts, covering surrogate pairs, escaped
 * underscores, NULs and near misses.
 */
#include "import/xlsx/xlsx_xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace importer {
namespace {

TEST(XlsxXmlTest, DecodesEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The final "_x0041" lacks its closing underscore, so it is one character short of an escape and
  // stays as written.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"a_x000D_b", "a\rb"},
      {"_x000d__x000a_", "\r\n"},
      {"_x005F_x000D_", "_x000D_"},
      {"_x4E2D_文", "中文"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"lone _xD83D_ surrogate", "lone _xD83D_ surrogate"},
      {"not _x12_ nor _xGGGG_ nor _x0041", "not _x12_ nor _xGGGG_ nor _x0041"},
      {"_x0041__x0042_", "AB"},
      {"ab_x0000_cd_x000D_", "ab"},  // a NUL ends the text
      {"_x0000_", ""},
      {"_x005F_x0000_", "_x0000_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(xlsx::DecodeEscapes(c.in), c.out);
  }
}

}  // namespace
}  // namespace importer
