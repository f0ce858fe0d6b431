/*
 * Both overloads end in one lookup by errno value; an error whose default condition is not in the
 * generic category keeps its own message.
 */
#include "cli/reason_text.h"

#include "base/system_error.h"

namespace cli {

std::string ReasonText(int error) {
  return base::ErrorReason(base::SystemError::FromErrno(error));
}

std::string ReasonText(const std::error_code& error) {
  const std::error_condition condition = error.default_error_condition();
  if (condition.category() == std::generic_category()) {
    return ReasonText(condition.value());
  }
  return error.message();
}

}  // namespace cli
