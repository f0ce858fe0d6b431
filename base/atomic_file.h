#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_error.h"

namespace base {

// What stopped a save; the caller words it.
struct SaveError {
  enum class Kind {
    kNone,
    kCannotCreate,    // the file could not be made or put in place: `error`
    kNotRegularFile,  // the path names a device, a pipe or the like
    kWriteFailed,     // its bytes could not be written or forced to disk
  };
  Kind kind = Kind::kNone;
  SystemError error;

  explicit operator bool() const { return kind != Kind::kNone; }
};

// A file replaced atomically and durably: the bytes go to a temporary file
// of its own beside `path` (a symbolic link's target, so the link stays),
// are forced to disk, and the temporary file is renamed over the target;
// the folder's entry is then forced to disk too where the system can (on
// Windows the rename writes through instead). After a crash the folder
// holds the old file or the new one, whole. A new file gets the
// permissions of any new file; a replaced one keeps its own. A file
// dropped uncommitted, or whose Write or Commit failed, leaves `path` as it
// was and no temporary file behind; once one failed, every later call
// fails as kWriteFailed.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends `bytes` (the temporary file is made at the first call).
  SaveError Write(std::string_view bytes);
  // Has the system begin writing what was written so far to the disk, so
  // that a Commit made a little later waits less; no promise of its own.
  void StartWriteback();
  // Puts the file in place of `path`: its bytes forced to disk first unless
  // `bytes_synced` (SyncFileSystem did it since the last Write), the
  // folder's entry after the rename when `sync_folder`.
  SaveError Commit(bool bytes_synced, bool sync_folder);
  // Whether the temporary file lies on the file system that holds
  // `folder` (a symbolic link may lead elsewhere).
  bool OnFileSystemOf(const std::string& folder) const;
  // Drops what was written; `path` stays as it was.
  void Discard() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// An AtomicFile of `parts`, written one after another.
SaveError SaveFile(const std::string& path,
                   const std::vector<std::string_view>& parts,
                   bool sync_folder);

// Forces everything written to the file system that holds `folder` to
// disk at once (one wait instead of one for each file). False when the
// system has no such call or it failed.
bool SyncFileSystem(const std::string& folder);

// Forces the entries of `folder` (its renames and removals) to disk; does
// nothing where the system cannot.
void SyncFolder(const std::string& folder);

}  // namespace base
