#include "conversion/hints.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/workers.h"
#include "conversion/check_field.h"
#include "conversion/code_table.h"
#include "conversion/id_number.h"
#include "conversion/notice_texts.h"
#include "conversion/strip_blanks.h"
#include "conversion/texts.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace conversion {
namespace {

constexpr int kIdentityTypeColumn = 2;
constexpr int kIdCardColumn = 3;
constexpr int kSexColumn = 4;
constexpr int kBirthdayColumn = 5;
constexpr int kMobileColumn = 13;
constexpr int kPostColumn = 14;

std::string Cleaned(std::string_view text) {
  std::string room;
  return std::string(StripBlanks(text, room));
}

std::string_view FieldName(int column) {
  switch (column) {
    case 2:
      return kFieldIdentityType;
    case kIdCardColumn:
      return kFieldIdCard;
    case 4:
      return kFieldSex;
    case kBirthdayColumn:
      return kFieldBirthday;
    case 6:
      return kFieldNation;
    case 7:
      return kFieldPolity;
    case 8:
      return kFieldCulture;
    case kMobileColumn:
      return kFieldMobile;
    case kPostColumn:
      return kFieldPost;
    default:
      return {};
  }
}

bool TakesFullWidthHints(int column) {
  return column == kIdCardColumn || column == kBirthdayColumn ||
         column == kMobileColumn || column == kPostColumn;
}

// The kinds of full-width characters in `text`, as the hint names them
// ("全角数字、全角空格"); empty when it has none.
std::string FullWidthKinds(std::string_view text) {
  bool digits = false, letters = false, blanks = false, signs = false;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = text::NextCodePoint(text, pos);
    if (cp == 0x3000) {
      blanks = true;
    } else if (cp >= 0xFF10 && cp <= 0xFF19) {
      digits = true;
    } else if ((cp >= 0xFF21 && cp <= 0xFF3A) ||
               (cp >= 0xFF41 && cp <= 0xFF5A)) {
      letters = true;
    } else if (cp >= 0xFF01 && cp <= 0xFF5E) {
      signs = true;
    }
  }
  std::string kinds;
  auto add = [&kinds](bool present, std::string_view name) {
    if (!present) return;
    if (!kinds.empty()) kinds += kFullWidthAnd;
    kinds += name;
  };
  add(digits, kFullWidthDigits);
  add(letters, kFullWidthLetters);
  add(blanks, kFullWidthBlanks);
  add(signs, kFullWidthSigns);
  return kinds;
}

std::string UnicodeCode(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(cp));
  return buffer;
}

bool InCodeTable(const LabelRows& rows, std::string_view cell) {
  return FindLabelRow(rows, cell) >= 0;
}

// The one label of `rows` for which `fits(label)` holds with the fewest
// characters beyond the cell's, or nothing when none or several are nearest.
template <typename Fits>
std::optional<std::string_view> Nearest(const LabelRows& rows, Fits fits) {
  std::optional<std::string_view> best;
  bool tie = false;
  for (int i = rows.first; i <= rows.last; ++i) {
    const std::string_view label = kCodeTable[i].label;
    if (!fits(label)) continue;
    if (!best || label.size() < best->size()) {
      best = label;
      tie = false;
    } else if (label.size() == best->size()) {
      tie = true;
    }
  }
  if (tie) return std::nullopt;
  return best;
}

// The cells of one kind found in a range of rows, in row order: the first
// kMaxNoticeCells with their group's key and message, then a count. The
// ranges' listings, replayed in order, group as one pass over all rows would.
class Listing {
 public:
  bool Full() const { return entries_.size() >= kMaxNoticeCells; }
  void Add(std::string_view key, SheetCell cell, std::string message) {
    if (Full()) {
      ++rest_;
      return;
    }
    entries_.push_back({std::string(key), cell, std::move(message)});
  }
  void ReplayInto(NoticeGroups& groups) const {
    for (const Entry& e : entries_) groups.Add(e.key, e.cell, e.message);
    groups.Count(rest_);
  }

