#include "text/gbk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace text {
namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037u;

// FNV-1a, 64 bits, continued from `h` over `s`.
uint64_t Fnv1a(uint64_t h, std::string_view s) {
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211u;
  }
  return h;
}

std::string Utf8Of(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

std::string Pair(int lead, int trail) {
  return {static_cast<char>(lead), static_cast<char>(trail)};
}

TEST(GbkWidthTest, AsciiCountsOneEverythingElseTwo) {
  EXPECT_EQ(GbkWidth(""), 0u);
  EXPECT_EQ(GbkWidth("13800138000"), 11u);
  EXPECT_EQ(GbkWidth("张伟"), 4u);
  EXPECT_EQ(GbkWidth("a张"), 3u);
  EXPECT_EQ(GbkWidth("\xF0\xA0\xAE\xB7"), 2u);  // U+20BB7, one code point
  EXPECT_EQ(GbkWidth("é"), 2u);
}

TEST(Utf8ToGbkForXmlTest, ConvertsThroughTheTable) {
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

// The saved bytes of every character of the Basic Multilingual Plane
// (surrogates are none), in order, against a digest of what glibc's GBK
// converter gives under the rules: its two bytes wherever it gives two,
// else a reference; the euro sign and U+E000-U+E864 always references.
// Both systems must give exactly these bytes.
TEST(Utf8ToGbkForXmlTest, EveryCharacterOfThePlaneIsPinned) {
  uint64_t digest = kFnvOffset;
  int pairs = 0;
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string gbk = Utf8ToGbkForXml(Utf8Of(cp));
    digest = Fnv1a(digest, gbk);
    if (cp >= 0x80 && gbk.size() == 2) ++pairs;
  }
  EXPECT_EQ(pairs, 21791);
  EXPECT_EQ(digest, 0xCB2DA9ADF1F59B80u);
}

TEST(Utf8ToGbkForXmlTest, CharactersOfEveryKind) {
  struct Case {
    char32_t cp;
    const char* gbk;
  } cases[] = {
      {U'A', "A"},
      {U'~', "~"},
      {0x7F, "\x7F"},
      {0x80, "&#x80;"},     // a C1 control
      {U'中', "\xD6\xD0"},  // GB2312 hanzi, first and last
      {U'啊', "\xB0\xA1"},
      {U'齄', "\xF7\xFE"},
      {U'、', "\xA1\xA2"},  // GB2312 symbols
      {U'·', "\xA1\xA4"},
      {U'—', "\xA1\xAA"},
      {U'①', "\xA2\xD9"},
      {U'￥', "\xA3\xA4"},
      {U'α', "\xA6\xC1"},
      {U'А', "\xA7\xA1"},
      {U'ā', "\xA8\xA1"},
      {U'─', "\xA9\xA4"},
      {U'丂', "\x81\x40"},  // GBK-only hanzi, first and last
      {U'龥', "\xFD\x9B"},
      {U'〇', "\xA9\x96"},  // GBK-only symbols
      {U'ˊ', "\xA8\x40"},
      {U'€', "&#x20AC;"},
      {0xE000, "&#xE000;"},  // the private-use characters GBK's
      {0xE4C5, "&#xE4C5;"},  // user-defined and unassigned pairs
      {0xE4C6, "&#xE4C6;"},  // stand for
      {0xE765, "&#xE765;"},
      {0xE766, "&#xE766;"},
      {0xE864, "&#xE864;"},
      {0xE865, "&#xE865;"},
      {0xF8FF, "&#xF8FF;"},
      {0x4DAE, "&#x4DAE;"},  // only in GB 18030
      {0xFFFD, "&#xFFFD;"},
      {0xFFFF, "&#xFFFF;"},
      {0x10000, "&#x10000;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<uint32_t>(c.cp));
    EXPECT_EQ(Utf8ToGbkForXml(Utf8Of(c.cp)), c.gbk);
  }
  // A surrogate in UTF-8 is three malformed bytes, each a replacement.
  EXPECT_EQ(Utf8ToGbkForXml("\xED\xA0\x80"), "&#xFFFD;&#xFFFD;&#xFFFD;");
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

// What WriteGbkEscapedForXml writes for `utf8`.
std::string GbkEscaped(std::string_view utf8) {
  std::string out(GbkEscapedBound(utf8.size()), '\0');
  out.resize(static_cast<size_t>(WriteGbkEscapedForXml(out.data(), utf8) -
                                 out.data()));
  return out;
}

// The escaped writer gives in one pass what escaping the markup and then
// converting gives, for texts of every length (its word-at-a-time paths and
// their tails), with malformed and cut sequences, and within its bound.
TEST(WriteGbkEscapedForXmlTest, IsTheConversionOfTheEscapedText) {
  const std::string pieces[] = {"a",
                                "&",
                                "<",
                                ">",
                                "汉",
                                "€",
                                "é",
                                "\xF0\xA0\xAE\xB7",
                                "\xE4\xB6\xAE",
                                "\xEF\xBC\x91",  // a full-width digit
                                "\xE3\x80\x80",  // an ideographic space
                                "\xED\xA0\x80",  // a surrogate: three bad bytes
                                "\xE4\xB8",
                                "\xC3",
                                "\x80",
                                "\xFF",              // cut and stray bytes
                                "\xF4\x90\x80\x80",  // beyond U+10FFFF
                                "\x7F"};
  const auto escaped_then_converted = [](std::string_view utf8) {
    std::string escaped;
    for (const char c : utf8) {
      escaped += c == '&'   ? "&amp;"
                 : c == '<' ? "&lt;"
                 : c == '>' ? "&gt;"
                            : std::string(1, c);
    }
    return Utf8ToGbkForXml(escaped);
  };
  for (const std::string& piece : pieces) {
    for (size_t before = 0; before < 20; ++before) {
      for (size_t after = 0; after < 12; after += 3) {
        const std::string in =
            std::string(before, 'x') + piece + piece + std::string(after, '7');
        SCOPED_TRACE(in);
        const std::string out = GbkEscaped(in);
        EXPECT_EQ(out, escaped_then_converted(in));
        EXPECT_LE(out.size(), GbkEscapedBound(in.size()));
      }
    }
  }
  std::string mixed;
  for (int i = 0; i < 500; ++i) {
    mixed += pieces[static_cast<size_t>(i * 7) % std::size(pieces)];
    mixed += std::string(static_cast<size_t>(i % 11), 'k');
  }
  EXPECT_EQ(GbkEscaped(mixed), escaped_then_converted(mixed));
  // Every byte malformed: the bound is reached.
  EXPECT_EQ(GbkEscaped("\x80\x80").size(), GbkEscapedBound(2));
}

TEST(GbkToUtf8Test, DecodesValidAndRefusesInvalid) {
  EXPECT_EQ(GbkToUtf8("\xD5\xC5\xCE\xB0"), std::optional<std::string>("张伟"));
  EXPECT_EQ(GbkToUtf8("abc"), std::optional<std::string>("abc"));
  EXPECT_EQ(GbkToUtf8("\x80"), std::optional<std::string>("€"));
  EXPECT_FALSE(GbkToUtf8("\xD5").has_value());      // cut off
  EXPECT_FALSE(GbkToUtf8("\xFF\xFF").has_value());  // no such character
  EXPECT_FALSE(GbkToUtf8("\x81\x7F").has_value());  // no trail byte
  EXPECT_FALSE(GbkToUtf8("\x81\x30").has_value());
  EXPECT_FALSE(GbkToUtf8("\xD5\xC5\xD5").has_value());
}

// What every byte pair reads as, against a digest of glibc's GBK converter
// with the pairs it refuses read as the private-use characters code page
// 936 gives them; only pairs ending in 0x7F are no character.
TEST(GbkToUtf8Test, EveryPairIsPinned) {
  uint64_t digest = kFnvOffset;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const auto utf8 = GbkToUtf8(Pair(lead, trail));
      EXPECT_EQ(utf8.has_value(), trail != 0x7F) << lead << " " << trail;
      digest = Fnv1a(digest, utf8 ? *utf8 : "-");
    }
  }
  EXPECT_EQ(digest, 0x73A8C07AFABE3753u);
}

TEST(GbkToUtf8Test, UserDefinedPairsReadAsPrivateUseCharacters) {
  struct Case {
    const char* gbk;
    char32_t cp;
  } cases[] = {
      {"\xAA\xA1", 0xE000}, {"\xAF\xFE", 0xE233},  // AAA1-AFFE
      {"\xF8\xA1", 0xE234}, {"\xFE\xFE", 0xE4C5},  // F8A1-FEFE
      {"\xA1\x40", 0xE4C6}, {"\xA1\x80", 0xE505},  // A140-A7A0
      {"\xA7\xA0", 0xE765}, {"\xA2\xAB", 0xE766},
      {"\xA2\xE3", 0xE76C},  // unassigned pairs
      {"\xD7\xFA", 0xE810}, {"\xFE\xA0", 0xE864},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gbk);
    EXPECT_EQ(GbkToUtf8(c.gbk), std::optional<std::string>(Utf8Of(c.cp)));
  }
}

