#include "import/sniff.h"

#include <cstring>
#include <optional>

#include "import/cells/read_error.h"
#include "import/xml/xml_text.h"
#include "text/codepage.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace importer {
namespace {

using namespace std::string_view_literals;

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

// A binary format known by its first bytes, its name for the operator and
// its kind.
struct Signature {
  size_t offset;  // where the bytes stand
  std::string_view bytes;
  std::string_view name;
  BinaryKind kind = BinaryKind::kOther;
};

constexpr BinaryKind kPicture = BinaryKind::kPicture;

constexpr Signature kBinarySignatures[] = {
    {0, "\x89PNG\r\n\x1A\n", "PNG 图片", kPicture},
    {0, "GIF87a", "GIF 图片", kPicture},
    {0, "GIF89a", "GIF 图片", kPicture},
    {0, "\xFF\xD8\xFF", "JPEG 图片", kPicture},
    {0, "II*\0"sv, "TIFF 图片", kPicture},
    {0, "MM\0*"sv, "TIFF 图片", kPicture},
    {0, "%PDF-", "PDF 文档", BinaryKind::kPdf},
    {0, "\x1F\x8B\x08", "gzip 压缩文件"},
    {0, "Rar!\x1A\x07", "RAR 压缩文件"},
    {0, "7z\xBC\xAF\x27\x1C", "7z 压缩文件"},
    {0,
     "\xFD"
     "7zXZ\0"sv,
     "xz 压缩文件"},
    {0, "\x28\xB5\x2F\xFD", "zstd 压缩文件"},
    {4, "1AY&SY", "bzip2 压缩文件"},
    {0,
     "\x7F"
     "ELF",
     "程序文件"},
    {0, "MZ\x90\0"sv, "程序文件"},
    {0, "\xCA\xFE\xBA\xBE", "程序文件"},
    {0, "SQLite format 3\0"sv, "SQLite 数据库"},
    {4, "ftyp", "音视频文件"},
    {0, "ID3\x03", "音频文件"},
    {0, "ID3\x04", "音频文件"},
    {8, "WAVE", "音频文件"},
    {8, "AVI ", "视频文件"},
    {8, "WEBP", "WebP 图片", kPicture},
};

constexpr Signature kBmp = {0, "BM", "BMP 图片", kPicture};

// The known binary format `bytes` begins as, if any. A BMP image is known
// by "BM" and a NUL in the size and reserved fields after it, which no
// text has.
const Signature* KnownBinaryFormat(std::string_view bytes) {
  for (const Signature& signature : kBinarySignatures) {
    if (bytes.size() >= signature.offset + signature.bytes.size() &&
        bytes.substr(signature.offset, signature.bytes.size()) ==
            signature.bytes) {
      if (signature.offset == 4 && signature.bytes == "1AY&SY" &&
          !StartsWith(bytes, "BZh")) {
        continue;
      }
      if (signature.offset == 8 && !StartsWith(bytes, "RIFF")) continue;
      return &signature;
    }
  }
  if (StartsWith(bytes, kBmp.bytes) &&
      bytes.substr(2, 8).find('\0') != std::string_view::npos) {
    return &kBmp;
  }
  return nullptr;
}

// Its name for the operator; empty when there is none.
std::string_view BinaryFormat(std::string_view bytes) {
  const Signature* format = KnownBinaryFormat(bytes);
  return format == nullptr ? std::string_view() : format->name;
}

// NULs are allowed in text (each ends its cell's text) unless at least
// half the bytes at even or at odd offsets are NULs, as in UTF-16 or
// UTF-32 text without its byte-order mark and in binary records of small
// numbers. Other control characters are text.
bool NulsAreText(std::string_view bytes, const PassedBytes& passed = {}) {
  if (EachTextStep(bytes, 0, passed, [](std::string_view step) {
        return std::memchr(step.data(), '\0', step.size()) == nullptr;
      })) {
    return true;
  }
  size_t nuls[2] = {0, 0};
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') ++nuls[i % 2];
  }
  const size_t even = (bytes.size() + 1) / 2;
  const size_t odd = bytes.size() / 2;
  return nuls[0] * 2 < even && (odd == 0 || nuls[1] * 2 < odd);
}

bool IsUtf16WithBom(std::string_view bytes) {
  return StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF");
}

bool IsText(std::string_view bytes, const PassedBytes& passed) {
  if (IsUtf16WithBom(bytes)) return bytes.size() % 2 == 0;
  if (!NulsAreText(bytes, passed)) return false;
  // In steps, as the text reader decodes: no character of either encoding
  // spans a line end.
  return EachTextStep(
             bytes, 0, passed,
             [](std::string_view step) { return text::IsValidUtf8(step); }) ||
         EachTextStep(bytes, 0, passed, [](std::string_view step) {
           return text::GbkToUtf8(step).has_value();
         });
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

// Markup in an 8-bit encoding its XML declaration or meta charset names
// (ISO-8859-1, Windows-1252, Big5, ...) is text, as the markup readers
// decode it by that name, though its bytes are neither UTF-8 nor GBK.
bool IsMarkupInDeclaredEncoding(std::string_view bytes,
                                const PassedBytes& passed) {
  if (IsUtf16WithBom(bytes) || !NulsAreText(bytes, passed) ||
      !IsMarkup(bytes)) {
    return false;
  }
  const std::optional<int> codepage =
      text::CodePageOfLabel(DeclaredEncoding(bytes, /*html=*/true));
  return codepage && *codepage != 65001 && *codepage != 1200 &&
         *codepage != 1201 && text::DecodeCodePage("a", *codepage).has_value();
}

}  // namespace

FileKind SniffFile(std::string_view bytes, const PassedBytes& passed) {
  if (StartsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return FileKind::kCompoundFile;
  }
  if (StartsWith(bytes, "PK\x03\x04") || StartsWith(bytes, "PK\x05\x06")) {
    return FileKind::kZip;
  }
  if (IsBiffBof(bytes)) return FileKind::kBiffStream;
  if (!BinaryFormat(bytes).empty()) return FileKind::kUnknown;
  if (IsText(bytes, passed))
    return IsMarkup(bytes) ? FileKind::kMarkup : FileKind::kText;
  if (IsMarkupInDeclaredEncoding(bytes, passed)) return FileKind::kMarkup;
  return FileKind::kUnknown;
}

BinaryKind BinaryKindOf(std::string_view bytes) {
  const Signature* format = KnownBinaryFormat(bytes);
  return format == nullptr ? BinaryKind::kNone : format->kind;
}

bool MayBeText(std::string_view bytes) {
  return BinaryFormat(bytes).empty() && !IsUtf16WithBom(bytes) &&
         NulsAreText(bytes);
}

std::string WhyNotAWorkbook(std::string_view bytes) {
  if (const std::string_view format = BinaryFormat(bytes); !format.empty()) {
    // A Latin name stands apart from the Chinese around it.
    const bool latin = static_cast<unsigned char>(format.front()) < 0x80;
    return std::string(kBinaryFormatOpen) + (latin ? " " : "") +
           std::string(format) + std::string(kBinaryFormatTail);
  }
  if (IsUtf16WithBom(bytes)) return std::string(kOddUtf16Detail);
  if (!NulsAreText(bytes)) return std::string(kBinaryDataDetail);
  return std::string(kNotUtf8NorGbkDetail);
}

}  // namespace importer
