/*
 * Here both layers share errno, so Last reads it too and KindOf needs only the number.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "base/system_error.h"

namespace base {

SystemError SystemError::FromErrno() { return FromErrno(errno); }

SystemError SystemError::Last() { return FromErrno(errno); }

ErrorKind KindOf(SystemError error) { return KindOfErrno(error.code()); }

std::string SystemText(SystemError error) {
  std::string text = std::strerror(error.code());
  // Bytes up to 32 are blanks and control characters; without the cast, UTF-8 bytes would count as
  // such where char is signed.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 ||
                           text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "error " + std::to_string(error.code());
  return text;
}

}  // namespace base
