#include "conversion/check_field.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "conversion/code_table.h"
#include "conversion/strip_blanks.h"
#include "conversion/texts.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace conversion {
namespace {

// Column numbers of the fields with a rule.
enum Column {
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
  line.push_back(static_cast<char>(64 + column));
  line += r;
  line += tail;
  return line;
}

// A number made of ASCII digits only, at least one; nullopt otherwise.
// Texts tested here are a few characters long; longer ones saturate.
std::optional<long long> Digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  long long value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value < 1'000'000'000'000LL) value = value * 10 + (c - '0');
  }
  return value;
}

bool AllDigits(std::string_view s) { return Digits(s).has_value(); }

bool IsLeapYear(long long y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(long long month, std::optional<long long> year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  if (month == 2 && (!year || IsLeapYear(*year))) return 29;
  return kDays[month - 1];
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
      text::NextCodePoint(s, pos);
    }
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

void CheckBirthday(std::string_view cell, int row, ErrorList& errors,
                   int current_year) {
  const std::string_view t = TrimBlanks(cell);
  if (t.empty()) errors.push_back(Message(row, kBirthday, kTailEmpty));
  const CharBounds chars(t);
  if (chars.count() < 5 || chars.Chars(4, 1) != "-") {
    errors.push_back(Message(row, kBirthday, kTailBirthdayFormat));
  }
  if (text::GbkWidth(t) > 10) {
    errors.push_back(Message(row, kBirthday, kTailBirthdayFormat));
    return;
  }

  const std::string_view year_text = chars.Chars(0, 4);
  const CharBounds rest(chars.Chars(5, CharBounds::kMaxChars));
  // p: the GBK byte position (from 1) of the first "-" in the rest, 0 if none.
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
  const std::string_view day_text = rest.Chars(p, 4);
  const std::string_view month_text = p > 1 ? rest.Chars(0, p - 1) : std::string_view();

  const std::optional<long long> year = Digits(year_text);
  if (!year || *year > current_year - 16 || *year < current_year - 100) {
    errors.push_back(Message(row, kBirthday, kTailBirthYear));
  }
  const std::optional<long long> month = Digits(month_text);
  const bool month_ok = month && *month >= 1 && *month <= 12;
  if (!month_ok) errors.push_back(Message(row, kBirthday, kTailBirthMonth));
  const std::optional<long long> day = Digits(day_text);
  bool day_ok = day && *day >= 1 && *day <= 31;
  if (day_ok && month_ok) day_ok = *day <= DaysInMonth(*month, year);
  if (!day_ok) errors.push_back(Message(row, kBirthday, kTailBirthDay));
}

void CheckIdCard(std::string_view cell, int row, ErrorList& errors,
                 const IdCardList& id_cards) {
  const std::string_view t = TrimBlanks(cell);
  if (t.empty()) errors.push_back(Message(row, kIdCard, kTailEmpty));
  for (const int index : id_cards.Find(t)) {
    errors.push_back(DuplicateMessage(row, kIdCard, index + 2));
  }
}

// An exact-width field of ASCII digits (mobile number, post code).
void CheckDigitField(std::string_view cell, int row, int column, size_t width,
                     bool mandatory, std::string_view length_tail,
                     std::string_view digits_tail, ErrorList& errors) {
  const std::string_view t = TrimBlanks(cell);
  if (t.empty()) {
    if (mandatory) errors.push_back(Message(row, column, kTailEmpty));
  } else if (text::GbkWidth(t) != width) {
    errors.push_back(Message(row, column, length_tail));
  } else if (!AllDigits(t)) {
    errors.push_back(Message(row, column, digits_tail));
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

void IdCardList::Append(std::string number) {
  const int index = count_++;
  auto [it, inserted] = last_.try_emplace(std::move(number), index);
  previous_.push_back(inserted ? -1 : it->second);
  it->second = index;
}

void IdCardList::Reserve(int records) {
  last_.reserve(static_cast<size_t>(records));
  previous_.reserve(static_cast<size_t>(records));
}

std::vector<int> IdCardList::Find(std::string_view number) const {
  std::vector<int> found;
  const auto it = last_.find(number);
  if (it == last_.end()) return found;
  for (int i = it->second; i >= 0; i = previous_[i]) found.push_back(i);
  std::reverse(found.begin(), found.end());
  return found;
}

std::string_view CheckFieldView(std::string_view cell, int sheet_row,
                                int column, ErrorList& errors,
                                const IdCardList& id_cards, int current_year) {
  if (IsLabelled(column)) {
    const Group group = LabelGroup(column);
    for (int i = group.first; i <= group.last; ++i) {
      if (kCodeTable[i].label == cell) return kCodeTable[i].code;
    }
    errors.push_back(Message(sheet_row, column, kTailNoCode));
    return cell;
  }
  switch (column) {
    case kName:
    case kDomicile:
    case kMessageAddr:
      if (TrimBlanks(cell).empty()) {
        errors.push_back(Message(sheet_row, column, kTailEmpty));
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

std::string CheckField(std::string_view cell, int sheet_row, int column,
                       ErrorList& errors, const IdCardList& id_cards,
                       int current_year) {
  return std::string(CheckFieldView(cell, sheet_row, column, errors, id_cards,
                                    current_year));
}

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local.tm_year + 1900;
}

}  // namespace conversion
