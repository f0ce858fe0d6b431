#include <cerrno>
#include <cstring>
#include <string>

#include "base/system_error.h"

namespace base {

SystemError SystemError::FromErrno() { return FromErrno(errno); }

SystemError SystemError::Last() { return FromErrno(errno); }

ErrorKind KindOf(SystemError error) {
  switch (error.code()) {
    case ENOENT:
      return ErrorKind::kNotFound;
    case EACCES:
    case EPERM:
      return ErrorKind::kNoPermission;
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::kDiskFull;
    case EROFS:
      return ErrorKind::kReadOnlyFileSystem;
    case EISDIR:
      return ErrorKind::kIsFolder;
    case ENOTDIR:
      return ErrorKind::kNotFolder;
    case ENAMETOOLONG:
      return ErrorKind::kNameTooLong;
    default:
      return ErrorKind::kOther;
  }
}

std::string SystemText(SystemError error) {
  std::string text = std::strerror(error.code());
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 ||
                           text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "error " + std::to_string(error.code());
  return text;
}

}  // namespace base
