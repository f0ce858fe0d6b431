/*
 * Checks that errors of either layer come out as the same kinds and sentences, and that an error
 * of no known kind keeps the system's words. The table test runs its numbers through KindOf and
 * ErrorReason; the others look at SystemText and at the error a failed call leaves behind. Rows
 * and checks with Windows numbers are compiled only there, since the constants come from
 * windows.h.
 */
#include "base/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "base/base_texts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace base {
namespace {

// One row of the table: an error with the kind and the sentence it must give. The sentence is only
// viewed, so a row needs text that outlives it.
struct ReasonCase {
  SystemError error;
  ErrorKind kind;
  std::string_view reason;
};

// Each common error reads as its Chinese reason, whichever layer said it.
TEST(SystemErrorTest, CommonErrorsGiveTheirChineseReason) {
  // The FromSystem rows carry Windows numbers: ERROR_DISK_FULL, for example, must end in the same
  // kind and sentence as ENOSPC.
  const ReasonCase cases[] = {
      {SystemError::FromErrno(ENOENT), ErrorKind::kNotFound, kReasonNotFound},
      {SystemError::FromErrno(EACCES), ErrorKind::kNoPermission,
       kReasonNoPermission},
      {SystemError::FromErrno(ENOSPC), ErrorKind::kDiskFull, kReasonDiskFull},
      {SystemError::FromErrno(EROFS), ErrorKind::kReadOnlyFileSystem,
       kReasonReadOnly},
      {SystemError::FromErrno(EISDIR), ErrorKind::kIsFolder, kReasonIsFolder},
      {SystemError::FromErrno(ENOTDIR), ErrorKind::kNotFolder,
       kReasonNotFolder},
      {SystemError::FromErrno(ENAMETOOLONG), ErrorKind::kNameTooLong,
       kReasonNameTooLong},
#ifdef _WIN32
      {SystemError::FromSystem(ERROR_FILE_NOT_FOUND), ErrorKind::kNotFound,
       kReasonNotFound},
      {SystemError::FromSystem(ERROR_PATH_NOT_FOUND), ErrorKind::kNotFound,
       kReasonNotFound},
      {SystemError::FromSystem(ERROR_ACCESS_DENIED), ErrorKind::kNoPermission,
       kReasonNoPermission},
      {SystemError::FromSystem(ERROR_DISK_FULL), ErrorKind::kDiskFull,
       kReasonDiskFull},
      {SystemError::FromSystem(ERROR_WRITE_PROTECT),
       ErrorKind::kReadOnlyFileSystem, kReasonReadOnly},
      {SystemError::FromSystem(ERROR_DIRECTORY), ErrorKind::kNotFolder,
       kReasonNotFolder},
      {SystemError::FromSystem(ERROR_FILENAME_EXCED_RANGE),
       ErrorKind::kNameTooLong, kReasonNameTooLong},
#endif
  };
  for (const ReasonCase& c : cases) {
    // Puts the error number into a failure's message, since the rows share the same two checks.
    SCOPED_TRACE(c.error.code());
    EXPECT_EQ(KindOf(c.error), c.kind);
    EXPECT_EQ(ErrorReason(c.error), c.reason);
  }
}

// Any other error keeps the system's own words, trimmed to one clause.
TEST(SystemErrorTest, OtherErrorsKeepTheSystemsText) {
  // EBADF has no case in KindOfErrno, so it becomes kOther and ErrorReason must hand on the text
  // of SystemText unchanged.
  const SystemError error = SystemError::FromErrno(EBADF);
  EXPECT_EQ(KindOf(error), ErrorKind::kOther);
  const std::string text = SystemText(error);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(ErrorReason(error), text);
  EXPECT_NE(text.back(), '.');
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// The messages that always named the C library's words still do.
TEST(SystemErrorTest, SystemTextIsTheCLibrarysWords) {
  EXPECT_EQ(SystemText(SystemError::FromErrno(ENOENT)),
            "No such file or directory");
#ifdef _WIN32
  // ERROR_PATH_NOT_FOUND has ENOENT as its counterpart, so the C library's words are expected and
  // not those of Windows.
  EXPECT_EQ(SystemText(SystemError::FromSystem(ERROR_PATH_NOT_FOUND)),
            "No such file or directory");
#endif
}

// Last() takes the error of the call that just failed.
TEST(SystemErrorTest, LastIsTheFailedCallsError) {
  // The folder is missing as well as the file, so the open fails with ENOENT.
  std::ifstream missing("/nonexistent-e2x-folder/file");
  ASSERT_FALSE(missing.is_open());
#ifdef _WIN32
  // The stream opens its file through the C library, which reports in errno; Last would read
  // GetLastError here.
  const SystemError error = SystemError::FromErrno();
#else
  const SystemError error = SystemError::Last();
#endif
  EXPECT_EQ(KindOf(error), ErrorKind::kNotFound);
}

}  // namespace
}  // namespace base
