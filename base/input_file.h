#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/path_kind.h"
#include "base/system_error.h"

namespace base {

// Lets InputFile::Map map files from now on. A program's main calls it
// once at start: on Linux it installs the process's SIGBUS handler, which
// acts on faults inside these mappings only and passes any other on as
// before. False when files are not mapped here (other systems, or the
// handler refused); Map then maps nothing.
bool AllowFileMapping();

// The bytes of a mapped file, for as long as the object lives. A file that
// another program shortens while it is mapped does not end the process: the
// pages past its new end read as zeros from then on, and Shortened() says
// so, so that the caller reports the file instead of what it made of them.
class FileMapping {
 public:
  FileMapping();
  FileMapping(FileMapping&&) noexcept;
  FileMapping& operator=(FileMapping&&) noexcept;
  ~FileMapping();

  explicit operator bool() const { return state_ != nullptr; }
  std::string_view View() const;
  // True once a read found the file shortened while it was mapped.
  bool Shortened() const;
  // Reads the pages of the whole mapping in now, which spares a reader
  // that goes over them all a fault for each. A mapping made with
  // MapPages::kAsRead takes them only as they are read.
  void Populate() const;
  // Gives back the pages wholly inside [offset, offset + length), bytes a
  // reader has passed: the mapping then holds no more of the file than is
  // still ahead. A read from them later reads them from the file again.
  void Release(size_t offset, size_t length) const;

 private:
  friend class InputFile;
  struct State;
  std::unique_ptr<State> state_;
};

// When a mapping's pages are read in: all at once, or as they are read.
enum class MapPages { kAtOnce, kAsRead };

// A file open for reading, closed with the object.
class InputFile {
 public:
  // Files from this size on are worth mapping; smaller ones cost less to
  // read than the mapping's own calls.
  static constexpr size_t kMapFrom = size_t{64} << 10;

  // Opens the regular file `path` names (the program's file name, see
  // FileNamesAreUtf8; a symbolic link's target). Anything else is refused
  // at once, without a read or a wait: a folder, a pipe whose other end may
  // never come, a device that never ends. On failure the object is closed
  // and `refused` says what the path names; for kMissing and kUnreadable
  // (which also stands for a file the system would not open) its error
  // says why.
  static InputFile Open(const std::string& path, PathInfo& refused);

  InputFile();
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) noexcept;
  ~InputFile();

  bool IsOpen() const { return state_ != nullptr; }
  // The file's length when it was opened. The read position stays at the
  // start.
  long long Size() const;
  // Reads up to `n` bytes into `to`: the count read, 0 at the end, -1 on
  // an error (then in `error`).
  long long Read(char* to, size_t n, SystemError& error);
  // The first `size` bytes of the file mapped, or an empty mapping when
  // mapping is not allowed (AllowFileMapping), not possible here or
  // failed: read the file then.
  FileMapping Map(size_t size, MapPages pages = MapPages::kAtOnce) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace base
