/*
 * Checks one cell of a record by the rule of its column, turns labels into their codes and gathers
 * the problems found as report lines, each paired with the cell it names. CheckField picks the
 * rule and hands back the text to convert to; problems go into an ErrorList, which keeps lines up
 * to its limit and beyond that only counts. Lists filled separately are joined with Append,
 * earlier rows first, and TakeReport makes the final report. IdCardList is the state that the
 * identity card check reads: chains of equal numbers found by hash, in which a number must stand
 * before later rows can be compared with it.
 */
#include "conversion/check_field.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>

#include "base/civil_date.h"
#include "base/local_time.h"
#include "base/workers.h"
#include "conversion/code_table.h"
#include "conversion/strip_blanks.h"
#include "conversion/texts.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace conversion {
namespace {

// Lists shorter than this many entries per worker are indexed on one.
constexpr size_t kEntriesPerPart = 4096;

// Column numbers of the fields with a rule.
enum Column {
  // Columns count from 1, as in the messages. Columns 9, 12 and 15 have no rule, so CheckField
  // returns their cells unchanged.
  kName = 1,
  kIdentityType = 2,
  kIdCard = 3,
  kSex = 4,
  kBirthday = 5,
  kNation = 6,
  kPolity = 7,
  kCulture = 8,
  kDomicile = 10,
  kMessageAddr = 11,
  kMobile = 13,
  kPost = 14,
};

// First and last code-table row of a labelled field's group.
struct Group {
  int first;
  int last;
};

// Ask only for columns that IsLabelled accepts, since any other would get the group of kCulture. A
// new labelled column has to be added to both functions.
Group LabelGroup(int column) {
  switch (column) {
    case kIdentityType:
      return {1, 7};
    case kSex:
      return {9, 10};
    case kNation:
      return {12, 69};
    case kPolity:
      return {71, 83};
    default:  // kCulture
      return {85, 94};
  }
}

bool IsLabelled(int column) {
  return column == kIdentityType || column == kSex || column == kNation ||
         column == kPolity || column == kCulture;
}

// "第R行，第C列，LR" followed by `tail`.
std::string Message(int row, int column, std::string_view tail) {
  const std::string r = std::to_string(row);
  std::string line;
  line.reserve(64);
  line += kRowPrefix;
  line += r;
  line += kRowColumn;
  line += std::to_string(column);
  line += kColumnSuffix;
  // Column 1 gives 'A' and column 15 gives 'O', so row 4, column 4 is named D4. This holds only up
  // to column 26.
  line.push_back(static_cast<char>(64 + column));
  line += r;
  line += tail;
  return line;
}

// Adds the problem `tail` of cell (column, row), making its line only when
// it will be listed.
void AddProblem(ErrorList& errors, int row, int column, std::string_view tail) {
  if (errors.Full()) {
    errors.Count(1);
  } else {
    errors.Add({row, column}, Message(row, column, tail));
  }
}

// A number made of ASCII digits only, at least one; nullopt otherwise.
// Texts tested here are a few characters long; longer ones saturate.
std::optional<long long> Digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  long long value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Once the value reaches 10^12 further digits are checked but no longer added, so a long text
    // cannot overflow.
    if (value < 1'000'000'000'000LL) value = value * 10 + (c - '0');
  }
  return value;
}

bool AllDigits(std::string_view s) { return Digits(s).has_value(); }

// The days of `month` in `year`; a February of an unknown year has 29.
int DaysInMonth(long long month, std::optional<long long> year) {
  // 2000 is a leap year, which gives February its 29 days when the year is unreadable; the day is
  // then not reported merely because the year is bad.
  return base::DaysInMonth(year.value_or(2000), static_cast<int>(month));
}

// Where the code points of a short text start: at most kMaxChars of them,
// which covers every birthday of at most 10 bytes.
class CharBounds {
 public:
  static constexpr size_t kMaxChars = 11;
  explicit CharBounds(std::string_view s) : s_(s) {
    size_t pos = 0;
    while (pos < s.size() && count_ < kMaxChars) {
      starts_[count_++] = pos;
      if (static_cast<unsigned char>(s[pos]) < 0x80) {
        ++pos;
      } else {
        text::NextCodePoint(s, pos);
      }
    }
    // The slot after the last start holds the end of the last character, so Chars can take
    // starts_[end] even when end equals count_. This is why the array has kMaxChars + 1 entries.
    starts_[count_] = pos;
  }
  size_t count() const { return count_; }
  // Up to `n` characters from character `from` on (both counted from 0).
  std::string_view Chars(size_t from, size_t n) const {
    if (from >= count_) return {};
    const size_t end = std::min(count_, from + n);
    return s_.substr(starts_[from], starts_[end] - starts_[from]);
  }

