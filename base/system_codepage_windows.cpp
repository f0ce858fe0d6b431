#include <windows.h>

#include <algorithm>

#include "base/system_codepage.h"
#include "base/wide_path.h"

namespace base {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Code pages whose converter takes no flags and never refuses a byte.
bool TakesNoFlags(UINT codepage) {
  return codepage == 42 || (codepage >= 50220 && codepage <= 50229) ||
         (codepage >= 57002 && codepage <= 57011);
}

// Appends the UTF-8 of `bytes` converted whole; false when the converter
// refuses any of them (nothing is appended then).
bool AppendWhole(UINT codepage, std::string_view bytes, std::string& out) {
  if (bytes.empty()) return true;
  const DWORD flags = TakesNoFlags(codepage) ? 0 : MB_ERR_INVALID_CHARS;
  const int size = static_cast<int>(bytes.size());
  const int wide_len =
      MultiByteToWideChar(codepage, flags, bytes.data(), size, nullptr, 0);
  if (wide_len <= 0) return false;
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  if (MultiByteToWideChar(codepage, flags, bytes.data(), size, wide.data(),
                          wide_len) != wide_len) {
    return false;
  }
  out += WideToUtf8(wide);
  return true;
}

}  // namespace

std::optional<std::string> SystemDecodeCodePage(std::string_view bytes,
                                                int codepage) {
  if (codepage <= 0 || !IsValidCodePage(static_cast<UINT>(codepage))) {
    return std::nullopt;
  }
  const auto cp = static_cast<UINT>(codepage);
  // Pieces of a bounded size: the converter counts in int, and a refused
  // byte costs a character-by-character pass over its piece only.
  constexpr size_t kPiece = 64 * 1024;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t piece = std::min(kPiece, bytes.size() - pos);
    // A piece may end inside a character: try it without its last bytes.
    bool done = false;
    for (size_t cut = 0; cut < 4 && cut < piece && !done; ++cut) {
      if (AppendWhole(cp, bytes.substr(pos, piece - cut), out)) {
        pos += piece - cut;
        done = true;
      }
    }
    if (done) continue;
    // Character by character: the shortest run of bytes the converter
    // takes, or a replacement for the first byte.
    const size_t end = pos + piece;
    while (pos < end) {
      size_t len = 1;
      while (len <= 4 && pos + len <= bytes.size() &&
             !AppendWhole(cp, bytes.substr(pos, len), out)) {
        ++len;
      }
      if (len <= 4 && pos + len <= bytes.size()) {
        pos += len;
      } else {
        out.append(kReplacement);
        ++pos;
      }
    }
  }
  return out;
}

}  // namespace base
