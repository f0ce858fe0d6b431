#pragma once

#include <cstdint>

namespace base {

// The one calendar of the system: the proleptic Gregorian calendar, counted
// in days from 1970-01-01.

struct CivilDate {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// True for the leap years: every fourth, but not every hundredth unless it
// is a four-hundredth.
bool IsLeapYear(int64_t year);

// Days in `month` (1..12) of `year`.
int DaysInMonth(int64_t year, int month);

// Days from 1970-01-01 to a date (negative before it).
int64_t DaysFromCivil(int64_t year, int month, int day);

// The date `days` days after 1970-01-01.
CivilDate CivilFromDays(int64_t days);

}  // namespace base
