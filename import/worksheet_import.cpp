#include "import/worksheet_import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#endif

#include "import/messages.h"
#include "import/read_error.h"
#include "import/readers.h"
#include "import/sheet_grid.h"
#include "import/sniff.h"
#include "text/failure.h"

namespace importer {
namespace {

// Files larger than this are no workbook an operator prepares by hand.
constexpr long long kMaxFileBytes = 2LL << 30;

std::string ReadWholeFile(const std::string& path) {
#ifdef _WIN32
  std::FILE* f = nullptr;
  {
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, w.data(), n);
    f = _wfopen(w.c_str(), L"rb");
  }
#else
  std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
  if (f == nullptr) throw text::Failure(CannotOpenMessage(path, std::strerror(errno)));
  std::string bytes;
  // Knowing the size up front saves growing the buffer chunk by chunk.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && size <= kMaxFileBytes) bytes.reserve(static_cast<size_t>(size));
    std::rewind(f);
  }
  char buffer[1 << 16];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n > 0) bytes.append(buffer, n);
    if (n < sizeof buffer) break;
    if (static_cast<long long>(bytes.size()) > kMaxFileBytes) {
      std::fclose(f);
      throw text::Failure(ReadErrorMessage(
          path, ReadError(ReadProblem::kTooLarge, "文件大于 2 GB")));
    }
  }
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  std::fclose(f);
  if (failed) throw text::Failure(CannotOpenMessage(path, std::strerror(error)));
  return bytes;
}

void ReadFirstWorksheet(std::string_view bytes, CellSink& sink) {
  switch (SniffFile(bytes)) {
    case FileKind::kCompoundFile:
    case FileKind::kBiffStream:
      ReadXls(bytes, sink);
      return;
    case FileKind::kZip:
      try {
        ReadXlsx(bytes, sink);
      } catch (const ReadError& e) {
        if (e.problem() != ReadProblem::kNotWorkbook) throw;
        ReadOds(bytes, sink);
      }
      return;
    case FileKind::kMarkup:
      ReadMarkup(bytes, sink);
      return;
    case FileKind::kText:
      ReadDelimitedText(bytes, sink);
      return;
    case FileKind::kUnknown:
      break;
  }
  throw ReadError(ReadProblem::kNotWorkbook, "");
}

}  // namespace

conversion::RecordTable ImportWorkbookBytes(std::string_view bytes,
                                            const std::string& display_name) {
  try {
    SheetGrid grid;
    ReadFirstWorksheet(bytes, grid);
    return std::move(grid).TakeTable();
  } catch (const ReadError& e) {
    throw text::Failure(ReadErrorMessage(display_name, e));
  } catch (const std::bad_alloc&) {
    throw text::Failure(ReadErrorMessage(
        display_name, ReadError(ReadProblem::kTooLarge, "内存不足")));
  } catch (const std::length_error&) {
    throw text::Failure(ReadErrorMessage(
        display_name, ReadError(ReadProblem::kTooLarge, "内存不足")));
  }
}

conversion::RecordTable ImportWorkbook(const std::string& path) {
  return ImportWorkbookBytes(ReadWholeFile(path), path);
}

}  // namespace importer
