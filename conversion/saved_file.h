#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "conversion/build_xml.h"

namespace conversion {

// The bytes of the saved file: every line in GBK followed by CR LF, no
// byte-order mark (see text::Utf8ToGbkForXml for characters GBK lacks).
std::string SavedFileBytes(const std::vector<std::string>& lines);

// Appends the saved bytes of one line to `out`: its GBK, then CR LF.
void AppendSavedLine(std::string& out, std::string_view line);

// The same bytes in consecutive parts, encoded on several threads when the
// document is large: written one after another they make the file.
std::vector<std::string> SavedFileParts(const std::vector<std::string>& lines);

// `chosen` with `suffix` (lower case, such as ".xml") appended unless it
// already ends in it, letter case ignored.
std::string WithSuffix(std::string_view chosen, std::string_view suffix);

// `chosen` with ".xml" appended unless it already ends in ".xml", letter
// case ignored.
std::string WithXmlSuffix(std::string_view chosen);

// Writes `bytes` to `path` atomically and durably: into a temporary file
// of its own beside it, forced to disk, that then replaces `path`, the
// folder forced to disk too. A new file gets the permissions of any new
// file; a replaced one keeps its own. On failure an existing
// file is left as it was, no temporary file remains, and base::Failure is
// thrown with "Cannot create file ..." or "Stream write error".
void WriteFileAtomic(const std::string& path, std::string_view bytes);
// The same for the bytes of `parts`, one after another.
void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string>& parts);
void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts);

// Whether a save forces its folder's entry to disk itself.
enum class FolderSync {
  kEach,    // every save, as above
  kCaller,  // the caller calls SyncFolder once after many saves to it
};
// WriteFileAtomic whose rename the caller makes durable: the file's bytes
// are on disk before it replaces `path`, so after a crash `path` holds the
// old file or the new one, whole; which one, SyncFolder settles.
void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts,
                     FolderSync folder_sync);
// A save made piece by piece, as WriteFileAtomic makes it whole: the bytes
// go to a temporary file of its own beside `path` as they come (made at the
// first Write), and Commit forces it to disk and puts it in place of
// `path`. A writer dropped uncommitted, or whose Write or Commit threw,
// leaves `path` as it was and no temporary file behind. Write and Commit
// throw base::Failure with the messages of WriteFileAtomic.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view bytes);
  // Has the system begin writing what was written so far to the disk, so
  // that a Commit made a little later waits less; no promise of its own.
  void StartWriteback();
  void Commit(FolderSync folder_sync = FolderSync::kEach);
  // Commit for a file whose bytes SyncFileSystem has forced to disk since
  // the last Write: it is put in place at once; the folder is left to the
  // caller's SyncFolder.
  void CommitSynced();
  // Whether the temporary file lies on the file system that holds
  // `folder` (a symbolic link may lead elsewhere).
  bool OnFileSystemOf(const std::string& folder) const;

 private:
  std::string path_;
  base::AtomicFile file_;
};

// Takes a document's saved parts into `file` while BuildXML makes them, so
// that a large document is not held whole beside its table. What the file
// refused is kept, to be told only if the document stands: a report is
// shown whatever became of the file.
class FileSavedSink : public SavedSink {
 public:
  explicit FileSavedSink(AtomicFileWriter& file) : file_(file) {}
  bool Take(std::string_view part) override {
    try {
      file_.Write(part);
      return true;
    } catch (const std::exception&) {
      failure_ = std::current_exception();
      return false;
    }
  }
  // Rethrows what the file refused, if anything.
  void Check() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  AtomicFileWriter& file_;
  std::exception_ptr failure_;
};

// Forces everything written to the file system that holds `folder` to
// disk at once (one wait instead of one for each file), for many
// AtomicFileWriter saves whose CommitSynced follows. False when the system
// has no such call or it failed: commit each save with Commit then.
bool SyncFileSystem(const std::string& folder);

// Forces the entries of `folder` (its renames and removals) to disk; does
// nothing where the system cannot (where saves write through instead).
void SyncFolder(const std::string& folder);

}  // namespace conversion