 private:
  struct Entry {
    std::string key;
    SheetCell cell;
    std::string message;
  };
  std::vector<Entry> entries_;
  size_t rest_ = 0;
};

// Collects the hints of each kind.
struct Kinds {
  Listing id_numbers;
  Listing full_width;
  Listing labels;
  Listing not_gbk;
  // A number of the 15-digit form or with a lower-case x was met: two rows
  // may then hold one person's number in two forms.
  bool id_variants = false;
};

// Rows of fewer than this many records are looked at on one thread.
constexpr int kRowsPerPiece = 4096;

// The most labels a hint lists as the valid ones.
constexpr int kMaxListedLabels = 10;

// A row holds the headings when this many of its cells hold their
// column's; the rows below the first looked at for them (a title row or
// two above the headings is common, a hundred is not), and the longest
// cell that can be a heading.
constexpr int kHeadingsNeeded = 10;
constexpr int kHeadingRowsLookedAt = 100;
constexpr size_t kMaxHeadingBytes = 64;

void FullWidthHint(std::string_view cell, SheetCell at, Kinds& kinds) {
  const std::string kind_names = FullWidthKinds(cell);
  if (kind_names.empty()) return;
  std::string key = std::to_string(at.column) + '\t';
  key += cell;
  std::string message;
  if (!kinds.full_width.Full()) {
    message = std::string(FieldName(at.column)) + std::string(kFullWidthOpen) +
              std::string(cell) + std::string(kFullWidthMiddle) + kind_names +
              std::string(kFullWidthAdvice) + Cleaned(HalfWidth(cell)) +
              std::string(kFullWidthClose);
  }
  kinds.full_width.Add(key, at, std::move(message));
}

// "（汉族、蒙古族、……，另有48项）": the first kMaxListedLabels labels of
// `rows`, then how many more there are.
std::string ValidLabels(const LabelRows& rows) {
  std::string list(kLabelListOpen);
  const int count = rows.last - rows.first + 1;
  for (int i = 0; i < count && i < kMaxListedLabels; ++i) {
    if (i > 0) list += kLabelListAnd;
    list += kCodeTable[rows.first + i].label;
  }
  if (count > kMaxListedLabels) {
    list += kLabelListMoreOpen;
    list += std::to_string(count - kMaxListedLabels);
    list += kLabelListMoreTail;
  }
  list += kLabelListClose;
  return list;
}

void LabelHint(std::string_view cleaned, SheetCell at, const LabelRows& rows,
               Kinds& kinds) {
  if (InCodeTable(rows, cleaned)) return;
  std::string key = std::to_string(at.column) + '\t';
  key += cleaned;
  std::string message;
  if (!kinds.labels.Full()) {
    message = std::string(FieldName(at.column));
    if (const std::optional<std::string_view> label =
            SuggestLabel(at.column, cleaned)) {
      message += std::string(kLabelOpen) + std::string(cleaned) +
                 std::string(kLabelMiddle) + std::string(*label) +
                 std::string(kLabelClose);
    } else {
      if (cleaned.empty()) {
        message += kLabelEmpty;
      } else {
        message += std::string(kLabelOpen) + std::string(cleaned) +
                   std::string(kLabelNotInTable);
      }
      message += ValidLabels(rows);
    }
  }
  kinds.labels.Add(key, at, std::move(message));
}

// True when the character at `pos` is ASCII or one of the common Chinese
// characters (U+4E00..U+9FA5), all of which GBK holds; `pos` is then moved
// past it. Most characters of a sheet are, and need no lookup.
bool SkipCommon(std::string_view s, size_t& pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  if (p[pos] < 0x80) {
    ++pos;
    return true;
  }
  if (p[pos] < 0xE4 || p[pos] > 0xE9 || pos + 2 >= s.size() ||
      (p[pos + 1] & 0xC0) != 0x80 || (p[pos + 2] & 0xC0) != 0x80) {
    return false;
  }
  const char32_t cp = ((p[pos] & 0x0F) << 12) | ((p[pos + 1] & 0x3F) << 6) |
                      (p[pos + 2] & 0x3F);
  if (cp < 0x4E00 || cp > 0x9FA5) return false;
  pos += 3;
  return true;
}

