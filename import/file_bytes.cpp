#include "import/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#ifdef _WIN32
#include "base/windows_path.h"
#endif

#if defined(__linux__)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#endif

#include "base/failure.h"
#include "base/huge_pages.h"
#include "import/messages.h"

namespace importer {
namespace {

// A buffer of LargeBufferAllocator: files of a megabyte and more land on
// huge pages, which take far fewer faults to fill.
struct Free {
  size_t capacity;
  void operator()(char* p) const {
    base::LargeBufferAllocator<char>().deallocate(p, capacity);
  }
};
using Buffer = std::unique_ptr<char[], Free>;

#if defined(__linux__)
// Files from this size on are mapped; smaller ones cost less to read than
// the mapping's own calls.
constexpr size_t kMapFrom = size_t{64} << 10;

// The mappings in use, for the SIGBUS handler: a read from a page past the
// end of a file that was shortened while mapped raises SIGBUS. The handler
// puts zero pages in place of the rest of the mapping, notes it, and the
// read goes on. A fixed table, so the handler neither locks nor allocates;
// when it is full, files are read instead.
struct MappingSlot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> shortened{false};
};
constexpr int kMappingSlots = 64;
MappingSlot mapping_slots[kMappingSlots];
std::mutex slots_mutex;  // taking and giving back slots, never the handler
struct sigaction previous_bus_action;
bool bus_handler_installed = false;
uintptr_t page_size = 4096;  // the system's, read before the handler is set

// As the system would have done without our handler.
void PassOnBus(int signal, siginfo_t* info, void* context) {
  if ((previous_bus_action.sa_flags & SA_SIGINFO) != 0 &&
      previous_bus_action.sa_sigaction != nullptr) {
    previous_bus_action.sa_sigaction(signal, info, context);
    return;
  }
  if (previous_bus_action.sa_handler != SIG_DFL &&
      previous_bus_action.sa_handler != SIG_IGN) {
    previous_bus_action.sa_handler(signal);
    return;
  }
  // The default action, on the fault the return repeats.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

void OnBus(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (MappingSlot& slot : mapping_slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= end) continue;
    const uintptr_t page = address & ~(page_size - 1);
    void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    slot.shortened.store(true, std::memory_order_release);
    return;
  }
  PassOnBus(signal, info, context);
}

// Installs the handler once; false when it cannot be.
bool InstallBusHandler() {
  if (bus_handler_installed) return true;
  const long size = sysconf(_SC_PAGESIZE);
  if (size > 0) page_size = static_cast<uintptr_t>(size);
  struct sigaction action {};
  action.sa_sigaction = OnBus;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &previous_bus_action) != 0) return false;
  bus_handler_installed = true;
  return true;
}

// A free slot for [begin, end), or nullptr.
MappingSlot* TakeSlot(uintptr_t begin, uintptr_t end) {
  const std::lock_guard<std::mutex> lock(slots_mutex);
  if (!bus_handler_installed) return nullptr;
  for (MappingSlot& slot : mapping_slots) {
    if (slot.begin.load(std::memory_order_relaxed) != 0) continue;
    slot.shortened.store(false, std::memory_order_relaxed);
    slot.end.store(end, std::memory_order_release);
    slot.begin.store(begin, std::memory_order_release);
    return &slot;
  }
  return nullptr;
}

void GiveBackSlot(MappingSlot* slot) {
  const std::lock_guard<std::mutex> lock(slots_mutex);
  slot->begin.store(0, std::memory_order_release);
  slot->end.store(0, std::memory_order_release);
}
#endif

bool SeekEnd(std::FILE* f) {
#ifdef _WIN32
  return _fseeki64(f, 0, SEEK_END) == 0;
#else
  return fseeko(f, 0, SEEK_END) == 0;
#endif
}

long long Tell(std::FILE* f) {
#ifdef _WIN32
  return _ftelli64(f);
#else
  return static_cast<long long>(ftello(f));
#endif
}

}  // namespace

struct FileBytes::State {
  ~State() {
#if defined(__linux__)
    if (slot != nullptr) GiveBackSlot(slot);
    if (map != nullptr) munmap(map, size);
#endif
  }

