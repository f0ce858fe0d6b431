/*
 * Decides whether a record's number is to be checked as a resident identity number and words what
 * is wrong with it as one hint. IdNumberHint looks at length and characters first and returns
 * early on either, because the later checks cut the number at fixed byte positions. A 15-digit
 * number is then rewritten in its 18-character form, so that both forms share the province and
 * date checks. The same rewriting lets IdPersonKey give both forms of a number one key.
 */
#include "conversion/id_number.h"

#include <array>

#include "base/civil_date.h"
#include "conversion/code_table.h"
#include "conversion/notice_texts.h"
#include "text/utf8.h"

namespace conversion {
namespace {

// These are compared byte for byte with the record's cells; a sex cell holding neither label skips
// the sex check.
constexpr std::string_view kResidentCard = "身份证";
constexpr std::string_view kMale = "男";
constexpr std::string_view kFemale = "女";

// A range test instead of std::isdigit, which is undefined for the negative values that bytes of
// multi-byte characters can have where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text, so a caller must look at the size itself.
bool AllDigits(std::string_view s) {
  for (const char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Checks neither digits nor overflow: callers pass at most four characters already known to be
// digits.
int Number(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool IsProvince(int code) {
  return (code >= 11 && code <= 15) || (code >= 21 && code <= 23) ||
         (code >= 31 && code <= 37) || (code >= 41 && code <= 46) ||
         (code >= 50 && code <= 54) || (code >= 61 && code <= 65) ||
         code == 71 || code == 81 || code == 82 || code == 83;
}

struct Date {
  int year;
  int month;
  int day;
};

bool IsRealDate(const Date& d) {
  // The month is tested first, so DaysInMonth is asked only about months 1 to 12.
  return d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= base::DaysInMonth(d.year, d.month);
}

std::string Padded(int value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string DateText(const Date& d) {
  return Padded(d.year, 4) + "-" + Padded(d.month, 2) + "-" + Padded(d.day, 2);
}

// The birthday column's date, when it passes the birthday rule and is a
// real date: year, month and day as numbers ("1990-3-7" too). Of the rule
// only the year's bounds are left to look at once the text is
// "yyyy-m-d" in digits: such a text of at most 10 bytes cuts into the
// same year, month and day as the rule cuts it.
std::optional<Date> BirthdayDate(std::string_view birthday, int current_year) {
  // The size is tested before byte 4 is read. "1990-3-7" has the least size, 8, and "1990-03-07"
  // the greatest, 10.
  if (birthday.size() > 10 || birthday.size() < 8 || birthday[4] != '-') {
    return std::nullopt;
  }
  const std::string_view rest = birthday.substr(5);
  // Only the first dash splits: in "1990-3-7-1" the day becomes "7-1", which AllDigits refuses.
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view year = birthday.substr(0, 4);
  const std::string_view month = rest.substr(0, dash);
  const std::string_view day = rest.substr(dash + 1);
  if (month.empty() || day.empty() || !AllDigits(year) || !AllDigits(month) ||
      !AllDigits(day)) {
    return std::nullopt;
  }
  const Date date{Number(year), Number(month), Number(day)};
  // Both bounds are included: for 2024 the years 1924 to 2008 pass.
  if (date.year > current_year - 16 || date.year < current_year - 100 ||
      !IsRealDate(date)) {
    return std::nullopt;
  }
  return date;
}

// Collects the findings of one number into its hint.
class Findings {
 public:
  // Keeps a view, so the number's text must outlive this object.
  explicit Findings(std::string_view number) : number_(number) {}
  // Writes the separator at once and returns the text for the caller to append to. Call it only
  // when a finding follows, since the separator alone already makes Hint return a text.
  std::string& Next() {
    text_ += text_.empty() ? kIdFirst : kIdNext;
    return text_;
  }
  std::optional<std::string> Hint() const {
    if (text_.empty()) return std::nullopt;
    std::string hint(kIdOpen);
    hint += number_;
    hint += kIdClose;
    hint += text_;
    return hint;
  }

 private:
  std::string_view number_;
  std::string text_;
};

// The places (from 1) of `number` that should be digits and are not, and
// its last, which should be a check character and is not; false when
// there is none.
bool NameNonDigits(std::string_view number, bool has_check,
                   Findings& findings) {
  std::string places;
  std::string last;
  size_t place = 0;
  // Steps by characters, not bytes, so that a multi-byte character counts as one place and is
  // quoted whole.
  for (size_t pos = 0; pos < number.size();) {
    const size_t start = pos;
    text::NextCodePoint(number, pos);
    ++place;
    const std::string_view c = number.substr(start, pos - start);
    const bool is_check = has_check && place == 18;
    if (c.size() == 1 &&
        (IsDigit(c[0]) || (is_check && (c[0] == 'X' || c[0] == 'x')))) {
      continue;
    }
    // Two lists, because the check place may also hold X and so its finding ends in other words.
    // An "A" at place 6 and a "Y" at place 18 give two findings, the digits' first.
    std::string& into = is_check ? last : places;
    if (!into.empty()) into += kIdPlaceAnd;
    into += kIdPlaceOpen;
    into += std::to_string(place);
    into += kIdPlaceMiddle;
    into += c;
    into += kIdPlaceClose;
  }
  if (!places.empty()) findings.Next() += places + std::string(kIdNotDigits);
  if (!last.empty()) findings.Next() += last + std::string(kIdNotCheck);
  return !places.empty() || !last.empty();
}

}  // namespace

char IdCheckCharacter(std::string_view number) {
  static constexpr int kWeights[17] = {7, 9, 10, 5,  8, 4, 2, 1, 6,
                                       3, 7, 9,  10, 5, 8, 4, 2};
  static constexpr std::string_view kCheck = "10X98765432";
  int sum = 0;
  // For 11010519900307001 the sum is 170, 170 % 11 is 5, and kCheck[5] is '7'.
  for (size_t i = 0; i < 17; ++i) sum += (number[i] - '0') * kWeights[i];
  return kCheck[static_cast<size_t>(sum % 11)];
}

namespace {

// Writes the 18 characters of a 15-digit number's newer form into `form`,
// without an allocation: most numbers are looked at once.
void EighteenForm(std::string_view fifteen, char* form) {
  // Area digits go to 0-5, "19" to 6-7, and the other nine digits to 8-16. The check character
  // comes last because it is worked out from those 17.
  fifteen.copy(form, 6);
  form[6] = '1';
  form[7] = '9';
  fifteen.substr(6).copy(form + 8, 9);
  form[17] = IdCheckCharacter(std::string_view(form, 17));
}

}  // namespace

std::string IdEighteenForm(std::string_view fifteen) {
  std::string form(18, '\0');
  EighteenForm(fifteen, form.data());
  return form;
}

bool HasIdNumberForm(std::string_view number) {
  if (number.size() == 15) return AllDigits(number);
  // The size is settled before byte 17 is read.
  if (number.size() != 18) return false;
  const char last = number[17];
  return AllDigits(number.substr(0, 17)) &&
         (IsDigit(last) || last == 'X' || last == 'x');
}

std::optional<uint64_t> IdPersonKey(std::string_view number) {
  if (!HasIdNumberForm(number)) return std::nullopt;
  char buffer[18];
  if (number.size() == 15) EighteenForm(number, buffer);
  const char* form = number.size() == 15 ? buffer : number.data();
  uint64_t key = 0;
  // The largest key, 11 * 10^17 - 1, fits 64 bits. The check character is part of the key even
  // when it is wrong, so two 18-character numbers differing only there get different keys, apart
  // from x and X, which both count as 10.
  for (size_t i = 0; i < 17; ++i) key = key * 10 + (form[i] - '0');
  const char last = form[17];
  return key * 11 + (IsDigit(last) ? last - '0' : 10);
}

bool IsResidentIdRecord(const IdRecord& record) {
  if (record.identity_type == kResidentCard) return true;
  // Another label of the table rules the check out even when the number has the form; a text that
  // is no label leaves the decision to the form.
  const std::optional<LabelRows> types = LabelRowsOf(2);
  const bool is_label = !record.identity_type.empty() &&
                        FindLabelRow(*types, record.identity_type) >= 0;
  return !is_label && HasIdNumberForm(record.number);
}

std::optional<std::string> IdNumberHint(const IdRecord& record,
                                        int current_year) {
  // An empty number is a problem of the report already.
  if (record.number.empty() || !IsResidentIdRecord(record)) {
    return std::nullopt;
  }
  const std::string_view number = record.number;
  Findings findings(number);
  // Most numbers have the form: their characters need no second look.
  const bool has_form = HasIdNumberForm(number);
  // A number of the form is all ASCII, so its bytes are its characters. For other texts the
  // characters are counted: "一二三" is 3 long, not 9.
  const size_t length =
      has_form ? number.size() : text::CountCodePoints(number);
  if (length != 15 && length != 18) {
    findings.Next() += std::string(kIdLengthOpen) + std::to_string(length) +
                       std::string(kIdLengthTail);
    return findings.Hint();
  }
  // Past this point the number is 15 or 18 ASCII bytes: a text of that many characters without the
  // form has at least one to name. The indexing below relies on it.
  if (!has_form && NameNonDigits(number, length == 18, findings)) {
    return findings.Hint();
  }

  const bool old_form = length == 15;
  // Declared out here because `form` may view it until the function ends.
  char buffer[18];
  if (old_form) EighteenForm(number, buffer);
  const std::string_view form =
      old_form ? std::string_view(buffer, 18) : number;
  // Each 15-digit number gets this finding, so the older form yields a hint even when nothing else
  // is wrong.
  if (old_form) {
    findings.Next() += std::string(kIdOldFormOpen) + std::string(form) +
                       std::string(kIdOldFormClose);
  } else if (number[17] == 'x') {
    findings.Next() += kIdLowerX;
  }
  const char check = IdCheckCharacter(form);
  // The older form's check character was computed just above and has nothing to be compared with.
  // A lower-case x counts as X here, so a right one is reported for its case only.
  if (!old_form && check != (form[17] == 'x' ? 'X' : form[17])) {
    findings.Next() += std::string(kIdCheckOpen) + check +
                       std::string(kIdCheckMiddle) + form[17] +
                       std::string(kIdCheckClose);
  }
  if (!IsProvince(Number(form.substr(0, 2)))) {
    findings.Next() += std::string(kIdProvinceOpen) +
                       std::string(form.substr(0, 2)) +
                       std::string(kIdProvinceTail);
  }
  const Date born{Number(form.substr(6, 4)), Number(form.substr(10, 2)),
                  Number(form.substr(12, 2))};
  const bool born_ok =
      IsRealDate(born) && born.year >= 1900 && born.year <= current_year;
  if (!born_ok) {
    // Quotes the digits as they stand in the cell, "900307" or "19900307", to match the places
    // that the text names.
    findings.Next() += std::string(old_form ? kIdDateOpen15 : kIdDateOpen18) +
                       std::string(number.substr(6, old_form ? 6 : 8)) +
                       std::string(kIdDateMiddle) +
                       std::to_string(current_year) + std::string(kIdDateTail);
  } else if (const std::optional<Date> birthday =
                 BirthdayDate(record.birthday, current_year)) {
    // Reached only with a real birth date, so a bad one is not reported a second time as a
    // mismatch. Numbers are compared, which makes "1990-3-7" equal to 03-07.
    if (birthday->year != born.year || birthday->month != born.month ||
        birthday->day != born.day) {
      findings.Next() += std::string(kIdBirthdayOpen) + DateText(born) +
                         std::string(kIdBirthdayMiddle) +
                         std::string(record.birthday) +
                         std::string(kIdBirthdayTail);
    }
  }
  // Index 14 of the older form and 16 of the newer hold the same digit; the text names them from
  // 1, as 15 and 17.
  const char order = number[old_form ? 14 : 16];
  const bool odd = (order - '0') % 2 == 1;
  if ((record.sex == kMale && !odd) || (record.sex == kFemale && odd)) {
    findings.Next() += std::string(kIdSexOpen) + (old_form ? "15" : "17") +
                       std::string(kIdSexMiddle) + order +
                       std::string(odd ? kIdSexOdd : kIdSexEven) +
                       std::string(record.sex) + std::string(kIdSexTail);
  }
  return findings.Hint();
}

}  // namespace conversion
