/*
 * Exercises the saved bytes, the suffix rule and the atomic replacement of files, mostly against
 * real files whose content is read back. The file-system tests share the TempDir fixture, which
 * hands a test a folder and removes it afterwards. Their usual path is to save into that folder,
 * compare the target's bytes through Slurp, and compare Entries with the expected names, so that a
 * temporary file left behind fails the test. Failures are provoked by real conditions, such as a
 * missing parent, a folder as the target, a full file system or a file held open. The platform
 * branches differ mainly in how such a condition is made.
 */
#include "conversion/saved_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/failure.h"

namespace conversion {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF from being translated on Windows, so the exact bytes are compared. A
// file that cannot be opened gives "" as well, so a test expecting an empty file needs Entries to
// show that the file exists.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder for one test, made in SetUp and removed with its content in TearDown. Tests that count
// its entries rely on it being empty at the start.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Each test runs in a process of its own.
    dir_ = fs::temp_directory_path() /
           ("e2x_save_" + std::to_string(GetCurrentProcessId()));
    // Process ids are used again by the system, so a folder of the same name may remain from an
    // earlier run that ended before TearDown.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
#else
    // mkdtemp overwrites the six X's in place, hence a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/e2x_save_XXXXXX";
    dir_ = mkdtemp(tmpl);
#endif
  }
  void TearDown() override {
    // A test may have taken write permission from the folder, without which its entries could not
    // be removed. The option "add" leaves the other permission bits as they are.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  // The order of a directory iteration is unspecified: a test that expects more than one name has
  // to sort them first.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
  fs::path dir_;
};

// Two neighbouring cases differ: no lines at all give no bytes, while one empty line still gives
// its CR LF.
TEST(SavedFileBytesTest, GbkLinesEachEndedByCrLf) {
  EXPECT_EQ(SavedFileBytes({"<a>", "张"}), "<a>\r\n\xD5\xC5\r\n");
  EXPECT_EQ(SavedFileBytes({}), "");
  EXPECT_EQ(SavedFileBytes({""}), "\r\n");
  // A name GBK cannot hold keeps its character as a reference.
  EXPECT_EQ(SavedFileBytes({"<name>王\xE4\xB6\xAE</name>"}),
            "<name>\xCD\xF5&#x4DAE;</name>\r\n");
}

// The number in each line makes a part that is lost, doubled or out of order change the joined
// text. The character outside the Basic Multilingual Plane has to come out as one reference,
// &#x20BB7;, not as two surrogates.
TEST(SavedFileBytesTest, LargeDocumentsEncodedInPartsGiveTheSameBytes) {
  // Enough lines for several threads, each with Chinese text, a character
  // GBK lacks and one outside the Basic Multilingual Plane.
  std::vector<std::string> lines;
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    lines.push_back("<name>张" + std::to_string(i) +
                    "\xE4\xB6\xAE\xF0\xA0\xAE\xB7</name>");
    expected +=
        "<name>\xD5\xC5" + std::to_string(i) + "&#x4DAE;&#x20BB7;</name>\r\n";
  }
  // Parts and whole are each compared with text built here by hand rather than with each other, so
  // an error common to both would still show.
  const std::vector<std::string> parts = SavedFileParts(lines);
  std::string joined;
  for (const std::string& part : parts) joined += part;
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(SavedFileBytes(lines), expected);
}

// The cases cover an incomplete suffix ("out.xm"), a dot that belongs to a folder ("/tmp/a.b/c"),
// a name that is nothing but the suffix, and the empty name, which becomes ".xml".
TEST(WithXmlSuffixTest, AppendsOnlyWhenMissing) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"out", "out.xml"},
               {"out.xml", "out.xml"},
               {"OUT.XML", "OUT.XML"},
               {"out.xm", "out.xm.xml"},
               {"/tmp/a.b/c", "/tmp/a.b/c.xml"},
               {".xml", ".xml"},
               {"", ".xml"},
               {"数据.Xml", "数据.Xml"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WithXmlSuffix(c.in), c.out);
  }
}

TEST_F(TempDir, WritesAndReplacesWithoutLeftovers) {
  const fs::path target = dir_ / "out.xml";
  WriteFileAtomic(target.string(), "first");
  EXPECT_EQ(Slurp(target), "first");
  // The length is given because the text holds a zero byte: 6 + 1 + 5 = 12. Built from the literal
  // alone, the string would end after "second" and the test would not show that bytes after a zero
  // are saved.
  WriteFileAtomic(target.string(), std::string("second\0bytes", 12));
  EXPECT_EQ(Slurp(target), std::string("second\0bytes", 12));
  // The empty part in the middle must neither end the writing nor add anything.
  WriteFileAtomic(target.string(), std::vector<std::string>{"th", "", "ird"});
  EXPECT_EQ(Slurp(target), "third");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
}

