/*
 * Turns the bytes of a markup document into UTF-8 pieces and holds the small parsers its readers
 * need. Decoding picks one encoding for the whole input, from the byte-order mark, the declared
 * label or a validity check, and then converts step by step. CellTextBuilder collapses white space
 * lazily: blanks and block boundaries are only noted, and written once more text follows. The
 * parsers for durations and counts report bad input as nullopt, whereas a position outside the
 * worksheet throws.
 */
#include "import/xml/xml_text.h"

#include <algorithm>

#include "import/cells/cell_sink.h"
#include "import/cells/number_text.h"
#include "import/cells/read_error.h"
#include "text/codepage.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace importer {
namespace {

constexpr size_t kHtmlMetaWindow = 64 * 1024;
constexpr uint64_t kCountCeiling = uint64_t{1} << 62;
constexpr double kLastSerial = 2958465;  // 9999-12-31

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsEncodingChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ':';
}

// Changes ASCII letters alone and keeps the length, so bytes of a still unknown encoding pass
// through as they are.
std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// The value after `key` = in a lower-cased tag: quotes optional.
std::string ValueAfter(std::string_view tag, std::string_view key) {
  // Also finds a key inside a quoted value: content="text/html; charset=gbk" yields "gbk". An
  // occurrence with no "=" or no value after it is passed over and the search goes on.
  size_t at = tag.find(key);
  while (at != std::string_view::npos) {
    size_t i = at + key.size();
    while (i < tag.size() && IsBlank(tag[i])) ++i;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() &&
             (IsBlank(tag[i]) || tag[i] == '"' || tag[i] == '\''))
        ++i;
      size_t end = i;
      while (end < tag.size() && IsEncodingChar(tag[end])) ++end;
      if (end > i) return std::string(tag.substr(i, end - i));
    }
    at = tag.find(key, at + key.size());
  }
  return "";
}

std::string XmlDeclarationEncoding(std::string_view lower) {
  size_t i = 0;
  while (i < lower.size() && IsBlank(lower[i])) ++i;
  if (lower.substr(i, 5) != "<?xml") return "";
  const size_t end = lower.find("?>", i);
  if (end == std::string_view::npos) return "";
  return ValueAfter(lower.substr(i, end - i), "encoding");
}

std::string MetaCharset(std::string_view lower) {
  size_t at = lower.find("<meta");
  while (at != std::string_view::npos) {
    const size_t end = lower.find('>', at);
    // A tag cut off by the end of the search window is still examined, up to that end.
    const std::string_view tag = lower.substr(
        at, end == std::string_view::npos ? std::string_view::npos : end - at);
    std::string charset = ValueAfter(tag, "charset");
    if (!charset.empty()) return charset;
    at = lower.find("<meta", at + 5);
  }
  return "";
}

// Every malformed byte replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) text::AppendUtf8(out, text::NextCodePoint(s, pos));
  return out;
}

// The code page a declared encoding names for a document's bytes; nullopt
// for UTF-8 and its subsets, and for labels no converter is known for.
std::optional<int> DeclaredCodePage(const std::string& declared, bool html) {
  // Both kinds of nullopt lead the caller to the same place: the bytes are read as UTF-8, with
  // malformed ones replaced.
  const std::optional<int> codepage = text::CodePageOfLabel(declared);
  if (!codepage) return std::nullopt;
  switch (*codepage) {
    case 65001:
    case 20127:
    // An 8-bit document that calls itself UTF-16 is mislabelled.
    case 1200:
    case 1201:
      return std::nullopt;
    case 28591:
      // Browsers read Latin-1 pages as Windows-1252.
      return html ? 1252 : 28591;
    default:
      return codepage;
  }
}

}  // namespace

std::string DeclaredEncoding(std::string_view bytes, bool html) {
  // Only the window is copied and lower-cased, not the whole document. An XML declaration takes
  // precedence over a meta tag.
  const std::string lower =
      ToLower(bytes.substr(0, html ? kHtmlMetaWindow : 1024));
  std::string e = XmlDeclarationEncoding(lower);
  if (e.empty() && html) e = MetaCharset(lower);
  return e;
}

