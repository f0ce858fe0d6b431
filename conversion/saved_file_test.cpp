#include "conversion/saved_file.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/failure.h"

namespace conversion {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/e2x_save_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
  fs::path dir_;
};

TEST(SavedFileBytesTest, GbkLinesEachEndedByCrLf) {
  EXPECT_EQ(SavedFileBytes({"<a>", "张"}), "<a>\r\n\xD5\xC5\r\n");
  EXPECT_EQ(SavedFileBytes({}), "");
  EXPECT_EQ(SavedFileBytes({""}), "\r\n");
  // A name GBK cannot hold keeps its character as a reference.
  EXPECT_EQ(SavedFileBytes({"<name>王\xE4\xB6\xAE</name>"}),
            "<name>\xCD\xF5&#x4DAE;</name>\r\n");
}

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
  const std::vector<std::string> parts = SavedFileParts(lines);
  std::string joined;
  for (const std::string& part : parts) joined += part;
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(SavedFileBytes(lines), expected);
}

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
  WriteFileAtomic(target.string(), std::string("second\0bytes", 12));
  EXPECT_EQ(Slurp(target), std::string("second\0bytes", 12));
  WriteFileAtomic(target.string(), std::vector<std::string>{"th", "", "ird"});
  EXPECT_EQ(Slurp(target), "third");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
}

TEST_F(TempDir, KeepsTheModeOfTheFileItReplaces) {
  const fs::path target = dir_ / "out.xml";
  WriteFileAtomic(target.string(), "a");
  ::chmod(target.c_str(), 0640);
  WriteFileAtomic(target.string(), "b");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(TempDir, MissingFolderGivesCannotCreate) {
  const std::string target = (dir_ / "no" / "out.xml").string();
  try {
    WriteFileAtomic(target, "x");
    FAIL() << "no failure";
  } catch (const base::Failure& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + target +
                                         "\". No such file or directory");
  }
}

TEST_F(TempDir, NewFileGetsThePermissionsOfAnyNewFileAndUmaskStays) {
  const mode_t saved = ::umask(027);
  WriteFileAtomic((dir_ / "new.xml").string(), "x");
  const mode_t after = ::umask(saved);
  EXPECT_EQ(after, 027u);
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "new.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A save that fails halfway, here for want of room on a file system of
// 64 KB, leaves the file it was to replace as it was and no temporary
// file. Root can write anywhere, so as root the test makes that small file
// system itself: a tmpfs in a mount namespace of its own, in a child
// process. Otherwise a folder the user may not write to does.
TEST_F(TempDir, FailedSaveLeavesTheExistingFileAlone) {
  const fs::path target = dir_ / "out.xml";
  if (::geteuid() != 0) {
    WriteFileAtomic(target.string(), "keep");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(WriteFileAtomic(target.string(), "new"), base::Failure);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(Slurp(target), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      ::_exit(77);
    }
    int result = 0;
    try {
      WriteFileAtomic(target.string(), "keep");
      try {
        WriteFileAtomic(target.string(), std::string(1 << 20, 'x'));
        result = 1;  // no failure
      } catch (const base::Failure& e) {
        if (std::string(e.what()) != "Stream write error") result = 2;
      }
    } catch (...) {
      result = 3;
    }
    if (result == 0 && Slurp(target) != "keep") result = 4;
    if (result == 0 && Entries() != std::vector<std::string>{"out.xml"})
      result = 5;
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "no mount namespace of its own to be had here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: no failure, 2: another failure, 3: the first save failed, "
         "4: the old file changed, 5: a temporary file remained";
}

TEST_F(TempDir, TargetThatIsAFolderFailsAndLeavesNoTemporary) {
  fs::create_directory(dir_ / "out.xml");
  EXPECT_THROW(WriteFileAtomic((dir_ / "out.xml").string(), "x"),
               base::Failure);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
}

TEST(WriteFileAtomicTest, NeverReplacesADevice) {
  if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
  EXPECT_THROW(WriteFileAtomic("/dev/null", "x"), base::Failure);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(TempDir, WritesThroughASymbolicLink) {
  WriteFileAtomic((dir_ / "real.xml").string(), "old");
  fs::create_symlink(dir_ / "real.xml", dir_ / "link.xml");
  WriteFileAtomic((dir_ / "link.xml").string(), "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.xml"));
  EXPECT_EQ(Slurp(dir_ / "real.xml"), "new");
}

}  // namespace
}  // namespace conversion