// Reading and writing are one table: every pair that is not private use
// comes back as the same two bytes, every private-use one as a reference.
TEST(GbkToUtf8Test, PairsReadBackAsTheyAreWritten) {
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string pair = Pair(lead, trail);
      const std::string utf8 = GbkToUtf8(pair).value_or("");
      size_t pos = 0;
      const char32_t cp = NextCodePoint(utf8, pos);
      const std::string expected =
          cp >= 0xE000 && cp <= 0xE864 ? Utf8ToGbkForXml(Utf8Of(cp)) : pair;
      ASSERT_EQ(Utf8ToGbkForXml(utf8), expected) << lead << " " << trail;
      if (cp >= 0xE000 && cp <= 0xE864) {
        ASSERT_EQ(expected[0], '&');
      }
    }
  }
}

TEST(GbkToUtf8LenientTest, ReplacesEachByteThatStartsNoCharacter) {
  EXPECT_EQ(GbkToUtf8Lenient("\xD5\xC5\xFF"
                             "a"),
            "张\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(GbkToUtf8Lenient("\xD5"), "\xEF\xBF\xBD");
  EXPECT_EQ(GbkToUtf8Lenient("\x81\x30\xD5\xC5"),
            "\xEF\xBF\xBD"
            "0张");
  EXPECT_EQ(GbkToUtf8Lenient("\xAA\xA1\x80"), "\xEE\x80\x80€");
}

// Every pair and every four-byte sequence of the Basic Multilingual Plane,
// against a digest of what glibc's GB18030 converter reads leniently.
TEST(Gb18030ToUtf8LenientTest, EverySequenceOfThePlaneIsPinned) {
  uint64_t digest = kFnvOffset;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail != 0x7F) {
        digest = Fnv1a(digest, Gb18030ToUtf8Lenient(Pair(lead, trail)));
      }
    }
  }
  for (int index = 0; index < 39420; ++index) {
    const std::string four = {static_cast<char>(0x81 + index / 12600),
                              static_cast<char>(0x30 + index / 1260 % 10),
                              static_cast<char>(0x81 + index / 10 % 126),
                              static_cast<char>(0x30 + index % 10)};
    digest = Fnv1a(digest, Gb18030ToUtf8Lenient(four));
  }
  EXPECT_EQ(digest, 0x177461578DF43895u);
}

