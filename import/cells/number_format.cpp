#include "import/cells/number_format.h"

#include <cctype>

namespace importer {
namespace {

// Date and time parts: y m d h s, and "aaa"/"aaaa", the weekday of
// Chinese and Japanese formats (an "a" outside quotes is nothing else but
// AM/PM, which is a time too).
bool IsDateLetter(char c) {
  switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'a':
    case 'y':
    case 'm':
    case 'd':
    case 'h':
    case 's':
      return true;
    default:
      return false;
  }
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// A bracketed section: [h], [mm], [ss] are elapsed times; [$sym-lcid] names
// a currency when it has a symbol; colours and conditions say nothing.
void ClassifyBracket(std::string_view inner, bool& date, bool& currency) {
  if (!inner.empty() && inner[0] == '$') {
    const size_t dash = inner.find('-');
    const std::string_view symbol = inner.substr(
        1, dash == std::string_view::npos ? std::string_view::npos : dash - 1);
    if (!symbol.empty()) currency = true;
    return;
  }
  if (inner.empty()) return;
  const char first =
      static_cast<char>(std::tolower(static_cast<unsigned char>(inner[0])));
  if (first != 'h' && first != 'm' && first != 's') return;
  for (const char c : inner) {
    if (std::tolower(static_cast<unsigned char>(c)) != first) return;
  }
  date = true;
}

// Bytes of the UTF-8 sequence that `lead` starts (1 for a stray byte).
size_t Utf8Length(char lead) {
  const auto u = static_cast<unsigned char>(lead);
  if (u >= 0xF0 && u < 0xF8) return 4;
  if (u >= 0xE0) return u < 0xF0 ? 3 : 1;
  if (u >= 0xC0) return 2;
  return 1;
}

}  // namespace

bool HasCurrencySymbol(std::string_view text) {
  static constexpr std::string_view kSymbols[] = {
      "$",
      "\xC2\xA5",      // ¥
      "\xEF\xBF\xA5",  // ￥
      "\xC2\xA3",      // £
      "\xE2\x82\xAC",  // €
      "\xE2\x82\xA9",  // ₩
      "\xE2\x82\xB9",  // ₹
      "\xE2\x82\xBD",  // ₽
  };
  for (const std::string_view symbol : kSymbols) {
    if (text.find(symbol) != std::string_view::npos) return true;
  }
  return false;
}

NumberFormatKind ClassifyBuiltinFormat(int id) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) ||
      (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) {
    return NumberFormatKind::kDate;
  }
  if ((id >= 5 && id <= 8) || id == 42 || id == 44) {
    return NumberFormatKind::kCurrency;
  }
  return NumberFormatKind::kNumber;
}

NumberFormatKind ClassifyFormatCode(std::string_view code) {
  bool date = false;
  bool currency = false;
  size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    if (c == '"') {
      // Quoted text shows as it is: no date, but a currency symbol in it
      // still makes a currency format, as the spreadsheet writes its own
      // currency formats ("¥"#,##0.00, "$"#,##0).
      const size_t end = code.find('"', i + 1);
      const size_t stop = end == std::string_view::npos ? code.size() : end;
      if (HasCurrencySymbol(code.substr(i + 1, stop - i - 1))) currency = true;
      i = stop + 1;
    } else if (c == '\\' || c == '_' || c == '*') {
      // An escaped, padding or fill character is shown, not interpreted.
      const size_t length = i + 1 < code.size() ? Utf8Length(code[i + 1]) : 0;
      if (c == '\\' && HasCurrencySymbol(code.substr(i + 1, length))) {
        currency = true;
      }
      i += 1 + (length == 0 ? 1 : length);
    } else if (c == '[') {
      const size_t end = code.find(']', i + 1);
      const size_t stop = end == std::string_view::npos ? code.size() : end;
      ClassifyBracket(code.substr(i + 1, stop - i - 1), date, currency);
      i = stop + 1;
    } else if (StartsWithNoCase(code.substr(i), "general")) {
      i += 7;
    } else if (IsDateLetter(c)) {
      date = true;
      ++i;
    } else {
      const size_t length = Utf8Length(c);
      if (HasCurrencySymbol(code.substr(i, length))) currency = true;
      i += length;
    }
  }
  if (date) return NumberFormatKind::kDate;
  if (currency) return NumberFormatKind::kCurrency;
  return NumberFormatKind::kNumber;
}

}  // namespace importer
