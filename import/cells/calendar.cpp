/*
 * Parses ISO date and time texts and turns the result into day counts. ParseIsoDateTime walks one
 * index through the trimmed text, and the small helpers advance it past what they accept. OleDate
 * and Serial1900 then convert the parsed value independently of each other, adding the time as a
 * fraction of 86400 seconds. They part only over the days before 1900-03-01, where the serial
 * makes room for a 1900-02-29 that no real calendar has.
 */
#include "import/cells/calendar.h"

namespace importer {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads at least `min` and at most `max` digits, advancing `i`.
bool Digits(std::string_view s, size_t& i, size_t min, size_t max,
            int64_t& out) {
  // Digits beyond `max` stay unread for the caller's next check, and the cap of four digits used
  // here keeps `out` far from overflow.
  const size_t start = i;
  out = 0;
  while (i < s.size() && i - start < max && s[i] >= '0' && s[i] <= '9') {
    out = out * 10 + (s[i] - '0');
    ++i;
  }
  return i - start >= min;
}

// A mismatch leaves `i` where it was, so callers can try alternatives in turn or ignore the result
// for an optional character.
bool Expect(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// "hh:mm[:ss[.fff]]" as seconds, advancing `i`.
std::optional<double> TimeOfDay(std::string_view s, size_t& i) {
  int64_t h = 0;
  int64_t m = 0;
  int64_t sec = 0;
  if (!Digits(s, i, 2, 2, h) || !Expect(s, i, ':') || !Digits(s, i, 2, 2, m))
    return std::nullopt;
  double fraction = 0;
  if (Expect(s, i, ':')) {
    if (!Digits(s, i, 2, 2, sec)) return std::nullopt;
    if (Expect(s, i, '.') || Expect(s, i, ',')) {
      double scale = 0.1;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        fraction += (s[i] - '0') * scale;
        scale /= 10;
        ++i;
      }
    }
  }
  // Hour 24 and second 60 pass here; the sum below then admits 24:00:00 (86400) but not 24:00:01.
  if (h > 24 || m > 59 || sec > 60) return std::nullopt;
  const double seconds =
      static_cast<double>(h * 3600 + m * 60 + sec) + fraction;
  if (seconds > 86400) return std::nullopt;
  return seconds;
}

// Nothing, "Z", or a "+hh[:mm]" / "-hh[:mm]" offset.
bool IsZone(std::string_view rest) {
  if (rest.empty() || rest == "Z") return true;
  if (rest[0] != '+' && rest[0] != '-') return false;
  size_t i = 1;
  int64_t hour = 0;
  int64_t minute = 0;
  if (!Digits(rest, i, 2, 2, hour)) return false;
  if (i < rest.size()) {
    Expect(rest, i, ':');
    if (!Digits(rest, i, 2, 2, minute)) return false;
  }
  return i == rest.size() && hour <= 24 && minute <= 59;
}

bool IsFictionalLeapDay(const CivilDate& d) {
  return d.year == 1900 && d.month == 2 && d.day == 29;
}

}  // namespace

std::optional<IsoDateTime> ParseIsoDateTime(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  IsoDateTime out;
  size_t i = 0;
  // A date has a digit in third place, so a colon there settles the form.
  if (s.size() >= 3 && s[2] == ':') {  // a bare time of day
    const auto t = TimeOfDay(s, i);
    if (!t || !IsZone(s.substr(i))) return std::nullopt;
    out.seconds = *t;
    return out;
  }
  int64_t y = 0;
  int64_t m = 0;
  int64_t d = 0;
  if (!Digits(s, i, 4, 4, y) || !Expect(s, i, '-') || !Digits(s, i, 2, 2, m) ||
      !Expect(s, i, '-') || !Digits(s, i, 2, 2, d)) {
    return std::nullopt;
  }
  if (y < 1 || m < 1 || m > 12 || d < 1) return std::nullopt;
  out.has_date = true;
  out.date = {y, static_cast<int>(m), static_cast<int>(d)};
  if (d > DaysInMonth(y, static_cast<int>(m)) && !IsFictionalLeapDay(out.date))
    return std::nullopt;
  if (Expect(s, i, 'T') || Expect(s, i, ' ')) {
    const auto t = TimeOfDay(s, i);
    if (!t) return std::nullopt;
    out.seconds = *t;
  }
  if (!IsZone(s.substr(i))) return std::nullopt;
  return out;
}

double OleDate(const IsoDateTime& t) {
  int64_t days = 0;
  if (t.has_date) {
    days = IsFictionalLeapDay(t.date)
               ? DaysFromCivil(1900, 3, 1) - kOleEpochDays
               : DaysFromCivil(t.date.year, t.date.month, t.date.day) -
                     kOleEpochDays;
  }
  return static_cast<double>(days) + t.seconds / 86400.0;
}

std::optional<double> Serial1900(const IsoDateTime& t) {
  int64_t serial = 0;
  if (t.has_date) {
    if (IsFictionalLeapDay(t.date)) {
      serial = 60;
    } else {
      serial =
          DaysFromCivil(t.date.year, t.date.month, t.date.day) - kOleEpochDays;
      // Tested on the whole day, before the time is added: 1899-12-29T06:00 gives -1 and has no
      // serial.
      if (serial < 0) return std::nullopt;
      // From 61 (1900-03-01) both counts agree. Below it 60 becomes 59 and 2 becomes 1, while 1
      // and 0 both become 0.
      if (serial < 61) serial = serial <= 1 ? 0 : serial - 1;
    }
  }
  return static_cast<double>(serial) + t.seconds / 86400.0;
}

}  // namespace importer
