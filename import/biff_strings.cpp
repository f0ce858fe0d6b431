#include "import/biff_strings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "text/codepage.h"
#include "text/huge_pages.h"

namespace importer {

std::string DecodeByteText(std::string_view bytes, int codepage) {
  bool ascii = true;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(bytes);
  if (std::optional<std::string> text = text::DecodeCodePage(bytes, codepage)) {
    return std::move(*text);
  }
  return text::DecodeCodePage(bytes, 1252).value_or(std::string());
}

std::string ReadByteString(RecordCursor& cursor, int count_bytes,
                           int codepage) {
  const size_t count = count_bytes == 1 ? cursor.U8() : cursor.U16();
  if (count > cursor.remaining()) cursor.Fail("字符串超出记录的末尾");
  return DecodeByteText(cursor.Bytes(count), codepage);
}

SharedStrings SharedStrings::Read(ContinuedCursor& cursor) {
  SharedStrings table;
  cursor.U32();  // total references: a hint
  const uint32_t unique =
      cursor.U32();  // a hint, may be 0 while strings follow
  // Every string takes at least 3 bytes, and no character takes more than
  // twice its bytes in UTF-8 (Latin-1 above 0x7F, UTF-16 at most 3 for 2).
  const size_t size = cursor.TotalSize();
  const size_t capacity = 2 * size + 1;
  char* const text = text::LargeBufferAllocator<char>().allocate(capacity);
  table.buffer_ = std::shared_ptr<char>(text, [capacity](char* p) {
    text::LargeBufferAllocator<char>().deallocate(p, capacity);
  });
  table.text_ = text;
  table.ends_.reserve(std::min<size_t>(unique, size / 3));
  char* w = text;
  while (!cursor.AtEnd()) {
    const size_t count = cursor.U16();
    const uint8_t options = cursor.U8();
    const size_t runs = (options & biff::kStringRich) != 0 ? cursor.U16() : 0;
    const size_t phonetic =
        (options & biff::kStringPhonetic) != 0 ? cursor.U32() : 0;
    char* const start = w;
    w = cursor.ReadCharactersTo(count, (options & biff::kStringHighByte) != 0,
                                w);
    cursor.Skip(4 * runs);
    cursor.Skip(phonetic);
    // The sheet text of a string ends at a NUL character.
    if (const void* nul =
            std::memchr(start, '\0', static_cast<size_t>(w - start))) {
      w = static_cast<char*>(const_cast<void*>(nul));
    }
    table.ends_.push_back(static_cast<size_t>(w - text));
  }
  return table;
}

}  // namespace importer