 private:
  std::string_view s_;
  size_t starts_[kMaxChars + 1] = {};
  size_t count_ = 0;
};

bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void CheckBirthday(std::string_view cell, int row, ErrorList& errors,
                   int current_year) {
  const std::string_view t = TrimBlanks(cell);
  // The check goes on after this: an empty birthday gives five problems, namely empty, format,
  // year, month and day.
  if (t.empty()) AddProblem(errors, row, kBirthday, kTailEmpty);
  std::string_view year_text, month_text, day_text;
  if (IsAscii(t)) {
    // Most birthdays: every character one byte, of width 1.
    if (t.size() < 5 || t[4] != '-') {
      AddProblem(errors, row, kBirthday, kTailBirthdayFormat);
    }
    // A text that is too long ends the check here, without problems for year, month or day.
    // "19900-03-07" has 11 characters and no "-" at the fifth, so it gets the format problem
    // twice.
    if (t.size() > 10) {
      AddProblem(errors, row, kBirthday, kTailBirthdayFormat);
      return;
    }
    year_text = t.substr(0, 4);
    const std::string_view rest = t.size() > 5 ? t.substr(5) : "";
    // For "1990-03-07" the rest is "03-07", the dash is at 2 and p is 3, which gives day "07" and
    // month "03". Without a second dash p is 0: "1990-03" gives day "03" and an empty month, so
    // only the month is reported.
    const size_t dash = rest.find('-');
    const size_t p = dash == std::string_view::npos ? 0 : dash + 1;
    if (p < rest.size()) day_text = rest.substr(p, 4);
    if (p > 1) month_text = rest.substr(0, p - 1);
  } else {
    const CharBounds chars(t);
    if (chars.count() < 5 || chars.Chars(4, 1) != "-") {
      AddProblem(errors, row, kBirthday, kTailBirthdayFormat);
    }
    if (text::GbkWidth(t) > 10) {
      AddProblem(errors, row, kBirthday, kTailBirthdayFormat);
      return;
    }

    year_text = chars.Chars(0, 4);
    const CharBounds rest(chars.Chars(5, CharBounds::kMaxChars));
    // p: the GBK byte position (from 1) of the first "-" in the rest, 0 if
    // none.
    size_t p = 0;
    size_t width = 0;
    for (size_t i = 0; i < rest.count(); ++i) {
      const std::string_view ch = rest.Chars(i, 1);
      if (ch == "-") {
        p = width + 1;
        break;
      }
      width += text::GbkWidth(ch);
    }
    day_text = rest.Chars(p, 4);
    month_text = p > 1 ? rest.Chars(0, p - 1) : std::string_view();
  }

  const std::optional<long long> year = Digits(year_text);
  // With current_year 2026 the years 1926 to 2010 pass, both ends included.
  if (!year || *year > current_year - 16 || *year < current_year - 100) {
    AddProblem(errors, row, kBirthday, kTailBirthYear);
  }
  const std::optional<long long> month = Digits(month_text);
  const bool month_ok = month && *month >= 1 && *month <= 12;
  if (!month_ok) AddProblem(errors, row, kBirthday, kTailBirthMonth);
  const std::optional<long long> day = Digits(day_text);
  bool day_ok = day && *day >= 1 && *day <= 31;
  // The length of the month counts only when the month itself is valid; otherwise the limit stays
  // at 31. 1990-02-30 fails here, since that February has 28 days.
  if (day_ok && month_ok) day_ok = *day <= DaysInMonth(*month, year);
  if (!day_ok) AddProblem(errors, row, kBirthday, kTailBirthDay);
}

void CheckIdCard(std::string_view cell, int row, ErrorList& errors,
                 const IdCardList& id_cards) {
  const std::string_view t = TrimBlanks(cell);
  if (t.empty()) AddProblem(errors, row, kIdCard, kTailEmpty);
  // Sheet row 2 holds the first record, which is entry 0 of the list; hence row - 2 here and e + 2
  // in the message. Empty numbers are compared too, so a second empty one is reported both as
  // empty and as a repeat.
  const IdCardList::Repeats repeats = id_cards.EarlierEqual(t, row - 2);
  int listed = 0;
  for (int e = repeats.first; listed < repeats.count && !errors.Full();
       ++listed, e = id_cards.Next(e)) {
    errors.Add({row, kIdCard}, DuplicateMessage(row, kIdCard, e + 2));
  }
  // Repeats left over once the list is full are added as one number, without walking the rest of
  // the chain.
  errors.Count(static_cast<uint64_t>(repeats.count - listed));
}

