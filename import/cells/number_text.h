#pragma once

#include <optional>
#include <string_view>

namespace importer {

// Whether ParseNumber takes the words for infinity and not-a-number ("inf",
// "INF", "nan", "NaN" and the like): a worksheet's numbers are xsd:double,
// which has them; the other formats' numbers are finite.
enum class NonFinite { kRefused, kAccepted };

// A decimal or scientific number, "." as decimal point, with an optional
// sign and XML white space (space, tab, line feed, carriage return) around
// it; nullopt when the text is not one, out of a double's range, or
// (kRefused) not finite.
std::optional<double> ParseNumber(std::string_view text,
                                  NonFinite non_finite = NonFinite::kRefused);

}  // namespace importer
