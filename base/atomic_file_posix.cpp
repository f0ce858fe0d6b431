#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/atomic_file.h"
#include "base/temporary_files.h"

namespace base {
namespace {

SaveError CannotCreate(int error) {
  return {SaveError::Kind::kCannotCreate, SystemError::FromErrno(error)};
}

SaveError WriteFailed() { return {SaveError::Kind::kWriteFailed, {}}; }

// The file to replace: a symbolic link's target, so the link stays; only a
// regular file or a new name may be replaced, never a folder or a device.
SaveError ResolveTarget(const std::string& path, std::string& target) {
  target = path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real != nullptr) {
    target = real;
    std::free(real);
  }
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return CannotCreate(EISDIR);
    return {SaveError::Kind::kNotRegularFile, {}};
  }
  return {};
}

// A name beside `target` that no other save uses at the same time.
std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned> saves{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return target + "." + std::to_string(::getpid()) + "-" +
         std::to_string(saves++) + "-" +
         std::to_string(static_cast<unsigned long long>(now) % 1000000007) +
         ".tmp";
}

// Opens a new temporary file for `target`, its name in `temp` and in
// `entry` (entered before the file is made, so that an interruption never
// finds it unnamed). A new file gets the permissions every new file gets
// (0666 less the umask, which open applies); a file replacing another
// keeps that one's permissions.
int CreateTemporary(const std::string& target, std::string& temp,
                    TemporaryFileEntry& entry) {
  struct stat st;
  const bool replacing = ::stat(target.c_str(), &st) == 0;
  for (;;) {
    temp = TemporaryName(target);
    if (!entry.Enter(temp.c_str(), temp.size())) {
      // The program is ending.
      errno = EINTR;
      return -1;
    }
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      entry.Forget();
      if (error == EEXIST) continue;
      errno = error;
      return fd;
    }
    entry.Made();
    if (replacing) ::fchmod(fd, st.st_mode & 07777);
    return fd;
  }
}

// Forces `fd` to disk: 0, or the error.
int Sync(int fd) {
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

}  // namespace

struct AtomicFile::State {
  std::string path;
  std::string target;
  std::string temp;
  TemporaryFileEntry entry;  // `temp` while it exists
  int fd = -1;
  bool broken = false;  // a step failed or the file is in place
};

AtomicFile::AtomicFile(std::string path) : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  State& s = *state_;
  if (s.fd >= 0) ::close(s.fd);
  if (!s.temp.empty()) ::unlink(s.temp.c_str());
  s.entry.Forget();
  s.fd = -1;
  s.temp.clear();
}

SaveError AtomicFile::Write(std::string_view bytes) {
  State& s = *state_;
  if (s.fd < 0) {
    if (s.broken) return WriteFailed();
    if (const SaveError error = ResolveTarget(s.path, s.target)) return error;
    s.fd = CreateTemporary(s.target, s.temp, s.entry);
    if (s.fd < 0) {
      const int error = errno;
      s.temp.clear();
      return CannotCreate(error);
    }
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(s.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Discard();
      s.broken = true;
      return WriteFailed();
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

void AtomicFile::StartWriteback() {
#if defined(__linux__)
  if (state_->fd >= 0) {
    ::sync_file_range(state_->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
#endif
}

bool AtomicFile::OnFileSystemOf(const std::string& folder) const {
  struct stat file, place;
  return state_->fd >= 0 && ::fstat(state_->fd, &file) == 0 &&
         ::stat(folder.c_str(), &place) == 0 && file.st_dev == place.st_dev;
}

SaveError AtomicFile::Commit(bool bytes_synced, bool sync_folder) {
  State& s = *state_;
  if (s.fd < 0) {
    // A file not yet made has nothing synced.
    bytes_synced = false;
    if (const SaveError error = Write({})) return error;
  }
  s.broken = true;  // committed or failed: nothing more to write
  int error = bytes_synced ? 0 : Sync(s.fd);
  if (::close(s.fd) != 0 && error == 0) error = errno;
  s.fd = -1;
  if (error != 0) {
    Discard();
    return WriteFailed();
  }
  if (::rename(s.temp.c_str(), s.target.c_str()) != 0) {
    error = errno;
    Discard();
    return CannotCreate(error);
  }
  s.entry.Forget();
  s.temp.clear();
  if (sync_folder) SyncFolderOf(s.target);
  return {};
}

SaveError SaveFile(const std::string& path,
                   const std::vector<std::string_view>& parts,
                   bool sync_folder) {
  AtomicFile file(path);
  for (const std::string_view bytes : parts) {
    if (const SaveError error = file.Write(bytes)) return error;
  }
  return file.Commit(false, sync_folder);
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

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace base