void DecodeMarkupInSteps(std::string_view bytes, bool html,
                         const PassedBytes& passed, const MarkupPiece& each) {
  // Each piece as UTF-8 by `decode`, which returns false when it has no
  // text for one.
  const auto steps = [&](std::string_view body, auto decode) {
    // Positions told to `passed` count from the start of the input, so a body that begins after
    // the byte-order mark carries an offset of 3.
    const size_t offset = static_cast<size_t>(body.data() - bytes.data());
    std::string converted;
    EachTextStep(body, offset, passed, [&](std::string_view step) {
      converted.clear();
      if (!decode(step, converted)) {
        // Valid input is handed on as a view of the caller's bytes, without a copy.
        if (text::IsValidUtf8(step)) return each(step);
        converted = SanitizeUtf8(step);
      } else if (!text::IsValidUtf8(converted)) {
        // A lenient system converter may still pass on bytes that are not
        // UTF-8; sanitised to keep the promise.
        converted = SanitizeUtf8(converted);
      }
      return each(converted);
    });
  };
  const auto as_utf8 = [](std::string_view, std::string&) { return false; };
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    steps(bytes.substr(3), as_utf8);
    return;
  }
  const std::string declared = DeclaredEncoding(bytes, html);
  if (declared.empty()) {
    // Runs over the input before any piece is handed out: a malformed byte in the last step must
    // still switch the first one to GBK. `passed` therefore hears of the bytes twice when the text
    // is UTF-8, once from this check and once from the decoding.
    const bool utf8 = EachTextStep(bytes, 0, passed, [](std::string_view step) {
      return text::IsValidUtf8(step);
    });
    if (utf8) {
      steps(bytes, as_utf8);
    } else {
      steps(bytes, [](std::string_view step, std::string& out) {
        out = text::GbkToUtf8Lenient(step);
        return true;
      });
    }
    return;
  }
  const std::optional<int> codepage = DeclaredCodePage(declared, html);
  // Decoding one letter shows whether the system has a converter for this code page, before any of
  // the document is handled.
  if (!codepage || !text::DecodeCodePage("a", *codepage)) {
    steps(bytes, as_utf8);
    return;
  }
  steps(bytes, [&](std::string_view step, std::string& out) {
    std::optional<std::string> converted =
        text::DecodeCodePage(step, *codepage);
    // A step that fails to convert is read as UTF-8 on its own; the following steps still try the
    // code page.
    if (!converted) return false;
    out = std::move(*converted);
    return true;
  });
}

void CellTextBuilder::BeforeContent() {
  // A pending boundary swallows a pending blank: "a ", a boundary and "b" give "a\nb". After an
  // explicit line break it adds nothing, as the text is already at a line start.
  if (pending_block_) {
    if (!text_.empty() && !at_line_start_) text_.push_back('\n');
    pending_block_ = false;
    pending_blank_ = false;
  }
  if (pending_blank_) {
    text_.push_back(' ');
    pending_blank_ = false;
  }
  at_line_start_ = false;
}

void CellTextBuilder::AddCollapsible(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (IsBlank(c)) {
      // Only noted, so a run counts once even when it is split over several calls, and a blank at
      // the end of the text is never written.
      if (!at_line_start_) pending_blank_ = true;
      ++i;
      continue;
    }
    if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0' &&
        no_break_ == NoBreakSpace::kBlank) {
      // Written at once instead of noted, so it neither merges with its neighbours nor vanishes at
      // a line's start: "a", a blank and a no-break space give "a" and two blanks.
      BeforeContent();
      text_.push_back(' ');
      i += 2;
      continue;
    }
    // Starts one past `i`, so the loop moves on even when the byte is a \xC2 that begins some
    // other character. With kBlank a run ends before each later \xC2, to have it tested for a
    // no-break space.
    size_t end = i + 1;
    while (end < s.size() && !IsBlank(s[end]) &&
           (s[end] != '\xC2' || no_break_ == NoBreakSpace::kKept))
      ++end;
    BeforeContent();
    text_.append(s.data() + i, end - i);
    i = end;
  }
}

void CellTextBuilder::AddLiteral(std::string_view s) {
  // An empty literal must not bring out a pending blank or line break.
  if (s.empty()) return;
  BeforeContent();
  text_.append(s);
}

void CellTextBuilder::AddLineBreak() {
  // The break takes the place of a pending boundary, so a boundary followed by <br> gives one line
  // end, while two breaks in a row give two.
  pending_blank_ = false;
  pending_block_ = false;
  text_.push_back('\n');
  at_line_start_ = true;
}

void CellTextBuilder::AddBlockBoundary() {
  if (!text_.empty()) pending_block_ = true;
}

std::string CellTextBuilder::Take() {
  std::string out = std::move(text_);
  // A moved-from string has unspecified contents, so it is cleared before the builder is used
  // again.
  text_.clear();
  pending_blank_ = false;
  pending_block_ = false;
  at_line_start_ = true;
  return out;
}

