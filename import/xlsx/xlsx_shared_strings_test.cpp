#include "import/xlsx/xlsx_shared_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "import/testing/zip_builder.h"
#include "import/zip/zip_archive.h"

namespace importer {
namespace {

using testing::MakeZip;

TEST(XlsxSharedStringsTest, RunsOnThreadsGiveWhatOnePassGives) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
      "xmlns=\"http://schemas.openxmlformats.org/"
      "spreadsheetml/2006/main\" count=\"9\" uniqueCount=\"9\">";
  for (int i = 0; i < 60000; ++i) {
    if (i % 3 == 0) {
      xml += "<si><t>串" + std::to_string(i) + "</t></si>";
    } else if (i % 3 == 1) {
      xml += "<si><r><rPr><b/></rPr><t>富" + std::to_string(i) +
             "</t></r><r><t xml:space=\"preserve\"> 文_x000A_</t></r><rPh "
             "sb=\"0\" eb=\"1\"><t>フ</t>"
             "</rPh></si>";
    } else {
      xml += "<si/>";
    }
  }
  xml += "</sst>";
  ASSERT_GT(xml.size(), size_t{2} << 20);
  const std::string bytes = MakeZip({{"sst.xml", xml}});
  const ZipArchive zip(bytes);
  const xlsx::SharedStrings parallel = xlsx::ReadSharedStrings(zip, "sst.xml");
  const xlsx::SharedStrings sequential =
      xlsx::ReadSharedStringsSequentially(zip, "sst.xml");
  ASSERT_EQ(parallel.size(), 60000u);
  ASSERT_EQ(sequential.size(), 60000u);
  for (size_t i = 0; i < parallel.size(); ++i) {
    ASSERT_EQ(parallel.At(i), sequential.At(i)) << i;
  }
  EXPECT_EQ(parallel.At(4), "富4 文\n");
  EXPECT_EQ(parallel.At(5), "");
}

}  // namespace
}  // namespace importer
