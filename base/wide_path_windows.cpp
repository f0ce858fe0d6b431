/*
 * Converts names between UTF-8 and UTF-16 by calling each system function twice, first to measure
 * and then to fill a string of that size. WindowsPath builds on this and falls back to the plain
 * converted name when no absolute path can be had.
 */
#include <windows.h>

#include "base/wide_path.h"

namespace base {

bool FileNamesAreUtf8() { return true; }

std::wstring Utf8ToWide(std::string_view utf8) {
  // The system call fails on a length of zero, so empty text returns early.
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), n);
  }
  return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                        utf8.data(), n, nullptr, nullptr);
  }
  return utf8;
}

std::wstring WindowsPath(std::string_view utf8) {
  std::wstring wide = Utf8ToWide(utf8);
  if (wide.size() < 200 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  // The first call's count includes the terminating null, the second's does not, so n >=
  // full.size() means the path outgrew the buffer in between.
  if (n == 0 || n >= full.size()) return wide;
  full.resize(n);
  // A share such as \\server\dir becomes \\?\UNC\server\dir, its own two backslashes dropped.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace base
