#include "import/biff_strings.h"

#include <algorithm>
#include <optional>

#include "text/codepage.h"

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
  // Every string takes at least 3 bytes; UTF-16 grows by half in UTF-8.
  const size_t size = cursor.TotalSize();
  table.ends_.reserve(std::min<size_t>(unique, size / 3));
  std::string& buffer = *table.buffer_;
  buffer.reserve(size + size / 2);
  while (!cursor.AtEnd()) {
    const size_t start = buffer.size();
    AppendUnicodeString(cursor, 2, buffer);
    // The sheet text of a string ends at a NUL character.
    const size_t nul = buffer.find('\0', start);
    if (nul != std::string::npos) buffer.resize(nul);
    table.ends_.push_back(buffer.size());
  }
  return table;
}

}  // namespace importer
