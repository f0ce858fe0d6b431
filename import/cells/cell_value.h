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

// How the number of a kDate value counts days.
enum class DateBase : unsigned char {
  // The 1900 date system's serial as the spreadsheet counts it: 1 is
  // 1900-01-01, 60 the fictional 1900-02-29, 0 a time of day alone.
  k1900,
  // The 1904 date system's serial: 0 is 1904-01-01.
  k1904,
  // An OLE date: days since 1899-12-30 in the real calendar, counted
  // straight on (-0.75 is 1899-12-29 06:00), as dates written as text give.
  kOle,
};

// The value of one worksheet cell as a reader found it.
struct CellValue {
  CellKind kind = CellKind::kEmpty;
  // kText: the string, UTF-8, blanks kept. kError: the error's name
  // ("#DIV/0!", "#N/A", ...).
  std::string text;
  // kNumber, kCurrency: the number. kDate: the day number as `date_base`
  // counts it, the fraction the time of day.
  double number = 0;
  DateBase date_base = DateBase::k1900;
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
  static CellValue Date(double serial, DateBase base = DateBase::k1900) {
    CellValue v;
    v.kind = CellKind::kDate;
    v.number = serial;
    v.date_base = base;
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

// Days from 1899-12-30 to 1904-01-01, the 1904 system's day 0.
inline constexpr double k1904Offset = 1462;

}  // namespace importer
