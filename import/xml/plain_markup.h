#pragma once

// Pieces for reading the commonest elements of a large part at once, for
// the whole-element shortcut of the fast scanner (XmlEvents::Whole). Each reads
// only markup that is well-formed whatever stands around it, in one narrow
// form, and says "not this form" for anything else, so that the scanner reads
// that itself: a recogniser built of them accepts only what expat would read to
// the same events.

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace importer::plain {

// Bytes of character data that stand for themselves: printable ASCII but
// '<', '&' and ']', and tab and line feed.
constexpr std::array<bool, 256> PlainTable() {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
  plain['<'] = plain['&'] = plain[']'] = false;
  plain['\t'] = plain['\n'] = true;
  return plain;
}
inline constexpr std::array<bool, 256> kPlain = PlainTable();

// Bytes of an attribute value that stand for themselves: printable ASCII
// but '<', '&' and the quotes.
constexpr std::array<bool, 256> PlainValueTable() {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
  plain['<'] = plain['&'] = plain['"'] = plain['\''] = false;
  return plain;
}
inline constexpr std::array<bool, 256> kPlainValue = PlainValueTable();

constexpr bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == ':';
}

// ASCII name characters, ':' among them.
constexpr std::array<bool, 256> NameTable() {
  std::array<bool, 256> name{};
  for (int c = 0; c < 128; ++c) {
    name[c] = IsNameStart(static_cast<char>(c)) || (c >= '0' && c <= '9') ||
              c == '.' || c == '-';
  }
  return name;
}
inline constexpr std::array<bool, 256> kNameChar = NameTable();

// ASCII name characters, ':' left out: a name read here has no prefix.
constexpr std::array<bool, 256> LocalNameTable() {
  std::array<bool, 256> name{};
  for (int c = 0; c < 128; ++c) {
    const char ch = static_cast<char>(c);
    name[c] = (IsNameStart(ch) && ch != ':') || (ch >= '0' && ch <= '9') ||
              ch == '.' || ch == '-';
  }
  return name;
}
inline constexpr std::array<bool, 256> kLocalName = LocalNameTable();

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character whose lead byte (>= 0x80) is at `at`:
// 0 when it is malformed or no character XML allows, -1 when `data` ends
// inside it.
inline int CharacterAt(std::string_view data, size_t at) {
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(data[at + i]);
  };
  const unsigned char c = byte(0);
  const size_t left = data.size() - at;
  if (c < 0xC2) return 0;
  if (c < 0xE0) {
    if (left < 2) return -1;
    return IsContinuation(byte(1)) ? 2 : 0;
  }
  if (c < 0xF0) {
    if (left < 3) return -1;
    const unsigned char c1 = byte(1);
    const unsigned char c2 = byte(2);
    if (!IsContinuation(c1) || !IsContinuation(c2)) return 0;
    if (c == 0xE0 && c1 < 0xA0) return 0;                 // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;                // a surrogate
    if (c == 0xEF && c1 == 0xBF && c2 >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return 3;
  }
  if (c < 0xF5) {
    if (left < 4) return -1;
    if (!IsContinuation(byte(1)) || !IsContinuation(byte(2)) ||
        !IsContinuation(byte(3))) {
      return 0;
    }
    if (c == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && byte(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// Position 0 stands for "not this form" in what follows: no element
// begins a part.
inline constexpr size_t kNo = 0;

// `p` + the size of `literal` when `literal` stands at `p`, else kNo.
inline size_t Literal(std::string_view data, size_t p,
                      std::string_view literal) {
  if (data.size() - p < literal.size()) return kNo;
  // A compare of a few bytes known here, which compilers do in place.
  if (std::memcmp(data.data() + p, literal.data(), literal.size()) != 0) {
    return kNo;
  }
  return p + literal.size();
}

// The end of the run of text at `p` that stands for itself: plain bytes
// and whole UTF-8 characters XML allows. It stops at anything else ('<',
// a reference, ']', a control character, a carriage return, a broken
// character, the end of `data`); whoever expects an end tag there checks.
inline size_t TextEnd(std::string_view data, size_t p) {
  const size_t n = data.size();
  while (p < n) {
    const unsigned char c = static_cast<unsigned char>(data[p]);
    if (kPlain[c]) {
      ++p;
    } else if (c >= 0xE1 && c <= 0xEC && n - p >= 3 &&
               IsContinuation(static_cast<unsigned char>(data[p + 1])) &&
               IsContinuation(static_cast<unsigned char>(data[p + 2]))) {
      // The three bytes of most Chinese characters, which no rule of
      // CharacterAt's but the continuations concerns.
      p += 3;
    } else if (c >= 0x80) {
      const int length = CharacterAt(data, p);
      if (length <= 0) return p;
      p += static_cast<size_t>(length);
    } else {
      return p;
    }
  }
  return p;
}

// An attribute at `p` (right after a space): a name without a prefix, '=',
// a quoted value of plain bytes. Returns the position after the closing
// quote, or kNo.
inline size_t Attribute(std::string_view data, size_t p, std::string_view& name,
                        std::string_view& value) {
  const size_t n = data.size();
  const size_t name_at = p;
  if (p >= n || !IsNameStart(data[p]) || data[p] == ':') return kNo;
  ++p;
  while (p < n && kLocalName[static_cast<unsigned char>(data[p])]) ++p;
  if (p + 1 >= n || data[p] != '=') return kNo;
  name = data.substr(name_at, p - name_at);
  const char quote = data[p + 1];
  if (quote != '"' && quote != '\'') return kNo;
  p += 2;
  const size_t value_at = p;
  while (p < n && kPlainValue[static_cast<unsigned char>(data[p])]) ++p;
  if (p >= n || data[p] != quote) return kNo;
  value = data.substr(value_at, p - value_at);
  return p + 1;
}

}  // namespace importer::plain
