/*
 * Scans the inside of an ODS table straight from a buffer of XML and hands each row it completes
 * to the row receiver. Scan steps over the table's children; Child passes a row to Row, which goes
 * through Cell and Paragraph to EndCell, where OdsCellValue makes a value from the tag's facts and
 * the shown text. NeedMore and ScanRefused unwind from any depth to Scan, which reports how far
 * whole children were read. A row cut short is therefore read again from its start tag, so Row and
 * Cell reset their state on entry. Open groups, the blanks of delivered rows and the cached cell
 * tags carry over from one Scan to the next.
 */
#include "import/ods/ods_table_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "import/cells/calendar.h"
#include "import/cells/number_text.h"
#include "import/ods/odf_names.h"
#include "import/xml/fast_scan.h"
#include "import/xml/plain_markup.h"
#include "text/utf8.h"

namespace importer {
namespace {

using odf::kCalcExtNs;
using odf::kOfficeNs;
using odf::kTableNs;
using odf::kTextNs;

// The bytes end inside a construct: it is read again with more.
struct NeedMore {};

// Two values at this ceiling add up to 2^63, which still fits in 64 bits, so a sum can be taken
// first and clamped afterwards.
constexpr uint64_t kCounterCeiling = uint64_t{1} << 62;
// As the general path's bound on the blanks of text:s; past it the general
// path reads the bytes, and says so.
constexpr uint64_t kMaxSpaces = uint64_t{128} << 20;
constexpr size_t kMaxGroups = 32;
constexpr int kMaxSpans = 32;
// Longer cell tags are still read but not cached, which bounds the memory the cache keeps.
constexpr size_t kMaxCachedTag = 1024;

// `a` must already be at or below the ceiling, as earlier results of this function are; `b` may be
// anything, since it is clamped before the sum.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return std::min(kCounterCeiling, a + std::min(b, kCounterCeiling));
}

bool IsTagBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

using plain::IsNameStart;
using plain::kNameChar;
using plain::kPlainValue;
// Bytes of text that stand for themselves: printable ASCII but '<', '&'
// and ']', and tab and line feed.
constexpr const std::array<bool, 256>& kPlainText = plain::kPlain;

// The bytes of text that stand for themselves and need no collapsing:
// those of kPlainText but the blanks.
constexpr std::array<bool, 256> SimpleTextTable() {
  // Blanks are taken out because a run of them may have to collapse; text without them can be used
  // unchanged.
  std::array<bool, 256> simple = plain::PlainTable();
  simple[' '] = simple['\t'] = simple['\n'] = false;
  return simple;
}
constexpr std::array<bool, 256> kSimpleText = SimpleTextTable();

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character whose lead byte (>= 0x80) is at `at`;
// refuses what is malformed or no character XML allows.
size_t CharacterAt(std::string_view data, size_t at) {
  // Reading past the buffer means a character cut in two, not a malformed one, so it asks for more
  // bytes.
  const auto byte = [&](size_t i) {
    if (at + i >= data.size()) throw NeedMore();
    return static_cast<unsigned char>(data[at + i]);
  };
  const unsigned char c = byte(0);
  // 0x80 to 0xBF are continuation bytes with no lead, and 0xC0 and 0xC1 could only start overlong
  // forms of ASCII.
  if (c < 0xC2) throw ScanRefused();
  if (c < 0xE0) {
    if (!IsContinuation(byte(1))) throw ScanRefused();
    return 2;
  }
  if (c < 0xF0) {
    const unsigned char c1 = byte(1);
    const unsigned char c2 = byte(2);
    if (!IsContinuation(c1) || !IsContinuation(c2)) throw ScanRefused();
    if (c == 0xE0 && c1 < 0xA0) throw ScanRefused();   // overlong
    if (c == 0xED && c1 >= 0xA0) throw ScanRefused();  // a surrogate
    // EF BF BE and EF BF BF are U+FFFE and U+FFFF, which XML does not allow.
    if (c == 0xEF && c1 == 0xBF && c2 >= 0xBE) throw ScanRefused();
    return 3;
  }
  if (c < 0xF5) {
    const unsigned char c1 = byte(1);
    if (!IsContinuation(c1) || !IsContinuation(byte(2)) ||
        !IsContinuation(byte(3))) {
      throw ScanRefused();
    }
    if (c == 0xF0 && c1 < 0x90) throw ScanRefused();   // overlong
    if (c == 0xF4 && c1 >= 0x90) throw ScanRefused();  // beyond U+10FFFF
    return 4;
  }
  throw ScanRefused();
}

// CharacterAt, with the usual three-byte characters of CJK text first.
inline size_t Utf8Length(std::string_view data, size_t at) {
  const unsigned char c = static_cast<unsigned char>(data[at]);
  // Leads E1 to EC have no overlong, surrogate or noncharacter cases, so two continuation bytes
  // are proof enough. E0, ED and EF need the extra checks of CharacterAt, and so does a character
  // cut off by the end of the buffer.
  if (c >= 0xE1 && c <= 0xEC && at + 2 < data.size() &&
      IsContinuation(static_cast<unsigned char>(data[at + 1])) &&
      IsContinuation(static_cast<unsigned char>(data[at + 2]))) {
    return 3;
  }
  return CharacterAt(data, at);
}

// The reference ("&..;") at `at` decoded and appended to `out` (nullptr:
// only checked); returns the position after it. A character reference
// stands for itself: no blank of it is normalised, as expat does.
size_t Reference(std::string_view data, size_t at, std::string* out) {
  constexpr size_t kLongest = 12;  // "&#x0010FFFF;"
  // The search for ';' is bounded, so a stray '&' is refused soon instead of being followed to the
  // end of the buffer. For "&lt;" `end` stops at at + 3, the name is "lt" and the result is at +
  // 4.
  size_t end = at + 1;
  while (end < data.size() && end < at + kLongest && data[end] != ';') ++end;
  if (end == data.size()) throw NeedMore();
  if (data[end] != ';') throw ScanRefused();
  const std::string_view name = data.substr(at + 1, end - at - 1);
  char single = 0;
  if (!name.empty() && name[0] == '#') {
    const uint32_t value = CharacterReference(name);
    if (out != nullptr) text::AppendUtf8(*out, value);
    return end + 1;
  }
  if (name == "amp") {
    single = '&';
  } else if (name == "lt") {
    single = '<';
  } else if (name == "gt") {
    single = '>';
  } else if (name == "quot") {
    single = '"';
  } else if (name == "apos") {
    single = '\'';
  } else {
    throw ScanRefused();  // an entity only a DTD could declare
  }
  if (out != nullptr) out->push_back(single);
  return end + 1;
}

// Too short to tell whether `literal` stands at p: more is needed when what
// there is agrees.
[[gnu::noinline]] bool AtEnd(std::string_view d, size_t p,
                             std::string_view literal) {
  // With "</tab" left, "</table:table>" may still follow, so more is needed; with "</tex" left it
  // cannot, and the answer is false. Nothing left at all agrees with every literal.
  if (d.substr(p) == literal.substr(0, d.size() - p)) throw NeedMore();
  return false;
}

[[gnu::always_inline]] inline bool At(std::string_view d, size_t p,
                                      std::string_view literal) {
  // `p` must not lie past the end of `d`, or the unsigned difference wraps and the comparison
  // reads outside the buffer.
  if (d.size() - p < literal.size()) return AtEnd(d, p, literal);
  return std::memcmp(d.data() + p, literal.data(), literal.size()) == 0;
}

// Whether the start tag `name` ("<text:p") stands at p, its name whole.
[[gnu::always_inline]] inline bool StartTagAt(std::string_view d, size_t p,
                                              std::string_view name) {
  // "<text:s" is also how "<text:span" begins; the character after the name tells them apart, so
  // callers may test names in any order.
  if (!At(d, p, name)) return false;
  if (p + name.size() >= d.size()) throw NeedMore();
  const char c = d[p + name.size()];
  return IsTagBlank(c) || c == '>' || c == '/';
}

// May return d.size(), so callers test for the end before they read a byte.
inline size_t SkipBlanks(std::string_view d, size_t p) {
  while (p < d.size() && IsTagBlank(d[p])) ++p;
  return p;
}

using Attribute = OdsTableScanner::Attribute;
constexpr size_t kMaxAttributes = OdsTableScanner::kMaxAttributes;

// Reads the attributes of a start tag from `p`, right after its name, into
// `out`; returns the position after the tag and sets `empty` for "/>".
size_t Attributes(std::string_view d, size_t p, bool& empty, Attribute* out,
                  size_t& count) {
  // `out` must have room for kMaxAttributes entries. The names and raw values stored there are
  // views into `d` and last no longer than its bytes.
  count = 0;
  empty = false;
  const size_t n = d.size();
  for (;;) {
    const size_t after = p;
    p = SkipBlanks(d, p);
    if (p >= n) throw NeedMore();
    const char c = d[p];
    if (c == '>') return p + 1;
    if (c == '/') {
      if (p + 1 >= n) throw NeedMore();
      if (d[p + 1] != '>') throw ScanRefused();
      empty = true;
      return p + 2;
    }
    // `p == after` means no blank came before this attribute, as in a="1"b="2", which is not
    // well-formed.
    if (p == after || !IsNameStart(c)) throw ScanRefused();
    const size_t name_at = p;
    while (p < n && kNameChar[static_cast<unsigned char>(d[p])]) ++p;
    // Both the '=' and the quote after it are read below, so two bytes must be there.
    if (p + 1 >= n) throw NeedMore();
    // Blanks around '=' and names beyond ASCII are left to the general path.
    if (d[p] != '=') throw ScanRefused();
    const std::string_view name = d.substr(name_at, p - name_at);
    // A namespace declared here could give a prefix another meaning, while this scanner compares
    // prefixed names as plain text.
    if (name.substr(0, 5) == "xmlns") throw ScanRefused();
    const char quote = d[p + 1];
    if (quote != '"' && quote != '\'') throw ScanRefused();
    p += 2;
    const size_t value_at = p;
    bool references = false;
    // The whole value is checked here, references included, so ValueOf can decode it later without
    // meeting a cut or malformed one.
    for (;;) {
      while (p < n && kPlainValue[static_cast<unsigned char>(d[p])]) ++p;
      if (p >= n) throw NeedMore();
      const unsigned char v = static_cast<unsigned char>(d[p]);
      if (v == static_cast<unsigned char>(quote)) break;
      if (v >= 0x80) {
        p += CharacterAt(d, p);
      } else if (v == '&') {
        p = Reference(d, p, nullptr);
        references = true;
      } else if (v == '"' || v == '\'') {
        ++p;  // the other quote
      } else {
        // '<', and blanks other than spaces, which expat makes spaces.
        throw ScanRefused();
      }
    }
    if (count == kMaxAttributes) throw ScanRefused();
    // XML forbids repeated attributes. The pairwise search stays cheap because the count is
    // bounded.
    for (size_t i = 0; i < count; ++i) {
      if (out[i].name == name) throw ScanRefused();  // the same one twice
    }
    out[count++] = {name, d.substr(value_at, p - value_at), references};
    ++p;
  }
}

// An attribute's value, references decoded into `store` when it has them.
std::string_view ValueOf(const Attribute& a, std::string& store) {
  // The result views either the document or `store`. A caller that keeps it needs a store that
  // nothing else overwrites meanwhile, which is why the cell facts use separate slots of decoded_.
  if (!a.references) return a.raw;
  store.clear();
  for (size_t p = 0; p < a.raw.size();) {
    if (a.raw[p] == '&') {
      p = Reference(a.raw, p, &store);
    } else {
      store.push_back(a.raw[p++]);
    }
  }
  return store;
}

// A count that cannot be parsed, or is 0, becomes 1, so an element present in the file stands for
// at least one row, cell or blank.
uint64_t Count(std::string_view v) {
  return std::max<uint64_t>(1, ParseCount(v).value_or(1));
}

// The end tag `tag` ("</text:p>") at p, else a refusal.
[[gnu::always_inline]] inline size_t ExpectEnd(std::string_view d, size_t p,
                                               std::string_view tag) {
  // The match is exact: an end tag with a blank before its '>' is refused, and one cut off by the
  // end of the buffer asks for more.
  if (!At(d, p, tag)) throw ScanRefused();
  return p + tag.size();
}

// The groups a table's rows and columns may stand in.
constexpr std::string_view kGroups[] = {
    "table:table-row-group",      "table:table-header-rows",
    "table:table-rows",           "table:table-column-group",
    "table:table-header-columns", "table:table-columns",
};

bool IsErrorName(std::string_view s) {
  static constexpr std::string_view kNames[] = {
      "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
  if (s.substr(0, 4) == "Err:") return true;  // LibreOffice's numbered errors
  return std::find(std::begin(kNames), std::end(kNames), s) != std::end(kNames);
}

// A later binding of a prefix replaces an earlier one, so the list has to run from outer to inner
// declarations.
std::map<std::string, std::string> InEffect(
    const std::vector<std::pair<std::string, std::string>>& bindings) {
  std::map<std::string, std::string> in_effect;
  for (const auto& [prefix, uri] : bindings) in_effect[prefix] = uri;
  return in_effect;
}

}  // namespace

std::optional<CellValue> OdsCellValue(const OdsCellFacts& a, std::string text,
                                      const OdsCurrencyStyles* styles) {
  // This goes before the value type: a cell that is also typed "string" with an empty string value
  // would otherwise be dropped instead of becoming an error.
  if (a.calc_value_type == "error") {
    return CellValue::Error(text.empty() ? "#VALUE!" : std::move(text));
  }
  const std::string_view type = a.value_type;
  if (type == "string") {
    // A string-value attribute wins over the shown text, even when empty: the cell then has no
    // value. Without the attribute the text is used.
    if (a.string_value) {
      if (a.string_value->empty()) return std::nullopt;
      return CellValue::Text(std::string(*a.string_value));
    }
  } else if (type == "float" || type == "percentage" || type == "currency") {
    // A number that does not parse falls through to the shown text at the end, as do unreadable
    // dates, times and booleans.
    if (const auto n = ParseNumber(a.value)) {
      // A number shown in a currency format is a currency amount, as in
      // the other formats.
      const bool currency =
          type == "currency" ||
          (type == "float" && styles != nullptr && !a.style_name.empty() &&
           styles->Has(a.style_name));
      return currency ? CellValue::Currency(*n) : CellValue::Number(*n);
    }
  } else if (type == "date") {
    // A value without a date part is not made into a date; the shown text is used instead.
    if (const auto date = ParseIsoDateTime(a.date_value)) {
      if (date->has_date)
        return CellValue::Date(OleDate(*date), DateBase::kOle);
    }
  } else if (type == "time") {
    if (const auto days = IsoDurationToDays(a.time_value))
      return CellValue::Date(*days);
  } else if (type == "boolean") {
    if (a.boolean_value == "true" || a.boolean_value == "1")
      return CellValue::Boolean(true);
    if (a.boolean_value == "false" || a.boolean_value == "0")
      return CellValue::Boolean(false);
  } else if (type.empty() && a.has_formula && IsErrorName(text)) {
    return CellValue::Error(std::move(text));
  }
  // A string, or a value whose attribute is missing or broken: the text
  // the cell shows.
  if (text.empty()) return std::nullopt;
  return CellValue::Text(std::move(text));
}

bool OdsUsualPrefixes(
    const std::vector<std::pair<std::string, std::string>>& bindings) {
  // Two things are needed: the three usual prefixes have their usual meaning, and no other prefix
  // stands for the same namespaces. If "t" were bound to the table namespace beside "table", rows
  // written as "t:table-row" would not be recognised. The calcext prefix may be missing, but its
  // namespace may have no other prefix.
  const std::map<std::string, std::string> in_effect = InEffect(bindings);
  const std::pair<std::string_view, std::string_view> kUsual[] = {
      {"table", kTableNs}, {"text", kTextNs}, {"office", kOfficeNs}};
  for (const auto& [prefix, uri] : kUsual) {
    const auto it = in_effect.find(std::string(prefix));
    if (it == in_effect.end() || it->second != uri) return false;
  }
  for (const auto& [prefix, uri] : in_effect) {
    for (const std::string_view ns :
         {kTableNs, kTextNs, kOfficeNs, kCalcExtNs}) {
      if (uri != ns) continue;
      const bool own = (ns == kTableNs && prefix == "table") ||
                       (ns == kTextNs && prefix == "text") ||
                       (ns == kOfficeNs && prefix == "office") ||
                       (ns == kCalcExtNs && prefix == "calcext");
      if (!own) return false;
    }
  }
  return true;
}

bool OdsCalcExtBound(
    const std::vector<std::pair<std::string, std::string>>& bindings) {
  const std::map<std::string, std::string> in_effect = InEffect(bindings);
  const auto it = in_effect.find("calcext");
  return it != in_effect.end() && it->second == kCalcExtNs;
}

// `styles` may be null, in which case a float is a plain number whatever its style. With `calcext`
// false the calcext:value-type attribute is ignored.
OdsTableScanner::OdsTableScanner(RowReceiver& rows,
                                 const OdsCurrencyStyles* styles, bool calcext)
    : rows_(rows), styles_(styles), calcext_(calcext) {}

OdsTableScanner::Result OdsTableScanner::Scan(std::string_view d) {
  // `done` moves only past blanks and whole children, so after kMore the next call must start with
  // the bytes from there on.
  size_t done = 0;
  try {
    for (;;) {
      done = SkipBlanks(d, done);
      if (done == d.size()) return {done, Stop::kMore};
      if (d[done] != '<') return {done, Stop::kRefused};
      // The position returned is that of the table's end tag, which is left unread. With a group
      // still open the same tag goes to Child, which refuses it.
      if (groups_.empty() && At(d, done, "</table:table>")) {
        return {done, Stop::kEnded};
      }
      done = Child(d, done);
    }
  } catch (const NeedMore&) {
    return {done, Stop::kMore};
  } catch (const ScanRefused&) {
    return {done, Stop::kRefused};
  }
}

size_t OdsTableScanner::Child(std::string_view d, size_t p) {
  Attribute* const attributes = attributes_.data();
  size_t count = 0;
  bool empty = false;
  if (StartTagAt(d, p, "<table:table-row")) return Row(d, p);
  if (StartTagAt(d, p, "<table:table-column")) {
    // The number added to `p`, here and at the other tags, is the length of the start tag's name
    // with its '<'.
    p = Attributes(d, p + 19, empty, attributes, count);
    return empty ? p : ExpectEnd(d, p, "</table:table-column>");
  }
  if (StartTagAt(d, p, "<office:forms")) {
    // The empty forms element LibreOffice writes first.
    p = Attributes(d, p + 13, empty, attributes, count);
    return empty ? p : ExpectEnd(d, p, "</office:forms>");
  }
  // When just "</" is left this branch is skipped, and the length test in the loop below asks for
  // more.
  if (d.size() - p > 2 && d[p + 1] == '/') {
    // The end of the innermost group.
    if (groups_.empty()) throw ScanRefused();
    const std::string_view name = kGroups[groups_.back()];
    if (!At(d, p + 2, name)) throw ScanRefused();
    p += 2 + name.size();
    if (p >= d.size()) throw NeedMore();
    if (d[p] != '>') throw ScanRefused();
    // The stack changes after the last check that can throw, here and where a group is pushed, so
    // reading the tag again after NeedMore cannot pop or push twice.
    groups_.pop_back();
    return p + 1;
  }
  for (unsigned char g = 0; g < std::size(kGroups); ++g) {
    const std::string_view name = kGroups[g];
    // This also asks for more when the bytes present already differ; an unknown element near the
    // end of the buffer is refused once enough bytes follow.
    if (d.size() - p - 1 < name.size()) throw NeedMore();
    if (d.compare(p + 1, name.size(), name) != 0) continue;
    // The name is compared with itself, so what this really tests is that the character after it
    // ends the name.
    if (!StartTagAt(d, p, d.substr(p, name.size() + 1))) continue;
    // Only the group's start tag is taken here. Its rows and columns come back to Child from Scan
    // as if they stood in the table itself.
    p = Attributes(d, p + 1 + name.size(), empty, attributes, count);
    if (!empty) {
      if (groups_.size() == kMaxGroups) throw ScanRefused();
      groups_.push_back(g);
    }
    return p;
  }
  throw ScanRefused();
}

size_t OdsTableScanner::Row(std::string_view d, size_t p) {
  Attribute* const attributes = attributes_.data();
  size_t count = 0;
  bool empty = false;
  p = Attributes(d, p + 16, empty, attributes, count);
  // run_ is reused for every row and may hold the remains of one read in part, so it is cleared
  // before anything is added.
  run_.repeat = 1;
  run_.cells.clear();
  run_.spaces = 0;
  column_ = 1;
  for (size_t i = 0; i < count; ++i) {
    if (attributes[i].name == "table:number-rows-repeated")
      run_.repeat = Count(ValueOf(attributes[i], decoded_[0]));
  }
  if (!empty) {
    for (;;) {
      p = SkipBlanks(d, p);
      if (p >= d.size()) throw NeedMore();
      if (d[p] != '<') throw ScanRefused();
      if (StartTagAt(d, p, "<table:table-cell")) {
        p = Cell(d, p, false);
      } else if (StartTagAt(d, p, "<table:covered-table-cell")) {
        p = Cell(d, p, true);
      } else {
        // Whatever is not a cell must be the end of the row, else the scan is refused.
        p = ExpectEnd(d, p, "</table:table-row>");
        break;
      }
    }
  }
  // The row's blanks join the total only now that its end was read; a row read twice is not
  // counted twice.
  spaces_ += run_.spaces;
  // A repeated row is delivered once with its count, and a row without values is delivered too.
  rows_.Row(run_);
  return p;
}

size_t OdsTableScanner::ReadCellTag(std::string_view d, size_t p, bool& empty,
                                    uint64_t& repeat) {
  Attribute* const attributes = attributes_.data();
  size_t count = 0;
  p = Attributes(d, p, empty, attributes, count);
  // Facts of the cell before must not show through where this tag lacks an attribute. `repeat`
  // likewise keeps the caller's 1 when no count is given.
  facts_ = OdsCellFacts();
  references_ = false;
  for (size_t i = 0; i < count; ++i) {
    const Attribute& a = attributes[i];
    const std::string_view name = a.name;
    if (a.references) references_ = true;
    if (name.substr(0, 7) == "office:") {
      const std::string_view local = name.substr(7);
      if (local == "value-type") {
        // Each fact decodes into its own slot, since all of them are in use until the cell ends.
        // Slot 0 is shared by the counts, which are turned into numbers at once.
        facts_.value_type = ValueOf(a, decoded_[1]);
      } else if (local == "value") {
        facts_.value = ValueOf(a, decoded_[2]);
      } else if (local == "date-value") {
        facts_.date_value = ValueOf(a, decoded_[3]);
      } else if (local == "time-value") {
        facts_.time_value = ValueOf(a, decoded_[4]);
      } else if (local == "boolean-value") {
        facts_.boolean_value = ValueOf(a, decoded_[5]);
      } else if (local == "string-value") {
        facts_.string_value = ValueOf(a, decoded_[6]);
      }
    } else if (name.substr(0, 6) == "table:") {
      const std::string_view local = name.substr(6);
      if (local == "style-name") {
        facts_.style_name = ValueOf(a, decoded_[7]);
      } else if (local == "formula") {
        facts_.has_formula = true;
      } else if (local == "number-columns-repeated") {
        repeat = Count(ValueOf(a, decoded_[0]));
      }
    } else if (calcext_ && name == "calcext:value-type") {
      facts_.calc_value_type = ValueOf(a, decoded_[8]);
    }
  }
  return p;
}

size_t OdsTableScanner::Cell(std::string_view d, size_t p, bool covered) {
  const size_t name_end = p + (covered ? 25 : 17);
  // What a cell read in part left.
  if (!text_.empty()) text_.Take();
  simple_ = false;
  bool empty = false;
  uint64_t repeat = 1;
  // Cells mostly repeat the start tag of one of the few before, byte for
  // byte.
  const KnownTag* known = nullptr;
  // The cached bytes run from after the name through the closing '>', so equal bytes mean an equal
  // tag. The name is not among them, hence the separate test of `covered`. A tag cut off by the
  // end of the buffer does not match and is left to ReadCellTag.
  for (const KnownTag& k : known_) {
    if (!k.tag.empty() && k.covered == covered &&
        d.size() - name_end >= k.tag.size() &&
        std::memcmp(d.data() + name_end, k.tag.data(), k.tag.size()) == 0) {
      known = &k;
      break;
    }
  }
  if (known != nullptr) {
    facts_ = known->facts;
    repeat = known->repeat;
    empty = known->empty;
    p = name_end + known->tag.size();
  } else {
    p = ReadCellTag(d, name_end, empty, repeat);
    // Decoded values live in decoded_, which later cells overwrite, so a tag with references is
    // not cached.
    if (p - name_end <= kMaxCachedTag && !references_) {
      KnownTag& k = known_[next_known_];
      // Entries are replaced in turn, the oldest first.
      next_known_ = (next_known_ + 1) % known_.size();
      // The bytes are copied because the entry is used for later cells, when this buffer may be
      // gone.
      k.tag.assign(d.substr(name_end, p - name_end));
      const auto from = reinterpret_cast<uintptr_t>(d.data() + name_end);
      // Moves a view from the document to the same offset in the copy: one that began 20 bytes
      // after the name begins 20 bytes into k.tag. Views outside the tag, such as those of
      // attributes not given, stay as they are. The entry's facts then depend on k.tag keeping its
      // place and content.
      const auto rebase = [&](std::string_view v) {
        const auto at = reinterpret_cast<uintptr_t>(v.data());
        if (at < from || at > from + k.tag.size()) return v;
        return std::string_view(k.tag.data() + (at - from), v.size());
      };
      k.facts = facts_;
      OdsCellFacts& f = k.facts;
      for (std::string_view* v :
           {&f.value_type, &f.calc_value_type, &f.value, &f.date_value,
            &f.time_value, &f.boolean_value, &f.style_name}) {
        *v = rebase(*v);
      }
      if (f.string_value) f.string_value = rebase(*f.string_value);
      k.covered = covered;
      k.empty = empty;
      k.repeat = repeat;
    }
  }
  paragraphs_ = 0;
  if (!empty) {
    const std::string_view end =
        covered ? "</table:covered-table-cell>" : "</table:table-cell>";
    for (;;) {
      p = SkipBlanks(d, p);
      if (p >= d.size()) throw NeedMore();
      if (d[p] != '<') throw ScanRefused();
      if (StartTagAt(d, p, "<text:p")) {
        p = Paragraph(d, p);
      } else {
        // Any content other than paragraphs ends in a refusal here.
        p = ExpectEnd(d, p, end);
        break;
      }
    }
  }
  EndCell(covered, repeat);
  return p;
}

void OdsTableScanner::EndCell(bool covered, uint64_t repeat) {
  // A simple text was never added to text_, so exactly one of the two holds what the cell shows.
  std::string text = simple_ ? std::string(simple_text_) : text_.Take();
  simple_ = false;
  const uint64_t at = column_;
  // Columns advance before the early returns, because covered and empty cells take up space too.
  // At column 3, an empty cell repeated 1000 times stores nothing and puts the next cell at 1003.
  column_ = SaturatingAdd(column_, repeat);
  if (covered) return;  // a merged area shows its first cell only
  std::optional<CellValue> value =
      OdsCellValue(facts_, std::move(text), styles_);
  if (!value) return;
  // A repeated value is one entry with its first column and its count, not one entry per column.
  run_.cells.push_back({at, repeat, std::move(*value)});
}

size_t OdsTableScanner::Paragraph(std::string_view d, size_t p) {
  Attribute* const attributes = attributes_.data();
  size_t count = 0;
  bool empty = false;
  p = Attributes(d, p + 7, empty, attributes, count);
  if (simple_) {
    // The paragraph before, kept aside, goes first.
    text_.AddCollapsible(simple_text_);
    simple_ = false;
  }
  // The break goes before each paragraph but the first, so three paragraphs get two, even if some
  // are empty.
  if (paragraphs_++ > 0) text_.AddLineBreak();
  if (empty) return p;
  const size_t n = d.size();
  // simple_text_ can stand for the whole cell only while nothing else has been added; a second
  // paragraph moves it into text_ above.
  if (paragraphs_ == 1 && text_.empty()) {
    // Most cells hold one paragraph of text without blanks, references or
    // markup: that text is the cell's as it stands.
    size_t q = p;
    for (;;) {
      while (q < n && kSimpleText[static_cast<unsigned char>(d[q])]) ++q;
      if (q >= n || static_cast<unsigned char>(d[q]) < 0x80) break;
      q += Utf8Length(d, q);
    }
    // If something else stops the run, the general loop starts again from `p`; nothing was
    // appended yet, so nothing has to be undone. At the end of the buffer this asks for more.
    if (At(d, q, "</text:p>")) {
      simple_ = true;
      simple_text_ = d.substr(p, q - p);
      return q + 9;
    }
  }
  int spans = 0;  // open text:span elements
  std::string decoded;
  for (;;) {
    // Text up to the next markup.
    size_t run = p;
    for (;;) {
      while (p < n && kPlainText[static_cast<unsigned char>(d[p])]) ++p;
      // Text appended before this throw stays in text_ until Cell empties it on the next reading.
      if (p >= n) throw NeedMore();
      const unsigned char c = static_cast<unsigned char>(d[p]);
      if (c == '<') break;
      if (c >= 0x80) {
        p += Utf8Length(d, p);
      } else if (c == '&') {
        // The text before the reference goes in first to keep the order: "a&amp;b" is added as
        // "a", "&" and "b".
        if (p > run) text_.AddCollapsible(d.substr(run, p - run));
        decoded.clear();
        p = Reference(d, p, &decoded);
        text_.AddCollapsible(decoded);
        run = p;
      } else if (c == ']') {
        if (p + 2 >= n) throw NeedMore();
        // XML does not allow "]]>" in text. Telling it from a lone ']' takes two more bytes.
        if (d[p + 1] == ']' && d[p + 2] == '>') throw ScanRefused();
        ++p;
      } else {
        throw ScanRefused();  // a control character, or '\r'
      }
    }
    if (p > run) text_.AddCollapsible(d.substr(run, p - run));
    if (p + 1 >= n) throw NeedMore();
    if (d[p + 1] == '/') {
      // With no span open, the only end tag that fits is the paragraph's; otherwise it must close
      // the innermost span.
      if (spans == 0) return ExpectEnd(d, p, "</text:p>");
      p = ExpectEnd(d, p, "</text:span>");
      --spans;
    } else if (StartTagAt(d, p, "<text:span")) {
      // A span's attributes are checked but not used, and its text joins the paragraph's.
      p = Attributes(d, p + 10, empty, attributes, count);
      if (!empty) {
        if (spans == kMaxSpans) throw ScanRefused();
        ++spans;
      }
    } else if (StartTagAt(d, p, "<text:s")) {
      p = Attributes(d, p + 7, empty, attributes, count);
      if (!empty) throw ScanRefused();
      uint64_t blanks = 1;
      for (size_t i = 0; i < count; ++i) {
        if (attributes[i].name == "text:c")
          blanks = Count(ValueOf(attributes[i], decoded_[0]));
      }
      run_.spaces = SaturatingAdd(run_.spaces, blanks);
      // Tested before the string is built, so a huge text:c cannot cause a huge allocation. The
      // sum covers the rows delivered so far and the current one.
      if (SaturatingAdd(spaces_, run_.spaces) > kMaxSpaces) throw ScanRefused();
      // Added as literal text, since these blanks are meant to be kept and not collapsed.
      text_.AddLiteral(std::string(blanks, ' '));
    } else if (StartTagAt(d, p, "<text:tab")) {
      p = Attributes(d, p + 9, empty, attributes, count);
      if (!empty) throw ScanRefused();
      text_.AddLiteral("\t");
    } else if (StartTagAt(d, p, "<text:line-break")) {
      p = Attributes(d, p + 16, empty, attributes, count);
      if (!empty) throw ScanRefused();
      text_.AddLineBreak();
    } else {
      throw ScanRefused();
    }
  }
}

}  // namespace importer
