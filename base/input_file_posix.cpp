#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "base/input_file.h"

namespace base {
namespace {

#if defined(__linux__)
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

}  // namespace

bool AllowFileMapping() {
#if defined(__linux__)
  const std::lock_guard<std::mutex> lock(slots_mutex);
  return InstallBusHandler();
#else
  return false;
#endif
}

struct FileMapping::State {
  ~State() {
#if defined(__linux__)
    if (slot != nullptr) GiveBackSlot(slot);
#endif
    munmap(map, size);
  }

  void* map = nullptr;
  size_t size = 0;
#if defined(__linux__)
  MappingSlot* slot = nullptr;
#endif
};

FileMapping::FileMapping() = default;
FileMapping::FileMapping(FileMapping&&) noexcept = default;
FileMapping& FileMapping::operator=(FileMapping&&) noexcept = default;
FileMapping::~FileMapping() = default;

std::string_view FileMapping::View() const {
  if (!state_) return {};
  return {static_cast<const char*>(state_->map), state_->size};
}

bool FileMapping::Shortened() const {
#if defined(__linux__)
  return state_ && state_->slot != nullptr &&
         state_->slot->shortened.load(std::memory_order_acquire);
#else
  return false;
#endif
}

void FileMapping::Populate() const {
#if defined(__linux__) && defined(MADV_POPULATE_READ)
  // Where the system lacks it, the pages come in as they are read.
  if (state_) madvise(state_->map, state_->size, MADV_POPULATE_READ);
#endif
}

void FileMapping::Release(size_t offset, size_t length) const {
  if (!state_ || offset >= state_->size) return;
  length = std::min(length, state_->size - offset);
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto step = static_cast<uintptr_t>(page);
  const auto map = reinterpret_cast<uintptr_t>(state_->map);
  // Pages wholly inside the range only: the bytes beside it stay.
  const uintptr_t begin = (map + offset + step - 1) & ~(step - 1);
  const uintptr_t end = (map + offset + length) & ~(step - 1);
  if (end <= begin) return;
  // A read-only mapping of the file: its pages are the file's, and a read
  // from them later faults them in again.
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

struct InputFile::State {
  ~State() { close(fd); }

  int fd = -1;
  long long size = -1;
};

InputFile::InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;
InputFile::~InputFile() = default;

namespace {

// What a file's mode says it is.
PathKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kRegular;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::kDevice;
  return PathKind::kPipe;
}

}  // namespace

InputFile InputFile::Open(const std::string& path, PathInfo& refused) {
  InputFile file;
  // Told by name first: a device is never opened (opening one may act).
  refused = KindOfPath(path);
  if (refused.kind != PathKind::kRegular) return file;
  // Whatever is there by now: a pipe put in the file's place opens without
  // waiting for a writer, and the kind of what was opened decides.
  const int fd =
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    refused = {PathKind::kUnreadable, SystemError::FromErrno()};
    return file;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    refused = {PathKind::kUnreadable, SystemError::FromErrno()};
    close(fd);
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    refused = {KindOfMode(info.st_mode), {}};
    close(fd);
    return file;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.state_ = std::make_unique<State>();
  file.state_->fd = fd;
  file.state_->size = static_cast<long long>(info.st_size);
  return file;
}

long long InputFile::Size() const { return state_ ? state_->size : -1; }

long long InputFile::Read(char* to, size_t n, SystemError& error) {
  for (;;) {
    const ssize_t got = read(state_->fd, to, n);
    if (got >= 0) return static_cast<long long>(got);
    if (errno == EINTR) continue;
    error = SystemError::FromErrno();
    return -1;
  }
}

FileMapping InputFile::Map(size_t size, MapPages pages) const {
  FileMapping mapping;
#if defined(__linux__)
  if (!IsOpen() || size == 0) return mapping;
  const int populate = pages == MapPages::kAtOnce ? MAP_POPULATE : 0;
  void* map =
      mmap(nullptr, size, PROT_READ, MAP_PRIVATE | populate, state_->fd, 0);
  if (map == MAP_FAILED) return mapping;
  const auto begin = reinterpret_cast<uintptr_t>(map);
  MappingSlot* slot = TakeSlot(begin, begin + size);
  if (slot == nullptr) {
    munmap(map, size);
    return mapping;
  }
  mapping.state_ = std::make_unique<FileMapping::State>();
  mapping.state_->map = map;
  mapping.state_->size = size;
  mapping.state_->slot = slot;
#else
  (void)size;
  (void)pages;
#endif
  return mapping;
}

}  // namespace base
