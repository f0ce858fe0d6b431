#pragma once

#include <cstddef>

namespace base {

// A file name as the system's calls take it: UTF-16 on Windows, bytes
// elsewhere.
#if defined(_WIN32)
using NativePathChar = wchar_t;
#else
using NativePathChar = char;
#endif

// The temporary files of the saves under way in this process (AtomicFile's),
// each from just before it is made until it is put in place or removed, so
// that an interrupted program removes them before it ends. The names are
// kept in a fixed table of their own, which RemoveTemporaryFiles reads
// without a lock or an allocation.
//
// An entry for one temporary file, given back when it is destroyed.
class TemporaryFileEntry {
 public:
  TemporaryFileEntry() = default;
  ~TemporaryFileEntry() { Forget(); }
  TemporaryFileEntry(const TemporaryFileEntry&) = delete;
  TemporaryFileEntry& operator=(const TemporaryFileEntry&) = delete;

  // Enters `path` (`length` characters), which the caller is about to
  // make. False once RemoveTemporaryFiles was called: the process is
  // ending, and the file must not be made. A name too long for the table,
  // or one beyond its room, is not entered and only not removed then.
  bool Enter(const NativePathChar* path, size_t length);
  // The file is made (or Forget follows at once: it was not).
  void Made();
  // The file is in place, or removed; Enter may follow for another name.
  void Forget();

 private:
  int slot_ = -1;
};

// Removes every temporary file entered and not forgotten, and refuses new
// entries from then on: for a program about to end. Safe in a signal
// handler and on any thread; waits a moment for a file being made on
// another thread.
void RemoveTemporaryFiles() noexcept;

}  // namespace base
