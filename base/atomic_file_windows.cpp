#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "base/atomic_file.h"
#include "base/temporary_files.h"
#include "base/wide_path.h"

// Windows replaces a file with MoveFileExW, which writes through: the
// folder needs no sync of its own. The bytes are held until Commit, which
// writes the file whole.

namespace base {
namespace {

SaveError CannotCreate(DWORD error) {
  return {SaveError::Kind::kCannotCreate,
          SystemError::FromSystem(static_cast<int>(error))};
}

// The file a save replaces: the target of a symbolic link, so the link
// stays as on Linux; only a file on disk or a new name, never a folder or a
// device.
SaveError ResolveTarget(const std::wstring& wide, std::wstring& target) {
  target = wide;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return {SaveError::Kind::kCannotCreate, SystemError::FromErrno(EISDIR)};
  }
  HANDLE h = CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return {SaveError::Kind::kNotRegularFile, {}};
  }
  const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, 0);
  if (n > 0) {
    std::wstring final_path(n, L'\0');
    const DWORD got = GetFinalPathNameByHandleW(h, final_path.data(), n, 0);
    if (got > 0 && got < n) {
      final_path.resize(got);
      target = final_path;
    }
  }
  CloseHandle(h);
  return {};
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

struct AtomicFile::State {
  std::string path;
  std::vector<std::string> held;  // written whole by Commit
  bool broken = false;
};

AtomicFile::AtomicFile(std::string path) : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
}

AtomicFile::~AtomicFile() = default;

void AtomicFile::Discard() noexcept { state_->held.clear(); }

SaveError AtomicFile::Write(std::string_view bytes) {
  if (state_->broken) return {SaveError::Kind::kWriteFailed, {}};
  state_->held.emplace_back(bytes);
  return {};
}

void AtomicFile::StartWriteback() {}

bool AtomicFile::OnFileSystemOf(const std::string&) const { return false; }

SaveError AtomicFile::Commit(bool, bool) {
  state_->broken = true;
  const SaveError error = SaveFile(
      state_->path,
      std::vector<std::string_view>(state_->held.begin(), state_->held.end()),
      true);
  state_->held.clear();
  return error;
}

SaveError SaveFile(const std::string& path,
                   const std::vector<std::string_view>& parts, bool) {
  std::wstring target;
  if (const SaveError error = ResolveTarget(WindowsPath(path), target)) {
    return error;
  }
  // A name of this process and this save: two saves never share one.
  static std::atomic<unsigned> saves{0};
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring temp;
  // The name is entered before the file is made, so that an interruption
  // never finds it unnamed; the file may be deleted while it is open, which
  // an interruption does.
  TemporaryFileEntry entry;
  DWORD create_error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(saves.fetch_add(1)) + L".tmp~";
    if (!entry.Enter(temp.c_str(), temp.size())) {
      create_error = ERROR_OPERATION_ABORTED;  // the program is ending
      break;
    }
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      create_error = GetLastError();
      entry.Forget();
      if (create_error != ERROR_FILE_EXISTS) break;
    }
  }
  if (h == INVALID_HANDLE_VALUE) {
    return CannotCreate(WithNotADirectory(target, create_error));
  }
  entry.Made();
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
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(temp.c_str());
    return {SaveError::Kind::kWriteFailed, {}};
  }
  // While another program (or another save) has the file open for a moment,
  // Windows refuses to replace it: a few tries over about half a second.
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 60; ++attempt) {
    if (MoveFileExW(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
        error != ERROR_LOCK_VIOLATION) {
      break;
    }
    Sleep(attempt < 10 ? 1 : 10);
  }
  DeleteFileW(temp.c_str());
  return CannotCreate(error);
}

bool SyncFileSystem(const std::string&) { return false; }

void SyncFolder(const std::string&) {}

}  // namespace base
