#include "import/sniff.h"

#include <cstring>

#include "text/gbk.h"
#include "text/utf8.h"

namespace importer {
namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// A BOF record: id 0x0009, 0x0209, 0x0409 or 0x0809 and a short length.
bool IsBiffBof(std::string_view b) {
  if (b.size() < 8) return false;
  const auto lo = static_cast<unsigned char>(b[0]);
  const auto hi = static_cast<unsigned char>(b[1]);
  const unsigned length = static_cast<unsigned char>(b[2]) |
                          (static_cast<unsigned char>(b[3]) << 8);
  return lo == 0x09 && (hi == 0x00 || hi == 0x02 || hi == 0x04 || hi == 0x08) &&
         length >= 4 && length <= 32;
}

// NULs are allowed in text (each ends its cell's text) when they are rare
// and nothing else in the file is a control character but tab, line ends
// and form feed: binary files are full of both.
bool NulsAreText(std::string_view bytes) {
  size_t nuls = 0;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) {
      ++nuls;
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') {
      return false;
    }
  }
  return nuls * 8 <= bytes.size();
}

bool IsText(std::string_view bytes) {
  if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
    return bytes.size() % 2 == 0;
  }
  if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr &&
      !NulsAreText(bytes)) {
    return false;
  }
  return text::IsValidUtf8(bytes) || text::GbkToUtf8(bytes).has_value();
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

// Markup only when the text opens as a web page or an XML document does:
// a text whose first cell happens to start with "<" ("<姓名>") is a table
// of text.
bool IsMarkup(std::string_view bytes) {
  std::string_view s = text::StripUtf8Bom(bytes);
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) {
    s.remove_prefix(1);
  }
  for (const std::string_view opening : {"<?xml", "<!doctype", "<!--"}) {
    if (StartsWithNoCase(s, opening)) return true;
  }
  for (const std::string_view tag :
       {"html", "head", "body", "table", "meta", "style"}) {
    if (s.size() > tag.size() + 1 && s[0] == '<' &&
        StartsWithNoCase(s.substr(1), tag)) {
      const char after = s[tag.size() + 1];
      if (after == '>' || after == '/' ||
          static_cast<unsigned char>(after) <= 32) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

FileKind SniffFile(std::string_view bytes) {
  if (StartsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return FileKind::kCompoundFile;
  }
  if (StartsWith(bytes, "PK\x03\x04") || StartsWith(bytes, "PK\x05\x06")) {
    return FileKind::kZip;
  }
  if (IsBiffBof(bytes)) return FileKind::kBiffStream;
  if (IsText(bytes))
    return IsMarkup(bytes) ? FileKind::kMarkup : FileKind::kText;
  return FileKind::kUnknown;
}

}  // namespace importer
