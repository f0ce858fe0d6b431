#include "conversion/saved_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "base/failure.h"
#include "base/huge_pages.h"
#include "base/workers.h"
#include "conversion/texts.h"
#include "text/gbk.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <atomic>

#include "base/windows_path.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace conversion {
namespace {

// Documents of fewer lines are encoded on the calling thread alone.
constexpr size_t kLinesPerThread = 4096;

// The system's reason without trailing blanks, line breaks and full stops.
std::string Reason(int error) {
  std::string reason = std::strerror(error);
  while (!reason.empty() && (static_cast<unsigned char>(reason.back()) <= 32 ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

[[noreturn]] void ThrowCannotCreate(const std::string& path,
                                    const std::string& reason) {
  std::string message(kCannotCreateFile);
  message.replace(message.find("%s"), 2, path);
  message.replace(message.rfind("%s"), 2, reason);
  throw base::Failure(message);
}

[[noreturn]] void ThrowCannotCreate(const std::string& path, int error) {
  ThrowCannotCreate(path, Reason(error));
}

// Writing to the file for `path` fell short, for `reason`.
[[noreturn]] void ThrowWriteError(const std::string& path,
                                  const std::string& reason) {
  std::string detail(kStreamWriteErrorDetail);
  detail.replace(detail.find("%s"), 2, reason);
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
    size_t total = 0;
    for (size_t i = first; i < last; ++i) total += lines[i].size() + 2;
    out.reserve(total);
    base::AdviseHugePages(out.data(), out.capacity());
    for (size_t i = first; i < last; ++i) AppendSavedLine(out, lines[i]);
  };
  const size_t threads = std::clamp<size_t>(lines.size() / kLinesPerThread, 1,
                                            base::WorkerCount());
  std::vector<std::string> parts(threads);
  base::ForEach(threads, [&](size_t t) {
    encode(lines.size() * t / threads, lines.size() * (t + 1) / threads,
           parts[t]);
  });
  return parts;
}

std::string SavedFileBytes(const std::vector<std::string>& lines) {
  std::vector<std::string> parts = SavedFileParts(lines);
  if (parts.size() == 1) return std::move(parts[0]);
  size_t total = 0;
  for (const std::string& part : parts) total += part.size();
  std::string bytes;
  bytes.reserve(total);
  for (const std::string& part : parts) bytes += part;
  return bytes;
}

std::string WithXmlSuffix(std::string_view chosen) {
  std::string name(chosen);
  bool has_suffix = name.size() >= 4;
  if (has_suffix) {
    const std::string_view tail =
        std::string_view(name).substr(name.size() - 4);
    static constexpr std::string_view kLower = ".xml";
    for (size_t i = 0; i < 4; ++i) {
      const char c = static_cast<char>(
          tail[i] >= 'A' && tail[i] <= 'Z' ? tail[i] - 'A' + 'a' : tail[i]);
      if (c != kLower[i]) has_suffix = false;
    }
  }
  if (!has_suffix) name += ".xml";
  return name;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  WriteFileAtomic(path, std::vector<std::string_view>{bytes});
}

void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string>& parts) {
  WriteFileAtomic(path,
                  std::vector<std::string_view>(parts.begin(), parts.end()));
}

#ifdef _WIN32
namespace {

// Windows' reason for `error`: the C library's text where Windows' error has
// a POSIX counterpart, so the messages read as on Linux; otherwise the
// system's own text, in the system's language.
std::string WindowsReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Reason(ENOENT);
    case ERROR_ACCESS_DENIED:
      return Reason(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Reason(ENOSPC);
    case ERROR_DIRECTORY:
      return Reason(ENOTDIR);
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = n > 0 ? base::WideToUtf8(std::wstring_view(text, n))
                             : "Windows error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  // Without trailing blanks, line breaks and full stops (also "。").
  for (;;) {
    if (!reason.empty() && (static_cast<unsigned char>(reason.back()) <= 32 ||
                            reason.back() == '.')) {
      reason.pop_back();
    } else if (reason.size() >= 3 &&
               reason.compare(reason.size() - 3, 3, "\xE3\x80\x82") == 0) {
      reason.resize(reason.size() - 3);
    } else {
      break;
    }
  }
  return reason;
}

// The file a save replaces: the target of a symbolic link, so the link
// stays as on Linux; only a file on disk or a new name, never a folder or a
// device.
std::wstring ResolveWindowsTarget(const std::string& path,
                                  const std::wstring& wide) {
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return wide;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) ThrowCannotCreate(path, EISDIR);
  HANDLE h = CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return wide;
  std::wstring target = wide;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    ThrowCannotCreate(path, std::string("Not a regular file"));
  }
  {
    const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, 0);
    if (n > 0) {
      std::wstring final_path(n, L'\0');
      const DWORD got = GetFinalPathNameByHandleW(h, final_path.data(), n, 0);
      if (got > 0 && got < n) {
        final_path.resize(got);
        target = final_path;
      }
    }
  }
  CloseHandle(h);
  return target;
}

