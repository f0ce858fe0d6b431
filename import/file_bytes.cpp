#include "import/file_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/failure.h"
#include "base/huge_pages.h"
#include "base/input_file.h"
#include "base/system_error.h"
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

}  // namespace

struct FileBytes::State {
  // Reads from `file` until its end; `expected` is the size the file had.
  // Returns false on a read error, which is then in `error`.
  bool ReadAll(base::InputFile& file, size_t expected, const std::string& path,
               long long limit, base::SystemError& error) {
    // One byte more than expected, so the read that finds the end needs no
    // larger buffer.
    Grow(expected + 1);
    for (;;) {
      if (size == capacity) Grow(capacity * 2);
      const long long n = file.Read(data.get() + size, capacity - size, error);
      if (n < 0) return false;
      size += static_cast<size_t>(n);
      // A file that grew while it was read.
      if (static_cast<long long>(size) > limit) {
        throw base::Failure(
            FileTooLargeMessage(path, static_cast<long long>(size), limit));
      }
      if (n == 0) return true;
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
  base::FileMapping mapping;
  size_t passed = 0;  // the bytes before it given back
};

FileBytes::FileBytes() = default;
FileBytes::FileBytes(FileBytes&&) noexcept = default;
FileBytes& FileBytes::operator=(FileBytes&&) noexcept = default;
FileBytes::~FileBytes() = default;

std::string_view FileBytes::View() const {
  if (!state_) return {};
  if (state_->mapping) return state_->mapping.View();
  return {state_->data.get(), state_->size};
}

bool FileBytes::Shortened() const {
  return state_ && state_->mapping.Shortened();
}

bool FileBytes::Mapped() const {
  return state_ && static_cast<bool>(state_->mapping);
}

void FileBytes::Populate() const {
  if (state_) state_->mapping.Populate();
}

void FileBytes::Passed(size_t end) const {
  if (!state_ || !state_->mapping) return;
  // An end before the last begins another pass over the bytes, from their
  // start: the check of a text file, then its decoding, then its reading.
  if (end < state_->passed) state_->passed = 0;
  if (end == state_->passed) return;
  state_->mapping.Release(state_->passed, end - state_->passed);
  state_->passed = end;
}

FileBytes FileBytes::Read(const std::string& path, long long limit) {
  FileBytes bytes;
  bytes.state_ = std::make_unique<State>();
  State& state = *bytes.state_;
  base::PathInfo refused;
  base::InputFile file = base::InputFile::Open(path, refused);
  if (!file.IsOpen()) throw base::Failure(NotOpenedMessage(path, refused));
  base::SystemError error;
  // The size first: a file beyond the limit is refused before a byte of it
  // is read, and knowing it saves growing the buffer chunk by chunk.
  const long long size = file.Size();
  if (size > limit) throw base::Failure(FileTooLargeMessage(path, size, limit));
  const size_t expected = size > 0 ? static_cast<size_t>(size) : 0;
  // Large files are mapped: their pages come straight from the system's
  // file cache, with nothing to zero or copy. Not where many threads read
  // one input after another, each into buffers it keeps (see
  // base::HeapBuffersScope): mapping and unmapping would make them queue.
  // A very large file is mapped there too, so that a text file's pages can
  // be given back as they are read and a lane keeps within its bound.
  constexpr size_t kMapInLanesFrom = size_t{64} << 20;
  if (expected >= base::InputFile::kMapFrom &&
      (!base::HeapBuffersScope::Active() || expected >= kMapInLanesFrom)) {
    state.mapping = file.Map(expected, base::MapPages::kAsRead);
    if (state.mapping) return bytes;
  }
  if (!state.ReadAll(file, expected, path, limit, error)) {
    throw base::Failure(CannotOpenMessage(path, base::ErrorReason(error)));
  }
  return bytes;
}

}  // namespace importer
