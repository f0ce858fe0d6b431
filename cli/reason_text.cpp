#include "cli/reason_text.h"

#include <cstring>

namespace cli {

std::string ReasonText(int error) {
  std::string reason = std::strerror(error);
  while (!reason.empty() && (static_cast<unsigned char>(reason.back()) <= 32 ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

std::string ReasonText(const std::error_code& error) {
  const std::error_condition condition = error.default_error_condition();
  if (condition.category() == std::generic_category()) {
    return ReasonText(condition.value());
  }
  return error.message();
}

}  // namespace cli