// Windows says "path not found" also where a folder of the path is a file;
// Linux says "Not a directory" there, and so does this.
DWORD WithNotADirectory(const std::wstring& path, DWORD error) {
  if (error != ERROR_PATH_NOT_FOUND && error != ERROR_DIRECTORY) return error;
  std::wstring folder = path;
  for (;;) {
    const size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash == 0) return error;
    folder.resize(slash);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? error : ERROR_DIRECTORY;
  }
}

}  // namespace

void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts, FolderSync) {
  WriteFileAtomic(path, parts);
}

void SyncFolder(const std::string&) {}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {}
AtomicFileWriter::~AtomicFileWriter() = default;
void AtomicFileWriter::Write(std::string_view bytes) {
  held_.emplace_back(bytes);
}
void AtomicFileWriter::StartWriteback() {}
void AtomicFileWriter::CommitSynced() { Commit(FolderSync::kCaller); }
bool AtomicFileWriter::OnFileSystemOf(const std::string&) const {
  return false;
}
bool SyncFileSystem(const std::string&) { return false; }
void AtomicFileWriter::Commit(FolderSync) {
  WriteFileAtomic(path_, held_);
  held_.clear();
}
void AtomicFileWriter::Discard() noexcept { held_.clear(); }

void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts) {
  const std::wstring target =
      ResolveWindowsTarget(path, base::WindowsPath(path));
  // A name of this process and this save: two saves never share one.
  static std::atomic<unsigned> saves{0};
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring temp;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(saves.fetch_add(1)) + L".tmp~";
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    ThrowCannotCreate(path,
                      WindowsReason(WithNotADirectory(target, GetLastError())));
  }
  bool ok = true;
  for (const std::string_view bytes : parts) {
    size_t done = 0;
    while (done < bytes.size() && ok) {
      DWORD wrote = 0;
      const DWORD chunk =
          static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 30));
      ok = WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) &&
           wrote > 0;
      done += wrote;
    }
  }
  ok = ok && FlushFileBuffers(h);
  const DWORD write_error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(temp.c_str());
    ThrowWriteError(path,
                    WindowsReason(write_error == ERROR_SUCCESS ? ERROR_DISK_FULL
                                                               : write_error));
  }
  // While another program (or another save) has the file open for a moment,
  // Windows refuses to replace it: a few tries over about half a second.
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 60; ++attempt) {
    if (MoveFileExW(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return;
    }
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
        error != ERROR_LOCK_VIOLATION) {
      break;
    }
    Sleep(attempt < 10 ? 1 : 10);
  }
  DeleteFileW(temp.c_str());
  ThrowCannotCreate(path, WindowsReason(error));
}
#else
// The file to replace: a symbolic link's target, so the link stays; only a
// regular file or a new name may be replaced, never a folder or a device.
std::string ResolveTarget(const std::string& path) {
  std::string target = path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real != nullptr) {
    target = real;
    std::free(real);
  }
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    ThrowCannotCreate(path, S_ISDIR(st.st_mode)
                                ? Reason(EISDIR)
                                : std::string("Not a regular file"));
  }
  return target;
}

