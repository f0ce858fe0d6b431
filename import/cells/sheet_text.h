#pragma once

#include <string>
#include <string_view>

#include "import/cells/cell_value.h"

namespace importer {

// The message of a cell value that has no text form.
inline constexpr std::string_view kErrorValueMessage =
    "Could not convert variant of type (Error) into type (String)";

// The sheet text of a value: empty for kEmpty, the string for kText,
// GeneralNumber, DateText, CurrencyText, "True"/"False". Throws
// base::Failure(kErrorValueMessage) for kError.
std::string SheetText(const CellValue& value);

// The general number form: 15 significant digits, fixed notation for
// exponents -3..15, otherwise d.dddE-n; "." as decimal separator.
std::string GeneralNumber(double v);

// "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" when there is a time of day (rounded to
// the second), "hh:mm:ss" when the date part is zero (1899-12-30 for an OLE
// date). A value no date can show (negative in the 1900 system, an OLE date
// below 0 for a 1904 serial, past 9999-12-31) gives its number in the
// general form.
std::string DateText(double serial, DateBase base = DateBase::k1900);

// The amount rounded to 4 decimals in plain decimal form, trailing zeros
// dropped ("12.5", "100", "-0.1234").
std::string CurrencyText(double amount);

}  // namespace importer
