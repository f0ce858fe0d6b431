#include "conversion/saved_file.h"

#include <algorithm>
#include <cerrno>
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
#else
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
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

#if defined(__linux__)
// The mountinfo of this process, or "" when it cannot be read.
std::string ReadMountInfo() {
  std::string text;
  if (std::FILE* f = std::fopen("/proc/self/mountinfo", "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

bool FileSystemOrdersRename(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return conversion::RenameReplacesAfterData(ReadMountInfo(), major(st.st_dev),
                                             minor(st.st_dev));
}
#elif !defined(_WIN32)
bool FileSystemOrdersRename(int) { return false; }
#endif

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

bool RenameReplacesAfterData(std::string_view mountinfo, unsigned major_id,
                             unsigned minor_id) {
  const std::string device =
      std::to_string(major_id) + ":" + std::to_string(minor_id);
  size_t at = 0;
  while (at < mountinfo.size()) {
    size_t end = mountinfo.find('\n', at);
    if (end == std::string_view::npos) end = mountinfo.size();
    const std::string_view line = mountinfo.substr(at, end - at);
    at = end + 1;
    // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER"
    std::vector<std::string_view> fields;
    for (size_t p = 0; p < line.size();) {
      const size_t q = std::min(line.find(' ', p), line.size());
      if (q > p) fields.push_back(line.substr(p, q - p));
      p = q + 1;
    }
    if (fields.size() < 3 || fields[2] != device) continue;
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 3 >= fields.size()) return false;
    if (fields[dash + 1] != "ext4") return false;
    const std::string options = "," + std::string(fields[dash + 3]) + ",";
    return options.find(",noauto_da_alloc,") == std::string::npos &&
           options.find(",data=writeback,") == std::string::npos;
  }
  return false;
}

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
void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts) {
  const int wide_len =
      MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wpath(static_cast<size_t>(wide_len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wpath.data(), wide_len);
  wpath.resize(wcslen(wpath.c_str()));
  const std::wstring temp = wpath + L".tmp~";
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowCannotCreate(path, EACCES);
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
    throw base::Failure(std::string(kStreamWriteError));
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
    ThrowCannotCreate(path, S_ISDIR(st.st_mode)
                                ? Reason(EISDIR)
                                : std::string("Not a regular file"));
  }
  return target;
}

void WriteFileAtomic(const std::string& path,
                     const std::vector<std::string_view>& parts) {
  const std::string target = ResolveTarget(path);
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) ThrowCannotCreate(path, errno);
  ::fchmod(fd, TargetMode(target));
  int error = 0;
  for (const std::string_view bytes : parts) {
    size_t done = 0;
    while (error == 0 && done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  // Where the file system itself writes the new data before it commits the
  // rename, the old file or the new one survives a crash whole without
  // forcing the data to disk here, which costs as much as the whole save.
  if (error == 0 && !FileSystemOrdersRename(fd) && ::fsync(fd) != 0)
    error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    throw base::Failure(std::string(kStreamWriteError));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    ThrowCannotCreate(path, error);
  }
}
#endif

}  // namespace conversion
