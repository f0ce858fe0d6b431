/*
 * Checks the label lookup and the byte decoder separately, mostly with tables of cases. The label
 * tests stop at the code page number and the decoding tests start from one, so no test feeds one
 * function's result to the other. Every code page the label table expects also has a row in the
 * first decoding table, and a new label's code page needs a row in both to keep that so. The tests
 * share no state, and a failed row does not stop the rows after it.
 */
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

// Aliases meet in one number, but near relatives stay apart: "iso-8859-1" is 28591, not 1252. The
// decoding rows below show why it matters, as byte 0x80 is U+0080 in the first and the euro sign
// in the second.
TEST(CodePageOfLabelTest, LabelsWebPagesAndXmlDeclarationsUse) {
  struct Case {
    const char* label;
    int codepage;
  } cases[] = {
      {"gb2312", 936},
      {"GBK", 936},
      {" x-gbk ", 936},
      {"GB_2312-80", 936},
      {"cp936", 936},
      {"chinese", 936},
      {"gb18030", 54936},
      {"big5", 950},
      {"Big5-HKSCS", 950},
      {"shift_jis", 932},
      {"Windows-31J", 932},
      {"euc-jp", 20932},
      {"euc-kr", 949},
      {"ks_c_5601-1987", 949},
      {"windows-1252", 1252},
      {"cp1251", 1251},
      {"x-cp1250", 1250},
      {"tis-620", 874},
      {"iso-8859-1", 28591},
      {"latin1", 28591},
      {"ISO_8859-1:1987", 28591},
      {"iso-8859-2", 28592},
      {"iso-8859-8-i", 28598},
      {"iso-8859-9", 28599},
      {"iso-8859-15", 28605},
      {"koi8-r", 20866},
      {"koi8-u", 21866},
      {"macintosh", 10000},
      {"x-mac-cyrillic", 10007},
      {"ibm866", 866},
      {"utf-8", 65001},
      {"UTF8", 65001},
      {"us-ascii", 20127},
      {"utf-16", 1200},
      {"utf-16be", 1201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(CodePageOfLabel(c.label), std::optional<int>(c.codepage));
  }
}

// "gb 2312" shows that only surrounding blanks are dropped, "gbk2" that a known beginning is not
// enough, and "936" that a bare number is no label.
TEST(CodePageOfLabelTest, OtherLabelsAreRefused) {
  // ISO-8859-16 and ISO-2022-JP are real, but not converted alike on both
  // systems; the rest name nothing.
  for (const char* label :
       {"", "  ", "x-unknown", "utf-32", "iso-8859-16", "iso-2022-jp",
        "hz-gb-2312", "gbk2", "gb 2312", "936",
        "a-label-far-too-long-to-be-any-encoding-at-all"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(CodePageOfLabel(label), std::nullopt);
  }
}

// One character from each code page a label names, the same on every
// system: a wrong name for the system's converter, or a code page the
// system lacks, shows here.
TEST(DecodeCodePageTest, EveryCodePageOfTheLabels) {
  struct Case {
    int codepage;
    // A std::string with an explicit length, because the UTF-16 rows hold zero bytes at which a C
    // string would end. In the 1200 row, 41 00 20 5F reads low byte first as U+0041 and U+5F20.
    std::string bytes;
    const char* utf8;
  } cases[] = {
      {936, "\xD5\xC5", "张"},
      {54936, "\x81\x30\x81\x30\xD5\xC5", "\xC2\x80张"},
      {950, "\xA4\xA4", "中"},
      {932, "\x93\xFA\x96\x7B", "日本"},
      {20932, "\xC6\xFC\xCB\xDC", "日本"},
      {949, "\xC7\xD1", "한"},
      {874, "\xA1", "ก"},
      {1250, "\x8A", "Š"},
      {1251, "\xCF\xF0\xE8", "При"},
      {1252, "caf\xE9\x80", "café€"},
      {1253, "\xC1", "Α"},
      {1254, "\xD0", "Ğ"},
      {1255, "\xE0", "א"},
      {1256, "\xC7", "ا"},
      {1257, "\xC0", "Ą"},
      {1258, "\xC3", "Ă"},
      {866, "\x80", "А"},
      {28591, "\xE9\x80", "é\xC2\x80"},
      {28592, "\xA1", "Ą"},
      {28593, "\xA1", "Ħ"},
      {28594, "\xA1", "Ą"},
      {28595, "\xB0", "А"},
      {28596, "\xC7", "ا"},
      {28597, "\xC1", "Α"},
      {28598, "\xE0", "א"},
      {28599, "\xD0", "Ğ"},
      {28603, "\xC0", "Ą"},
      {28605, "\xA4", "€"},
      {20866, "\xE1", "А"},
      {21866, "\xA4", "є"},
      {10000, "\x8E", "é"},
      {10007, "\x80", "А"},
      {65001, "\xC3\xA9", "é"},
      {20127, "abc", "abc"},
      {1200, std::string("A\0\x20\x5F", 4), "A张"},
      {1201, std::string("\0A\x5F\x20", 4), "A张"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codepage);
    EXPECT_EQ(DecodeCodePage(c.bytes, c.codepage),
              std::optional<std::string>(c.utf8));
  }
}

// Decoding resumes one byte after a bad one, so valid bytes behind it survive. For 54936, 81 30 81
// is a four-byte sequence cut short: the first 81 is replaced, 30 reads as "0", and the last 81 is
// replaced in turn.
TEST(DecodeCodePageTest, BytesTheCodePageCannotMapBecomeReplacements) {
  struct Case {
    int codepage;
    const char* bytes;
    // Literals are split where a hex digit follows an escape, since "\xBF0" would be read as one
    // longer escape.
    const char* utf8;
  } cases[] = {
      {936, "a\xD5", "a\xEF\xBF\xBD"},  // cut off
      {936,
       "\xFF"
       "b",
       "\xEF\xBF\xBD"
       "b"},                                  // no lead byte
      {936, "\x81\x7F", "\xEF\xBF\xBD\x7F"},  // no trail byte
      {54936, "\x81\x30\x81",
       "\xEF\xBF\xBD"
       "0\xEF\xBF\xBD"},
      {54936, "\x80", "\xEF\xBF\xBD"},  // euro only in GBK
      {932, "a\x81", "a\xEF\xBF\xBD"},
      {932, "\x81\x30z",
       "\xEF\xBF\xBD"
       "0z"},
      {950, "\xA4\x30",
       "\xEF\xBF\xBD"
       "0"},
      {65001, "a\xFF\xC3", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {20127, "a\x80", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // The bytes are traced too, because several rows share a code page.
    SCOPED_TRACE(testing::Message() << c.codepage << " " << c.bytes);
    EXPECT_EQ(DecodeCodePage(c.bytes, c.codepage),
              std::optional<std::string>(c.utf8));
  }
}

TEST(DecodeCodePageTest, CodePagesNoSystemConverts) {
  EXPECT_FALSE(DecodeCodePage("x", 12345).has_value());
  // Windows takes 0 as the system's default code page, so passing it through would make the result
  // depend on the machine.
  EXPECT_FALSE(DecodeCodePage("x", 0).has_value());
  EXPECT_FALSE(DecodeCodePage("x", -1).has_value());
}

}  // namespace
}  // namespace text
