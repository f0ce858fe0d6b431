// libFuzzer target comparing the fast scanner with expat on the same bytes:
// whatever the scanner reads, expat must read too, with the same elements,
// attributes and text, and so must the scanner fed in small pieces. An
// input that is a zip file has each of its entries compared.
//
// Seeds: the corpus and testdata workbooks, and their XML parts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "import/cells/read_error.h"
#include "import/testing/xml_event_log.h"
#include "import/zip/zip_archive.h"

namespace {

void Compare(std::string_view xml) {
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
