#include "text/gbk.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "text/iconv_converter.h"
#include "text/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace text {
namespace {

constexpr uint16_t kUnknown = 0;
constexpr uint16_t kUnencodable = 1;

// Two GBK bytes of one code point from the system, or nullopt when the
// system gives anything but exactly two bytes for it.
std::optional<uint16_t> SystemGbkPair(char32_t cp) {
#ifdef _WIN32
  wchar_t wide[2];
  int wide_len = 1;
  if (cp >= 0x10000) {
    wide[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    wide_len = 2;
  } else {
    wide[0] = static_cast<wchar_t>(cp);
  }
  char out[8];
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide, wide_len,
                                    out, sizeof out, nullptr, &used_default);
  if (n != 2 || used_default) return std::nullopt;
  return static_cast<uint16_t>((static_cast<unsigned char>(out[0]) << 8) |
                               static_cast<unsigned char>(out[1]));
#else
  thread_local IconvConverter to_gbk("GBK", "UTF-8");
  std::string utf8;
  AppendUtf8(utf8, cp);
  const auto bytes = to_gbk.Convert(utf8);
  if (!bytes || bytes->size() != 2) return std::nullopt;
  return static_cast<uint16_t>((static_cast<unsigned char>((*bytes)[0]) << 8) |
                               static_cast<unsigned char>((*bytes)[1]));
#endif
}

// The system's answers for the Basic Multilingual Plane, shared by all
// threads: asking the converter once per distinct character keeps large
// documents fast. Threads that race on an entry store the same answer.
class GbkCache {
 public:
  std::optional<uint16_t> Pair(char32_t cp) {
    if (cp >= kEntries) return SystemGbkPair(cp);
    std::atomic<uint16_t>& slot = table_[cp];
    uint16_t entry = slot.load(std::memory_order_relaxed);
    if (entry == kUnknown) {
      const auto pair = SystemGbkPair(cp);
      entry = pair ? *pair : kUnencodable;
      slot.store(entry, std::memory_order_relaxed);
    }
    if (entry == kUnencodable) return std::nullopt;
    return entry;
  }

 private:
  static constexpr size_t kEntries = 0x10000;
  std::atomic<uint16_t> table_[kEntries] = {};
};

GbkCache& SharedGbkCache() {
  static GbkCache* const cache = new GbkCache();
  return *cache;
}

// Writes "&#xHEX;" for `cp` at `w` (at most 10 bytes); returns the end.
char* WriteReference(char* w, char32_t cp) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  *w++ = '&';
  *w++ = '#';
  *w++ = 'x';
  while (n > 0) *w++ = digits[--n];
  *w++ = ';';
  return w;
}

}  // namespace

bool GbkHolds(char32_t cp) {
  return cp < 0x80 || SharedGbkCache().Pair(cp).has_value();
}

std::string GbkReference(char32_t cp) {
  char buffer[16];
  return std::string(buffer,
                     static_cast<size_t>(WriteReference(buffer, cp) - buffer));
}

size_t GbkWidth(std::string_view utf8) {
  size_t width = 0;
  size_t pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
      ++width;
    } else {
      NextCodePoint(utf8, pos);
      width += 2;
    }
  }
  return width;
}

std::string Utf8ToGbkForXml(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendGbkForXml(out, utf8);
  return out;
}

void AppendGbkForXml(std::string& out, std::string_view utf8) {
  GbkCache& cache = SharedGbkCache();
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  // Characters are written into a buffer on the stack and appended a
  // buffer at a time.
  char buffer[4096];
  char* w = buffer;
  char* const limit = buffer + sizeof buffer - 16;  // room for one more
  size_t pos = 0;
  while (pos < size) {
    if (in[pos] < 0x80) {
      // Runs of ASCII, most of every document, are copied as they are.
      size_t run = pos + 1;
      while (run < size && in[run] < 0x80) ++run;
      const size_t n = run - pos;
      if (n > static_cast<size_t>(buffer + sizeof buffer - w)) {
        out.append(buffer, static_cast<size_t>(w - buffer));
        w = buffer;
        if (n > sizeof buffer) {
          out.append(utf8.data() + pos, n);
          pos = run;
          continue;
        }
      }
      std::memcpy(w, in + pos, n);
      w += n;
      pos = run;
      continue;
    }
    char32_t cp;
    if (in[pos] >= 0xE1 && in[pos] <= 0xEC && pos + 2 < size &&
        (in[pos + 1] & 0xC0) == 0x80 && (in[pos + 2] & 0xC0) == 0x80) {
      // Three-byte characters that cannot be overlong or surrogates: almost
      // every Chinese character.
      cp = ((in[pos] & 0x0F) << 12) | ((in[pos + 1] & 0x3F) << 6) |
           (in[pos + 2] & 0x3F);
      pos += 3;
    } else {
      cp = NextCodePoint(utf8, pos);
    }
    if (w > limit) {
      out.append(buffer, static_cast<size_t>(w - buffer));
      w = buffer;
    }
    if (const auto pair = cache.Pair(cp)) {
      *w++ = static_cast<char>(*pair >> 8);
      *w++ = static_cast<char>(*pair & 0xFF);
    } else {
      w = WriteReference(w, cp);
    }
  }
  out.append(buffer, static_cast<size_t>(w - buffer));
}

std::optional<std::string> GbkToUtf8(std::string_view gbk) {
#ifdef _WIN32
  if (gbk.empty()) return std::string();
  const int wide_len =
      MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(),
                          static_cast<int>(gbk.size()), nullptr, 0);
  if (wide_len <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(),
                      static_cast<int>(gbk.size()), wide.data(), wide_len);
  return Utf16LeToUtf8(std::string_view(
      reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
#else
  thread_local IconvConverter from_gbk("UTF-8", "GBK");
  return from_gbk.Convert(gbk);
#endif
}

}  // namespace text