// True when every character of `s` is ASCII or one of the common Chinese
// characters, as SkipCommon takes them.
bool OnlyCommon(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      for (++i; i + 8 <= n; i += 8) {  // ASCII eight bytes at a time
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & 0x8080808080808080ULL) != 0) break;
      }
      while (i < n && p[i] < 0x80) ++i;
      continue;
    }
    if (p[i] < 0xE4 || p[i] > 0xE9 || i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 ||
        (p[i + 2] & 0xC0) != 0x80) {
      return false;
    }
    const char32_t cp =
        ((p[i] & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    if (cp < 0x4E00 || cp > 0x9FA5) return false;
    i += 3;
  }
  return true;
}

void NotGbkHints(std::string_view cleaned, SheetCell at, Kinds& kinds) {
  std::vector<char32_t> seen;  // a cell is named once for each character
  for (size_t pos = 0; pos < cleaned.size();) {
    if (SkipCommon(cleaned, pos)) continue;
    const size_t start = pos;
    const char32_t cp = text::NextCodePoint(cleaned, pos);
    if (text::GbkHolds(cp)) continue;
    if (std::find(seen.begin(), seen.end(), cp) != seen.end()) continue;
    seen.push_back(cp);
    const std::string_view character = cleaned.substr(start, pos - start);
    std::string message;
    if (!kinds.not_gbk.Full()) {
      message = std::string(kNotGbkOpen) + std::string(character) +
                std::string(kNotGbkCode) + UnicodeCode(cp) +
                std::string(kNotGbkMiddle) + text::GbkReference(cp) +
                std::string(kNotGbkClose);
    }
    kinds.not_gbk.Add(character, at, std::move(message));
  }
}

// ASCII punctuation and the common Chinese marks: general punctuation
// (U+2010..U+206F), CJK symbols and punctuation (U+3000..U+303F) and the
// full-width forms' marks.
bool IsPunctuation(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 0x21 && cp <= 0x2F) || (cp >= 0x3A && cp <= 0x40) ||
           (cp >= 0x5B && cp <= 0x60) || (cp >= 0x7B && cp <= 0x7E);
  }
  return (cp >= 0x2010 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF01 && cp <= 0xFF0F) ||
         (cp >= 0xFF1A && cp <= 0xFF20) || (cp >= 0xFF3B && cp <= 0xFF40) ||
         (cp >= 0xFF5B && cp <= 0xFF65);
}

