#include "import/biff_strings.h"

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
  cursor.U32();  // unique strings: a hint, may be 0 while strings follow
  while (!cursor.AtEnd()) {
    AppendUnicodeString(cursor, 2, table.buffer_);
    table.ends_.push_back(table.buffer_.size());
  }
  return table;
}

}  // namespace importer
