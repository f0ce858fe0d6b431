#include "import/cells/sheet_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/failure.h"

namespace importer {
namespace {

struct CivilDate {
  int year;
  int month;
  int day;
};

// Gregorian date of a count of days since 1970-01-01.
CivilDate FromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

// The spreadsheet's calendar date of a 1900-system day number: day 60 is
// its fictional 1900-02-29, so days before it are one off the real count.
CivilDate SpreadsheetDate(long long day) {
  if (day == 60) return {1900, 2, 29};
  // Day 61 is 1900-03-01, which is 1899-12-30 + 61; 1899-12-30 is day -25569
  // before the Unix epoch.
  const long long unix_day = day - 25569 + (day < 60 ? 1 : 0);
  return FromDays(unix_day);
}

// Largest serial the spreadsheet shows as a date: 9999-12-31.
constexpr double kMaxSerial = 2958465.99999;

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

std::string DateText(double serial) {
  if (!(serial >= 0) || serial > kMaxSerial) return GeneralNumber(serial);
  const long long total = std::llround(serial * 86400.0);
  const long long day = total / 86400;
  const long long second = total % 86400;
  char buffer[40];
  const int h = static_cast<int>(second / 3600);
  const int m = static_cast<int>(second / 60 % 60);
  const int s = static_cast<int>(second % 60);
  if (day == 0) {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, s);
    return buffer;
  }
  const CivilDate date = SpreadsheetDate(day);
  if (second == 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year,
                  date.month, date.day);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d",
                  date.year, date.month, date.day, h, m, s);
  }
  return buffer;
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
      return DateText(value.number);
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
