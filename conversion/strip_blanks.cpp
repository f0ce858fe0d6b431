#include "conversion/strip_blanks.h"

namespace conversion {
namespace {

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// U+3000 IDEOGRAPHIC SPACE in UTF-8.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

}  // namespace

std::string StripBlanks(std::string_view cell) {
  // Bytes 0..32 never occur inside a UTF-8 sequence, and E3 80 80 only as
  // the whole character U+3000, so byte tests work on whole characters.
  std::string out;
  out.reserve(cell.size());
  size_t i = 0;
  while (i < cell.size()) {
    const char c = cell[i];
    if (IsBlankByte(c)) {
      ++i;
    } else if (c == '\xE3' && cell.substr(i, 3) == kIdeographicSpace) {
      i += 3;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace conversion
