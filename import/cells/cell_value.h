#pragma once

#include <string>

namespace importer {

// The kind of a worksheet cell's value.
enum class CellKind {
  kEmpty,
  kText,
  kNumber,
  kDate,
  kCurrency,
  kBoolean,
  kError
};

// The value of one worksheet cell as a reader found it.
struct CellValue {
  CellKind kind = CellKind::kEmpty;
  // kText: the string, UTF-8, blanks kept. kError: the error's name
  // ("#DIV/0!", "#N/A", ...).
  std::string text;
  // kNumber, kCurrency: the number. kDate: the serial day number in the 1900
  // date system as the spreadsheet counts it (1 = 1900-01-01, 60 = the
  // fictional 1900-02-29, fraction = time of day); readers of 1904-system
  // workbooks add 1462 before they hand the value on.
  double number = 0;
  // kBoolean.
  bool boolean = false;

  static CellValue Text(std::string s) {
    CellValue v;
    v.kind = CellKind::kText;
    v.text = std::move(s);
    return v;
  }
  static CellValue Number(double d) {
    CellValue v;
    v.kind = CellKind::kNumber;
    v.number = d;
    return v;
  }
  static CellValue Date(double serial) {
    CellValue v;
    v.kind = CellKind::kDate;
    v.number = serial;
    return v;
  }
  static CellValue Currency(double d) {
    CellValue v;
    v.kind = CellKind::kCurrency;
    v.number = d;
    return v;
  }
  static CellValue Boolean(bool b) {
    CellValue v;
    v.kind = CellKind::kBoolean;
    v.boolean = b;
    return v;
  }
  static CellValue Error(std::string name) {
    CellValue v;
    v.kind = CellKind::kError;
    v.text = std::move(name);
    return v;
  }
};

// Offset added to a 1904-system serial to count it in the 1900 system.
inline constexpr double k1904Offset = 1462;

}  // namespace importer
