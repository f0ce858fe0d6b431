#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/cells/number_format.h"
#include "import/zip/zip_archive.h"

namespace importer::xlsx {

// How each cell format of the styles part (the <xf> of <cellXfs>, by
// index, the cells' s attribute) makes a number show: by its custom
// <numFmt> code when one has its numFmtId, else by the built-in format.
using CellFormats = std::vector<NumberFormatKind>;

CellFormats ReadCellFormats(const ZipArchive& zip, const std::string& part);

// The kind of cell format `style`; kNumber (General) for one the styles
// part does not have.
inline NumberFormatKind KindOf(const CellFormats& formats, uint32_t style) {
  return style < formats.size() ? formats[style] : NumberFormatKind::kNumber;
}

}  // namespace importer::xlsx
