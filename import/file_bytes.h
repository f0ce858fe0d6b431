#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace importer {

// The bytes of a whole file, for as long as the object lives. On Linux a
// regular file of some size is mapped rather than read: its pages come
// straight from the system's file cache, with nothing to zero or copy. A
// file that another program shortens while it is mapped does not end the
// process: the pages past its new end read as zeros from then on, and
// Shortened() says so, so that the caller reports the file instead of what
// it made of the zeros. Elsewhere, for other files, and in a process that
// never called AllowMapping, the bytes are read into one buffer.
class FileBytes {
 public:
  // Throws base::Failure with the message the user sees when the file
  // cannot be opened or read, or is larger than `limit` bytes;
  // std::bad_alloc when memory runs out.
  static FileBytes Read(const std::string& path, long long limit);

  // Lets Read map files from now on. A program calls it once at start: it
  // installs the process's SIGBUS handler, which acts on faults inside
  // these mappings only and passes any other on as before. False when
  // files are not mapped here (other systems, or the handler refused).
  static bool AllowMapping();

  FileBytes();
  FileBytes(FileBytes&&) noexcept;
  FileBytes& operator=(FileBytes&&) noexcept;
  ~FileBytes();

  std::string_view View() const;
  // True when the mapped file was shortened while it was mapped.
  bool Shortened() const;
  // True when the bytes are a mapping of the file.
  bool Mapped() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace importer
