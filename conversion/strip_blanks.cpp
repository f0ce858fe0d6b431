#include "conversion/strip_blanks.h"

namespace conversion {
namespace {

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// U+3000 IDEOGRAPHIC SPACE in UTF-8.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

}  // namespace

void StripBlanksInto(std::string_view cell, std::string& out) {
  // Bytes 0..32 never occur inside a UTF-8 sequence, and E3 80 80 only as
  // the whole character U+3000, so byte tests work on whole characters.
  out.clear();
  size_t i = 0;
  while (i < cell.size()) {
    size_t run = i;
    while (run < cell.size() && !IsBlankByte(cell[run]) && cell[run] != '\xE3') {
      ++run;
    }
    out.append(cell.data() + i, run - i);
    i = run;
    if (i >= cell.size()) break;
    if (IsBlankByte(cell[i])) {
      ++i;
    } else if (cell.substr(i, 3) == kIdeographicSpace) {
      i += 3;
    } else {
      out.push_back(cell[i++]);
    }
  }
}

std::string StripBlanks(std::string_view cell) {
  std::string out;
  out.reserve(cell.size());
  StripBlanksInto(cell, out);
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace conversion
