/*
 * Checks the scanner against expat on small literal documents. ExpatEvents and ScannedEvents each
 * turn a document into an optional string of its events, so agreement is plain string equality and
 * a refusal is an empty optional. The accepted documents have to give equal logs, the refused ones
 * have to give no scanned log, and the last test pins the nesting limit from both sides.
 */
#include "import/xml/fast_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "import/testing/xml_event_log.h"

namespace importer {
namespace {

using testing::ExpatEvents;
using testing::ScannedEvents;

// What the scanner reads it reports as expat does, whole or in pieces
// of any size.
TEST(FastScanTest, ReadsWhatExpatReadsTheSame) {
  const std::vector<std::string> documents = {
      "<a/>",
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" "
      "standalone=\"yes\"?>\n<x:sst xmlns:x=\"urn:x\" count='2'>"
      "<x:si><x:t xml:space=\"preserve\"> 姓名 </x:t></x:si></x:sst>\n",
      "<?xml version='1.0' encoding='utf-8'?><r a = \"1\" b='&lt;&amp;&gt;"
      "&quot;&apos;&#65;&#x4E2D;&#9;' c=\"x>y\"/>",
      "<r><c r=\"A1\" t=\"s\"><v>12</v></c>\n\t<c><is><t>a&amp;b]c]]d</t>"
      "</is></c></r>",
      "<!-- before --><r><![CDATA[<not> & markup]]>x<!---->y&#10;z&#13;"
      "</r><!-- after -->  \n",
      "<r>\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD</r>",
      "<r><s></s><s/><s a=\"\"/></r  >",
  };
  for (const std::string& xml : documents) {
    SCOPED_TRACE(xml);
    const std::optional<std::string> expat = ExpatEvents(xml);
    // Expat has to accept the document first, or there is nothing to compare with and the
    // dereferences below would read an empty optional.
    ASSERT_TRUE(expat);
    const std::optional<std::string> scanned = ScannedEvents(xml);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(*scanned, *expat);
    // A piece of one byte splits every tag, reference, CDATA mark and multibyte character, so each
    // unfinished construct has to carry over between calls; 64 bytes holds the shorter documents
    // whole.
    for (size_t piece : {1, 2, 3, 7, 64}) {
      SCOPED_TRACE(piece);
      const std::optional<std::string> pieces = ScannedEvents(xml, piece);
      ASSERT_TRUE(pieces);
      EXPECT_EQ(*pieces, *expat);
    }
  }
}

// What it does not read, or what is not well-formed, it leaves to expat.
TEST(FastScanTest, RefusesWhatItDoesNotRead) {
  const std::vector<std::string> documents = {
      // Beyond the shapes it reads, though well-formed.
      "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
      "<?xml version=\"1.0\" encoding=\"GBK\"?><r/>",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>",
      "\xFF\xFE<\0r\0/\0>\0",
      "<?pi x?><r/>",
      "<r><?pi x?></r>",
      "<r>a\r\nb</r>",
      "<r a=\"x\ny\"/>",
      "<r a=\"x\ty\"/>",
      "<\xE5\x90\x8D/>",
      "<r\xE5\x90\x8D/>",
      // Not well-formed.
      "<r>",
      "<r></s>",
      "<r/><s/>",
      "text<r/>",
      "<r/>text",
      "<r a=\"1\" a=\"2\"/>",
      "<r a=\"1\"b=\"2\"/>",
      "<r a=1/>",
      "<r a=\"<\"/>",
      "<r>&unknown;</r>",
      "<r>&#0;</r>",
      "<r>&#xD800;</r>",
      "<r>&#x110000;</r>",
      "<r>&amp</r>",
      "<r>]]></r>",
      "<r>\x01</r>",
      "<r>\xC0\x80</r>",
      "<r>\xED\xA0\x80</r>",
      "<r>\xE4\xB8</r>",
      "<r><!-- a -- b --></r>",
      "<![CDATA[x]]><r/>",
      "",
  };
  for (const std::string& xml : documents) {
    SCOPED_TRACE(xml);
    EXPECT_FALSE(ScannedEvents(xml));
    // Cut into single bytes, an error can straddle two calls, such as the second "-" of a
    // comment's stray "--", and still has to be refused.
    EXPECT_FALSE(ScannedEvents(xml, 1));
  }
}

// Nesting as deep as expat reads is read; one deeper is left to it.
TEST(FastScanTest, DepthAsExpatReadsIt) {
  // A depth of 2 gives "<a><a></a></a>", so the deepest element stands exactly at the asked depth.
  const auto nested = [](int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<a>";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    return xml;
  };
  EXPECT_TRUE(ScannedEvents(nested(testing::kEventLogDepth)));
  EXPECT_FALSE(ScannedEvents(nested(testing::kEventLogDepth + 1)));
  // Expat's log fails at this depth too, which shows that the scanner's limit turns away nothing
  // expat would have read.
  EXPECT_FALSE(ExpatEvents(nested(testing::kEventLogDepth + 1)));
}

}  // namespace
}  // namespace importer
