/*
 * Encodes document lines as GBK and saves bytes to files, turning each base::SaveError that
 * reports a failure into a base::Failure with a message for the user. SavedFileParts encodes runs
 * of lines in parallel, and its parts in order are the file's content; they can be written as they
 * are or joined by SavedFileBytes. The WriteFileAtomic overloads end in one call of
 * base::SaveFile, while AtomicFileWriter takes bytes piece by piece through Write and ends with a
 * commit.
 */
#include "conversion/saved_file.h"

#include <algorithm>

#include "base/failure.h"
#include "base/huge_pages.h"
#include "base/workers.h"
#include "conversion/texts.h"
#include "text/gbk.h"

namespace conversion {
namespace {

// Documents of fewer lines are encoded on the calling thread alone.
constexpr size_t kLinesPerThread = 4096;

// The text must hold two "%s", the path's first. Filling the first and then searching from the end
// finds the right one even if the path itself contains "%s".
[[noreturn]] void ThrowCannotCreate(const std::string& path,
                                    const std::string& reason) {
  std::string message(kCannotCreateFile);
  message.replace(message.find("%s"), 2, path);
  message.replace(message.rfind("%s"), 2, reason);
  throw base::Failure(message);
}

// The failure the user sees for what stopped a save of `path`, if anything.
void ThrowIfFailed(const std::string& path, const base::SaveError& error) {
  // ThrowCannotCreate does not return, so its cases need no break; only kWriteFailed goes on to
  // the code below.
  switch (error.kind) {
    case base::SaveError::Kind::kNone:
      return;
    case base::SaveError::Kind::kCannotCreate:
      ThrowCannotCreate(path, base::ErrorReason(error.error));
    case base::SaveError::Kind::kNotRegularFile:
      ThrowCannotCreate(path, std::string(kNotRegularFile));
    case base::SaveError::Kind::kWriteFailed:
      break;
  }
  // What a write that fell short says: the fixed text, then why and where.
  std::string detail(kStreamWriteErrorDetail);
  // Here the reason comes before the path, the reverse of kCannotCreateFile.
  detail.replace(detail.find("%s"), 2, base::ErrorReason(error.error));
  detail.replace(detail.rfind("%s"), 2, path);
  throw base::Failure(std::string(kStreamWriteError) + detail);
}

}  // namespace

void AppendSavedLine(std::string& out, std::string_view line) {
  text::AppendGbkForXml(out, line);
  out += "\r\n";
}

std::vector<std::string> SavedFileParts(const std::vector<std::string>& lines) {
  // GBK never takes more bytes than UTF-8, except for the references of
  // characters it lacks, which are rare.
  auto encode = [&lines](size_t first, size_t last, std::string& out) {
    // The 2 is for the CR LF of each line. This is an estimate, not a limit: the string still
    // grows if references take more.
    size_t total = 0;
    for (size_t i = first; i < last; ++i) total += lines[i].size() + 2;
    out.reserve(total);
    // Has to follow reserve, which allocates the buffer being advised on.
    base::AdviseHugePages(out.data(), out.capacity());
    for (size_t i = first; i < last; ++i) AppendSavedLine(out, lines[i]);
  };
  // The division rounds down, so 8191 lines give one part and 8192 give two if there are workers
  // enough. No lines still give one, empty, part. std::clamp needs WorkerCount() to be at least 1.
  const size_t threads = std::clamp<size_t>(lines.size() / kLinesPerThread, 1,
                                            base::WorkerCount());
  std::vector<std::string> parts(threads);
  // Each run ends where the next begins, so no line is lost or doubled: 10001 lines on two threads
  // split into 0 to 5000 and 5000 to 10001, ends excluded. Each task fills only its own string in
  // the presized vector, so no lock is needed.
  base::ForEach(threads, [&](size_t t) {
    encode(lines.size() * t / threads, lines.size() * (t + 1) / threads,
           parts[t]);
  });
  return parts;
}

std::string SavedFileBytes(const std::vector<std::string>& lines) {
  std::vector<std::string> parts = SavedFileParts(lines);
  // A single part is moved out rather than copied.
  if (parts.size() == 1) return std::move(parts[0]);
  size_t total = 0;
  for (const std::string& part : parts) total += part.size();
  std::string bytes;
  bytes.reserve(total);
  for (const std::string& part : parts) bytes += part;
  return bytes;
}

// Only the name's tail is lowered, and only in A to Z, so `suffix` must be given in lower case.
// "a.XML" with ".xml" stays as it is; a name shorter than the suffix gets it appended.
std::string WithSuffix(std::string_view chosen, std::string_view suffix) {
  std::string name(chosen);
  bool has_suffix = name.size() >= suffix.size();
  if (has_suffix) {
    const std::string_view tail =
        std::string_view(name).substr(name.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
      const char c = static_cast<char>(
          tail[i] >= 'A' && tail[i] <= 'Z' ? tail[i] - 'A' + 'a' : tail[i]);
      if (c != suffix[i]) has_suffix = false;
    }
  }
  if (!has_suffix) name += suffix;
  return name;
}

std::string WithXmlSuffix(std::string_view chosen) {
  return WithSuffix(chosen, ".xml");
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  WriteFileAtomic(path, std::vector<std::string_view>{bytes});
}

void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string>& parts) {
  // The views borrow from `parts`, which outlives the call; no bytes are copied here.
  WriteFileAtomic(path,
                  std::vector<std::string_view>(parts.begin(), parts.end()));
}

void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts) {
  WriteFileAtomic(path, parts, FolderSync::kEach);
}

void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts,
                     FolderSync folder_sync) {
  ThrowIfFailed(path,
                base::SaveFile(path, parts, folder_sync == FolderSync::kEach));
}

// The parameter has been moved from, so file_ is built from the member; path_ must be declared
// before file_.
AtomicFileWriter::AtomicFileWriter(std::string path)
    : path_(std::move(path)), file_(path_) {}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::Write(std::string_view bytes) {
  ThrowIfFailed(path_, file_.Write(bytes));
}

void AtomicFileWriter::StartWriteback() { file_.StartWriteback(); }

void AtomicFileWriter::Commit(FolderSync folder_sync) {
  ThrowIfFailed(path_, file_.Commit(false, folder_sync == FolderSync::kEach));
}

// Takes no FolderSync and passes false for the folder, unlike Commit with kEach.
void AtomicFileWriter::CommitSynced() {
  ThrowIfFailed(path_, file_.Commit(true, false));
}

bool AtomicFileWriter::OnFileSystemOf(const std::string& folder) const {
  return file_.OnFileSystemOf(folder);
}

// Reports failure by its result instead of throwing, so the caller has to check it.
bool SyncFileSystem(const std::string& folder) {
  return base::SyncFileSystem(folder);
}

void SyncFolder(const std::string& folder) { base::SyncFolder(folder); }

}  // namespace conversion
