#include "conversion/saved_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conversion/texts.h"
#include "text/failure.h"
#include "text/gbk.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace conversion {
namespace {

// The system's reason without trailing blanks, line breaks and full stops.
std::string Reason(int error) {
  std::string reason = std::strerror(error);
  while (!reason.empty() &&
         (static_cast<unsigned char>(reason.back()) <= 32 || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

[[noreturn]] void ThrowCannotCreate(const std::string& path,
                                    const std::string& reason) {
  std::string message(kCannotCreateFile);
  message.replace(message.find("%s"), 2, path);
  message.replace(message.rfind("%s"), 2, reason);
  throw text::Failure(message);
}

[[noreturn]] void ThrowCannotCreate(const std::string& path, int error) {
  ThrowCannotCreate(path, Reason(error));
}

#ifndef _WIN32
// Permissions for the new file: those of the file it replaces, or what a
// newly created file would get.
mode_t TargetMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}
#endif

}  // namespace

std::string SavedFileBytes(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 2;
  // GBK never takes more bytes than UTF-8, except for the references of
  // characters it lacks, which are rare.
  std::string bytes;
  bytes.reserve(total);
  for (const std::string& line : lines) {
    text::AppendGbkForXml(bytes, line);
    bytes += "\r\n";
  }
  return bytes;
}

std::string WithXmlSuffix(std::string_view chosen) {
  std::string name(chosen);
  bool has_suffix = name.size() >= 4;
  if (has_suffix) {
    const std::string_view tail = std::string_view(name).substr(name.size() - 4);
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

#ifdef _WIN32
void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  const int wide_len =
      MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wpath(static_cast<size_t>(wide_len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wpath.data(), wide_len);
  wpath.resize(wcslen(wpath.c_str()));
  const std::wstring temp = wpath + L".tmp~";
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowCannotCreate(path, EACCES);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size() && ok) {
    DWORD wrote = 0;
    const DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 30));
    ok = WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) && wrote > 0;
    done += wrote;
  }
  ok = ok && FlushFileBuffers(h);
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(temp.c_str());
    throw text::Failure(std::string(kStreamWriteError));
  }
  if (!MoveFileExW(temp.c_str(), wpath.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temp.c_str());
    ThrowCannotCreate(path, EACCES);
  }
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
    ThrowCannotCreate(path, S_ISDIR(st.st_mode) ? Reason(EISDIR)
                                                : std::string("Not a regular file"));
  }
  return target;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  const std::string target = ResolveTarget(path);
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) ThrowCannotCreate(path, errno);
  ::fchmod(fd, TargetMode(target));
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    throw text::Failure(std::string(kStreamWriteError));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    ThrowCannotCreate(path, error);
  }
}
#endif

}  // namespace conversion
