/*
 * Takes the year from the system clock's local time.
 */
#include "base/local_time.h"

#include <ctime>

namespace base {

int CurrentLocalYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900: 125 gives 2025.
  return local.tm_year + 1900;
}

}  // namespace base
