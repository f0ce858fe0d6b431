#include "import/cells/sheet_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/failure.h"
#include "import/cells/calendar.h"

namespace importer {
namespace {

// The spreadsheet's calendar date of a 1900-system day number: day 60 is
// its fictional 1900-02-29, so days before it are one off the real count.
CivilDate SpreadsheetDate(long long day) {
  if (day == 60) return {1900, 2, 29};
  // Day 61 is 1900-03-01, which is OLE day 61.
  return CivilFromDays(day + kOleEpochDays + (day < 60 ? 1 : 0));
}

// Largest serial the spreadsheet shows as a date: 9999-12-31.
constexpr double kMaxSerial = 2958465.99999;

// The OLE date of 0001-01-01, the first day a date text can name.
constexpr double kMinOle = -693593;

std::string TimeText(long long second) {
  char buffer[16];
  std::snprintf(
      buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(second / 3600),
      static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
  return buffer;
}

// "yyyy-mm-dd", with " hh:mm:ss" when `second` (of the day) is not 0.
std::string DayText(const CivilDate& date, long long second) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d",
                static_cast<long long>(date.year), date.month, date.day);
  std::string out = buffer;
  if (second != 0) out += " " + TimeText(second);
  return out;
}

// The text of an OLE date `ole` within kMinOle..kMaxSerial: the time alone
// on 1899-12-30, otherwise the date and its time of day.
std::string OleText(double ole) {
  const long long total = std::llround(ole * 86400.0);
  long long day = total / 86400;
  long long second = total % 86400;
  if (second < 0) {
    second += 86400;
    --day;
  }
  if (day == 0) return TimeText(second);
  return DayText(CivilFromDays(day + kOleEpochDays), second);
}

}  // namespace

std::string GeneralNumber(double v) {
  if (v == 0 || !std::isfinite(v)) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    return "0";
  }
  // The exact decimal digits of the magnitude, far past the 16th, so the
  // 16th digit can decide the rounding (5 or more rounds up).
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.40e", std::fabs(v));
  // buffer: d.ddd...e[+-]xx
  std::string digits;
  digits.push_back(buffer[0]);
  const char* p = buffer + 2;
  while (*p != 'e') digits.push_back(*p++);
  int exponent = std::atoi(p + 1) + 1;  // magnitude = 0.d1d2... x 10^exponent
  std::string kept = digits.substr(0, 15);
  if (digits[15] >= '5') {
    int i = 14;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) {
      ++kept[i];
    } else {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exponent;
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  const int k = static_cast<int>(kept.size());

  std::string out = v < 0 ? "-" : "";
  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent), '0');
      out += kept;
    } else {
      for (int i = 0; i < exponent; ++i) out.push_back(i < k ? kept[i] : '0');
      if (k > exponent) {
        out.push_back('.');
        out.append(kept, static_cast<size_t>(exponent), std::string::npos);
      }
    }
  } else {
    out.push_back(kept[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(kept, 1, std::string::npos);
    }
    out.push_back('E');
    out += std::to_string(exponent - 1);
  }
  return out;
}

std::string DateText(double serial, DateBase base) {
  switch (base) {
    case DateBase::k1904: {
      // A 1904 serial beyond what an OLE date can name shows its own number.
      const double ole = serial + k1904Offset;
      if (!(ole >= 0) || ole > kMaxSerial) return GeneralNumber(serial);
      return OleText(ole);
    }
    case DateBase::kOle:
      if (!(serial >= kMinOle) || serial > kMaxSerial)
        return GeneralNumber(serial);
      return OleText(serial);
    case DateBase::k1900:
      break;
  }
  if (!(serial >= 0) || serial > kMaxSerial) return GeneralNumber(serial);
  const long long total = std::llround(serial * 86400.0);
  const long long day = total / 86400;
  const long long second = total % 86400;
  if (day == 0) return TimeText(second);
  return DayText(SpreadsheetDate(day), second);
}

std::string CurrencyText(double amount) {
  if (!std::isfinite(amount)) return GeneralNumber(amount);
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.4f", amount);
  std::string out = buffer;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

std::string SheetText(const CellValue& value) {
  switch (value.kind) {
    case CellKind::kEmpty:
      return std::string();
    case CellKind::kText:
      return value.text;
    case CellKind::kNumber:
      return GeneralNumber(value.number);
    case CellKind::kDate:
      return DateText(value.number, value.date_base);
    case CellKind::kCurrency:
      return CurrencyText(value.number);
    case CellKind::kBoolean:
      return value.boolean ? "True" : "False";
    case CellKind::kError:
      break;
  }
  throw base::Failure(std::string(kErrorValueMessage));
}

}  // namespace importer
