#include "window/shell_rules.h"

#include "conversion/texts.h"

namespace window {
namespace {

// Consumes `prefix` from the front of `rest`.
bool Take(std::string_view& rest, std::string_view prefix) {
  if (rest.substr(0, prefix.size()) != prefix) return false;
  rest.remove_prefix(prefix.size());
  return true;
}

// Consumes a positive decimal number of at most nine digits.
std::optional<int> TakeNumber(std::string_view& rest) {
  int value = 0;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    if (digits == 9) return std::nullopt;
    value = value * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0 || value == 0) return std::nullopt;
  rest.remove_prefix(digits);
  return value;
}

// "R行，第C" followed by `tail`.
std::optional<ProblemCell> TakeCell(std::string_view rest,
                                    std::string_view tail) {
  const std::optional<int> row = TakeNumber(rest);
  if (!row || !Take(rest, conversion::kRowColumn)) return std::nullopt;
  const std::optional<int> column = TakeNumber(rest);
  if (!column || !Take(rest, tail)) return std::nullopt;
  return ProblemCell{*row, *column};
}

}  // namespace

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message.push_back('.');
  }
  return message;
}

std::optional<ProblemCell> ProblemCellOfLine(std::string_view line) {
  if (Take(line, conversion::kDupOpen)) {
    return TakeCell(line, conversion::kDupMiddle);
  }
  if (Take(line, conversion::kRowPrefix)) {
    return TakeCell(line, conversion::kColumnSuffix);
  }
  return std::nullopt;
}

}  // namespace window
