#include "import/worksheet_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/failure.h"
#include "base/huge_pages.h"
#include "import/cells/read_error.h"
#include "import/csv/delimited_text_reader.h"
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

// The bytes of a whole file, read straight into one buffer.
class FileBytes {
 public:
  std::string_view View() const { return {data_.get(), size_}; }

  // Reads from `f` until its end; `expected` is the size the file had.
  // Returns false on a read error.
  bool ReadAll(std::FILE* f, size_t expected, const std::string& path) {
    // One byte more than expected, so the read that finds the end needs no
    // larger buffer.
    Grow(expected + 1);
    for (;;) {
      if (size_ == capacity_) Grow(capacity_ * 2);
      const size_t n = std::fread(data_.get() + size_, 1, capacity_ - size_, f);
      size_ += n;
      // A file that grew while it was read, or one without a size.
      if (static_cast<long long>(size_) > kMaxFileBytes) {
        throw base::Failure(FileTooLargeMessage(
            path, static_cast<long long>(size_), kMaxFileBytes));
      }
      if (n == 0) return std::ferror(f) == 0;
    }
  }

 private:
  void Grow(size_t capacity) {
    capacity = std::max<size_t>(capacity, 1 << 16);
    Buffer larger(base::LargeBufferAllocator<char>().allocate(capacity),
                  Free{capacity});
    if (size_ > 0) std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = capacity;
  }

  struct Free {
    size_t capacity;
    void operator()(char* p) const {
      base::LargeBufferAllocator<char>().deallocate(p, capacity);
    }
  };
  using Buffer = std::unique_ptr<char[], Free>;

  Buffer data_{nullptr, Free{0}};
  size_t size_ = 0;
  size_t capacity_ = 0;
};

bool SeekEnd(std::FILE* f) {
#ifdef _WIN32
  return _fseeki64(f, 0, SEEK_END) == 0;
#else
  return fseeko(f, 0, SEEK_END) == 0;
#endif
}

long long Tell(std::FILE* f) {
#ifdef _WIN32
  return _ftelli64(f);
#else
  return static_cast<long long>(ftello(f));
#endif
}

FileBytes ReadWholeFile(const std::string& path) {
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
  if (f == nullptr)
    throw base::Failure(CannotOpenMessage(path, std::strerror(errno)));
  // The size first: a file beyond the limit is refused before a byte of it
  // is read, and knowing it saves growing the buffer chunk by chunk.
  size_t expected = 0;
  if (SeekEnd(f)) {
    const long long size = Tell(f);
    if (size > kMaxFileBytes) {
      std::fclose(f);
      throw base::Failure(FileTooLargeMessage(path, size, kMaxFileBytes));
    }
    if (size > 0) expected = static_cast<size_t>(size);
    std::rewind(f);
  }
  FileBytes bytes;
  bool ok = false;
  try {
    ok = bytes.ReadAll(f, expected, path);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  const int error = errno;
  std::fclose(f);
  if (!ok) throw base::Failure(CannotOpenMessage(path, std::strerror(error)));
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
      // Text without NULs that is neither UTF-8 nor GBK: the text reader
      // says so and where.
      if (bytes.substr(0, 2) != "\xFF\xFE" && bytes.substr(0, 2) != "\xFE\xFF" &&
          bytes.find('\0') == std::string_view::npos) {
        ReadDelimitedText(bytes, sink);
        return;
      }
      break;
  }
  throw ReadError(ReadProblem::kNotWorkbook, "");
}

}  // namespace

conversion::RecordTable ImportWorkbookBytes(std::string_view bytes,
                                            const std::string& display_name) {
  try {
    if (bytes.empty())
      throw ReadError(ReadProblem::kNotWorkbook, std::string(kEmptyFileDetail));
    SheetGrid grid;
    ReadFirstWorksheet(bytes, grid);
    return std::move(grid).TakeTable();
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

conversion::RecordTable ImportWorkbook(const std::string& path) {
  FileBytes bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const std::bad_alloc&) {
    throw base::Failure(OutOfMemoryMessage(path));
  }
  return ImportWorkbookBytes(bytes.View(), path);
}

}  // namespace importer