TEST(Gb18030ToUtf8LenientTest, Sequences) {
  struct Case {
    std::string gb18030;
    std::string utf8;
  } cases[] = {
      {"\xD5\xC5", "张"},
      {"\xA2\xE3", "€"},              // a pair unassigned in GBK
      {"\xAA\xA1", Utf8Of(0xE000)},   // user-defined, as in GBK
      {"\xFE\x51", Utf8Of(0x20087)},  // a pair beyond the plane
      {"\x81\x30\x81\x30", Utf8Of(0x80)},
      {"\x81\x39\xEE\x39", Utf8Of(0x3400)},
      {"\x84\x31\xA4\x39", Utf8Of(0xFFFF)},
      {"\x90\x30\x81\x30", Utf8Of(0x10000)},
      {"\x95\x34\xB2\x35", Utf8Of(0x20BB7)},
      {"\xE3\x32\x9A\x35", Utf8Of(0x10FFFF)},
      {"\xE3\x32\x9A\x36",
       "\xEF\xBF\xBD"
       "2\xEF\xBF\xBD"
       "6"},  // beyond
      {"\x84\x31\xA5\x30",
       "\xEF\xBF\xBD"
       "1\xEF\xBF\xBD"
       "0"},  // unused
      {"\x80", "\xEF\xBF\xBD"},
      {"\x81\x30",
       "\xEF\xBF\xBD"
       "0"},
      {"\x81\x30\x81\x20",
       "\xEF\xBF\xBD"
       "0\xEF\xBF\xBD "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gb18030);
    EXPECT_EQ(Gb18030ToUtf8Lenient(c.gb18030), c.utf8);
  }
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