std::string WithoutPunctuation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    if (!IsPunctuation(text::NextCodePoint(text, pos))) {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace

std::string HalfWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t cp = text::NextCodePoint(text, pos);
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
      out.push_back(static_cast<char>(cp - 0xFEE0));
    } else if (cp == 0x3000) {
      out.push_back(' ');
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::optional<std::string_view> SuggestLabel(int column,
                                             std::string_view cell) {
  const std::optional<LabelRows> rows = LabelRowsOf(column);
  if (!rows) return std::nullopt;
  const std::string normal = Cleaned(HalfWidth(cell));
  if (normal.empty()) return std::nullopt;
  if (const int row = FindLabelRow(*rows, normal); row >= 0) {
    return kCodeTable[row].label;
  }
  // A label with nothing more than punctuation about it ("本科。"); a label
  // with more words ("初中以上") is another thing.
  const std::string bare = WithoutPunctuation(normal);
  if (const int row = FindLabelRow(*rows, bare); row >= 0) {
    return kCodeTable[row].label;
  }
  // Part of a label ("汉"): no text longer than the longest label is one,
  // so a long text costs no search.
  size_t longest = 0;
  for (int i = rows->first; i <= rows->last; ++i) {
    longest = std::max(longest, kCodeTable[i].label.size());
  }
  if (normal.size() >= longest) return std::nullopt;
  return Nearest(*rows, [&normal](std::string_view label) {
    return label.find(normal) != std::string_view::npos;
  });
}

namespace {

// The text of cell (c, r), empty past the table's columns.
std::string_view CellOf(const RecordTable& table, int c, int r) {
  return c < table.ColumnCount() ? table.Cell(c, r) : std::string_view();
}

// What the hints of a range of rows are looked at with.
struct RowContext {
  const RecordTable& table;
  const std::vector<uint8_t>& plain_rows;
  // Row r at r: 1 when its identity number came from a long number.
  const std::vector<uint8_t>& long_id_rows;
  int current_year;
};

// True when the identity number cell has a hint of its own already: the
// lost digits of a long number, or full-width characters.
bool HasOwnIdHint(std::string_view cell, int r, const RowContext& context) {
  if (static_cast<size_t>(r) < context.long_id_rows.size() &&
      context.long_id_rows[static_cast<size_t>(r)] != 0) {
    return true;
  }
  return !OnlyCommon(cell) && !FullWidthKinds(cell).empty();
}

void IdNumberHints(int r, const RowContext& context, Kinds& kinds) {
  const RecordTable& table = context.table;
  const std::string_view cell = CellOf(table, kIdCardColumn - 1, r);
  if (HasOwnIdHint(cell, r, context)) return;
  std::string rooms[4];
  const IdRecord record{
      StripBlanks(CellOf(table, kIdentityTypeColumn - 1, r), rooms[0]),
      StripBlanks(cell, rooms[1]),
      StripBlanks(CellOf(table, kSexColumn - 1, r), rooms[2]),
      StripBlanks(CellOf(table, kBirthdayColumn - 1, r), rooms[3])};
  if (record.number.size() == 15 ||
      (record.number.size() == 18 && record.number[17] == 'x')) {
    kinds.id_variants = true;
  }
  const std::optional<std::string> hint =
      IdNumberHint(record, context.current_year);
  if (!hint) return;
  kinds.id_numbers.Add(*hint, {r + 1, kIdCardColumn}, *hint);
}

// The hints of record rows first..last-1 (grid row indexes).
void FindHintsInRows(const RowContext& context, int first, int last,
                     Kinds& kinds) {
  const RecordTable& table = context.table;
  const std::vector<uint8_t>& plain_rows = context.plain_rows;
  std::optional<LabelRows> label_rows[16];
  for (int c = 1; c <= 15; ++c) label_rows[c] = LabelRowsOf(c);
  const int columns = std::min(table.ColumnCount(), 15);
  const bool has_ids = columns >= kIdCardColumn;
  std::string cleaned;
  for (int r = first; r < last; ++r) {
    if (has_ids) IdNumberHints(r, context, kinds);
    if (static_cast<size_t>(r) - 1 < plain_rows.size() &&
        plain_rows[static_cast<size_t>(r) - 1] != 0) {
      continue;
    }
    for (int c = 0; c < columns; ++c) {
      const std::string_view cell = table.Cell(c, r);
      const int column = c + 1;
      const SheetCell at{r + 1, column};
      if (label_rows[column]) {
        LabelHint(StripBlanks(cell, cleaned), at, *label_rows[column], kinds);
        continue;
      }
      // A cell of ASCII and common Chinese characters has no full-width
      // character and none that GBK lacks: most cells.
      if (OnlyCommon(cell)) continue;
      if (TakesFullWidthHints(column)) FullWidthHint(cell, at, kinds);
      NotGbkHints(StripBlanks(cell, cleaned), at, kinds);
    }
  }
}

// Rows whose numbers are one person's in two forms: a 15-digit number and
// its 18-character form, or two 18-character numbers that differ only in
// the case of the x. Each such row is named with the first row above it
// of the other form (rows of equal numbers are duplicates, in the report).
void SamePersonHints(const RowContext& context, NoticeGroups& groups) {
  const RecordTable& table = context.table;
  enum Form { kEighteen, kLowerX, kFifteen };
  // The first row of each form of a person.
  std::unordered_map<uint64_t, std::array<int, 3>> firsts;
  firsts.reserve(static_cast<size_t>(table.RowCount()));
  std::unordered_set<std::string> pairs;
  std::string rooms[2];
  for (int r = 1; r < table.RowCount(); ++r) {
    const std::string_view cell = CellOf(table, kIdCardColumn - 1, r);
    if (HasOwnIdHint(cell, r, context)) continue;
    const IdRecord record{
        StripBlanks(CellOf(table, kIdentityTypeColumn - 1, r), rooms[0]),
        StripBlanks(cell, rooms[1]),
        {},
        {}};
    const std::optional<uint64_t> key = IdPersonKey(record.number);
    if (!key || !IsResidentIdRecord(record)) continue;
    const Form form = record.number.size() == 15 ? kFifteen
                      : record.number[17] == 'x' ? kLowerX
                                                 : kEighteen;
    auto [it, inserted] = firsts.try_emplace(*key, std::array<int, 3>{0, 0, 0});
    std::array<int, 3>& first = it->second;
    if (first[form] == 0) first[form] = r;
    int other = 0;
    for (int f = 0; f < 3; ++f) {
      if (f != form && first[f] != 0 && (other == 0 || first[f] < other)) {
        other = first[f];
      }
    }
    if (other == 0) continue;
    std::string earlier_room;
    const std::string_view earlier =
        StripBlanks(CellOf(table, kIdCardColumn - 1, other), earlier_room);
    std::string key_text(earlier);
    key_text += '\t';
    key_text += record.number;
    const bool old_form = earlier.size() == 15 || record.number.size() == 15;
    std::string message = std::string(kIdSameOpen) + std::string(earlier) +
                          std::string(kIdSameMiddle) +
                          std::string(record.number) +
                          std::string(old_form ? kIdSameOldForm : kIdSameCase);
    if (pairs.insert(key_text).second) {
      groups.Add(key_text, {other + 1, kIdCardColumn}, message);
    }
    groups.Add(key_text, {r + 1, kIdCardColumn}, std::move(message));
  }
}

// A heading cell as compared with the headings: blanks, full-width forms
// and the marks around it ("*姓名：") left out.
std::string HeadingText(std::string_view cell) {
  return WithoutPunctuation(Cleaned(HalfWidth(cell)));
}

// The column (1-based) whose heading `text` is, 0 for none.
int HeadingColumn(const std::string& text) {
  for (size_t c = 0; c < kColumnHeadings.size(); ++c) {
    for (const std::string_view name : kColumnHeadings[c]) {
      if (!name.empty() && name == text) return static_cast<int>(c) + 1;
    }
  }
  return 0;
}

// How many cells of row r hold their own column's heading.
int HeadingsInPlace(const RecordTable& table, int r) {
  int in_place = 0;
  const int columns = std::min(table.ColumnCount(), 15);
  for (int c = 0; c < columns; ++c) {
    const std::string_view cell = table.Cell(c, r);
    if (cell.size() > kMaxHeadingBytes) continue;
    if (HeadingColumn(HeadingText(cell)) == c + 1) ++in_place;
  }
  return in_place;
}

// The hint of a heading row that is not where the records' columns need
// it: below a title row, or with its columns moved.
void HeadingHints(const RecordTable& table, std::vector<Notice>& hints) {
  if (table.RowCount() == 0) return;
  if (HeadingsInPlace(table, 0) >= kHeadingsNeeded) return;
  const int lowest = std::min(table.RowCount(), 1 + kHeadingRowsLookedAt);
  for (int r = 1; r < lowest; ++r) {
    if (HeadingsInPlace(table, r) < kHeadingsNeeded) continue;
    hints.push_back({NoticeKind::kHeading,
                     std::string(kHeadingBelowOpen) + std::to_string(r + 1) +
                         std::string(kHeadingBelowTail),
                     {{r + 1, 0}}});
    return;
  }
  // Row 0 holds the headings, some in other columns than theirs.
  int found = 0;
  std::string moved;
  std::vector<SheetCell> cells;
  const int columns = std::min(table.ColumnCount(), 15);
  for (int c = 0; c < columns; ++c) {
    const std::string_view cell = table.Cell(c, 0);
    if (cell.size() > kMaxHeadingBytes) continue;
    const int column = HeadingColumn(HeadingText(cell));
    if (column == 0) continue;
    ++found;
    if (column == c + 1) continue;
    if (!moved.empty()) moved += kHeadingMovedAnd;
    moved += std::string(kHeadingMovedOpen) + std::string(TrimBlanks(cell)) +
             std::string(kHeadingMovedIn) + ColumnLetters(c + 1) +
             std::string(kHeadingMovedShould) + ColumnLetters(column) +
             std::string(kHeadingMovedTail);
    cells.push_back({1, c + 1});
  }
  if (found < kHeadingsNeeded) return;
  hints.push_back({NoticeKind::kHeading,
                   std::string(kHeadingMovedLineOpen) + moved +
                       std::string(kHeadingMovedLineTail),
                   std::move(cells)});
}

}  // namespace

std::vector<Notice> FindHints(const RecordTable& table,
                              const std::vector<SheetCell>& long_numbers) {
  return FindHints(table, long_numbers, {});
}

std::vector<Notice> FindHints(const RecordTable& table,
                              const std::vector<SheetCell>& long_numbers,
                              const std::vector<uint8_t>& plain_rows,
                              int current_year) {
  if (current_year == 0) current_year = CurrentYear();
  NoticeGroups long_number_groups(NoticeKind::kLongNumber);
  std::vector<uint8_t> long_id_rows;
  for (const SheetCell& cell : long_numbers) {
    if (cell.column != kIdCardColumn || cell.row < 2 ||
        cell.row > table.RowCount()) {
      continue;
    }
    if (long_id_rows.empty()) {
      long_id_rows.assign(static_cast<size_t>(table.RowCount()), 0);
    }
    long_id_rows[static_cast<size_t>(cell.row - 1)] = 1;
    const std::string_view text = table.Cell(cell.column - 1, cell.row - 1);
    std::string message;
    if (!long_number_groups.Full()) {
      message = std::string(kLongNumberOpen) + std::string(text) +
                std::string(kLongNumberTail);
    }
    long_number_groups.Add(text, cell, std::move(message));
  }
  const RowContext context{table, plain_rows, long_id_rows, current_year};

  base::Workers& workers = base::Workers::Shared();
  const int records = std::max(table.RowCount() - 1, 0);
  const int pieces =
      std::clamp(records / kRowsPerPiece, 1, static_cast<int>(workers.Count()));
  std::vector<Kinds> found(static_cast<size_t>(pieces));
  auto piece = [&](size_t p) {
    const int first = 1 + static_cast<int>(static_cast<long long>(records) *
                                           static_cast<long long>(p) / pieces);
    const int last =
        1 + static_cast<int>(static_cast<long long>(records) *
                             static_cast<long long>(p + 1) / pieces);
    FindHintsInRows(context, first, last, found[p]);
  };
  if (pieces == 1) {
    piece(0);
  } else {
    workers.ForEach(static_cast<size_t>(pieces), piece);
  }

  std::vector<Notice> hints;
  HeadingHints(table, hints);
  long_number_groups.AppendTo(hints);
  auto append = [&](NoticeKind kind, Listing Kinds::*listing) {
    NoticeGroups groups(kind);
    for (const Kinds& k : found) (k.*listing).ReplayInto(groups);
    groups.AppendTo(hints);
  };
  append(NoticeKind::kIdNumber, &Kinds::id_numbers);
  if (std::any_of(found.begin(), found.end(),
                  [](const Kinds& k) { return k.id_variants; })) {
    NoticeGroups same_person(NoticeKind::kIdSamePerson);
    SamePersonHints(context, same_person);
    same_person.AppendTo(hints);
  }
  append(NoticeKind::kFullWidth, &Kinds::full_width);
  append(NoticeKind::kLabel, &Kinds::labels);
  append(NoticeKind::kNotGbk, &Kinds::not_gbk);
  return hints;
}

}  // namespace conversion
