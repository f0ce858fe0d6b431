#include "conversion/hints.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/workers.h"
#include "conversion/code_table.h"
#include "conversion/notice_texts.h"
#include "conversion/strip_blanks.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace conversion {
namespace {

constexpr int kIdCardColumn = 3;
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
  Listing full_width;
  Listing labels;
  Listing not_gbk;
};

// Rows of fewer than this many records are looked at on one thread.
constexpr int kRowsPerPiece = 4096;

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

void LabelHint(std::string_view cleaned, SheetCell at, const LabelRows& rows,
               Kinds& kinds) {
  if (InCodeTable(rows, cleaned)) return;
  const std::optional<std::string_view> label =
      SuggestLabel(at.column, cleaned);
  if (!label) return;
  std::string key = std::to_string(at.column) + '\t';
  key += cleaned;
  std::string message;
  if (!kinds.labels.Full()) {
    message = std::string(FieldName(at.column)) + std::string(kLabelOpen) +
              std::string(cleaned) + std::string(kLabelMiddle) +
              std::string(*label) + std::string(kLabelClose);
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
  for (int i = rows->first; i <= rows->last; ++i) {
    if (kCodeTable[i].label == normal) return kCodeTable[i].label;
  }
  if (auto label = Nearest(*rows, [&normal](std::string_view label) {
        return label.find(normal) != std::string_view::npos;
      })) {
    return label;
  }
  // The cell holds a label and more ("大学本科"): the longest label it
  // holds is nearest, which Nearest finds by the fewest characters left.
  std::optional<std::string_view> best;
  bool tie = false;
  for (int i = rows->first; i <= rows->last; ++i) {
    const std::string_view label = kCodeTable[i].label;
    if (std::string_view(normal).find(label) == std::string_view::npos)
      continue;
    if (!best || label.size() > best->size()) {
      best = label;
      tie = false;
    } else if (label.size() == best->size()) {
      tie = true;
    }
  }
  if (tie) return std::nullopt;
  return best;
}

namespace {

// The hints of record rows first..last-1 (grid row indexes).
void FindHintsInRows(const RecordTable& table, int first, int last,
                     const std::vector<uint8_t>& plain_rows, Kinds& kinds) {
  std::optional<LabelRows> label_rows[16];
  for (int c = 1; c <= 15; ++c) label_rows[c] = LabelRowsOf(c);
  const int columns = std::min(table.ColumnCount(), 15);
  std::string cleaned;
  for (int r = first; r < last; ++r) {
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

}  // namespace

std::vector<Notice> FindHints(const RecordTable& table,
                              const std::vector<SheetCell>& long_numbers) {
  return FindHints(table, long_numbers, {});
}

std::vector<Notice> FindHints(const RecordTable& table,
                              const std::vector<SheetCell>& long_numbers,
                              const std::vector<uint8_t>& plain_rows) {
  NoticeGroups long_number_groups(NoticeKind::kLongNumber);
  for (const SheetCell& cell : long_numbers) {
    if (cell.column != kIdCardColumn || cell.row < 2 ||
        cell.row > table.RowCount()) {
      continue;
    }
    const std::string_view text = table.Cell(cell.column - 1, cell.row - 1);
    std::string message;
    if (!long_number_groups.Full()) {
      message = std::string(kLongNumberOpen) + std::string(text) +
                std::string(kLongNumberTail);
    }
    long_number_groups.Add(text, cell, std::move(message));
  }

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
    FindHintsInRows(table, first, last, plain_rows, found[p]);
  };
  if (pieces == 1) {
    piece(0);
  } else {
    workers.ForEach(static_cast<size_t>(pieces), piece);
  }

  std::vector<Notice> hints;
  long_number_groups.AppendTo(hints);
  auto append = [&](NoticeKind kind, Listing Kinds::*listing) {
    NoticeGroups groups(kind);
    for (const Kinds& k : found) (k.*listing).ReplayInto(groups);
    groups.AppendTo(hints);
  };
  append(NoticeKind::kFullWidth, &Kinds::full_width);
  append(NoticeKind::kLabel, &Kinds::labels);
  append(NoticeKind::kNotGbk, &Kinds::not_gbk);
  return hints;
}

}  // namespace conversion
