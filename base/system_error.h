#pragma once

#include <string>

namespace base {

// What a system call that failed said, in the numbers of the layer that
// said it: the C library (errno) or, on Windows, the system itself
// (GetLastError). On POSIX systems the two are one.
class SystemError {
 public:
  // The calling thread's errno now.
  static SystemError FromErrno();
  static SystemError FromErrno(int value);
  // The calling thread's error of the system's own calls now: errno on
  // POSIX systems, GetLastError on Windows.
  static SystemError Last();
  // An error of the system's own calls with this number.
  static SystemError FromSystem(int value);

  SystemError() = default;

  int code() const { return code_; }
  // True for a C library error (errno), false for one of the system's own.
  bool from_c_library() const { return from_c_library_; }

 private:
  SystemError(int code, bool from_c_library)
      : code_(code), from_c_library_(from_c_library) {}

  int code_ = 0;
  bool from_c_library_ = true;
};

// The errors a user can cause and understand, whatever the system's number.
enum class ErrorKind {
  kNotFound,            // no such file or folder
  kNoPermission,        // access denied
  kDiskFull,            // no space left on the device
  kReadOnlyFileSystem,  // the disk or share takes no writes
  kIsFolder,            // a folder where a file was expected
  kNotFolder,           // a part of the path that should be a folder is not
  kNameTooLong,         // the file name is longer than the system allows
  kOther,
};
ErrorKind KindOf(SystemError error);
// The kind of a C library error number (errno), on any system.
ErrorKind KindOfErrno(int value);

// The reason after a system error in a message the operator reads: a
// Chinese sentence for every kind but kOther (no full stop, no line break,
// such as "文件或文件夹不存在"), and for kOther the system's own text as
// SystemText gives it. Use it for every new message; never empty.
std::string ErrorReason(SystemError error);

// The system's own text for `error` (English on Linux, as strerror gives
// it; on Windows the C library's text for the errors that have a POSIX
// counterpart, otherwise Windows' own text in its language), without
// trailing blanks, line breaks and full stops. For the messages that have
// always shown these words; never empty.
std::string SystemText(SystemError error);

}  // namespace base