// A save made piece by piece replaces the file only when committed; one
// dropped before leaves the old file and no temporary file.
TEST_F(TempDir, WriterReplacesOnlyWhenCommitted) {
  const fs::path target = dir_ / "out.xml";
  WriteFileAtomic(target.string(), "old");
  {
    // The end of this block destroys the writer without a Commit, which is the case under test.
    AtomicFileWriter writer(target.string());
    writer.Write("half of a ");
    writer.Write("document");
  }
  EXPECT_EQ(Slurp(target), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
  {
    AtomicFileWriter writer(target.string());
    writer.Write("new ");
    writer.Write("");
    writer.Write("bytes");
    writer.Commit();
  }
  EXPECT_EQ(Slurp(target), "new bytes");
  // A Commit with no Write before it still has to make the file, empty. The check of the names
  // below proves that it exists, which Slurp alone could not.
  AtomicFileWriter empty((dir_ / "empty.xml").string());
  empty.Commit();
  EXPECT_EQ(Slurp(dir_ / "empty.xml"), "");
  std::vector<std::string> names = Entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty.xml", "out.xml"}));
  // A file that cannot be made fails the writing or, where the parts are
  // kept until then (Windows), the commit.
  AtomicFileWriter lost((dir_ / "no-folder" / "x.xml").string());
  EXPECT_THROW(
      {
        lost.Write("x");
        lost.Commit();
      },
      base::Failure);
}

// The mode 0640 is set by hand between two saves, so the second save can only show it if it took
// the mode over from the file it replaced. The mask 0777 drops the file type bits that stat
// returns as well.
TEST_F(TempDir, KeepsTheModeOfTheFileItReplaces) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no POSIX mode";
#else
  const fs::path target = dir_ / "out.xml";
  WriteFileAtomic(target.string(), "a");
  ::chmod(target.c_str(), 0640);
  WriteFileAtomic(target.string(), "b");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif
}

// Tells two reasons apart in the message: a folder that does not exist, whether one level or two
// are missing, and a plain file standing where the path needs a folder.
TEST_F(TempDir, MissingFolderGivesCannotCreate) {
  std::ofstream(dir_ / "plain-file") << "x";
  struct Case {
    fs::path target;
    const char* reason;
  } cases[] = {{dir_ / "no" / "out.xml", "文件或文件夹不存在"},
               {dir_ / "no" / "deeper" / "out.xml", "文件或文件夹不存在"},
               {dir_ / "plain-file" / "out.xml", "路径中的某一级不是文件夹"}};
  for (const Case& c : cases) {
    const std::string target = c.target.string();
    SCOPED_TRACE(target);
    try {
      WriteFileAtomic(target, "x");
      ADD_FAILURE() << "no failure";
    } catch (const base::Failure& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot create file \"" + target + "\". " + c.reason);
    }
  }
}

