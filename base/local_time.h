#pragma once

namespace base {

// The year of the local calendar now, as the system's clock and time zone
// give it.
int CurrentLocalYear();

}  // namespace base
