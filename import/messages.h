#pragma once

#include <string>

#include "import/cells/read_error.h"

namespace importer {

// The one-line message the user sees for a file that could not be opened.
std::string CannotOpenMessage(const std::string& path,
                              const std::string& reason);

// The one-line message the user sees for a reader's ReadError on `path`.
std::string ReadErrorMessage(const std::string& path, const ReadError& error);

}  // namespace importer
