#include "conversion/strip_blanks.h"

#include <cstdint>
#include <cstring>

namespace conversion {
namespace {

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// U+3000 IDEOGRAPHIC SPACE in UTF-8.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// True when one of the 8 bytes of `w` is below 0x21 or is 0xE3.
inline bool WordMayHoldBlank(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t below = (w - kOnes * 0x21) & ~w & kHighs;  // a byte < 0x21
  const uint64_t e3 = w ^ (kOnes * 0xE3);
  const uint64_t is_e3 = (e3 - kOnes) & ~e3 & kHighs;  // a byte == 0xE3
  return (below | is_e3) != 0;
}

inline uint64_t Load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The bytes of a cell of up to eight bytes in one word to test, some twice
// (and 0xFF, which is no blank, to fill it); of a longer one its last eight.
inline uint64_t ShortWord(std::string_view cell) {
  const size_t n = cell.size();
  const char* p = cell.data();
  if (n >= 8) return Load8(p + n - 8);
  if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    return first | (uint64_t{last} << 32);
  }
  if (n == 0) return ~uint64_t{0};
  const auto byte = [](char c) {
    return static_cast<uint64_t>(static_cast<unsigned char>(c));
  };
  return (~uint64_t{0} << 24) | byte(p[0]) | (byte(p[n / 2]) << 8) |
         (byte(p[n - 1]) << 16);
}

// The cleaned text of `cell`, whose first blank is at `i` or later.
[[gnu::noinline]] std::string_view StripBlanksFrom(std::string_view cell,
                                                   size_t i,
                                                   std::string& room) {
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

}  // namespace

std::string_view StripBlanks(std::string_view cell, std::string& room) {
  // Most cells hold no blank: a word at a time finds where one may stand,
  // the last few bytes (or a short cell's all) in a word of their own.
  size_t i = 0;
  if (cell.size() > 8) {
    for (; i + 8 <= cell.size(); i += 8) {
      if (WordMayHoldBlank(Load8(cell.data() + i))) break;
    }
    if (i + 8 > cell.size() &&
        (i == cell.size() || !WordMayHoldBlank(ShortWord(cell)))) {
      return cell;
    }
  } else if (!WordMayHoldBlank(ShortWord(cell))) {
    return cell;
  }
  return StripBlanksFrom(cell, i, room);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace conversion
