#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "export/xlsx_library.h"

namespace exporter {

// Writes the .xlsx workbook at `path` atomically, as a saved XML file is
// written: `fill` makes its sheets in `workbook`, libxlsxwriter assembles
// it in a file beside `path` (its own temporary files in the same folder,
// not in the system's, which may be memory), and the result replaces
// `path` only when whole. `constant_memory` writes the sheets row by row
// (rows then come in order). Throws base::Failure naming the file; an
// existing file is then left as it was.
void WriteXlsxFile(const std::string& path, bool constant_memory,
                   const std::function<void(lxw_workbook*)>& fill);

// Names the sheets `own` (separated by conversion::kOwnSheetsSeparator)
// as added by this system, in a custom property and in the keywords
// (which more programs keep when they save the workbook again); the
// title names what wrote it.
void MarkOwnSheets(lxw_workbook* workbook, const std::string& own,
                   const std::string& path);

// Throws base::Failure for `path` when `error` is one.
void CheckXlsx(lxw_error error, const std::string& path);

// At most `limit` characters of UTF-8 `text`, cut at a character's start.
std::string_view CutToCharacters(std::string_view text, size_t limit,
                                 bool* cut = nullptr);

// The most characters a workbook cell holds.
inline constexpr size_t kMaxCellCharacters = 32767;

}  // namespace exporter
