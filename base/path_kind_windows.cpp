/*
 * Tells what a path names by opening it with no access rights and asking the handle for its type.
 * When the open fails, the error code decides between a link loop, a broken link, a missing name
 * and a path that cannot be read.
 */
#include <windows.h>

#include "base/path_kind.h"
#include "base/wide_path.h"

namespace base {
namespace {

// Besides absent files and folders, this takes in names that cannot lead anywhere, such as a bad
// drive or share.
bool Missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH ||
         error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_NAME ||
         error == ERROR_DIRECTORY;
}

}  // namespace

PathInfo KindOfPath(const std::string& path) {
  const std::wstring wide = WindowsPath(path);
  // Opening with no access asks nothing of a pipe's other end and follows
  // links; a folder opens with backup semantics only.
  HANDLE h = CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved at once, since GetFileAttributesW below may replace the last error.
    const DWORD code = GetLastError();
    const SystemError error = SystemError::FromSystem(static_cast<int>(code));
    if (code == ERROR_CANT_RESOLVE_FILENAME)
      return {PathKind::kLinkLoop, error};
    if (Missing(code)) {
      // A link's own attributes stay when its target is gone.
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return {PathKind::kBrokenLink, error};
      }
      return {PathKind::kMissing, error};
    }
    return {PathKind::kUnreadable, error};
  }
  PathInfo info{PathKind::kRegular, {}};
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION file{};
      // Files and folders on disk share this type, so the attributes tell them apart; if those
      // cannot be had, the kind stays kRegular.
      if (GetFileInformationByHandle(h, &file) &&
          (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        info.kind = PathKind::kFolder;
      }
      break;
    }
    case FILE_TYPE_PIPE:
      info.kind = PathKind::kPipe;
      break;
    default:
      info.kind = PathKind::kDevice;
      break;
  }
  CloseHandle(h);
  return info;
}

}  // namespace base
