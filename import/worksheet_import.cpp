#include "import/worksheet_import.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

#include "base/failure.h"
#include "import/cells/read_error.h"
#include "import/csv/delimited_text_reader.h"
#include "import/file_bytes.h"
#include "import/import_texts.h"
#include "import/markup/markup_reader.h"
#include "import/messages.h"
#include "import/ods/ods_reader.h"
#include "import/sheet_grid.h"
#include "import/sniff.h"
#include "import/xls/xls_reader.h"
#include "import/xlsx/xlsx_reader.h"

namespace importer {
namespace {

// Files larger than this are no workbook an operator prepares by hand.
constexpr long long kMaxFileBytes = 2LL << 30;

// Pages are given back behind the readers from this size of file on;
// a smaller file is no threat to the memory bound, and giving its pages
// back would only have the next pass over it read them in again.
constexpr size_t kGiveBackFrom = size_t{64} << 20;

// `file`, when given, holds `bytes`: its pages are read in at once for the
// readers that go back and forth, and, in a large file, given back behind
// the readers of text and markup, which go through in order.
void ReadWorksheet(std::string_view bytes, CellSink& sink,
                   const SheetChoice& sheet, const FileBytes* file) {
  PassedBytes passed;
  const bool give_back = file != nullptr && bytes.size() >= kGiveBackFrom;
  if (give_back) passed = [file](size_t end) { file->Passed(end); };
  const FileKind kind = SniffFile(bytes, passed);
  const bool in_order = kind == FileKind::kText || kind == FileKind::kMarkup ||
                        kind == FileKind::kUnknown;
  if (file != nullptr && !(give_back && in_order)) file->Populate();
  switch (kind) {
    case FileKind::kCompoundFile:
    case FileKind::kBiffStream:
      ReadXls(bytes, sink, sheet);
      return;
    case FileKind::kZip:
      try {
        ReadXlsx(bytes, sink, sheet);
      } catch (const ReadError& e) {
        if (e.problem() != ReadProblem::kNotWorkbook) throw;
        ReadOds(bytes, sink, sheet);
      }
      return;
    case FileKind::kMarkup:
      // A flat OpenDocument file is markup the OpenDocument reader reads.
      if (LooksLikeFlatOds(bytes)) {
        ReadFlatOds(bytes, sink, sheet, passed);
      } else {
        ReadMarkup(bytes, sink, sheet, passed);
      }
      return;
    case FileKind::kText:
      ReadDelimitedText(bytes, sink, sheet, passed);
      return;
    case FileKind::kUnknown:
      // Text that is neither UTF-8 nor GBK: the text reader says so and
      // where.
      if (MayBeText(bytes)) {
        ReadDelimitedText(bytes, sink, sheet, passed);
        return;
      }
      break;
  }
  throw ReadError(ReadProblem::kNotWorkbook, WhyNotAWorkbook(bytes));
}

ImportResult ImportBytes(std::string_view bytes,
                         const std::string& display_name,
                         const SheetChoice& sheet, const FileBytes* file) {
  try {
    if (bytes.empty())
      throw ReadError(ReadProblem::kNotWorkbook, std::string(kEmptyFileDetail));
    SheetGrid grid;
    grid.SetSheetChosen(!sheet.IsFirst());
    ReadWorksheet(bytes, grid, sheet, file);
    return std::move(grid).TakeResult();
  } catch (const ReadError& e) {
    throw base::Failure(ReadErrorMessage(display_name, e));
  } catch (const std::bad_alloc&) {
    throw base::Failure(OutOfMemoryMessage(display_name));
  } catch (const std::length_error&) {
    throw base::Failure(OutOfMemoryMessage(display_name));
  } catch (const std::out_of_range&) {
    // A read past what the file holds that no bounds check caught: the
    // file is damaged in a way not foreseen, which must not end the program.
    throw base::Failure(ReadErrorMessage(
        display_name,
        ReadError(ReadProblem::kDamaged, "内容超出了文件的范围")));
  }
}

}  // namespace

ImportResult ImportWorkbookBytesWithNotices(std::string_view bytes,
                                            const std::string& display_name,
                                            const SheetChoice& sheet) {
  return ImportBytes(bytes, display_name, sheet, nullptr);
}

conversion::RecordTable ImportWorkbookBytes(std::string_view bytes,
                                            const std::string& display_name) {
  return ImportWorkbookBytesWithNotices(bytes, display_name).table;
}

conversion::RecordTable ImportWorkbook(const std::string& path) {
  return ImportWorkbookWithNotices(path).table;
}

ImportResult ImportWorkbookWithNotices(const std::string& path,
                                       const SheetChoice& sheet) {
  FileBytes bytes;
  try {
    bytes = FileBytes::Read(path, kMaxFileBytes);
  } catch (const std::bad_alloc&) {
    throw base::Failure(OutOfMemoryMessage(path));
  }
  // What was read from a file shortened meanwhile is no workbook: the file
  // is reported, whatever became of the zeros in its place.
  auto shortened = [&] {
    return base::Failure(
        CannotOpenMessage(path, std::string(kShortenedWhileRead)));
  };
  try {
    ImportResult result = ImportBytes(bytes.View(), path, sheet, &bytes);
    if (bytes.Shortened()) throw shortened();
    return result;
  } catch (const base::Failure&) {
    if (bytes.Shortened()) throw shortened();
    throw;
  }
}

}  // namespace importer
