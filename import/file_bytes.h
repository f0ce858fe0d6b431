#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace importer {

// The bytes of a whole file, for as long as the object lives. A regular
// file of some size is mapped rather than read where base::InputFile maps
// (in a process whose main called base::AllowFileMapping): its pages come
// straight from the system's file cache, with nothing to zero or copy. A
// file that another program shortens while it is mapped does not end the
// process: the pages past its new end read as zeros from then on, and
// Shortened() says so, so that the caller reports the file instead of what
// it made of the zeros. Smaller files are read into one buffer.
class FileBytes {
 public:
  // Reads regular files only (a symbolic link's target): a folder, a pipe
  // or a device is refused at once, before a byte is read. Throws
  // base::Failure with the message the user sees when the path names no
  // regular file, or the file cannot be opened or read, or is larger than
  // `limit` bytes;
  // std::bad_alloc when memory runs out.
  static FileBytes Read(const std::string& path, long long limit);

  FileBytes();
  FileBytes(FileBytes&&) noexcept;
  FileBytes& operator=(FileBytes&&) noexcept;
  ~FileBytes();

  std::string_view View() const;
  // True when the mapped file was shortened while it was mapped.
  bool Shortened() const;
  // True when the bytes are a mapping of the file.
  bool Mapped() const;
  // A mapping takes the file's pages as they are read: a reader that goes
  // over them all calls Populate first, which reads them in at once. One
  // that reads them in order tells Passed where it is instead, and the
  // pages before that are given back (the file is read again should it
  // come back to them); an end before the last one told starts another
  // pass from the start. Both do nothing for bytes that were read.
  void Populate() const;
  void Passed(size_t end) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace importer
