/*
 * Sorts a path by the mode stat reports for its target, or by the error stat fails with.
 */
#include <sys/stat.h>

#include <cerrno>

#include "base/path_kind.h"

namespace base {

PathInfo KindOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const SystemError error = SystemError::FromErrno();
    switch (error.code()) {
      // stat fails alike for a missing name and for a link to one; lstat looks at the link itself.
      // The error is saved before, as lstat may change errno.
      case ENOENT: {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
          return {PathKind::kBrokenLink, error};
        }
        return {PathKind::kMissing, error};
      }
      case ENOTDIR:
        return {PathKind::kMissing, error};
      case ELOOP:
        return {PathKind::kLinkLoop, error};
      default:
        return {PathKind::kUnreadable, error};
    }
  }
  if (S_ISREG(info.st_mode)) return {PathKind::kRegular, {}};
  if (S_ISDIR(info.st_mode)) return {PathKind::kFolder, {}};
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    return {PathKind::kDevice, {}};
  }
  // What is left is a FIFO or a socket.
  return {PathKind::kPipe, {}};
}

}  // namespace base