// An exact-width field of ASCII digits (mobile number, post code).
void CheckDigitField(std::string_view cell, int row, int column, size_t width,
                     bool mandatory, std::string_view length_tail,
                     std::string_view digits_tail, ErrorList& errors) {
  const std::string_view t = TrimBlanks(cell);
  if (t.empty()) {
    if (mandatory) AddProblem(errors, row, column, kTailEmpty);
  } else if (text::GbkWidth(t) != width) {
    AddProblem(errors, row, column, length_tail);
  } else if (!AllDigits(t)) {
    AddProblem(errors, row, column, digits_tail);
  }
}

}  // namespace

std::string DuplicateMessage(int row, int column, int earlier_row) {
  const std::string r = std::to_string(row);
  const std::string c = std::to_string(column);
  const std::string e = std::to_string(earlier_row);
  const char letter = static_cast<char>(64 + column);
  std::string line;
  line += kDupOpen;
  line += r;
  line += kRowColumn;
  line += c;
  line += kDupMiddle;
  line += kDupOpen;
  line += e;
  line += kRowColumn;
  line += c;
  line += kDupRepeat;
  line.push_back(letter);
  line += r;
  line += kDupAnd;
  line.push_back(letter);
  line += e;
  line += kDupTail;
  return line;
}

std::string UnlistedMessage(uint64_t problems) {
  std::string line(kUnlistedOpen);
  line += std::to_string(problems);
  line += kUnlistedTail;
  return line;
}

void ErrorList::Add(ProblemCell cell, std::string line) {
  if (Full()) {
    ++unlisted_;
    return;
  }
  lines_.push_back(std::move(line));
  cells_.push_back(cell);
}

// `later` must hold the problems of later rows, as its lines go behind those already here. With
// room for 2 lines, a list of 5 lines and 3 unlisted problems adds 2 lines and raises unlisted_ by
// 3 + 3.
void ErrorList::Append(ErrorList&& later) {
  const size_t room = max_listed_ - std::min(max_listed_, lines_.size());
  const size_t taken = std::min(room, later.lines_.size());
  lines_.insert(lines_.end(), std::make_move_iterator(later.lines_.begin()),
                std::make_move_iterator(later.lines_.begin() + taken));
  cells_.insert(cells_.end(), later.cells_.begin(),
                later.cells_.begin() + taken);
  unlisted_ += later.lines_.size() - taken + later.unlisted_;
  // Reset only after the count above has read its size; it is then empty and keeps its own limit.
  later = ErrorList(later.max_listed_);
}

ErrorReport ErrorList::TakeReport() && {
  ErrorReport report;
  report.lines.reserve(lines_.size() + 2);
  report.lines.emplace_back(kReportHeading);
  std::move(lines_.begin(), lines_.end(), std::back_inserter(report.lines));
  report.cells.reserve(cells_.size() + 2);
  // The heading, like the line counting the rest, names no cell; an empty entry keeps cells and
  // lines at the same indexes.
  report.cells.push_back({});
  report.cells.insert(report.cells.end(), cells_.begin(), cells_.end());
  if (unlisted_ > 0) {
    report.lines.push_back(UnlistedMessage(unlisted_));
    report.cells.push_back({});
  }
  *this = ErrorList(max_listed_);
  return report;
}

// `hashes` must hold std::hash<std::string_view> of each number at the same index, because Find
// computes that hash and picks the part from it. numbers_ keeps views, so the text must outlive
// the list. It must also be declared before next_ and earlier_, which are sized from it.
IdCardList::IdCardList(std::vector<std::string_view> numbers,
                       const std::vector<size_t>& hashes)
    : numbers_(std::move(numbers)),
      next_(numbers_.size(), -1),
      earlier_(numbers_.size(), 0) {
  // One part per 4096 entries, at least one and at most one per worker: 20000 numbers give 4 parts
  // if there are that many workers.
  const size_t parts = std::clamp<size_t>(numbers_.size() / kEntriesPerPart, 1,
                                          base::WorkerCount());
  parts_.resize(parts);
  // Each part enters only the numbers of its hashes, so every entry, and
  // the entry before it of the same number, is written by one part.
  base::ForEach(parts, [&](size_t part) {
    IdIndex& index = parts_[part];
    index.Reserve(numbers_.size() / parts + 1);
    for (size_t i = 0; i < numbers_.size(); ++i) {
      if (hashes[i] % parts == part) {
        Enter(index, static_cast<int>(i), hashes[i]);
      }
    }
  });
}

