/*
 * Turns the name a document gives its encoding into a Windows code page number, and bytes in such
 * a code page into UTF-8. A caller first looks the label up, then passes the number found to the
 * decoder along with the bytes; the number is all that links the two steps, so a caller that
 * already has a code page can skip the lookup. The decoder handles the Chinese, UTF-16, UTF-8 and
 * ASCII numbers by explicit cases and leaves the others to the system's converter. Nothing is kept
 * between calls: the label table is constant.
 */
#include "text/codepage.h"

#include <utility>

#include "base/system_codepage.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace text {
namespace {

// A row of the lookup table. The lookup lowers the caller's label but not the table's, so a name
// with a capital letter in it would never match.
struct Label {
  std::string_view name;
  int codepage;
};

// The encoding labels browsers accept (lower case), with the code page
// each stands for, and a few more that Windows and Java programs write.
// Latin-1 is ISO-8859-1 here; a web page reader may read it as
// windows-1252 as browsers do. Encodings that Windows or Wine cannot
// convert (ISO-8859-10, -14 and -16, ISO-2022-JP) are left out, so that no
// file reads differently on the two systems.
constexpr Label kLabels[] = {
    // UTF-8 and its ASCII subset
    {"unicode-1-1-utf-8", 65001},
    {"unicode11utf8", 65001},
    {"unicode20utf8", 65001},
    {"utf-8", 65001},
    {"utf8", 65001},
    {"x-unicode20utf8", 65001},
    {"ansi_x3.4-1968", 20127},
    {"ascii", 20127},
    {"us-ascii", 20127},
    // UTF-16
    {"csunicode", 1200},
    {"iso-10646-ucs-2", 1200},
    {"ucs-2", 1200},
    {"unicode", 1200},
    {"unicodefeff", 1200},
    {"utf-16", 1200},
    {"utf-16le", 1200},
    {"unicodefffe", 1201},
    {"utf-16be", 1201},
    // Chinese
    {"chinese", 936},
    {"cp936", 936},
    {"csgb2312", 936},
    {"csiso58gb231280", 936},
    {"euc-cn", 936},
    {"gb2312", 936},
    {"gb_2312", 936},
    {"gb_2312-80", 936},
    {"gbk", 936},
    {"iso-ir-58", 936},
    {"ms936", 936},
    {"windows-936", 936},
    {"x-gbk", 936},
    {"gb18030", 54936},
    {"big5", 950},
    {"big5-hkscs", 950},
    {"cn-big5", 950},
    {"cp950", 950},
    {"csbig5", 950},
    {"x-x-big5", 950},
    // Japanese and Korean
    {"csshiftjis", 932},
    {"cp932", 932},
    {"ms932", 932},
    {"ms_kanji", 932},
    {"shift-jis", 932},
    {"shift_jis", 932},
    {"sjis", 932},
    {"windows-31j", 932},
    {"x-sjis", 932},
    {"cseucpkdfmtjapanese", 20932},
    {"euc-jp", 20932},
    {"x-euc-jp", 20932},
    {"cseuckr", 949},
    {"csksc56011987", 949},
    {"cp949", 949},
    {"euc-kr", 949},
    {"iso-ir-149", 949},
    {"korean", 949},
    {"ks_c_5601-1987", 949},
    {"ks_c_5601-1989", 949},
    {"ksc5601", 949},
    {"ksc_5601", 949},
    {"windows-949", 949},
    // Windows code pages
    {"dos-874", 874},
    {"iso-8859-11", 874},
    {"iso8859-11", 874},
    {"iso885911", 874},
    {"tis-620", 874},
    {"windows-874", 874},
    {"cp1250", 1250},
    {"windows-1250", 1250},
    {"x-cp1250", 1250},
    {"cp1251", 1251},
    {"windows-1251", 1251},
    {"x-cp1251", 1251},
    {"cp1252", 1252},
    {"windows-1252", 1252},
    {"x-cp1252", 1252},
    {"cp1253", 1253},
    {"windows-1253", 1253},
    {"x-cp1253", 1253},
    {"cp1254", 1254},
    {"windows-1254", 1254},
    {"x-cp1254", 1254},
    {"cp1255", 1255},
    {"windows-1255", 1255},
    {"x-cp1255", 1255},
    {"cp1256", 1256},
    {"windows-1256", 1256},
    {"x-cp1256", 1256},
    {"cp1257", 1257},
    {"windows-1257", 1257},
    {"x-cp1257", 1257},
    {"cp1258", 1258},
    {"windows-1258", 1258},
    {"x-cp1258", 1258},
    {"866", 866},
    {"cp866", 866},
    {"csibm866", 866},
    {"ibm866", 866},
    // ISO 8859
    {"cp819", 28591},
    {"csisolatin1", 28591},
    {"ibm819", 28591},
    {"iso-8859-1", 28591},
    {"iso-ir-100", 28591},
    {"iso8859-1", 28591},
    {"iso88591", 28591},
    {"iso_8859-1", 28591},
    {"iso_8859-1:1987", 28591},
    {"l1", 28591},
    {"latin1", 28591},
    {"csisolatin2", 28592},
    {"iso-8859-2", 28592},
    {"iso-ir-101", 28592},
    {"iso8859-2", 28592},
    {"iso88592", 28592},
    {"iso_8859-2", 28592},
    {"iso_8859-2:1987", 28592},
    {"l2", 28592},
    {"latin2", 28592},
    {"csisolatin3", 28593},
    {"iso-8859-3", 28593},
    {"iso-ir-109", 28593},
    {"iso8859-3", 28593},
    {"iso88593", 28593},
    {"iso_8859-3", 28593},
    {"iso_8859-3:1988", 28593},
    {"l3", 28593},
    {"latin3", 28593},
    {"csisolatin4", 28594},
    {"iso-8859-4", 28594},
    {"iso-ir-110", 28594},
    {"iso8859-4", 28594},
    {"iso88594", 28594},
    {"iso_8859-4", 28594},
    {"iso_8859-4:1988", 28594},
    {"l4", 28594},
    {"latin4", 28594},
    {"csisolatincyrillic", 28595},
    {"cyrillic", 28595},
    {"iso-8859-5", 28595},
    {"iso-ir-144", 28595},
    {"iso8859-5", 28595},
    {"iso88595", 28595},
    {"iso_8859-5", 28595},
    {"iso_8859-5:1988", 28595},
    {"arabic", 28596},
    {"asmo-708", 28596},
    {"csiso88596e", 28596},
    {"csiso88596i", 28596},
    {"csisolatinarabic", 28596},
    {"ecma-114", 28596},
    {"iso-8859-6", 28596},
    {"iso-8859-6-e", 28596},
    {"iso-8859-6-i", 28596},
    {"iso-ir-127", 28596},
    {"iso8859-6", 28596},
    {"iso88596", 28596},
    {"iso_8859-6", 28596},
    {"iso_8859-6:1987", 28596},
    {"csisolatingreek", 28597},
    {"ecma-118", 28597},
    {"elot_928", 28597},
    {"greek", 28597},
    {"greek8", 28597},
    {"iso-8859-7", 28597},
    {"iso-ir-126", 28597},
    {"iso8859-7", 28597},
    {"iso88597", 28597},
    {"iso_8859-7", 28597},
    {"iso_8859-7:1987", 28597},
    {"sun_eu_greek", 28597},
    {"csiso88598e", 28598},
    {"csisolatinhebrew", 28598},
    {"hebrew", 28598},
    {"iso-8859-8", 28598},
    {"iso-8859-8-e", 28598},
    {"iso-ir-138", 28598},
    {"iso8859-8", 28598},
    {"iso88598", 28598},
    {"iso_8859-8", 28598},
    {"iso_8859-8:1988", 28598},
    {"visual", 28598},
    // ISO-8859-8 in logical order: the same bytes
    {"csiso88598i", 28598},
    {"iso-8859-8-i", 28598},
    {"logical", 28598},
    {"csisolatin5", 28599},
    {"iso-8859-9", 28599},
    {"iso-ir-148", 28599},
    {"iso8859-9", 28599},
    {"iso88599", 28599},
    {"iso_8859-9", 28599},
    {"iso_8859-9:1989", 28599},
    {"l5", 28599},
    {"latin5", 28599},
    {"iso-8859-13", 28603},
    {"iso8859-13", 28603},
    {"iso885913", 28603},
    {"csisolatin9", 28605},
    {"iso-8859-15", 28605},
    {"iso8859-15", 28605},
    {"iso885915", 28605},
    {"iso_8859-15", 28605},
    {"l9", 28605},
    // Others
    {"cskoi8r", 20866},
    {"koi", 20866},
    {"koi8", 20866},
    {"koi8-r", 20866},
    {"koi8_r", 20866},
    {"koi8-ru", 21866},
    {"koi8-u", 21866},
    {"csmacintosh", 10000},
    {"mac", 10000},
    {"macintosh", 10000},
    {"x-mac-roman", 10000},
    {"x-mac-cyrillic", 10007},
    {"x-mac-ukrainian", 10007},
};

// The five characters HTML counts as ASCII whitespace. A vertical tab or a no-break space is not
// among them and stays part of the label, which then matches nothing.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Every malformed byte replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  // A first estimate only: U+FFFD takes three bytes, so malformed input can grow past it.
  out.reserve(s.size());
  // Passed on to NextCodePoint, which has to move it forward at each call; the loop has no other
  // step.
  size_t pos = 0;
  while (pos < s.size()) AppendUtf8(out, NextCodePoint(s, pos));
  return out;
}

}  // namespace

