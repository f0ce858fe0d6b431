/*
 * Reads input files through the C runtime's buffered streams, and answers each mapping call with
 * an empty result, so that callers fall back on reading. Open asks KindOfPath first, then opens
 * the file and checks the handle it really got, before it fills in the State that Size and Read
 * work from.
 */
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "base/input_file.h"
#include "base/wide_path.h"

namespace base {

// Files are read, never mapped, here.
bool AllowFileMapping() { return false; }

struct FileMapping::State {};

FileMapping::FileMapping() = default;
FileMapping::FileMapping(FileMapping&&) noexcept = default;
FileMapping& FileMapping::operator=(FileMapping&&) noexcept = default;
FileMapping::~FileMapping() = default;

std::string_view FileMapping::View() const { return {}; }

bool FileMapping::Shortened() const { return false; }

void FileMapping::Populate() const {}

void FileMapping::Release(size_t, size_t) const {}

// Owns the stream. It is made only once the file has passed the checks, so a refusal in Open after
// that point's fopen closes the stream by hand.
struct InputFile::State {
  ~State() { std::fclose(file); }

  std::FILE* file = nullptr;
  long long size = -1;
};

InputFile::InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;
InputFile::~InputFile() = default;

InputFile InputFile::Open(const std::string& path, PathInfo& refused) {
  InputFile file;
  refused = KindOfPath(path);
  if (refused.kind != PathKind::kRegular) return file;
  std::FILE* f = _wfopen(WindowsPath(path).c_str(), L"rb");
  if (f == nullptr) {
    refused = {PathKind::kUnreadable, SystemError::FromErrno()};
    return file;
  }
  // Whatever is there by now decides: a file on disk, not a pipe or a
  // device put in its place.
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  const DWORD type = GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    refused = {type == FILE_TYPE_PIPE ? PathKind::kPipe : PathKind::kDevice,
               {}};
    std::fclose(f);
    return file;
  }
  refused = {PathKind::kRegular, {}};
  file.state_ = std::make_unique<State>();
  file.state_->file = f;
  // The length is found by going to the end and back, so reading starts at byte 0; if the seek
  // fails, size stays -1.
  if (_fseeki64(f, 0, SEEK_END) == 0) {
    file.state_->size = _ftelli64(f);
    std::rewind(f);
  }
  return file;
}

long long InputFile::Size() const { return state_ ? state_->size : -1; }

long long InputFile::Read(char* to, size_t n, SystemError& error) {
  const size_t got = std::fread(to, 1, n, state_->file);
  // A read cut short by an error still returns the bytes it got; -1 is for an error with none. The
  // file must be open, as state_ is not checked.
  if (got == 0 && std::ferror(state_->file) != 0) {
    error = SystemError::FromErrno();
    return -1;
  }
  return static_cast<long long>(got);
}

FileMapping InputFile::Map(size_t, MapPages) const { return FileMapping(); }

}  // namespace base
