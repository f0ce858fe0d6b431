#pragma once

#include <string>
#include <string_view>

namespace base {

// Whether the file names the program hands to the functions below its
// shells are UTF-8 (on Windows, where base turns them into the UTF-16 the
// system takes) rather than the system's own file name bytes (POSIX
// systems, which take the bytes as they are).
bool FileNamesAreUtf8();

#ifdef _WIN32
// Windows' file functions take names as UTF-16, through these.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// A file name as CreateFileW and _wfopen take it. Names near or past the
// classic limit of 260 characters are made absolute and given the \\?\ form,
// which has no such limit; shorter ones stay as they are.
std::wstring WindowsPath(std::string_view utf8);
#endif

}  // namespace base
