#include "base/temporary_files.h"

#include <atomic>
#include <chrono>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace base {
namespace {

// A slot of the table passes from kFree to kNaming (its owner writes the
// name) to kMaking (the name is whole, the file is being made) to kLive,
// and back to kFree. RemoveTemporaryFiles holds a slot as kRemoving while
// it removes the file, and gives it back as it was.
enum State : int { kFree, kNaming, kMaking, kLive, kRemoving };

// Room for the saves of a batch on many lanes, each group of inputs waiting
// to be put in place with two files each.
constexpr int kSlots = 512;
// A name of the longest the system takes on Linux; on Windows longer ones
// are not entered.
constexpr size_t kNameRoom = 4096;

struct Slot {
  std::atomic<int> state{kFree};
  NativePathChar name[kNameRoom];
};

Slot slots[kSlots];
std::atomic<bool> ending{false};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

void RemoveFile(const NativePathChar* name) {
#if defined(_WIN32)
  DeleteFileW(name);
#else
  ::unlink(name);
#endif
}

// Moves `slot` from kNaming, kMaking or kLive to `to`, waiting while
// RemoveTemporaryFiles holds it.
void Move(Slot& slot, int to) {
  for (;;) {
    int state = slot.state.load();
    if (state != kRemoving && slot.state.compare_exchange_weak(state, to)) {
      return;
    }
    std::this_thread::yield();
  }
}

}  // namespace

bool TemporaryFileEntry::Enter(const NativePathChar* path, size_t length) {
  Forget();
  if (ending.load()) return false;
  if (length >= kNameRoom) return true;
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!slots[i].state.compare_exchange_strong(free, kNaming)) continue;
    for (size_t k = 0; k < length; ++k) slots[i].name[k] = path[k];
    slots[i].name[length] = 0;
    slots[i].state.store(kMaking);
    slot_ = i;
    // RemoveTemporaryFiles began meanwhile: it may have passed this slot.
    if (ending.load()) {
      Forget();
      return false;
    }
    return true;
  }
  return true;
}

void TemporaryFileEntry::Made() {
  if (slot_ >= 0) Move(slots[slot_], kLive);
}

void TemporaryFileEntry::Forget() {
  if (slot_ < 0) return;
  Move(slots[slot_], kFree);
  slot_ = -1;
}

void RemoveTemporaryFiles() noexcept {
  ending.store(true);
  // A file being made on another thread is waited for, a while at most: the
  // handler may also have stopped the very thread that makes it, whose call
  // has then made the file or never will.
  // (The steady clock reads the system's clock_gettime, which a signal
  // handler may call.)
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  bool patient = true;
  for (Slot& slot : slots) {
    int state = slot.state.load();
    for (unsigned spins = 1; patient && (state == kNaming || state == kMaking);
         ++spins) {
      if (spins % 1024 == 0 && std::chrono::steady_clock::now() > give_up) {
        patient = false;
      }
      state = slot.state.load();
    }
    if (state != kMaking && state != kLive) continue;
    if (!slot.state.compare_exchange_strong(state, kRemoving)) continue;
    RemoveFile(slot.name);
    slot.state.store(state);
  }
}

}  // namespace base
