/*
 * Turns a cell's text into a double regardless of locale: it trims XML white space, then takes the
 * result of std::from_chars only if that used up the rest.
 */
#include "import/cells/number_text.h"

#include <charconv>
#include <cmath>

namespace importer {
namespace {

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text, NonFinite non_finite) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  // std::from_chars reads a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use: "1,5" gives 1 with `end` at the comma.
  // "1e400" sets `ec`.
  if (ec != std::errc() || end != text.data() + text.size() ||
      (non_finite == NonFinite::kRefused && !std::isfinite(value))) {
    return std::nullopt;
  }
  return value;
}

}  // namespace importer
