#include "conversion/strip_blanks.h"

#include <cstdint>
#include <cstring>

namespace conversion {
namespace {

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// U+3000 IDEOGRAPHIC SPACE in UTF-8.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// True when one of the 8 bytes of `w` is below 0x21 or is 0xE3.
bool WordMayHoldBlank(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t below = (w - kOnes * 0x21) & ~w & kHighs;  // a byte < 0x21
  const uint64_t e3 = w ^ (kOnes * 0xE3);
  const uint64_t is_e3 = (e3 - kOnes) & ~e3 & kHighs;  // a byte == 0xE3
  return (below | is_e3) != 0;
}

}  // namespace

std::string_view StripBlanks(std::string_view cell, std::string& room) {
  // Most cells hold no blank: a word at a time finds where one may stand.
  size_t i = 0;
  for (; i + 8 <= cell.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, cell.data() + i, 8);
    if (WordMayHoldBlank(w)) break;
  }
  for (; i < cell.size(); ++i) {
    if (IsBlankByte(cell[i]) || cell.substr(i, 3) == kIdeographicSpace) break;
  }
  if (i == cell.size()) return cell;

  // Bytes 0..32 never occur inside a UTF-8 sequence, and E3 80 80 only as
  // the whole character U+3000, so byte tests work on whole characters.
  room.assign(cell.data(), i);
  while (i < cell.size()) {
    size_t run = i;
    while (run < cell.size() && !IsBlankByte(cell[run]) &&
           cell[run] != '\xE3') {
      ++run;
    }
    room.append(cell.data() + i, run - i);
    i = run;
    if (i >= cell.size()) break;
    if (IsBlankByte(cell[i])) {
      ++i;
    } else if (cell.substr(i, 3) == kIdeographicSpace) {
      i += 3;
    } else {
      room.push_back(cell[i++]);
    }
  }
  return room;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace conversion
