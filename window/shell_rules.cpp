#include "window/shell_rules.h"

namespace window {

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message.push_back('.');
  }
  return message;
}

}  // namespace window
