#include "import/xml/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace importer {
namespace {

TEST(XmlTextTest, TrimXmlSpaceTakesOnlyXmlWhiteSpace) {
  EXPECT_EQ(TrimXmlSpace(" \t\r\n a b \n\t\r "), "a b");
  EXPECT_EQ(TrimXmlSpace(" \r\n\t"), "");
  EXPECT_EQ(TrimXmlSpace("\fa\v"), "\fa\v");
  EXPECT_EQ(TrimXmlSpace("\xE3\x80\x80x"), "\xE3\x80\x80x");  // U+3000 stays
}

}  // namespace
}  // namespace importer
