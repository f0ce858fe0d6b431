#pragma once

#include <stdexcept>
#include <string>

namespace base {

// The one exception type for a failure that ends a command. Its message is
// the whole text the user sees: what failed and where.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace base
