#include "import/xlsx/xlsx_shared_strings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "import/cells/read_error.h"
#include "import/testing/zip_builder.h"
#include "import/xml/fast_scan.h"
#include "import/zip/zip_archive.h"

namespace importer {
namespace {

using testing::MakeZip;

// One reading of a shared strings part: its strings, one a line, or the
// message it failed with, or "refused" when the fast scanner left the
// bytes to expat.
std::string Reading(std::string_view xml, bool scanned, size_t piece) {
  try {
    const xlsx::SharedStrings strings =
        xlsx::ReadSharedStringsXml(xml, "sst.xml", scanned, piece);
    std::string lines;
    for (size_t i = 0; i < strings.size(); ++i) {
      lines += "[" + std::string(strings.At(i)) + "]\n";
    }
    return lines;
  } catch (const ScanRefused&) {
    return "refused";
  } catch (const ReadError& e) {
    return std::string("error: ") + e.what();
  }
}

// The items the scanner reads at once (Whole) and those it leaves to its
// general reading or to expat come out as expat reads them, whole or fed
// in pieces that cut the items anywhere.
TEST(XlsxSharedStringsTest, TheScannerReadsItemsAsExpatDoes) {
  struct Case {
    const char* items;
    bool refused;  // whether the scanner leaves the bytes to expat
  };
  const Case cases[] = {
      {"<si><t>甲</t></si><si><t xml:space=\"preserve\"> 乙 </t></si>"
       "<si><t></t></si><si><t>a_x000D_b</t></si>",
       false},
      {"<si><r><rPr><sz val=\"10\"/><rFont val=\"Arial\"/><b/></rPr><t "
       "xml:space=\"preserve\">富</t></r><r><t>文</t></r><t>本</t></si>",
       false},
      {"<si><r><t>no properties</t></r></si><si><r><rPr></rPr><t>x</t></r>"
       "</si>",
       false},
      {"<si><t>a&amp;b</t><rPh sb=\"0\" eb=\"1\"><t>フ</t></rPh></si>"
       "<si><r><rPr><t/></rPr><t>t in properties</t></r></si>"
       "<si><r><rPr><sz val=\"1\" b=\"2\"/></rPr><t>two</t></r></si>"
       "<si> <t>blank before</t></si><si/><si><t>1]2</t></si>",
       false},
      {"<si><r><rPr><sz val=\"1\" val=\"2\"/></rPr><t>x</t></r></si>", true},
      {"<si><t>a</t></si><si><t>b</T></si>", true},
      {"<si><t>a]]>b</t></si>", true},
      {"<si><t>\xE0\x80\x80</t></si>", true},  // an overlong character
      {"<si><r><rPr><sz val=\"1\"/></rPr><t>x</t></si>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    const std::string xml =
        std::string("<?xml version=\"1.0\"?><sst count=\"2\">") + c.items +
        "</sst>";
    const std::string expat = Reading(xml, false, 0);
    if (c.refused) {
      EXPECT_EQ(Reading(xml, true, 0), "refused");
    } else {
      EXPECT_EQ(expat.find("error"), std::string::npos) << expat;
      EXPECT_EQ(Reading(xml, true, 0), expat);
    }
    for (size_t piece = 1; piece < 12; piece += 5) {
      EXPECT_EQ(Reading(xml, true, piece), c.refused ? "refused" : expat)
          << piece;
    }
  }
}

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

// A table of many strings keeps every one of them, added or appended,
// across the buffers it fills and the chunks of its indexes, before and
// after it gives back its spare room, and in a copy.
TEST(XlsxSharedStringsTest, LargeTablesKeepEveryString) {
  const struct {
    const char* name;
    size_t count;
    size_t long_every;  // every so many strings one of 64 KB
  } kCases[] = {
      {"few", 3, 0},
      {"more than an index chunk", 150000, 0},
      {"more than a buffer", 2000, 7},
      {"empty ones where buffers end", 1200, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected;
    xlsx::SharedStrings added;
    xlsx::SharedStrings first_half;
    xlsx::SharedStrings second_half;
    for (size_t i = 0; i < c.count; ++i) {
      std::string text = std::to_string(i);
      if (c.long_every != 0 && i % c.long_every == 0) {
        text += std::string(64 << 10, 'x');
      } else if (c.long_every != 0 && i % c.long_every == 1) {
        text.clear();
      }
      added.Add(text);
      (i < c.count / 2 ? first_half : second_half).Add(text);
      expected.push_back(std::move(text));
    }
    xlsx::SharedStrings appended;
    first_half.Compact();
    appended.Append(first_half);
    appended.Append(second_half);
    const xlsx::SharedStrings before_compact = added;
    added.Compact();
    const xlsx::SharedStrings copy = added;
    const xlsx::SharedStrings* const tables[] = {&added, &appended,
                                                 &before_compact, &copy};
    for (const xlsx::SharedStrings* table : tables) {
      ASSERT_EQ(table->size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(table->At(i), expected[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace importer
