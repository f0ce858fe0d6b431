#pragma once

// Builders of small BIFF5/BIFF8 streams for the reader's tests.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "import/cells/cell_sink.h"
#include "import/cells/sheet_text.h"

namespace importer::testing {

inline std::string U8(uint8_t v) {
  return std::string(1, static_cast<char>(v));
}
inline std::string U16(uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string U32(uint32_t v) {
  return U16(static_cast<uint16_t>(v & 0xFFFF)) +
         U16(static_cast<uint16_t>(v >> 16));
}
inline std::string F64(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

// One record: type, length, body.
inline std::string Record(uint16_t type, const std::string& body) {
  return U16(type) + U16(static_cast<uint16_t>(body.size())) + body;
}

// UTF-16LE of a UTF-8 text (BMP characters only).
inline std::string Utf16(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      n = 2;
    }
    for (size_t k = 1; k < n; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += n;
    out += U16(static_cast<uint16_t>(cp));
  }
  return out;
}

// A BIFF8 string with a 16-bit count: compressed when `wide` is false (the
// text must then be Latin-1 bytes).
inline std::string Biff8String(const std::string& text, bool wide = false) {
  if (!wide) return U16(static_cast<uint16_t>(text.size())) + U8(0) + text;
  const std::string units = Utf16(text);
  return U16(static_cast<uint16_t>(units.size() / 2)) + U8(1) + units;
}

inline std::string Cell(uint16_t row, uint16_t column, uint16_t xf) {
  return U16(row) + U16(column) + U16(xf);
}

// A substream of the workbook: the BOUNDSHEET type, the BOF type and the
// records between its BOF and EOF.
struct Substream {
  uint8_t sheet_type = 0;
  uint16_t bof_type = 0x0010;
  std::string records;
  std::string name = "Sheet";  // Latin-1
  uint8_t visibility = 0;      // 0 visible, 1 hidden, 2 very hidden
};

// A whole workbook stream: globals (BOF, `globals`, one BOUNDSHEET per
// substream, EOF) then the substreams. BIFF8 unless `biff5`.
inline std::string Workbook(const std::string& globals,
                            const std::vector<Substream>& sheets,
                            bool biff5 = false) {
  auto bof = [biff5](uint16_t type) {
    return biff5 ? Record(0x0809,
                          U16(0x0500) + U16(type) + U16(0x1234) + U16(1995))
                 : Record(0x0809, U16(0x0600) + U16(type) + U16(0x1234) +
                                      U16(1997) + U32(0) + U32(0x0106));
  };
  const std::string eof = Record(0x000A, "");
  auto boundsheet = [biff5](uint32_t offset, const Substream& sheet) {
    return Record(0x0085, U32(offset) + U8(sheet.visibility) +
                              U8(sheet.sheet_type) +
                              U8(static_cast<uint8_t>(sheet.name.size())) +
                              (biff5 ? "" : U8(0)) + sheet.name);
  };
  // A BOUNDSHEET's size does not depend on its offset, so the globals'
  // size is known before the offsets are.
  size_t offset = bof(5).size() + globals.size() + eof.size();
  for (const Substream& sheet : sheets) offset += boundsheet(0, sheet).size();
  std::string out = bof(5) + globals;
  std::string tail;
  for (const Substream& sheet : sheets) {
    out += boundsheet(static_cast<uint32_t>(offset), sheet);
    const std::string body = bof(sheet.bof_type) + sheet.records + eof;
    offset += body.size();
    tail += body;
  }
  return out + eof + tail;
}

// The common case: one worksheet with `cells`, globals `globals`.
inline std::string OneSheet(const std::string& globals,
                            const std::string& cells, bool biff5 = false) {
  return Workbook(globals, {Substream{0, 0x0010, cells}}, biff5);
}

// Remembers every cell the reader delivers; later values replace earlier.
class MapSink : public CellSink {
 public:
  void Put(uint32_t row, uint32_t column, CellValue value) override {
    cells[{row, column}] = std::move(value);
  }
  void SheetRead(std::string_view name, bool hidden) override {
    sheet_read = std::string(name) + (hidden ? " (hidden)" : "");
  }
  void OtherSheetWithData(std::string_view name, bool hidden, uint32_t row,
                          uint32_t column) override {
    other_sheets.push_back(std::string(name) + (hidden ? " (hidden)" : "") +
                           " at " + std::to_string(row) + "," +
                           std::to_string(column));
  }
  void TextCutShort(uint32_t row, uint32_t column) override {
    damage.push_back("text cut at " + std::to_string(row) + "," +
                     std::to_string(column));
  }
  void FormatCutShort(std::string_view code) override {
    damage.push_back("format cut to " + std::string(code));
  }
  std::map<std::pair<uint32_t, uint32_t>, CellValue> cells;
  // What the reader told of the sheets: "name" or "name (hidden)"; and of
  // each other sheet with data "name at row,column".
  std::string sheet_read;
  std::vector<std::string> other_sheets;
  // The damage read past: "text cut at row,column", "format cut to CODE".
  std::vector<std::string> damage;
};

// What `sink` holds, one line each: the sheet read, the other sheets told
// of, then each cell as "row,column=kind:text" (an error value's name).
inline std::string Describe(const MapSink& sink) {
  std::string out = sink.sheet_read + "\n";
  for (const std::string& other : sink.other_sheets) out += other + "\n";
  for (const std::string& damage : sink.damage) out += damage + "\n";
  for (const auto& [cell, value] : sink.cells) {
    out += std::to_string(cell.first) + "," + std::to_string(cell.second) +
           "=" + std::to_string(static_cast<int>(value.kind)) + ":" +
           (value.kind == CellKind::kError ? value.text : SheetText(value)) +
           "\n";
  }
  return out;
}

}  // namespace importer::testing
