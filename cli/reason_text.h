#pragma once

#include <string>
#include <system_error>

namespace cli {

// The reason for a failure with error number `error` (as errno holds it),
// in Chinese for the errors a user can cause (base::ErrorReason), to follow
// a message that says what failed and where.
std::string ReasonText(int error);

// The same for an error of the file system library: by its error number
// where it has one, else in the library's own words.
std::string ReasonText(const std::error_code& error);

}  // namespace cli
