#pragma once

// The parts of a workbook package read by the fast scanner
// (import/xml/fast_scan.h) into the same PartHandler that expat feeds.

#include <functional>
#include <string>
#include <string_view>

#include "import/xlsx/xlsx_xml.h"
#include "import/zip/zip_archive.h"

namespace importer::xlsx {

// As ParsePart and ParseXml, through the fast scanner; throw ScanRefused
// for markup it leaves to expat, possibly after some events reached
// `handler`.
void ScanPart(const ZipArchive& zip, const std::string& part,
              PartHandler& handler);
// `piece`: feeds the scanner pieces of that many bytes (0: all at once).
void ScanXml(std::string_view xml, PartHandler& handler, size_t piece = 0);

// Runs `scan` (a reading through ScanPart or ScanXml into a handler of its
// own); when the scanner refuses the bytes, or the reading fails, runs
// `parse`, the same reading through expat, which then reports exactly what
// is wrong. `parse` starts afresh: whatever `scan` delivered before it
// stopped, `parse` delivers again.
void ScanOrParse(const std::function<void()>& scan,
                 const std::function<void()>& parse);

}  // namespace importer::xlsx
