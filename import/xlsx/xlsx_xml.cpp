/*
 * Feeds package parts to expat and provides the helpers their handlers use to look up attributes
 * and decode escaped text. A part comes either from the zip in pieces or whole from memory, under
 * the same rules.
 */
#include "import/xlsx/xlsx_xml.h"

#include <cstring>
#include <optional>

#include "import/xml/xml_text.h"
#include "text/utf8.h"

namespace importer::xlsx {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 code unit of an escape "_xHHHH_" at `at`, if there is one.
std::optional<unsigned> EscapeAt(const std::string& text, size_t at) {
  // The length check comes first, so an `at` at or past the end is allowed; DecodeEscapes relies
  // on this when it looks for a second escape.
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' ||
      text[at + 6] != '_') {
    return std::nullopt;
  }
  unsigned unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

}  // namespace

const char* FindAttribute(const char** attributes, std::string_view name) {
  // As LocalName(a[0]) == name, without measuring each name first: sheets
  // ask this of every cell.
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    const char* local = a[0];
    for (const char* c = local; *c != '\0'; ++c) {
      if (*c == ':') {
        local = c + 1;
        break;
      }
    }
    // A match over the full length proves that `local` has at least that many characters, so
    // reading the next one stays inside it. The terminator check keeps "r" from matching "ref".
    if (std::strncmp(local, name.data(), name.size()) == 0 &&
        local[name.size()] == '\0') {
      return a[1];
    }
  }
  return nullptr;
}

ExpatRules PartRules() {
  return ExpatRules{kMaxXmlDepth, /*utf8=*/false, ExpatRules::Dtd::kRefused};
}

void ParsePart(const ZipArchive& zip, const std::string& part,
               PartHandler& handler) {
  ExpatParser parser(handler, part, PartRules());
  zip.ReadChunks(
      part, [&parser](std::string_view piece) { parser.Feed(piece, false); });
  // The empty last piece tells expat that the input is over; a part cut short shows only here.
  parser.Feed(std::string_view(), true);
}

void ParseXml(std::string_view xml, const std::string& part,
              PartHandler& handler) {
  ExpatParser parser(handler, part, PartRules());
  parser.Feed(xml, true);
}

std::string DecodeEscapes(std::string text) {
  size_t at = text.find("_x");
  if (at == std::string::npos) return text;
  std::string out(text, 0, at);
  while (at < text.size()) {
    // Decoded output is not scanned again: _x005F_x000D_ gives an underscore, then "x000D_" is
    // copied as plain text.
    const std::optional<unsigned> unit = EscapeAt(text, at);
    if (!unit) {
      out.push_back(text[at++]);
      continue;
    }
    if (*unit == 0) return out;  // a NUL ends the text
    if (*unit >= 0xD800 && *unit < 0xDC00) {
      const std::optional<unsigned> low = EscapeAt(text, at + 7);
      if (low && *low >= 0xDC00 && *low < 0xE000) {
        // For D83D and DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        text::AppendUtf8(out,
                         0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        at += 14;
        continue;
      }
    }
    if (*unit >= 0xD800 && *unit < 0xE000) {
      // A lone surrogate has no character: keep the escape as written.
      out.append(text, at, 7);
    } else {
      text::AppendUtf8(out, *unit);
    }
    at += 7;
  }
  return out;
}

}  // namespace importer::xlsx