namespace {

bool Expect(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

}  // namespace

std::optional<double> IsoDurationToDays(std::string_view iso) {
  iso = TrimXmlSpace(iso);
  size_t i = 0;
  const bool negative = Expect(iso, i, '-');
  if (!Expect(iso, i, 'P')) return std::nullopt;
  double seconds = 0;
  bool in_time = false;
  bool any = false;
  while (i < iso.size()) {
    if (Expect(iso, i, 'T')) {
      in_time = true;
      continue;
    }
    const size_t start = i;
    while (i < iso.size() &&
           ((iso[i] >= '0' && iso[i] <= '9') || iso[i] == '.'))
      ++i;
    // Digits are needed before a unit and a unit after the digits, so "PTH" and "PT5" are both
    // malformed.
    if (i == start || i >= iso.size()) return std::nullopt;
    const auto n = ParseNumber(iso.substr(start, i - start));
    if (!n) return std::nullopt;
    const char unit = iso[i++];
    if (!in_time && unit == 'D') {
      seconds += *n * 86400;
    } else if (in_time && unit == 'H') {
      seconds += *n * 3600;
    } else if (in_time && unit == 'M') {
      seconds += *n * 60;
    } else if (in_time && unit == 'S') {
      seconds += *n;
    } else {
      return std::nullopt;  // years and months have no fixed length
    }
    any = true;
  }
  // "P" and "PT" hold no component and are refused rather than read as zero.
  if (!any || negative) return std::nullopt;
  const double days = seconds / 86400.0;
  // The bound is one past the last serial, so a time of day within the last day still passes.
  if (days >= kLastSerial + 1) return std::nullopt;
  return days;
}

std::optional<uint64_t> ParseCount(std::string_view text) {
  text = TrimXmlSpace(text);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying, so the product cannot wrap. Once at the ceiling the value stays
    // there, but the remaining characters are still checked: a long run of digits ending in "x"
    // gives nullopt.
    value = value >= kCountCeiling / 10
                ? kCountCeiling
                : std::min(kCountCeiling,
                           value * 10 + static_cast<uint64_t>(c - '0'));
  }
  return value;
}

std::string_view RootElementName(std::string_view s) {
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  size_t i = 0;
  // Each turn skips one construct ahead of the root element; other text before a tag ends the
  // search with an empty name.
  for (;;) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size() || s[i] != '<') return {};
    const std::string_view rest = s.substr(i);
    size_t end = std::string_view::npos;
    if (rest.substr(0, 2) == "<?") {
      end = s.find("?>", i);
      if (end != std::string_view::npos) end += 2;
    } else if (rest.substr(0, 4) == "<!--") {
      end = s.find("-->", i);
      if (end != std::string_view::npos) end += 3;
    } else if (rest.substr(0, 2) == "<!") {
      // A document type declaration, maybe with an internal subset.
      const size_t close = s.find('>', i);
      const size_t open = s.find('[', i);
      end = close;
      // In <!DOCTYPE a [<!ENTITY b "c">]> the first ">" belongs to the entity, so the end is
      // looked for after the "]".
      if (open != std::string_view::npos && open < close) {
        const size_t subset_end = s.find("]", open);
        end = subset_end == std::string_view::npos ? subset_end
                                                   : s.find('>', subset_end);
      }
      // npos is left alone, since adding to it would wrap round to 0 and send the loop back to the
      // beginning.
      if (end != std::string_view::npos) end += 1;
    } else {
      size_t j = i + 1;
      while (j < s.size() && !IsBlank(s[j]) && s[j] != '>' && s[j] != '/') ++j;
      return s.substr(i + 1, j - i - 1);
    }
    if (end == std::string_view::npos) return {};
    i = end;
  }
}

std::string_view LocalName(std::string_view qualified) {
  const size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified
                                         : qualified.substr(colon + 1);
}

void CheckCellPosition(uint64_t row, uint64_t column) {
  // The limits themselves pass. The row is checked first, so it is the one reported when both are
  // too large.
  if (row > kMaxRows) {
    throw ReadError(ReadProblem::kTooLarge,
                    LineText(row) + "超出工作表的行数上限（" +
                        std::to_string(kMaxRows) + "行）");
  }
  if (column > kMaxColumns) {
    throw ReadError(ReadProblem::kTooLarge,
                    PositionText(row, column) + "超出工作表的列数上限（" +
                        std::to_string(kMaxColumns) + "列）");
  }
}

}  // namespace importer