// Trims blanks at both ends, lowers ASCII letters into a stack buffer and compares the result with
// each row in turn. For example, " UTF-8\n" becomes "utf-8" and gives 65001.
std::optional<int> CodePageOfLabel(std::string_view label) {
  while (!label.empty() && IsBlank(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsBlank(label.back())) label.remove_suffix(1);
  // Size of the buffer below and so the limit for any label. The longest name in the table has 19
  // characters; a row longer than 32 could never be found.
  constexpr size_t kLongest = 32;
  // Checked after trimming, so surrounding blanks do not count, and before the copy, which would
  // otherwise run past the buffer. A label of exactly 32 characters still fits.
  if (label.empty() || label.size() > kLongest) return std::nullopt;
  char lower[kLongest];
  for (size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    // Only A to Z change, whatever the locale; 'G' (71) becomes 'g' (103). Bytes from 0x80 up are
    // kept as they are.
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  // The buffer has no terminating NUL, so the length must come from the label.
  const std::string_view key(lower, label.size());
  // A linear search, since the rows are grouped by encoding and not sorted as a whole. Were a name
  // listed twice, the first row would win.
  for (const Label& l : kLabels) {
    if (l.name == key) return l.codepage;
  }
  return std::nullopt;
}

// Picks the converter by number alone. The UTF-8 and ASCII cases always give a value, with U+FFFD
// for what they cannot read.
std::optional<std::string> DecodeCodePage(std::string_view bytes,
                                          int codepage) {
  switch (codepage) {
    case 936:
      return GbkToUtf8Lenient(bytes);
    case 54936:
      return Gb18030ToUtf8Lenient(bytes);
    case 1200:
      return Utf16LeToUtf8(bytes);
    case 1201: {
      // A copy, because the view's bytes cannot be changed. Clearing the lowest bit of the size
      // drops an odd last byte (5 bytes become 4), so that the loop can always read the byte after
      // i.
      std::string swapped(bytes.substr(0, bytes.size() & ~size_t{1}));
      // Turns big-endian units into little-endian ones: 00 41 becomes 41 00, the letter A.
      for (size_t i = 0; i < swapped.size(); i += 2) {
        std::swap(swapped[i], swapped[i + 1]);
      }
      return Utf16LeToUtf8(swapped);
    }
    // Already UTF-8 by name, but still decoded and written anew, so that malformed input does not
    // reach the caller.
    case 65001:
      return SanitizeUtf8(bytes);
    case 20127: {
      std::string out;
      out.reserve(bytes.size());
      for (const char c : bytes) {
        // Without the cast, a byte such as 0xE9 is negative where char is signed and would pass as
        // ASCII.
        if (static_cast<unsigned char>(c) < 0x80) {
          out.push_back(c);
        } else {
          // U+FFFD in UTF-8, one for each byte outside ASCII: the four bytes "caf\xE9" come out as
          // six.
          out.append("\xEF\xBF\xBD");
        }
      }
      return out;
    }
    // Any other number lands here, whether from the table (932, 1252) or straight from a caller,
    // and the system's answer, nullopt included, is returned unchanged.
    default:
      return base::SystemDecodeCodePage(bytes, codepage);
  }
}

}  // namespace text
