/*
 * Brings the two numberings of Windows, errno and GetLastError, to one set of kinds and texts. A C
 * library error is used as it is, while a system error is matched to an errno where
 * PosixCounterpart knows one. Only a system error without a counterpart has its text asked from
 * Windows and converted to UTF-8. Texts are trimmed at the end, and a number stands in when
 * nothing is left.
 */
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/system_error.h"
#include "base/wide_path.h"

namespace base {
namespace {

// Without trailing blanks, line breaks and full stops (also "。").
void TrimEnd(std::string& text) {
  // Loops because endings can follow one another: "x。\r\n" loses the line break first, then the
  // three bytes of "。", and ends as "x".
  for (;;) {
    if (!text.empty() &&
        (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.')) {
      text.pop_back();
    } else if (text.size() >= 3 &&
               text.compare(text.size() - 3, 3, "\xE3\x80\x82") == 0) {
      text.resize(text.size() - 3);
    } else {
      return;
    }
  }
}

std::string CLibraryText(int code) {
  std::string text = std::strerror(code);
  TrimEnd(text);
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

// The errno a Windows error reads as, so that messages read as on Linux;
// 0 when it has none.
int PosixCounterpart(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      // 0 is no error number in errno, so KindOfErrno makes it kOther and SystemText can take it
      // as "no counterpart".
      return 0;
  }
}

}  // namespace

SystemError SystemError::FromErrno() { return FromErrno(errno); }

SystemError SystemError::Last() {
  return FromSystem(static_cast<int>(GetLastError()));
}

ErrorKind KindOf(SystemError error) {
  int code = error.code();
  if (!error.from_c_library()) {
    // These two have no entry in PosixCounterpart, so their kind is set here, while SystemText
    // still gives Windows' own words for them.
    switch (static_cast<DWORD>(code)) {
      case ERROR_WRITE_PROTECT:
        return ErrorKind::kReadOnlyFileSystem;
      case ERROR_FILENAME_EXCED_RANGE:
        return ErrorKind::kNameTooLong;
      default:
        code = PosixCounterpart(static_cast<DWORD>(code));
        break;
    }
  }
  return KindOfErrno(code);
}

std::string SystemText(SystemError error) {
  if (error.from_c_library()) return CLibraryText(error.code());
  const auto code = static_cast<DWORD>(error.code());
  if (const int posix = PosixCounterpart(code); posix != 0) {
    return CLibraryText(posix);
  }
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call write a buffer's address into this pointer,
  // hence the cast below; the buffer must be released with LocalFree.
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The text is copied out before the buffer is freed; n counts its characters without the closing
  // null.
  std::string reason = n > 0 ? WideToUtf8(std::wstring_view(text, n))
                             : "Windows error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  TrimEnd(reason);
  // A message of nothing but blanks and stops is empty after the trim, and the number replaces it.
  if (reason.empty()) reason = "Windows error " + std::to_string(code);
  return reason;
}

}  // namespace base
