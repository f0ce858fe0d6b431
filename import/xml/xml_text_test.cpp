#include "import/xml/xml_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace importer {
namespace {

TEST(XmlTextTest, TrimXmlSpaceTakesOnlyXmlWhiteSpace) {
  EXPECT_EQ(TrimXmlSpace(" \t\r\n a b \n\t\r "), "a b");
  EXPECT_EQ(TrimXmlSpace(" \r\n\t"), "");
  EXPECT_EQ(TrimXmlSpace("\fa\v"), "\fa\v");
  EXPECT_EQ(TrimXmlSpace("\xE3\x80\x80x"), "\xE3\x80\x80x");  // U+3000 stays
}

std::string Repeated(std::string_view head, std::string_view line,
                     size_t times) {
  std::string out(head);
  for (size_t i = 0; i < times; ++i) out += line;
  return out;
}

// A document of more than two steps decodes in pieces to what it decodes
// to whole, whatever its encoding: each piece valid UTF-8, the input told
// passed in order up to its end, and UTF-8 handed on without a copy.
TEST(XmlTextTest, MarkupDecodesInStepsAsWhole) {
  // Lines enough for more than two steps in every case.
  const size_t size = 3 * kPassedStep / 10;
  struct Case {
    const char* what;
    std::string bytes;
    std::string utf8;
    bool html;
    bool copied;
  };
  const Case cases[] = {
      {"UTF-8",
       Repeated("<table>\n", "<td>\xE5\xBC\xA0\xE4\xB8\x89</td>\n", size),
       Repeated("<table>\n", "<td>\xE5\xBC\xA0\xE4\xB8\x89</td>\n", size), true,
       false},
      {"GBK, a lead byte without its trail",
       Repeated("<table>\n", "<td>\xD5\xC5\xC8\xFD\x81\n", size),
       Repeated("<table>\n", "<td>\xE5\xBC\xA0\xE4\xB8\x89\xEF\xBF\xBD\n",
                size),
       true, true},
      {"declared windows-1252",
       Repeated("<meta charset=windows-1252>\n", "<td>caf\xE9</td>\n", size),
       Repeated("<meta charset=windows-1252>\n", "<td>caf\xC3\xA9</td>\n",
                size),
       true, true},
      {"byte-order mark, a byte that is not UTF-8",
       Repeated("\xEF\xBB\xBF<Workbook>\n", "<Data>\xFF</Data>\n", size),
       Repeated("<Workbook>\n", "<Data>\xEF\xBF\xBD</Data>\n", size), false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string_view input = c.bytes;
    std::string decoded;
    size_t pieces = 0;
    bool all_views = true;
    std::vector<size_t> passed;
    DecodeMarkupInSteps(
        input, c.html, [&](size_t end) { passed.push_back(end); },
        [&](std::string_view piece) {
          ++pieces;
          EXPECT_EQ(piece.back(), '\n');
          all_views = all_views && piece.data() >= input.data() &&
                      piece.data() < input.data() + input.size();
          decoded += piece;
          return true;
        });
    EXPECT_TRUE(decoded == c.utf8);  // no diff of megabytes when not
    EXPECT_GE(pieces, 3u);
    EXPECT_EQ(all_views, !c.copied);
    ASSERT_FALSE(passed.empty());
    EXPECT_EQ(passed.back(), input.size());
    EXPECT_TRUE(
        std::is_sorted(passed.end() - static_cast<long>(pieces), passed.end()));
  }
}

TEST(XmlTextTest, MarkupDecodingStopsWhenAsked) {
  const std::string bytes =
      Repeated("<table>\n", "<td>x</td>\n", 3 * kPassedStep / 11);
  size_t pieces = 0;
  size_t last_passed = 0;
  DecodeMarkupInSteps(
      bytes, true, [&](size_t end) { last_passed = end; },
      [&](std::string_view) { return ++pieces < 2; });
  EXPECT_EQ(pieces, 2u);
  // The piece refused is not passed: its reader may still hold it.
  EXPECT_LT(last_passed, 2 * kPassedStep + 100);
}

}  // namespace
}  // namespace importer
