// libFuzzer target comparing the fast scanner with expat on the same bytes:
// whatever the scanner reads, expat must read too, with the same elements,
// attributes and text, and so must the scanner fed in small pieces. The
// same holds for the readings of worksheets and shared strings, whose
// handlers read their commonest elements at once: the cells and strings
// must be expat's. An input that is a zip file has each of its entries
// compared.
//
// Seeds: the corpus and testdata workbooks, and their XML parts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "import/cells/read_error.h"
#include "import/testing/xml_event_log.h"
#include "import/xlsx/xlsx_shared_strings.h"
#include "import/xlsx/xlsx_sheet.h"
#include "import/xml/fast_scan.h"
#include "import/zip/zip_archive.h"

namespace {

// Keeps the cells, their text with the kind and number.
class CellLog : public importer::CellSink {
 public:
  void Put(uint32_t row, uint32_t column, importer::CellValue value) override {
    cells[{row, column}] = std::to_string(static_cast<int>(value.kind)) + " " +
                           std::to_string(value.number) + " " +
                           std::to_string(value.boolean) + " " + value.text;
  }
  std::map<std::pair<uint32_t, uint32_t>, std::string> cells;
};

// The cells of `xml` read as a worksheet, nullopt when the reading fails
// or the scanner refuses the bytes.
std::optional<std::map<std::pair<uint32_t, uint32_t>, std::string>> Cells(
    std::string_view xml, bool scanned, size_t piece) {
  static const importer::xlsx::SharedStrings strings = [] {
    importer::xlsx::SharedStrings s;
    for (const char* text : {"a", "", "b"}) s.Add(text);
    return s;
  }();
  static const importer::xlsx::CellFormats formats = {
      importer::NumberFormatKind::kNumber, importer::NumberFormatKind::kDate,
      importer::NumberFormatKind::kCurrency};
  const importer::xlsx::SheetContext context{
      importer::xlsx::ReadyStrings(strings), formats, false};
  CellLog log;
  try {
    importer::xlsx::ReadWorksheetXml(xml, "s.xml", context, log, scanned,
                                     piece);
  } catch (const importer::ScanRefused&) {
    return std::nullopt;
  } catch (const importer::ReadError&) {
    return std::nullopt;
  }
  return log.cells;
}

// The strings of `xml` read as a shared strings part, joined, nullopt when
// the reading fails or the scanner refuses the bytes.
std::optional<std::string> Strings(std::string_view xml, bool scanned,
                                   size_t piece) {
  try {
    const importer::xlsx::SharedStrings strings =
        importer::xlsx::ReadSharedStringsXml(xml, "t.xml", scanned, piece);
    std::string all;
    for (size_t i = 0; i < strings.size(); ++i) {
      all += std::to_string(strings.At(i).size()) + ":";
      all += strings.At(i);
    }
    return all;
  } catch (const importer::ScanRefused&) {
    return std::nullopt;
  } catch (const importer::ReadError&) {
    return std::nullopt;
  }
}

// Whatever a reading through the scanner delivers, whole or in pieces,
// the reading through expat delivers too.
template <typename Read>
void CompareReadings(std::string_view xml, const Read& read) {
  const auto scanned = read(xml, true, 0);
  const auto pieces = read(xml, true, 1 + xml.size() % 13);
  if (!scanned && !pieces) return;
  const auto expat = read(xml, false, 0);
  if (!expat) std::abort();
  if (scanned && *scanned != *expat) std::abort();
  if (pieces && *pieces != *expat) std::abort();
}

void Compare(std::string_view xml) {
  CompareReadings(xml, Cells);
  CompareReadings(xml, Strings);
  using importer::testing::ExpatEvents;
  using importer::testing::ScannedEvents;
  const std::optional<std::string> scanned = ScannedEvents(xml);
  const size_t piece = 1 + xml.size() % 13;
  const std::optional<std::string> pieces = ScannedEvents(xml, piece);
  if (!scanned) {
    // Pieces never make the scanner read what it refuses whole.
    if (pieces) std::abort();
    return;
  }
  const std::optional<std::string> expat = ExpatEvents(xml);
  if (!expat || *expat != *scanned) std::abort();
  if (pieces && *pieces != *scanned) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.substr(0, 2) == "PK") {
    try {
      const importer::ZipArchive zip(input);
      for (const std::string& name : zip.Names()) {
        std::string part;
        try {
          part = zip.ReadAll(name);
        } catch (const importer::ReadError&) {
          continue;
        }
        if (part.size() <= (size_t{4} << 20)) Compare(part);
      }
    } catch (const importer::ReadError&) {
    }
    return 0;
  }
  Compare(input);
  return 0;
}
