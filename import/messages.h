#pragma once

#include <string>

#include "base/path_kind.h"
#include "import/cells/read_error.h"

namespace importer {

// The one-line message the user sees for a file that could not be opened.
std::string CannotOpenMessage(const std::string& path,
                              const std::string& reason);

// The one-line message for `path`, which base::InputFile refused as
// `refused`: what the path names when it is no file, or the system's reason.
std::string NotOpenedMessage(const std::string& path,
                             const base::PathInfo& refused);

// The one-line message the user sees for a reader's ReadError on `path`.
std::string ReadErrorMessage(const std::string& path, const ReadError& error);

// The one-line message for a file of `size` bytes, beyond the `limit` the
// tool reads.
std::string FileTooLargeMessage(const std::string& path, long long size,
                                long long limit);

// The one-line message for reading `path` when memory ran out.
std::string OutOfMemoryMessage(const std::string& path);

}  // namespace importer
