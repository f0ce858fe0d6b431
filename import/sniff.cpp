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

bool IsText(std::string_view bytes) {
  if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
    return bytes.size() % 2 == 0;
  }
  if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) return false;
  return text::IsValidUtf8(bytes) || text::GbkToUtf8(bytes).has_value();
}

bool IsMarkup(std::string_view bytes) {
  std::string_view s = text::StripUtf8Bom(bytes);
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) {
    s.remove_prefix(1);
  }
  return !s.empty() && s.front() == '<';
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
  if (IsText(bytes)) return IsMarkup(bytes) ? FileKind::kMarkup : FileKind::kText;
  return FileKind::kUnknown;
}

}  // namespace importer
