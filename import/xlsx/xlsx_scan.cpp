/*
 * Feeds workbook XML, from the archive or from memory, through the fast scanner to a handler, with
 * a second reading to fall back on.
 */
#include "import/xlsx/xlsx_scan.h"

#include "import/cells/read_error.h"
#include "import/xml/fast_scan.h"

namespace importer::xlsx {

void ScanPart(const ZipArchive& zip, const std::string& part,
              PartHandler& handler) {
  FastXmlScanner scanner(handler, kMaxXmlDepth, handler.HasWhole());
  zip.ReadChunks(
      part, [&scanner](std::string_view piece) { scanner.Feed(piece, false); });
  // A chunk does not tell whether it is the last, so an empty one ends the input.
  scanner.Feed({}, true);
}

void ScanXml(std::string_view xml, PartHandler& handler, size_t piece) {
  FastXmlScanner scanner(handler, kMaxXmlDepth, handler.HasWhole());
  if (piece != 0) {
    // Stops with 1 to `piece` bytes left for the final Feed: 10 bytes by 5 go as 5, then 5 marked
    // last.
    for (; xml.size() > piece; xml.remove_prefix(piece)) {
      scanner.Feed(xml.substr(0, piece), false);
    }
  }
  scanner.Feed(xml, true);
}

void ScanOrParse(const std::function<void()>& scan,
                 const std::function<void()>& parse) {
  try {
    scan();
    return;
  } catch (const ScanRefused&) {
  } catch (const ReadError&) {
  }
  // Outside the try, so its own errors reach the caller; other exceptions from `scan`, such as
  // std::bad_alloc, skip it.
  parse();
}

}  // namespace importer::xlsx
