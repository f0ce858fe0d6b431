/*
 * Sorts error numbers into the kinds a user can act on and turns each kind into its sentence.
 * ErrorReason gets the kind from KindOf, which each system defines for itself on top of
 * KindOfErrno. An error of no known kind falls through to SystemText.
 */
#include "base/system_error.h"

#include <cerrno>
#include <string>

#include "base/base_texts.h"

namespace base {

// The flag records whose numbering the value belongs to; the same number can mean different errors
// in the two.
SystemError SystemError::FromErrno(int value) { return {value, true}; }

SystemError SystemError::FromSystem(int value) { return {value, false}; }

ErrorKind KindOfErrno(int value) {
  switch (value) {
    case ENOENT:
      return ErrorKind::kNotFound;
    case EACCES:
    case EPERM:
      return ErrorKind::kNoPermission;
    case ENOSPC:
#ifdef EDQUOT
    // A used-up quota reads as a full disk. Not every system defines EDQUOT, hence the guard.
    case EDQUOT:
#endif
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

std::string ErrorReason(SystemError error) {
  switch (KindOf(error)) {
    case ErrorKind::kNotFound:
      return std::string(kReasonNotFound);
    case ErrorKind::kNoPermission:
      return std::string(kReasonNoPermission);
    case ErrorKind::kDiskFull:
      return std::string(kReasonDiskFull);
    case ErrorKind::kReadOnlyFileSystem:
      return std::string(kReasonReadOnly);
    case ErrorKind::kIsFolder:
      return std::string(kReasonIsFolder);
    case ErrorKind::kNotFolder:
      return std::string(kReasonNotFolder);
    case ErrorKind::kNameTooLong:
      return std::string(kReasonNameTooLong);
    // With no default label, a compiler that checks switches can warn of a new kind left out here.
    case ErrorKind::kOther:
      break;
  }
  return SystemText(error);
}

}  // namespace base
