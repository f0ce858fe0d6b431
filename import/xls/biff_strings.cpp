#include "import/xls/biff_strings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "base/huge_pages.h"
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

std::string ReadByteStringThere(RecordCursor& cursor, int count_bytes,
                                int codepage, bool& cut) {
  const size_t count = count_bytes == 1 ? cursor.U8() : cursor.U16();
  cut = count > cursor.remaining();
  if (!cut) return DecodeByteText(cursor.Bytes(count), codepage);
  const std::string_view there = cursor.Bytes(cursor.remaining());
  std::string text = DecodeByteText(there, codepage);
  // The last byte may be the first half of a double-byte character.
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  if (!there.empty() && static_cast<unsigned char>(there.back()) >= 0x80 &&
      text.ends_with(kReplacement)) {
    text = DecodeByteText(there.substr(0, there.size() - 1), codepage);
  }
  return text;
}

std::string ReadUnicodeStringThere(RecordCursor& cursor, int count_bytes,
                                   bool& cut) {
  size_t count = count_bytes == 1 ? cursor.U8() : cursor.U16();
  const uint8_t options = cursor.U8();
  if ((options & biff::kStringRich) != 0) cursor.U16();
  if ((options & biff::kStringPhonetic) != 0) cursor.U32();
  const bool high_byte = (options & biff::kStringHighByte) != 0;
  const size_t unit = high_byte ? 2 : 1;
  cut = count > cursor.remaining() / unit;
  if (cut) count = cursor.remaining() / unit;
  std::string out;
  cursor.ReadCharacters(count, high_byte, out);
  // The runs and phonetic block after the characters are not needed.
  return out;
}

namespace {

// Memory from LargeBufferAllocator, given back when the last holder goes.
template <typename T>
std::shared_ptr<T> SharedLargeBuffer(size_t count) {
  T* data = base::LargeBufferAllocator<T>().allocate(count);
  return std::shared_ptr<T>(data, [count](T* p) {
    base::LargeBufferAllocator<T>().deallocate(p, count);
  });
}

// Strings decoded between two updates of the published count.
constexpr size_t kPublishEvery = 256;

}  // namespace

BiffStringTable BiffStringTable::Begin(ContinuedCursor& cursor) {
  BiffStringTable table;
  table.state_ = std::make_shared<State>();
  cursor.U32();  // total references: a hint
  cursor.U32();  // strings: a hint, may be 0 while strings follow
  // Every string takes at least 3 bytes, and no character takes more than
  // twice its bytes in UTF-8 (Latin-1 above 0x7F, UTF-16 at most 3 for 2).
  // Room for the most there can be means the buffers never move while
  // readers use them.
  const size_t size = cursor.TotalSize();
  std::shared_ptr<char> text = SharedLargeBuffer<char>(2 * size + 1);
  table.text_ = text.get();
  table.buffer_ = std::move(text);
  table.capacity_ = size / 3 + 1;
  table.end_store_ = SharedLargeBuffer<size_t>(table.capacity_);
  table.ends_ = table.end_store_.get();
  return table;
}

void BiffStringTable::Publish(size_t count, bool ended) {
  state_->ready.store(count | (ended ? kEnded : 0), std::memory_order_release);
}

void BiffStringTable::Decode(ContinuedCursor& cursor) {
  char* const text = const_cast<char*>(text_);
  char* w = text;
  size_t count = 0;
  try {
    while (!cursor.AtEnd()) {
      char* const start = w;
      if (char* const end = cursor.ReadPlainStringTo(w)) {
        w = end;
      } else {
        ReadUnicodeStringWith(cursor, 2, [&](size_t length, bool high_byte) {
          w = cursor.ReadCharactersTo(length, high_byte, w);
        });
      }
      // The sheet text of a string ends at a NUL character.
      if (const void* nul =
              std::memchr(start, '\0', static_cast<size_t>(w - start))) {
        w = static_cast<char*>(const_cast<void*>(nul));
      }
      if (count == capacity_)
        cursor.Fail("共享字符串过多");  // cannot happen: 3 bytes each
      ends_[count] = static_cast<size_t>(w - text);
      // Published in batches: a reader polling the count then rarely takes
      // the cache line from the decoding thread.
      if (++count % kPublishEvery == 0) Publish(count, false);
    }
  } catch (...) {
    Publish(count, true);
    throw;
  }
  Publish(count, true);
}

size_t BiffStringTable::WaitFor(size_t i) const {
  if (!state_) return 0;
  for (;;) {
    const size_t ready = state_->ready.load(std::memory_order_acquire);
    if ((ready & kCount) > i || (ready & kEnded) != 0) return ready & kCount;
    // The decoder is usually ahead: a wait is short, and yielding keeps a
    // single processor going.
    std::this_thread::yield();
  }
}

}  // namespace importer
