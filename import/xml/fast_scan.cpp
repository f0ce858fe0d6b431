/*
 * Scans a plain subset of UTF-8 XML by hand and reports it to an XmlEvents, throwing ScanRefused
 * for anything outside that subset. Feed joins constructs cut by a piece boundary in carry_ and
 * calls Scan, which sends each construct to its own method and returns how many bytes are done
 * with. Those methods return the offset after the construct, or kNone when the data ends inside
 * it, in which case they have reported nothing and are run again from its first byte. Events
 * already given are not taken back by a later refusal.
 */
#include "import/xml/fast_scan.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "import/xml/plain_markup.h"

namespace importer {
namespace {

// Equal to npos, so that the result of a find can be compared with it directly.
constexpr size_t kNone = std::string_view::npos;

// The longest construct (tag, comment, CDATA section, declaration) kept
// whole across pieces; a longer one is left to expat.
constexpr size_t kMaxCarry = size_t{1} << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

using plain::IsNameStart;

using plain::kNameChar;

bool IsNameChar(char c) { return kNameChar[static_cast<unsigned char>(c)]; }

using plain::CharacterAt;
using plain::kPlain;
using plain::kPlainValue;

// Leaves out the surrogates, U+FFFE, U+FFFF and the control characters other than tab, line feed
// and carriage return. It is needed for numeric references, which can name a value that no valid
// UTF-8 text contains.
bool IsXmlCharacter(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a value already checked to be at most 0x10FFFF. For example 0xE9 takes the two-byte
// form: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9.
template <typename Out>
void AppendUtf8(Out& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The end of the name at `at`, kNone when `data` ends inside it; refuses
// what is no ASCII name.
size_t NameEnd(std::string_view data, size_t at) {
  if (at >= data.size()) return kNone;
  if (!IsNameStart(data[at])) throw ScanRefused();
  size_t p = at + 1;
  while (p < data.size() && IsNameChar(data[p])) ++p;
  // A name that reaches the end of the data may go on in the next piece, so it counts as
  // unfinished even if it looks complete.
  if (p == data.size()) return kNone;
  // A name goes on in characters beyond ASCII: not read here.
  if (static_cast<unsigned char>(data[p]) >= 0x80) throw ScanRefused();
  return p;
}

size_t SkipBlanks(std::string_view data, size_t p) {
  while (p < data.size() && IsBlank(data[p])) ++p;
  return p;
}

// Checks the text of a comment or CDATA section; `carriage_return` whether
// '\r' may stand in it (expat changes it in text).
void CheckCharacters(std::string_view text, bool carriage_return) {
  for (size_t p = 0; p < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[p]);
    if (c >= 0x80) {
      const int length = CharacterAt(text, p);
      // The text is complete here, so a character cut off at its end is as wrong as an invalid
      // one.
      if (length <= 0) throw ScanRefused();
      p += static_cast<size_t>(length);
    } else if (c >= 0x20 || c == '\t' || c == '\n' ||
               (c == '\r' && carriage_return)) {
      ++p;
    } else {
      throw ScanRefused();
    }
  }
}

// a == b for the short names of tags, without a call to memcmp.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

FastXmlScanner::FastXmlScanner(XmlEvents& events, int max_depth, bool whole)
    : events_(events), max_depth_(max_depth), whole_(whole) {}

void FastXmlScanner::Feed(std::string_view piece, bool last) {
  // An unfinished construct is finished first from the piece's bytes up to
  // the next '>', so that the rest of the piece is scanned where it lies;
  // when that was not enough, the whole piece goes after it.
  for (bool first = true; !carry_.empty() && !piece.empty(); first = false) {
    // With "<a b" carried and "='1'>text<c>" coming in, only "='1'>" is appended and the rest is
    // scanned in place. A '>' inside a value or comment makes this first try fall short, and then
    // the second round appends everything.
    const size_t gt = first ? piece.find('>') : std::string_view::npos;
    const size_t take = gt == std::string_view::npos ? piece.size() : gt + 1;
    carry_.append(piece.substr(0, take));
    piece.remove_prefix(take);
    // The document ends with carry_ only if nothing of the piece is left behind it.
    const bool end = last && piece.empty();
    const size_t used = Scan(carry_, end);
    if (end) {
      // At the end every byte must be used up and the root element closed; an empty document fails
      // here or below.
      if (used != carry_.size() || !root_done_) throw ScanRefused();
      carry_.clear();
      return;
    }
    carry_.erase(0, used);
    if (carry_.size() > kMaxCarry) throw ScanRefused();
  }
  std::string_view data = piece;
  if (!carry_.empty()) data = carry_;  // and the piece is used up
  const size_t used = Scan(data, last);
  if (last) {
    if (used != data.size() || !root_done_) throw ScanRefused();
    carry_.clear();
    return;
  }
  if (carry_.empty()) {
    carry_.assign(data.substr(used));
  } else {
    // Here `data` is a view of carry_ itself, so the used bytes are erased in place instead of
    // assigning the view back.
    carry_.erase(0, used);
  }
  if (carry_.size() > kMaxCarry) throw ScanRefused();
}

// Returns the number of bytes consumed. The caller must offer the remaining ones again with more
// data behind them; consumed bytes must not be offered twice, or their events would be repeated.
size_t FastXmlScanner::Scan(std::string_view data, bool last) {
  size_t p = 0;
  if (!started_) {
    // A byte order mark of 3 bytes, "<?xml" and one blank make 9, enough to tell whether a
    // declaration begins.
    if (data.size() < 9 && !last) return 0;
    if (data.substr(0, 3) == "\xEF\xBB\xBF") p = 3;
    if (data.substr(p, 2) == "<?") {
      if (data.size() - p < 6 || data.substr(p, 5) != "<?xml" ||
          !IsBlank(data[p + 5])) {
        throw ScanRefused();
      }
      const size_t end = Declaration(data, p);
      if (end == kNone) {
        if (last) throw ScanRefused();
        // started_ is still false, so the next call looks at the byte order mark and the
        // declaration again from the first byte.
        return 0;
      }
      p = end;
    }
    started_ = true;
  }
  while (p < data.size()) {
    const char c = data[p];
    if (c == '<') {
      if (p + 1 >= data.size()) {
        if (last) throw ScanRefused();
        return p;
      }
      const char d = data[p + 1];
      size_t next;
      if (d == '/') {
        next = EndTag(data, p);
      } else if (d == '!' || d == '?') {
        next = Markup(data, p);
      } else {
        // The events may take an element over as a whole: a nonzero result is the offset to go on
        // from, and 0 leaves the tag to StartTag. The root is not offered, nor is an element with
        // fewer than kWholeDepth levels left below the limit.
        if (whole_ && !open_at_.empty() &&
            static_cast<int>(open_at_.size()) + kWholeDepth <= max_depth_) {
          next = events_.Whole(data, p);
          if (next != 0) {
            p = next;
            continue;
          }
        }
        next = StartTag(data, p);
      }
      if (next == kNone) {
        if (last) throw ScanRefused();
        return p;
      }
      p = next;
    } else if (open_at_.empty()) {
      // Outside the root element only blanks may stand.
      if (!IsBlank(c)) throw ScanRefused();
      ++p;
    } else {
      p = Content(data, p, last);
      // Content stops short of the end at something other than '<' only when a character, a
      // reference or a possible "]]>" is cut off. Those bytes have to wait for the next piece.
      if (p < data.size() && data[p] != '<') return p;  // to be continued
    }
  }
  return p;
}

// Reports text in runs that lie directly in `data`, and each decoded reference in a call of its
// own, so "a&amp;b" arrives as "a", "&" and "b". Returns the offset of the next '<', of a cut-off
// sequence, or the end of the data.
size_t FastXmlScanner::Content(std::string_view data, size_t at, bool last) {
  size_t run = at;  // the start of text not yet reported
  size_t p = at;
  const size_t n = data.size();
  const auto flush = [&](size_t end) {
    if (end > run) events_.Text(data.substr(run, end - run));
  };
  while (p < n) {
    const unsigned char c = static_cast<unsigned char>(data[p]);
    if (kPlain[c]) {
      ++p;
      continue;
    }
    if (c == '<') break;
    if (c >= 0x80) {
      const int length = CharacterAt(data, p);
      // CharacterAt gives 0 for an invalid character and a negative number for one the data cuts
      // off. With no more data to come, the second is an error as well.
      if (length == 0 || (length < 0 && last)) throw ScanRefused();
      if (length < 0) {
        flush(p);
        return p;
      }
      p += static_cast<size_t>(length);
    } else if (c == '&') {
      // The text before the reference goes out first. If the reference turns out to be cut off,
      // scanning resumes at the '&' and that text is not reported twice.
      flush(p);
      decoded_.clear();
      const size_t end = Reference(data, p, decoded_);
      if (end == kNone) {
        if (last) throw ScanRefused();
        return p;
      }
      events_.Text(decoded_.view());
      p = end;
      run = p;
    } else if (c == ']') {
      // Telling "]]>" apart takes three bytes, so a ']' among the last two waits for more. In the
      // last piece it cannot become "]]>" any more and is plain text.
      if (p + 2 >= n && !last) {
        flush(p);
        return p;
      }
      // "]]>" may not stand in text.
      if (p + 2 < n && data[p + 1] == ']' && data[p + 2] == '>') {
        throw ScanRefused();
      }
      ++p;
    } else {
      throw ScanRefused();  // a control character, or '\r'
    }
  }
  flush(p);
  return p;
}

// Takes the reference without '&' and ';', starting at '#'. For "#x41" the digits are "41", and 4
// * 16 + 1 gives 65. A capital 'X' is not taken as the hex mark and is then refused as a digit.
uint32_t CharacterReference(std::string_view name) {
  const bool hex = name.size() > 1 && name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) throw ScanRefused();
  uint32_t value = 0;
  for (const char d : digits) {
    int digit;
    if (d >= '0' && d <= '9') {
      digit = d - '0';
    } else if (hex && d >= 'a' && d <= 'f') {
      digit = d - 'a' + 10;
    } else if (hex && d >= 'A' && d <= 'F') {
      digit = d - 'A' + 10;
    } else {
      throw ScanRefused();
    }
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    // Checked after every digit, so the next multiplication by 16 cannot overflow 32 bits, however
    // many digits follow.
    if (value > 0x10FFFF) throw ScanRefused();
  }
  if (!IsXmlCharacter(value)) throw ScanRefused();
  return value;
}

size_t FastXmlScanner::Reference(std::string_view data, size_t at,
                                 Bytes& out) const {
  constexpr size_t kLongest = 12;  // "&#x0010FFFF;"
  size_t end = at + 1;
  while (end < data.size() && end < at + kLongest && data[end] != ';') ++end;
  // The ';' may still come in the next piece. Once kLongest bytes have been passed without one,
  // the check below refuses, so a stray '&' does not wait for a ';' far away.
  if (end == data.size()) return kNone;
  if (data[end] != ';') throw ScanRefused();
  const std::string_view name = data.substr(at + 1, end - at - 1);
  if (!name.empty() && name[0] == '#') {
    AppendUtf8(out, CharacterReference(name));
  } else if (name == "amp") {
    out.push_back('&');
  } else if (name == "lt") {
    out.push_back('<');
  } else if (name == "gt") {
    out.push_back('>');
  } else if (name == "quot") {
    out.push_back('"');
  } else if (name == "apos") {
    out.push_back('\'');
  } else {
    throw ScanRefused();  // an entity only a DTD could declare
  }
  return end + 1;
}

// Collects the tag in scratch_ as strings that each end in NUL: for <a b="1"> these are "a", "b"
// and "1", with offsets 2 and 4 in attribute_at_. No event goes out before the closing '>' has
// been seen, and scratch_ is started afresh on each call, so a cut-off tag can simply be scanned
// again.
size_t FastXmlScanner::StartTag(std::string_view data, size_t at) {
  if (root_done_ && open_at_.empty()) throw ScanRefused();  // a second root
  // With a limit of 8 and 8 elements open, a ninth is refused, even one that is empty.
  if (static_cast<int>(open_at_.size()) >= max_depth_) throw ScanRefused();
  size_t p = NameEnd(data, at + 1);
  if (p == kNone) return kNone;
  const size_t name_size = p - at - 1;
  scratch_.clear();
  scratch_.append(data.substr(at + 1, name_size));
  scratch_.push_back('\0');
  attribute_at_.clear();
  bool empty = false;
  for (;;) {
    const size_t after_name = p;
    p = SkipBlanks(data, p);
    if (p == data.size()) return kNone;
    const char c = data[p];
    if (c == '>') {
      ++p;
      break;
    }
    if (c == '/') {
      if (p + 1 == data.size()) return kNone;
      if (data[p + 1] != '>') throw ScanRefused();
      p += 2;
      empty = true;
      break;
    }
    if (p == after_name) throw ScanRefused();  // no blank before the name
    const size_t name_at = p;
    p = NameEnd(data, p);
    if (p == kNone) return kNone;
    const std::string_view name = data.substr(name_at, p - name_at);
    p = SkipBlanks(data, p);
    if (p == data.size()) return kNone;
    if (data[p] != '=') throw ScanRefused();
    p = SkipBlanks(data, p + 1);
    if (p == data.size()) return kNone;
    const char quote = data[p];
    if (quote != '"' && quote != '\'') throw ScanRefused();
    ++p;
    // Names sit at the even entries and values at the odd ones. With offsets 2 and 4 the name is 4
    // - 2 - 1 = 1 byte long, the 1 being its NUL.
    for (size_t i = 0; i < attribute_at_.size(); i += 2) {
      // Each value follows its name and the name's NUL.
      const size_t length = attribute_at_[i + 1] - attribute_at_[i] - 1;
      const char* other = scratch_.data() + attribute_at_[i];
      if (SameName(std::string_view(other, length), name)) {
        throw ScanRefused();  // the same attribute twice
      }
    }
    // Offsets are kept instead of pointers, because scratch_ may move its bytes as it grows.
    attribute_at_.push_back(scratch_.size());
    scratch_.append(name);
    scratch_.push_back('\0');
    attribute_at_.push_back(scratch_.size());
    for (;;) {
      // A run of bytes that stand for themselves, taken at once.
      const size_t plain = p;
      while (p < data.size() &&
             kPlainValue[static_cast<unsigned char>(data[p])]) {
        ++p;
      }
      scratch_.append(data.substr(plain, p - plain));
      if (p == data.size()) return kNone;
      const unsigned char v = static_cast<unsigned char>(data[p]);
      if (v == static_cast<unsigned char>(quote)) {
        ++p;
        break;
      }
      if (v >= 0x80) {
        const int length = CharacterAt(data, p);
        if (length < 0) return kNone;
        if (length == 0) throw ScanRefused();
        scratch_.append(data.substr(p, static_cast<size_t>(length)));
        p += static_cast<size_t>(length);
      } else if (v == '&') {
        const size_t end = Reference(data, p, scratch_);
        if (end == kNone) return kNone;
        p = end;
      } else if (v < 0x20 || v == '<') {
        // Blanks other than spaces become spaces in expat's hands.
        throw ScanRefused();
      } else {
        // The quote character that does not delimit this value ends up here and stands for itself.
        scratch_.push_back(static_cast<char>(v));
        ++p;
      }
    }
    scratch_.push_back('\0');
  }
  // scratch_ is complete now, so pointers into it stay valid during the event. The list alternates
  // names and values and ends with a null pointer, the form expat's start callback uses too.
  attributes_.clear();
  for (const size_t offset : attribute_at_) {
    attributes_.push_back(scratch_.data() + offset);
  }
  attributes_.push_back(nullptr);
  root_seen_ = true;
  const std::string_view name(scratch_.data(), name_size);
  // An empty element gives both events at once and never enters the stack of open names; as the
  // root it also completes the document.
  if (empty) {
    events_.Start(name, attributes_.data());
    events_.End(name);
    if (open_at_.empty()) root_done_ = true;
    return p;
  }
  // open_names_ holds the names of the open elements one after another, each with a NUL, and
  // open_at_ holds where each begins. The copy is needed because scratch_ is overwritten by the
  // next start tag.
  open_at_.push_back(open_names_.size());
  open_names_.append(scratch_.data(), name_size);
  open_names_.push_back('\0');
  events_.Start(name, attributes_.data());
  return p;
}

size_t FastXmlScanner::EndTag(std::string_view data, size_t at) {
  if (open_at_.empty()) throw ScanRefused();
  size_t p = NameEnd(data, at + 2);
  if (p == kNone) return kNone;
  const size_t open = open_at_.back();
  const std::string_view name = data.substr(at + 2, p - at - 2);
  // The innermost name runs up to the final NUL. With "a" and "bc" open, open_names_ has 5 bytes
  // and `open` is 2, so the length is 5 - 2 - 1 = 2.
  const std::string_view open_name(open_names_.data() + open,
                                   open_names_.size() - open - 1);
  if (!SameName(name, open_name)) throw ScanRefused();
  p = SkipBlanks(data, p);
  if (p == data.size()) return kNone;
  if (data[p] != '>') throw ScanRefused();
  // open_name is a view into open_names_, so the event must come before the resize that drops the
  // name.
  events_.End(open_name);
  open_names_.resize(open);
  open_at_.pop_back();
  if (open_at_.empty()) root_done_ = true;
  return p + 1;
}

size_t FastXmlScanner::Markup(std::string_view data, size_t at) {
  const std::string_view rest = data.substr(at);
  constexpr std::string_view kComment = "<!--";
  constexpr std::string_view kCdata = "<![CDATA[";
  if (rest.substr(0, kComment.size()) == kComment) {
    // The search starts behind "<!--", so the opening dashes cannot serve as the closing ones:
    // "<!-->" is still an open comment, while "<!---->" is an empty one. The byte after "--" is
    // needed to judge it, so dashes at the very end of the data wait.
    const size_t dashes = data.find("--", at + kComment.size());
    if (dashes == kNone || dashes + 2 >= data.size()) return kNone;
    // "--" may only end a comment.
    if (data[dashes + 2] != '>') throw ScanRefused();
    CheckCharacters(
        data.substr(at + kComment.size(), dashes - at - kComment.size()), true);
    return dashes + 3;
  }
  if (rest.substr(0, kCdata.size()) == kCdata) {
    if (open_at_.empty()) throw ScanRefused();
    const size_t end = data.find("]]>", at + kCdata.size());
    if (end == kNone) return kNone;
    const std::string_view text =
        data.substr(at + kCdata.size(), end - at - kCdata.size());
    CheckCharacters(text, false);
    // CDATA goes out as ordinary text, with '&' and '<' left as they are. An empty section gives
    // no event, and a comment gives none either.
    if (!text.empty()) events_.Text(text);
    return end + 3;
  }
  // The bytes may yet become one of the two.
  if (kComment.starts_with(rest) || kCdata.starts_with(rest)) return kNone;
  throw ScanRefused();  // a document type declaration or instruction
}

// Reads the XML declaration from "<?xml" on and returns the offset after "?>". It gives no event
// and refuses any declaration that does not fit version 1.0 and UTF-8.
size_t FastXmlScanner::Declaration(std::string_view data, size_t at) {
  const size_t end = data.find("?>", at);
  if (end == kNone) {
    // A declaration that has not ended after 1024 bytes is refused at once instead of being
    // carried further.
    if (data.size() - at > 1024) throw ScanRefused();
    return kNone;
  }
  const std::string_view text = data.substr(at + 5, end - at - 5);
  size_t p = 0;
  // Reads the pseudo-attribute `name` at p, blanks before it, into
  // `value`; false when another name stands there.
  const auto pseudo = [&](std::string_view name, std::string_view& value) {
    size_t q = SkipBlanks(text, p);
    // At least one blank must stand before the name. On a mismatch p stays where it was, so a
    // missing encoding leaves the same spot to be tried for standalone.
    if (q == p || text.substr(q, name.size()) != name) return false;
    q = SkipBlanks(text, q + name.size());
    if (q >= text.size() || text[q] != '=') throw ScanRefused();
    q = SkipBlanks(text, q + 1);
    if (q >= text.size() || (text[q] != '"' && text[q] != '\'')) {
      throw ScanRefused();
    }
    const size_t close = text.find(text[q], q + 1);
    if (close == kNone) throw ScanRefused();
    value = text.substr(q + 1, close - q - 1);
    p = close + 1;
    return true;
  };
  std::string_view value;
  if (!pseudo("version", value) || value != "1.0") throw ScanRefused();
  // Leaving out the encoding is fine, since UTF-8 is then the default; another name is refused
  // because the bytes are read as UTF-8 throughout.
  if (pseudo("encoding", value) && !EqualsIgnoringCase(value, "utf-8")) {
    throw ScanRefused();
  }
  if (pseudo("standalone", value) && value != "yes" && value != "no") {
    throw ScanRefused();
  }
  // Only blanks may remain. Pseudo-attributes in another order, such as standalone before
  // encoding, are left over here and refused.
  if (SkipBlanks(text, p) != text.size()) throw ScanRefused();
  return end + 2;
}

}  // namespace importer
