#include "text/gbk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "text/utf8.h"

namespace text {
namespace {

constexpr int kFirstLead = 0x81;
constexpr int kLastLead = 0xFE;
constexpr int kFirstTrail = 0x40;
constexpr int kLastTrail = 0xFE;
constexpr int kColumns = kLastTrail - kFirstTrail + 1;
constexpr int kPairs = (kLastLead - kFirstLead + 1) * kColumns;

// The character of each byte pair, row by row (lead bytes 0x81-0xFE, trail
// bytes 0x40-0xFE in each row), 0 where the trail byte is 0x7F.
constexpr uint16_t kPairCharacters[kPairs] = {
#include "text/gbk_table.inc"
};

struct Gb18030Pair {
  uint16_t pair;
  char32_t cp;
};

struct Gb18030Run {
  uint32_t first_index;
  char32_t first_cp;
  uint32_t length;
};

#include "text/gb18030_table.inc"

static_assert(std::is_sorted(std::begin(kGb18030Pairs), std::end(kGb18030Pairs),
                             [](const Gb18030Pair& a, const Gb18030Pair& b) {
                               return a.pair < b.pair;
                             }));
static_assert(std::is_sorted(std::begin(kGb18030Runs), std::end(kGb18030Runs),
                             [](const Gb18030Run& a, const Gb18030Run& b) {
                               return a.first_index < b.first_index;
                             }));

// The linear index of GB18030's first four-byte sequence beyond the Basic
// Multilingual Plane, 90 30 81 30 for U+10000; the rest follow in order.
constexpr uint32_t kSupplementaryIndex = 189000;

// Characters code page 936 has bytes for that strict GBK readers refuse:
// the euro sign (the single byte 0x80) and the private-use characters of
// the user-defined and unassigned pairs.
constexpr bool WrittenAsReference(char32_t cp) {
  return cp == 0x20AC || (cp >= 0xE000 && cp <= 0xE864);
}

// The pair written for each character of the Basic Multilingual Plane, 0
// for none: the inverse of kPairCharacters without the characters written
// as references. Built by the compiler.
struct PairTable {
  uint16_t pair[0x10000];
};

constexpr PairTable MakePairTable() {
  PairTable table{};
  for (int i = 0; i < kPairs; ++i) {
    const char32_t cp = kPairCharacters[i];
    if (cp == 0 || WrittenAsReference(cp)) continue;
    table.pair[cp] = static_cast<uint16_t>(((kFirstLead + i / kColumns) << 8) |
                                           (kFirstTrail + i % kColumns));
  }
  return table;
}

constexpr PairTable kPairOf = MakePairTable();

static_assert(kPairOf.pair[0x4E2D] == 0xD6D0);  // 中
static_assert(kPairOf.pair[0x20AC] == 0 && kPairOf.pair[0xE000] == 0);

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

// The character of the GBK sequence at `pos` (advanced past it), or 0 when
// the byte there starts none.
char32_t NextGbkCharacter(std::string_view gbk, size_t& pos) {
  const auto lead = static_cast<unsigned char>(gbk[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if (lead == 0x80) {
    ++pos;
    return 0x20AC;
  }
  if (lead > kLastLead || pos + 1 >= gbk.size()) return 0;
  const auto trail = static_cast<unsigned char>(gbk[pos + 1]);
  if (trail < kFirstTrail || trail > kLastTrail) return 0;
  const char32_t cp =
      kPairCharacters[(lead - kFirstLead) * kColumns + (trail - kFirstTrail)];
  if (cp != 0) pos += 2;
  return cp;
}

// The character of the GB18030 sequence at `pos` (advanced past it), or 0
// when the byte there starts none.
char32_t NextGb18030Character(std::string_view in, size_t& pos) {
  const auto lead = static_cast<unsigned char>(in[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if (lead == 0x80 || lead > kLastLead || pos + 1 >= in.size()) return 0;
  const auto second = static_cast<unsigned char>(in[pos + 1]);
  if (second >= 0x30 && second <= 0x39) {
    if (pos + 3 >= in.size()) return 0;
    const auto third = static_cast<unsigned char>(in[pos + 2]);
    const auto fourth = static_cast<unsigned char>(in[pos + 3]);
    if (third < 0x81 || third > 0xFE || fourth < 0x30 || fourth > 0x39) {
      return 0;
    }
    const uint32_t index = ((lead - 0x81u) * 10 + (second - 0x30u)) * 1260 +
                           (third - 0x81u) * 10 + (fourth - 0x30u);
    char32_t cp = 0;
    if (index >= kSupplementaryIndex) {
      if (index - kSupplementaryIndex <= 0x10FFFF - 0x10000) {
        cp = 0x10000 + (index - kSupplementaryIndex);
      }
    } else {
      const auto* run = std::upper_bound(
          std::begin(kGb18030Runs), std::end(kGb18030Runs), index,
          [](uint32_t i, const Gb18030Run& r) { return i < r.first_index; });
      if (run != std::begin(kGb18030Runs)) {
        --run;
        if (index - run->first_index < run->length) {
          cp = run->first_cp + (index - run->first_index);
        }
      }
    }
    if (cp != 0) pos += 4;
    return cp;
  }
  if (second < kFirstTrail || second > kLastTrail || second == 0x7F) return 0;
  const auto pair = static_cast<uint16_t>((lead << 8) | second);
  const auto* changed = std::lower_bound(
      std::begin(kGb18030Pairs), std::end(kGb18030Pairs), pair,
      [](const Gb18030Pair& p, uint16_t v) { return p.pair < v; });
  pos += 2;
  if (changed != std::end(kGb18030Pairs) && changed->pair == pair) {
    return changed->cp;
  }
  return kPairCharacters[(lead - kFirstLead) * kColumns +
                         (second - kFirstTrail)];
}

// Decodes `gbk`, appending `replacement` for each byte that starts no
// character, or failing there when `replacement` is null.
template <char32_t (*Next)(std::string_view, size_t&)>
bool DecodeGbk(std::string_view gbk, std::string& out,
               const char* replacement) {
  out.reserve(gbk.size() * 3 / 2);
  size_t pos = 0;
  while (pos < gbk.size()) {
    const size_t start = pos;
    while (pos < gbk.size() && static_cast<unsigned char>(gbk[pos]) < 0x80) {
      ++pos;
    }
    out.append(gbk.data() + start, pos - start);
    if (pos == gbk.size()) break;
    const char32_t cp = Next(gbk, pos);
    if (cp != 0) {
      AppendUtf8(out, cp);
    } else if (replacement != nullptr) {
      out.append(replacement);
      ++pos;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool GbkHolds(char32_t cp) {
  return cp < 0x80 || (cp < 0x10000 && kPairOf.pair[cp] != 0);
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
    const uint16_t pair = cp < 0x10000 ? kPairOf.pair[cp] : 0;
    if (pair != 0) {
      *w++ = static_cast<char>(pair >> 8);
      *w++ = static_cast<char>(pair & 0xFF);
    } else {
      w = WriteReference(w, cp);
    }
  }
  out.append(buffer, static_cast<size_t>(w - buffer));
}

namespace {

// True when one of the 8 bytes of `w` is 0x80 or more, or is "&", "<" or
// ">".
bool WordNeedsCare(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const auto is = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  return ((w & kHighs) | is(w ^ (kOnes * '&')) | is(w ^ (kOnes * '<')) |
          is(w ^ (kOnes * '>'))) != 0;
}

// Copies the last `n` (1 to 7) bytes of a text to `w` when they are plain
// ASCII, read and written as a few overlapping words; false otherwise.
bool CopiedPlainTail(const unsigned char* p, size_t n, char* w) {
  if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    if (WordNeedsCare(first | (uint64_t{last} << 32))) return false;
    std::memcpy(w, &first, 4);
    std::memcpy(w + n - 4, &last, 4);
    return true;
  }
  const uint64_t word = 0x4141414141000000ull | p[0] |
                        (uint64_t{p[n / 2]} << 8) | (uint64_t{p[n - 1]} << 16);
  if (WordNeedsCare(word)) return false;
  w[0] = static_cast<char>(p[0]);
  w[n / 2] = static_cast<char>(p[n / 2]);
  w[n - 1] = static_cast<char>(p[n - 1]);
  return true;
}

}  // namespace

namespace {

// WriteGbkEscapedForXml, telling (when kTell) whether every character
// beyond ASCII was one of the common Chinese characters U+4E00..U+9FA5.
template <bool kTell>
char* WriteEscaped(char* w, std::string_view utf8, bool& common) {
  bool uncommon = false;
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  size_t pos = 0;
  while (pos < size) {
    if (in[pos] < 0x80) {
      // Runs of plain ASCII, most of every document, go eight bytes at a
      // time, the rest byte by byte up to the next character that is not.
      for (; pos + 8 <= size; pos += 8, w += 8) {
        uint64_t word;
        std::memcpy(&word, in + pos, 8);
        if (WordNeedsCare(word)) break;
        std::memcpy(w, &word, 8);
      }
      if (pos < size && size - pos < 8 &&
          CopiedPlainTail(in + pos, size - pos, w)) {
        w += size - pos;
        break;
      }
      for (; pos < size && in[pos] < 0x80; ++pos) {
        switch (in[pos]) {
          case '&':
            std::memcpy(w, "&amp;", 5);
            w += 5;
            break;
          case '<':
            std::memcpy(w, "&lt;", 4);
            w += 4;
            break;
          case '>':
            std::memcpy(w, "&gt;", 4);
            w += 4;
            break;
          default:
            *w++ = static_cast<char>(in[pos]);
        }
      }
      continue;
    }
    // A run of other characters: first those of three bytes that GBK holds,
    // in a loop of their own.
    while (pos + 2 < size) {
      const unsigned lead = in[pos];
      const unsigned second = in[pos + 1];
      const unsigned third = in[pos + 2];
      if (lead - 0xE1 > 0xEC - 0xE1 || ((second & 0xC0) ^ 0x80) != 0 ||
          ((third & 0xC0) ^ 0x80) != 0) {
        break;
      }
      const unsigned cp =
          ((lead & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F);
      const uint16_t pair = kPairOf.pair[cp];
      if (pair == 0) break;
      if (kTell) uncommon |= cp - 0x4E00u > 0x9FA5u - 0x4E00u;
      w[0] = static_cast<char>(pair >> 8);
      w[1] = static_cast<char>(pair & 0xFF);
      w += 2;
      pos += 3;
    }
    if (pos >= size || in[pos] < 0x80) continue;
    // Then one of any other kind.
    {
      const unsigned char c = in[pos];
      char32_t cp;
      if (c >= 0xE1 && c <= 0xEC && pos + 2 < size &&
          (in[pos + 1] & 0xC0) == 0x80 && (in[pos + 2] & 0xC0) == 0x80) {
        // Three-byte characters that cannot be overlong or surrogates:
        // almost every Chinese character.
        cp = ((c & 0x0F) << 12) | ((in[pos + 1] & 0x3F) << 6) |
             (in[pos + 2] & 0x3F);
        pos += 3;
      } else {
        cp = NextCodePoint(utf8, pos);
      }
      if (kTell) uncommon |= cp < 0x4E00 || cp > 0x9FA5;
      const uint16_t pair = cp < 0x10000 ? kPairOf.pair[cp] : 0;
      if (pair != 0) {
        w[0] = static_cast<char>(pair >> 8);
        w[1] = static_cast<char>(pair & 0xFF);
        w += 2;
      } else {
        w = WriteReference(w, cp);
      }
    }
  }
  if (kTell && uncommon) common = false;
  return w;
}

}  // namespace

char* WriteGbkEscapedForXml(char* out, std::string_view utf8) {
  bool common = true;
  return WriteEscaped<false>(out, utf8, common);
}

char* WriteGbkEscapedForXml(char* out, std::string_view utf8, bool& common) {
  return WriteEscaped<true>(out, utf8, common);
}

std::optional<std::string> GbkToUtf8(std::string_view gbk) {
  std::string out;
  if (!DecodeGbk<NextGbkCharacter>(gbk, out, nullptr)) return std::nullopt;
  return out;
}

std::string GbkToUtf8Lenient(std::string_view gbk) {
  std::string out;
  DecodeGbk<NextGbkCharacter>(gbk, out, "\xEF\xBF\xBD");
  return out;
}

std::string Gb18030ToUtf8Lenient(std::string_view gb18030) {
  std::string out;
  DecodeGbk<NextGb18030Character>(gb18030, out, "\xEF\xBF\xBD");
  return out;
}

}  // namespace text