// The steps of a durable save on POSIX systems, in one place: a temporary
// file of its own beside the target, its bytes forced to disk, the rename
// over the target, and the folder's entry forced to disk as well, so that
// after a crash the folder holds the old file or the new one, whole.

// A name beside `target` that no other save uses at the same time.
std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned> saves{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return target + "." + std::to_string(::getpid()) + "-" +
         std::to_string(saves++) + "-" +
         std::to_string(static_cast<unsigned long long>(now) % 1000000007) +
         ".tmp";
}

// Opens a new temporary file for `target`, its name in `temp`. A new file
// gets the permissions every new file gets (0666 less the umask, which
// open applies); a file replacing another keeps that one's permissions.
int CreateTemporary(const std::string& target, std::string& temp) {
  struct stat st;
  const bool replacing = ::stat(target.c_str(), &st) == 0;
  for (;;) {
    temp = TemporaryName(target);
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd >= 0 && replacing) ::fchmod(fd, st.st_mode & 07777);
    return fd;
  }
}

// Writes `parts` to `fd` and forces them to disk: 0, or the error.
int WriteAndSync(int fd, const std::vector<std::string_view>& parts) {
  for (const std::string_view bytes : parts) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : ENOSPC;
      done += static_cast<size_t>(n);
    }
  }
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Forces the folder's entry of `target` to disk, so that the rename
// survives a crash. The new file is in place whatever this gives: a file
// system that cannot sync a folder commits the rename its own way.
void SyncFolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  SyncFolder(slash == std::string::npos ? "."
             : slash == 0               ? "/"
                                        : target.substr(0, slash));
}

void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts) {
  WriteFileAtomic(path, parts, FolderSync::kEach);
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  fd_ = -1;
  temp_.clear();
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) {
    if (broken_) {
      if (write_error_ != 0) ThrowWriteError(path_, Reason(write_error_));
      throw base::Failure(std::string(kStreamWriteError));
    }
    target_ = ResolveTarget(path_);
    fd_ = CreateTemporary(target_, temp_);
    if (fd_ < 0) {
      const int error = errno;
      temp_.clear();
      ThrowCannotCreate(path_, error);
    }
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_error_ = n < 0 ? errno : ENOSPC;
      Discard();
      broken_ = true;
      ThrowWriteError(path_, Reason(write_error_));
    }
    done += static_cast<size_t>(n);
  }
}

void AtomicFileWriter::StartWriteback() {
#if defined(__linux__)
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool SyncFileSystem(const std::string& folder) {
#if defined(__linux__)
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
#else
  (void)folder;
  return false;
#endif
}

void AtomicFileWriter::CommitSynced() {
  // A file not yet made has nothing synced.
  Finish(fd_ < 0, FolderSync::kCaller);
}

bool AtomicFileWriter::OnFileSystemOf(const std::string& folder) const {
  struct stat file, place;
  return fd_ >= 0 && ::fstat(fd_, &file) == 0 &&
         ::stat(folder.c_str(), &place) == 0 && file.st_dev == place.st_dev;
}

void AtomicFileWriter::Commit(FolderSync folder_sync) {
  Finish(true, folder_sync);
}

void AtomicFileWriter::Finish(bool sync, FolderSync folder_sync) {
  if (fd_ < 0) Write({});
  broken_ = true;  // committed or failed: nothing more to write
  int error = sync ? WriteAndSync(fd_, {}) : 0;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    Discard();
    ThrowWriteError(path_, Reason(error));
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = errno;
    Discard();
    ThrowCannotCreate(path_, error);
  }
  temp_.clear();
  if (folder_sync == FolderSync::kEach) SyncFolderOf(target_);
}

void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts,
                     FolderSync folder_sync) {
  AtomicFileWriter writer(path);
  for (const std::string_view bytes : parts) writer.Write(bytes);
  writer.Commit(folder_sync);
}
#endif

}  // namespace conversion