#ifndef _WIN32
// With the mask 027 a new file asked for as 0666 ends as 0640, since the mask takes away group
// write and everything for others. umask returns the previous mask, so the call that restores it
// also shows whether the save left this process-wide value changed.
TEST_F(TempDir, NewFileGetsThePermissionsOfAnyNewFileAndUmaskStays) {
  const mode_t saved = ::umask(027);
  WriteFileAtomic((dir_ / "new.xml").string(), "x");
  const mode_t after = ::umask(saved);
  EXPECT_EQ(after, 027u);
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "new.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}
#endif

// A save that fails halfway, here for want of room on a file system of
// 64 KB, leaves the file it was to replace as it was and no temporary
// file. Root can write anywhere, so as root the test makes that small file
// system itself: a tmpfs in a mount namespace of its own, in a child
// process. Otherwise a folder the user may not write to does, and on
// Windows another program holding the file open.
TEST_F(TempDir, FailedSaveLeavesTheExistingFileAlone) {
  const fs::path target = dir_ / "out.xml";
#ifdef _WIN32
  WriteFileAtomic(target.string(), "keep");
  // Another program holds the file open, as a spreadsheet program does.
  HANDLE open = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  // The handle shares reading only, neither writing nor deleting, so Windows refuses to replace
  // the file for as long as it is open.
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_THROW(WriteFileAtomic(target.string(), "new"), base::Failure);
  CloseHandle(open);
  EXPECT_EQ(Slurp(target), "keep");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
#else
  // Without root the folder loses its write permission, so no new file can be made in it, while
  // the old one can still be read. The permission is given back before the checks.
  if (::geteuid() != 0) {
    WriteFileAtomic(target.string(), "keep");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(WriteFileAtomic(target.string(), "new"), base::Failure);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(Slurp(target), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
    return;
  }
  // unshare changes the process that calls it, so a child does the mounting and the mount goes
  // away with its namespace. The child leaves through _exit, which keeps it from running the
  // fixture's TearDown and the remaining tests a second time.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The mounts are made private before the tmpfs is added. Otherwise the new mount could spread
    // to the namespace of the parent. Exit status 77 tells the parent to skip.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      ::_exit(77);
    }
    int result = 0;
    try {
      WriteFileAtomic(target.string(), "keep");
      try {
        // 1 << 20 is 1 MiB, sixteen times the room of the file system, so the write runs out of
        // space partway.
        WriteFileAtomic(target.string(), std::string(1 << 20, 'x'));
        result = 1;  // no failure
      } catch (const base::Failure& e) {
        // The fixed words, the system's reason, the file.
        const std::string message = e.what();
        const std::string head = "Stream write error：";
        const std::string tail = "（文件“" + target.string() + "”）";
        // The size must exceed head and tail together, which demands that some reason stands
        // between them.
        if (message.rfind(head, 0) != 0 ||
            message.size() <= head.size() + tail.size() ||
            message.compare(message.size() - tail.size(), tail.size(), tail) !=
                0) {
          result = 2;
        }
      }
    } catch (...) {
      result = 3;
    }
    // These checks run in the child because the parent does not see its mount. Testing result
    // first keeps the code of the earliest failure.
    if (result == 0 && Slurp(target) != "keep") result = 4;
    if (result == 0 && Entries() != std::vector<std::string>{"out.xml"})
      result = 5;
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False when a signal ended the child, in which case its exit status would mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "no mount namespace of its own to be had here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: no failure, 2: another failure, 3: the first save failed, "
         "4: the old file changed, 5: a temporary file remained";
#endif
}

// The one entry expected afterwards is the folder itself, so it was neither replaced nor joined by
// a temporary file.
TEST_F(TempDir, TargetThatIsAFolderFailsAndLeavesNoTemporary) {
  fs::create_directory(dir_ / "out.xml");
  EXPECT_THROW(WriteFileAtomic((dir_ / "out.xml").string(), "x"),
               base::Failure);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
}

// Putting a temporary file in place of /dev/null would turn the device into a regular file for the
// whole system, so the test checks its type after the refusal.
TEST(WriteFileAtomicTest, NeverReplacesADevice) {
#ifdef _WIN32
  EXPECT_THROW(WriteFileAtomic("NUL", "x"), base::Failure);
#else
  if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
  EXPECT_THROW(WriteFileAtomic("/dev/null", "x"), base::Failure);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
#endif
}

TEST_F(TempDir, WritesThroughASymbolicLink) {
  WriteFileAtomic((dir_ / "real.xml").string(), "old");
#ifdef _WIN32
  // Windows lets only some users make links; wine claims to make one and
  // makes nothing.
  if (!CreateSymbolicLinkW((dir_ / "link.xml").c_str(),
                           (dir_ / "real.xml").c_str(), 0x2) ||
      GetFileAttributesW((dir_ / "link.xml").c_str()) ==
          INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no symbolic links here";
  }
#else
  fs::create_symlink(dir_ / "real.xml", dir_ / "link.xml");
#endif
  // A plain rename onto this path would replace the link itself. The save has to reach real.xml
  // and leave the link a link.
  WriteFileAtomic((dir_ / "link.xml").string(), "new");
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW((dir_ / "link.xml").c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
#else
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.xml"));
#endif
  EXPECT_EQ(Slurp(dir_ / "real.xml"), "new");
}

// Each thread writes its own letter in its own length, thread 3 for instance 4099 times "d", so a
// mixed or shortened file equals none of the contents. Which thread saves last is open, so any one
// of the eight is accepted.
TEST_F(TempDir, SavesAtOnceToOneFileNeverCollide) {
  const std::string target = (dir_ / "out.xml").string();
  std::vector<std::string> contents;
  for (int t = 0; t < 8; ++t)
    contents.push_back(std::string(4096 + t, 'a' + t));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        try {
          WriteFileAtomic(target, contents[t]);
        } catch (const base::Failure& e) {
          // Up to 160 saves could fail for the same reason: the first is reported, the rest are
          // counted.
          if (++failures == 1) ADD_FAILURE() << e.what();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string saved = Slurp(target);
  EXPECT_NE(std::find(contents.begin(), contents.end(), saved), contents.end());
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
}

TEST_F(TempDir, PathsLongerThanWindowsClassicLimit) {
  fs::path folder = dir_;
  for (int i = 0; i < 6; ++i)
    folder /= std::string(50, static_cast<char>('a' + i));
#ifdef _WIN32
  // Made in the \\?\ form, as the classic functions stop at 260.
  fs::create_directories(L"\\\\?\\" + fs::absolute(folder).wstring());
#else
  fs::create_directories(folder);
#endif
  const std::string target = (folder / "out.xml").string();
  // Six names of 50 characters with their separators make 306 before the temporary folder and the
  // file name are added, well past the classic limit of 260.
  ASSERT_GT(target.size(), 300u);
  WriteFileAtomic(target, "long");
  WriteFileAtomic(target, "longer");
#ifdef _WIN32
  EXPECT_EQ(Slurp(L"\\\\?\\" + fs::absolute(folder / "out.xml").wstring()),
            "longer");
  // std::filesystem cannot remove it; one level after the other.
  fs::path level = folder / "out.xml";
  DeleteFileW((L"\\\\?\\" + fs::absolute(level).wstring()).c_str());
  // RemoveDirectoryW takes only empty folders, so the removal goes from the deepest level upwards.
  for (int i = 0; i < 6; ++i) {
    level = level.parent_path();
    RemoveDirectoryW((L"\\\\?\\" + fs::absolute(level).wstring()).c_str());
  }
#else
  EXPECT_EQ(Slurp(target), "longer");
#endif
}

}  // namespace
}  // namespace conversion