// Entries of equal numbers must come in ascending order, so that next_ leads forward and earlier_
// counts those before. For A, B, A, A the result is next_ {2, -1, 3, -1} and earlier_ {0, 0, 1,
// 2}.
void IdCardList::Enter(IdIndex& index, int entry, size_t hash) {
  const IdIndex::Number before =
      index.See(numbers_[static_cast<size_t>(entry)],
                static_cast<uint32_t>(hash), 0, entry, TextOf());
  if (before.count > 0) next_[static_cast<size_t>(before.last_entry)] = entry;
  earlier_[static_cast<size_t>(entry)] = before.count;
}

void IdCardList::Append(std::string_view number) {
  if (parts_.empty()) parts_.resize(1);
  const int entry = static_cast<int>(numbers_.size());
  // All three vectors need their slot for the entry before Enter, which reads numbers_ and writes
  // the other two.
  numbers_.push_back(copies_.Copy(number));
  next_.push_back(-1);
  earlier_.push_back(0);
  const size_t hash = std::hash<std::string_view>()(number);
  Enter(parts_[hash % parts_.size()], entry, hash);
}

const IdIndex::Number* IdCardList::Find(std::string_view number,
                                        size_t hash) const {
  if (parts_.empty()) return nullptr;
  return parts_[hash % parts_.size()].Find(number, static_cast<uint32_t>(hash),
                                           TextOf());
}

// Counts the entries below `before` that equal `number` and gives the first of them, from which
// Next leads to the others. `before` may be the number's own entry or, when rows are appended one
// by one, the entry it will get.
IdCardList::Repeats IdCardList::EarlierEqual(std::string_view number,
                                             int before) const {
  const size_t own = static_cast<size_t>(before);
  const bool is_own =
      before >= 0 && own < numbers_.size() && numbers_[own] == number;
  // Most valid tables end here: a number without an earlier equal needs no hashing or lookup.
  if (is_own && earlier_[own] == 0) return {0, -1};
  const IdIndex::Number* found =
      Find(number, std::hash<std::string_view>()(number));
  if (found == nullptr || found->first_entry >= before) return {0, -1};
  if (is_own) return {earlier_[own], found->first_entry};
  if (found->last_entry < before) return {found->count, found->first_entry};
  int count = 0;
  // Only a number that is not its own entry and also occurs at or after `before` needs the walk.
  // With A, B, A, A and `before` 1, A counts entry 0 and stops at entry 2.
  for (int e = found->first_entry; e >= 0 && e < before; e = next_[e]) ++count;
  return {count, found->first_entry};
}

// Returns a label's code, or else the cell as given: trimming serves only the tests, and a cell
// with a problem comes back unchanged too. The result can be a view of `cell` and is then valid
// only as long as its text. id_cards is only read, so adding the number is up to the caller.
std::string_view CheckField(std::string_view cell, int sheet_row, int column,
                            ErrorList& errors, const IdCardList& id_cards,
                            int current_year) {
  if (IsLabelled(column)) {
    const Group group = LabelGroup(column);
    const int row = FindLabelRow({group.first, group.last}, cell);
    if (row >= 0) return kCodeTable[row].code;
    AddProblem(errors, sheet_row, column, kTailNoCode);
    return cell;
  }
  switch (column) {
    case kName:
    case kDomicile:
    case kMessageAddr:
      if (TrimBlanks(cell).empty()) {
        AddProblem(errors, sheet_row, column, kTailEmpty);
      }
      break;
    case kIdCard:
      CheckIdCard(cell, sheet_row, errors, id_cards);
      break;
    case kBirthday:
      CheckBirthday(cell, sheet_row, errors, current_year);
      break;
    case kMobile:
      CheckDigitField(cell, sheet_row, column, 11, true, kTailMobileLength,
                      kTailMobileDigits, errors);
      break;
    case kPost:
      CheckDigitField(cell, sheet_row, column, 6, false, kTailPostLength,
                      kTailPostDigits, errors);
      break;
    default:
      break;
  }
  return cell;
}

int CurrentYear() { return base::CurrentLocalYear(); }

}  // namespace conversion
