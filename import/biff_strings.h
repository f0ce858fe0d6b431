#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/text_arena.h"
#include "import/biff_records.h"
#include "text/huge_pages.h"

namespace importer {

// Option bits of a BIFF8 string.
namespace biff {
inline constexpr uint8_t kStringHighByte = 0x01;
inline constexpr uint8_t kStringPhonetic = 0x04;
inline constexpr uint8_t kStringRich = 0x08;
}  // namespace biff

// Reads a BIFF8 string: its character count (`count_bytes` 1 or 2 bytes),
// the option byte, then the characters, appended as UTF-8 to `out`;
// rich-text runs and an East Asian phonetic block, when the options announce
// them, are skipped. `Cursor` is RecordCursor or ContinuedCursor.
template <typename Cursor>
void AppendUnicodeString(Cursor& cursor, int count_bytes, std::string& out) {
  const size_t count = count_bytes == 1 ? cursor.U8() : cursor.U16();
  const uint8_t options = cursor.U8();
  const size_t runs = (options & biff::kStringRich) != 0 ? cursor.U16() : 0;
  const size_t phonetic =
      (options & biff::kStringPhonetic) != 0 ? cursor.U32() : 0;
  cursor.ReadCharacters(count, (options & biff::kStringHighByte) != 0, out);
  cursor.Skip(4 * runs);
  cursor.Skip(phonetic);
}

template <typename Cursor>
std::string ReadUnicodeString(Cursor& cursor, int count_bytes) {
  std::string out;
  AppendUnicodeString(cursor, count_bytes, out);
  return out;
}

// UTF-8 of 8-bit text in the Windows code page `codepage`; ASCII is copied
// as it is, and a code page the system does not know is read as 1252.
std::string DecodeByteText(std::string_view bytes, int codepage);

// Reads a BIFF5 string: its byte count (`count_bytes` 1 or 2 bytes), then
// the bytes in the workbook's code page. Returns UTF-8.
std::string ReadByteString(RecordCursor& cursor, int count_bytes, int codepage);

// The shared string table of a BIFF8 workbook, UTF-8, kept in one buffer;
// each string ends before its first NUL character, as its sheet text does.
class SharedStrings {
 public:
  size_t size() const { return ends_.size(); }
  std::string_view At(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_ + begin, ends_[i] - begin);
  }
  // The buffer the strings' views point into.
  conversion::TextStore Store() const { return buffer_; }

  // Reads the SST record and its CONTINUE records. The counts in the SST
  // header are hints only: the strings are read until the records end.
  // A string that runs past the last record throws ReadError(kDamaged).
  static SharedStrings Read(ContinuedCursor& cursor);

 private:
  conversion::TextStore buffer_;
  const char* text_ = nullptr;
  std::vector<size_t, text::LargeBufferAllocator<size_t>> ends_;
};

}  // namespace importer
