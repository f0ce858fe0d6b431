#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/text_arena.h"
#include "import/xls/biff_records.h"

namespace importer {

// Option bits of a BIFF8 string.
namespace biff {
inline constexpr uint8_t kStringHighByte = 0x01;
inline constexpr uint8_t kStringPhonetic = 0x04;
inline constexpr uint8_t kStringRich = 0x08;
}  // namespace biff

// Reads a BIFF8 string: its character count (`count_bytes` 1 or 2 bytes)
// and option byte, then `characters(count, high_byte)` takes the
// characters; rich-text runs and an East Asian phonetic block, when the
// options announce them, are skipped. `Cursor` is RecordCursor or
// ContinuedCursor.
template <typename Cursor, typename Characters>
void ReadUnicodeStringWith(Cursor& cursor, int count_bytes,
                           Characters characters) {
  const size_t count = count_bytes == 1 ? cursor.U8() : cursor.U16();
  const uint8_t options = cursor.U8();
  const size_t runs = (options & biff::kStringRich) != 0 ? cursor.U16() : 0;
  const size_t phonetic =
      (options & biff::kStringPhonetic) != 0 ? cursor.U32() : 0;
  characters(count, (options & biff::kStringHighByte) != 0);
  cursor.Skip(4 * runs);
  cursor.Skip(phonetic);
}

// The same with the characters appended as UTF-8 to `out`.
template <typename Cursor>
void AppendUnicodeString(Cursor& cursor, int count_bytes, std::string& out) {
  ReadUnicodeStringWith(cursor, count_bytes, [&](size_t count, bool high_byte) {
    cursor.ReadCharacters(count, high_byte, out);
  });
}

template <typename Cursor>
std::string ReadUnicodeString(Cursor& cursor, int count_bytes) {
  std::string out;
  AppendUnicodeString(cursor, count_bytes, out);
  return out;
}

// Reads a BIFF8 string as ReadUnicodeString does, except that characters
// running past the record's end are not a failure: the characters there
// are taken and `cut` is set. Its count and options must be there.
std::string ReadUnicodeStringThere(RecordCursor& cursor, int count_bytes,
                                   bool& cut);

// UTF-8 of 8-bit text in the Windows code page `codepage`; ASCII is copied
// as it is, and a code page the system does not know is read as 1252.
std::string DecodeByteText(std::string_view bytes, int codepage);

// Reads a BIFF5 string: its byte count (`count_bytes` 1 or 2 bytes), then
// the bytes in the workbook's code page. Returns UTF-8.
std::string ReadByteString(RecordCursor& cursor, int count_bytes, int codepage);

// The same, except that bytes running past the record's end are not a
// failure: the bytes there are taken (without a character they cut in
// two) and `cut` is set.
std::string ReadByteStringThere(RecordCursor& cursor, int count_bytes,
                                int codepage, bool& cut);

// The shared string table of a BIFF8 workbook, UTF-8, kept in one buffer;
// each string ends before its first NUL character, as its sheet text does.
// The table may be decoded on another thread while its strings are used:
// Begin reads the header and makes room, Decode (on any thread) publishes
// each string as it is done, and WaitFor lets a reader wait for one.
class BiffStringTable {
 public:
  // Strings decoded so far; all of them once decoding has ended.
  size_t size() const {
    return state_ ? state_->ready.load(std::memory_order_acquire) & kCount : 0;
  }
  // String i, for i < size().
  std::string_view At(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_ + begin, ends_[i] - begin);
  }
  // The buffer the strings' views point into (null before Begin).
  base::TextStore Store() const { return buffer_; }

  // Reads the SST header from `cursor` and makes room for its strings.
  static BiffStringTable Begin(ContinuedCursor& cursor);
  // Decodes the strings after the header, from the SST record and its
  // CONTINUE records. The counts in the SST header are hints only: the
  // strings are read until the records end. A string that runs past the
  // last record throws ReadError(kDamaged). Decoding has ended when it
  // returns or throws.
  void Decode(ContinuedCursor& cursor);
  // Waits until string `i` is decoded or decoding has ended; returns
  // size() then.
  size_t WaitFor(size_t i) const;

 private:
  static constexpr size_t kEnded = size_t{1} << 63;
  static constexpr size_t kCount = kEnded - 1;
  struct State {
    std::atomic<size_t> ready{0};  // strings decoded, kEnded once over
  };
  void Publish(size_t count, bool ended);

  base::TextStore buffer_;
  const char* text_ = nullptr;
  std::shared_ptr<size_t>
      end_store_;  // room for the most strings the SST can hold
  size_t* ends_ = nullptr;
  size_t capacity_ = 0;
  std::shared_ptr<State> state_;
};

}  // namespace importer
