#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>

namespace importer {

// Told by a reader that goes through its input in order how far it has
// come: the bytes before `end` (an offset into the input) are no longer
// read, so their memory can be given back. Empty when nobody asks.
using PassedBytes = std::function<void(size_t end)>;

// Text is checked and decoded in steps of about this many bytes, each
// ending after a line end, with PassedBytes told after each.
inline constexpr size_t kPassedStep = size_t{4} << 20;

// Calls `each(piece)` for consecutive pieces of `s` that together make it,
// each about kPassedStep long and ending after a line end (or at the end
// of `s`), and after each piece `passed` (when set) with the offset of its
// end plus `offset`, where `s` begins in the input. Stops at the first
// piece `each` returns false for; true when none did.
template <typename Each>
bool EachTextStep(std::string_view s, size_t offset, const PassedBytes& passed,
                  Each each) {
  size_t from = 0;
  while (from < s.size()) {
    size_t to = s.size();
    if (s.size() - from > kPassedStep) {
      const char* start = s.data() + from + kPassedStep;
      const void* line_end =
          std::memchr(start, '\n', s.size() - from - kPassedStep);
      if (line_end != nullptr)
        to =
            static_cast<size_t>(static_cast<const char*>(line_end) - s.data()) +
            1;
    }
    if (!each(s.substr(from, to - from))) return false;
    if (passed) passed(offset + to);
    from = to;
  }
  return true;
}

}  // namespace importer
