#pragma once

#include <string_view>

namespace importer {

// How a number format makes a number cell show.
enum class NumberFormatKind { kNumber, kDate, kCurrency };

// The kind of a built-in format number, for a format no record redefines:
// 14..22, 27..36, 45..47, 50..58 are dates and times; 5..8, 42 and 44 (the
// forms with a currency symbol) are currency.
NumberFormatKind ClassifyBuiltinFormat(int id);

// The kind of a format code (UTF-8), such as yyyy"年"m"月"d"日",
// [$-804]yyyy/m/d, h:mm:ss or "¥"#,##0.00. Quoted text, backslash escapes,
// [colour] and [condition] sections do not make a format a date; a currency
// symbol
// (¥ ￥ $ € £ ₩ ₹ ₽, quoted, escaped or bare, or a [$sym-lcid] tag
// with a symbol) makes it currency, as the spreadsheet's own currency formats
// quote theirs ("$"#,##0.00). A date format stays a date.
NumberFormatKind ClassifyFormatCode(std::string_view code);

// True when `text` holds a currency symbol: $ ¥ ￥ £ € ₩ ₹ ₽.
bool HasCurrencySymbol(std::string_view text);

}  // namespace importer
