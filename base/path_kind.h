#pragma once

#include <string>

#include "base/system_error.h"

namespace base {

// What a path names, following symbolic links.
enum class PathKind {
  kRegular,     // a regular file
  kFolder,      // a folder (directory)
  kPipe,        // a named pipe (FIFO), or a socket
  kDevice,      // a character or block device, as /dev/null or NUL
  kBrokenLink,  // a symbolic link whose target is missing
  kLinkLoop,    // symbolic links that lead round in a loop, or too deep
  kMissing,     // nothing by that name
  kUnreadable,  // the system would not tell (no permission, or the like)
};

struct PathInfo {
  PathKind kind;
  SystemError error;  // why, for kUnreadable
};

// What `path` (the program's file name, see FileNamesAreUtf8) names now.
// Reads nothing: a pipe is told without waiting for its other end.
PathInfo KindOfPath(const std::string& path);

}  // namespace base
