#include "process/setup.h"

#include <algorithm>
#include <optional>

#include "base/input_file.h"
#include "base/interrupts.h"
#include "base/process_memory.h"

namespace process {
namespace {

// Under a limit of the address space (ulimit -v), glibc's malloc gives each
// worker thread an arena that reserves 64 MB of it: a few arenas leave no
// room for the data, and a 10,000-record .xlsx or .ods failed for want of
// memory even at 260 MB. Two arenas read it from 120 MB on. Without a
// limit the arenas cost nothing and stay as they are. The limit as the
// system tells it, or nullopt.
std::optional<bool> FewerArenasUnderALimit() {
  const std::optional<bool> limited = base::AddressSpaceLimited();
  if (limited == true) base::LimitMallocArenas(2);
  return limited;
}

// Large workbooks are mapped rather than read: no fresh pages to fill. A
// fault in a mapped file that another program shortened meanwhile is
// caught by the SIGBUS handler this installs.
void MapLargeFiles() { base::AllowFileMapping(); }

}  // namespace

void SetUpCommandLine(const std::vector<std::string>& args) {
  const std::optional<bool> limited = FewerArenasUnderALimit();
  // A batch (-d): by default malloc maps large buffers of their own and
  // gives the top of each lane's heap back to the system, so that every
  // input takes fresh pages, which the system must clear: most of a
  // batch's system time, as measured. Buffers up to 32 MB then come from
  // the heap, and each heap keeps up to 64 MB free for its lane's next
  // input. Not under a limit, where memory one lane's heap keeps would be
  // missing to another's.
  const bool batch =
      std::find_if(args.begin(), args.end(), [](const std::string& a) {
        return a.rfind("-d", 0) == 0;
      }) != args.end();
  if (limited == false && batch) {
    base::KeepFreedMemory(size_t{32} << 20, size_t{64} << 20);
  }
  MapLargeFiles();
}

void CatchInterrupts(bool (*stop_batch)()) {
  base::CatchInterrupts(stop_batch);
}

void SetUpWindow() {
  FewerArenasUnderALimit();
  MapLargeFiles();
  base::CatchInterrupts(nullptr);
}

}  // namespace process