  // Reads from `f` until its end; `expected` is the size the file had.
  // Returns false on a read error.
  bool ReadAll(std::FILE* f, size_t expected, const std::string& path,
               long long limit) {
    // One byte more than expected, so the read that finds the end needs no
    // larger buffer.
    Grow(expected + 1);
    for (;;) {
      if (size == capacity) Grow(capacity * 2);
      const size_t n = std::fread(data.get() + size, 1, capacity - size, f);
      size += n;
      // A file that grew while it was read, or one without a size.
      if (static_cast<long long>(size) > limit) {
        throw base::Failure(
            FileTooLargeMessage(path, static_cast<long long>(size), limit));
      }
      if (n == 0) return std::ferror(f) == 0;
    }
  }

  void Grow(size_t larger_capacity) {
    larger_capacity = std::max<size_t>(larger_capacity, 1 << 16);
    Buffer larger(base::LargeBufferAllocator<char>().allocate(larger_capacity),
                  Free{larger_capacity});
    if (size > 0) std::memcpy(larger.get(), data.get(), size);
    data = std::move(larger);
    capacity = larger_capacity;
  }

  Buffer data{nullptr, Free{0}};
  size_t size = 0;
  size_t capacity = 0;
#if defined(__linux__)
  void* map = nullptr;
  MappingSlot* slot = nullptr;
#endif
};

bool FileBytes::AllowMapping() {
#if defined(__linux__)
  const std::lock_guard<std::mutex> lock(slots_mutex);
  return InstallBusHandler();
#else
  return false;
#endif
}

FileBytes::FileBytes() = default;
FileBytes::FileBytes(FileBytes&&) noexcept = default;
FileBytes& FileBytes::operator=(FileBytes&&) noexcept = default;
FileBytes::~FileBytes() = default;

std::string_view FileBytes::View() const {
  if (!state_) return {};
#if defined(__linux__)
  if (state_->map != nullptr)
    return {static_cast<const char*>(state_->map), state_->size};
#endif
  return {state_->data.get(), state_->size};
}

bool FileBytes::Shortened() const {
#if defined(__linux__)
  return state_ && state_->slot != nullptr &&
         state_->slot->shortened.load(std::memory_order_acquire);
#else
  return false;
#endif
}

bool FileBytes::Mapped() const {
#if defined(__linux__)
  return state_ && state_->map != nullptr;
#else
  return false;
#endif
}

FileBytes FileBytes::Read(const std::string& path, long long limit) {
  FileBytes bytes;
  bytes.state_ = std::make_unique<State>();
  State& state = *bytes.state_;
#if defined(__linux__)
  {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      throw base::Failure(CannotOpenMessage(path, std::strerror(errno)));
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      if (info.st_size > limit) {
        close(fd);
        throw base::Failure(FileTooLargeMessage(
            path, static_cast<long long>(info.st_size), limit));
      }
      const auto size = static_cast<size_t>(info.st_size);
      if (size >= kMapFrom) {
        void* map =
            mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
          const auto begin = reinterpret_cast<uintptr_t>(map);
          state.slot = TakeSlot(begin, begin + size);
          if (state.slot != nullptr) {
            state.map = map;
            state.size = size;
            close(fd);
            return bytes;
          }
          munmap(map, size);
        }
      }
    }
    close(fd);
  }
#endif
#ifdef _WIN32
  std::FILE* f = _wfopen(base::WindowsPath(path).c_str(), L"rb");
#else
  std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
  if (f == nullptr)
    throw base::Failure(CannotOpenMessage(path, std::strerror(errno)));
  // The size first: a file beyond the limit is refused before a byte of it
  // is read, and knowing it saves growing the buffer chunk by chunk.
  size_t expected = 0;
  if (SeekEnd(f)) {
    const long long size = Tell(f);
    if (size > limit) {
      std::fclose(f);
      throw base::Failure(FileTooLargeMessage(path, size, limit));
    }
    if (size > 0) expected = static_cast<size_t>(size);
    std::rewind(f);
  }
  bool ok = false;
  try {
    ok = state.ReadAll(f, expected, path, limit);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  const int error = errno;
  std::fclose(f);
  if (!ok) throw base::Failure(CannotOpenMessage(path, std::strerror(error)));
  return bytes;
}

}  // namespace importer
