#include "text/gbk.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/utf8.h"

namespace text {
namespace {

TEST(GbkWidthTest, AsciiCountsOneEverythingElseTwo) {
  EXPECT_EQ(GbkWidth(""), 0u);
  EXPECT_EQ(GbkWidth("13800138000"), 11u);
  EXPECT_EQ(GbkWidth("张伟"), 4u);
  EXPECT_EQ(GbkWidth("a张"), 3u);
  EXPECT_EQ(GbkWidth("\xF0\xA0\xAE\xB7"), 2u);  // U+20BB7, one code point
  EXPECT_EQ(GbkWidth("é"), 2u);
}

TEST(Utf8ToGbkForXmlTest, ConvertsThroughTheSystemConverter) {
  EXPECT_EQ(Utf8ToGbkForXml("abc<>&\r\n"), "abc<>&\r\n");
  EXPECT_EQ(Utf8ToGbkForXml("中"), "\xD6\xD0");
  EXPECT_EQ(Utf8ToGbkForXml("张伟"), "\xD5\xC5\xCE\xB0");
  // The ideographic space and full-width punctuation are GBK characters.
  EXPECT_EQ(Utf8ToGbkForXml("\xE3\x80\x80"), "\xA1\xA1");
  EXPECT_EQ(Utf8ToGbkForXml("，！"), "\xA3\xAC\xA3\xA1");
}

TEST(Utf8ToGbkForXmlTest, CharactersGbkLacksBecomeCharacterReferences) {
  struct Case {
    const char* utf8;
    const char* gbk;
  } cases[] = {
      {"\xE4\xB6\xAE", "&#x4DAE;"},       // U+4DAE, only in GB 18030
      {"\xF0\xA0\xAE\xB7", "&#x20BB7;"},  // outside the BMP
      {"€", "&#x20AC;"},                  // one byte 0x80 in code page 936
      {"a\xE4\xB6\xAE"
       "b",
       "a&#x4DAE;b"},
      {"\xF0\x9F\x98\x80", "&#x1F600;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToGbkForXml(c.utf8), c.gbk);
  }
}

TEST(Utf8ToGbkForXmlTest, RepeatedCharactersConvertTheSameEachTime) {
  std::string in;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    in += "汉€";
    expected += "\xBA\xBA&#x20AC;";
  }
  EXPECT_EQ(Utf8ToGbkForXml(in), expected);
}

// Long texts are converted through a buffer: runs of ASCII of every length
// and characters of every width land on its edges, and convert as they do
// alone.
TEST(Utf8ToGbkForXmlTest, LongTextsConvertAsTheirPiecesDo) {
  const std::string pieces[] = {"汉", "\xF0\xA0\xAE\xB7", "€", "é",
                                "\xE4\xB6\xAE"};
  std::string in;
  std::string expected;
  for (int i = 1; i < 300; ++i) {
    const std::string ascii(static_cast<size_t>(i * 37 % 5000),
                            static_cast<char>('a' + i % 26));
    const std::string& other = pieces[i % 5];
    in += ascii + other;
    expected += ascii + Utf8ToGbkForXml(other);
  }
  EXPECT_EQ(Utf8ToGbkForXml(in), expected);
}

TEST(GbkToUtf8Test, DecodesValidAndRefusesInvalid) {
  EXPECT_EQ(GbkToUtf8("\xD5\xC5\xCE\xB0"), std::optional<std::string>("张伟"));
  EXPECT_EQ(GbkToUtf8("abc"), std::optional<std::string>("abc"));
  EXPECT_FALSE(GbkToUtf8("\xD5").has_value());      // cut off
  EXPECT_FALSE(GbkToUtf8("\xFF\xFF").has_value());  // no such character
}

TEST(DecodeCodePageTest, EightBitCodePages) {
  EXPECT_EQ(DecodeCodePage("\xD5\xC5", 936), std::optional<std::string>("张"));
  EXPECT_EQ(DecodeCodePage("caf\xE9", 1252),
            std::optional<std::string>("café"));
  EXPECT_EQ(DecodeCodePage("\xCF\xF0\xE8", 1251),
            std::optional<std::string>("При"));
  EXPECT_EQ(DecodeCodePage("\x8E", 10000), std::optional<std::string>("é"));
  EXPECT_EQ(DecodeCodePage(std::string("A\0", 2), 1200),
            std::optional<std::string>("A"));
  EXPECT_FALSE(DecodeCodePage("x", 12345).has_value());
}

TEST(Utf8Test, ValidityAndDecoding) {
  EXPECT_TRUE(IsValidUtf8("张伟 abc"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(IsValidUtf8("\xD5\xC5"));      // GBK bytes
  EXPECT_EQ(CountCodePoints("张a\xFF"), 3u);
  EXPECT_EQ(Utf16LeToUtf8(std::string("\x20\x5F\x3D\xD8\x00\xDE", 6)),
            "张\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16LeToUtf8(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace text
