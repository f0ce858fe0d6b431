#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/civil_date.h"

namespace importer {

// The spreadsheets' dates on the one calendar of base/: OLE dates, 1900
// serials and ISO texts.

using base::CivilDate;
using base::CivilFromDays;
using base::DaysFromCivil;
using base::DaysInMonth;

// Days from 1970-01-01 to 1899-12-30, the day an OLE date counts from.
inline constexpr int64_t kOleEpochDays = -25569;

// An ISO 8601 date, date-time or bare time of day as the formats write
// them: "yyyy-mm-dd", optionally "Thh:mm[:ss[.fff]]" (or a space for the
// T), then optionally "Z" or a "+hh:mm"/"-hh:mm" zone, which is ignored:
// spreadsheet dates have no zone; or "hh:mm[:ss[.fff]]" alone.
struct IsoDateTime {
  bool has_date = false;
  CivilDate date{1970, 1, 1};  // only when has_date
  double seconds = 0;          // time of day, 0 <= seconds <= 86400
};

// nullopt when `text` (blanks around it allowed) is no such date, or the
// date does not exist. The spreadsheets' fictional 1900-02-29 is read as a
// date, for the 1900 serial count below.
std::optional<IsoDateTime> ParseIsoDateTime(std::string_view text);

// The date as an OLE date: days since 1899-12-30 in the real calendar,
// counted straight on (-0.75 is 1899-12-29 06:00); a bare time falls on
// 1899-12-30. The fictional 1900-02-29 counts as 1900-03-01.
double OleDate(const IsoDateTime& t);

// The date as the 1900 date system's serial, which counts the fictional
// 1900-02-29 as day 60, so that the days before 1900-03-01 are one less
// than their OLE date, and shows 1899-12-31 (its "1900-01-00") and
// 1899-12-30 as day 0. nullopt before 1899-12-30.
std::optional<double> Serial1900(const IsoDateTime& t);

}  // namespace importer
