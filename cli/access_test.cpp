// excel2xml -d run as a child process by a user who may not read some of
// its inputs (root reads everything: as root the run drops to a user id of
// its own): each file and folder it cannot read is a line and a failure.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "import/testing/read_file.h"

namespace {

using importer::testing::ReadFileBytes;

namespace fs = std::filesystem;

// Runs the converter's batch mode on a temporary folder where some inputs have no permission bits,
// then checks its exit code, output and summary. SetUp chooses the user prefix and makes the
// folder, Write fills it with explicit modes, and TearDown restores the owner's access so that it
// can be deleted.
class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() == 0) {
      if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no setpriv here";
      }
      // The first id from 54321 up that has no passwd entry.
      uid_t uid = 54321;
      while (::getpwuid(uid) != nullptr) ++uid;
      as_user_ = "setpriv --reuid=" + std::to_string(uid) +
                 " --regid=" + std::to_string(uid) + " --clear-groups ";
    }
    char folder[] = "/tmp/e2x_access_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // mkdtemp makes the folder with mode 0700; it is opened up because the other user must enter
    // it and create out there.
    dir_ = folder;
    ::chmod(dir_.c_str(), 01777);
  }
  void TearDown() override {
    // Still empty when SetUp skipped before making the folder.
    if (dir_.empty()) return;
    std::error_code error;
    // A folder gets its rights back before the iterator's next step descends into it; an ordinary
    // user could not empty closed otherwise.
    for (const auto& entry : fs::recursive_directory_iterator(dir_, error)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add,
                      error);
    }
    fs::remove_all(dir_);
  }

  // Modes are set with chmod, so the umask has no say; the parent folder goes back to 0755 at each
  // call.
  std::string Write(const std::string& name, const std::string& bytes,
                    mode_t mode) {
    fs::create_directories((dir_ / name).parent_path());
    ::chmod((dir_ / name).parent_path().c_str(), 0755);
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    ::chmod((dir_ / name).c_str(), mode);
    return (dir_ / name).string();
  }

  fs::path dir_;
  std::string as_user_;
};

TEST_F(AccessTest, UnreadableFilesAndFoldersAreFailures) {
  const std::string heading =
      "姓名,证件类型,证件号码,性别,出生日期,民族,政治面貌,文化程度,毕业学校,"
      "户籍所在地,通信地址,联系电话,移动电话,邮政编码,电子邮件\n";
  Write("in/ok.csv", heading, 0644);
  const std::string locked = Write("in/locked.csv", heading, 0);
  Write("closed/hidden.csv", heading, 0644);
  // Locked only once its file is written, since Write needs to enter the folder and resets its
  // mode.
  const std::string closed = (dir_ / "closed").string();
  ::chmod(closed.c_str(), 0);
  const fs::path out = dir_ / "out";
  // The shell opens both redirections itself, as the test's own user, before setpriv changes the
  // id.
  const std::string command =
      "cd '" + dir_.string() + "' && " + as_user_ + "'" + E2X_EXCEL2XML +
      "' --current-year=2026 -d out in closed >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFileBytes(dir_ / "stderr.txt"), "");
  const std::string reason = "：没有访问权限";
  // Inputs come first, sorted by name, then the folder that could not be listed. hidden.csv is
  // never found, so the total is two inputs plus one folder, 3.
  EXPECT_EQ(ReadFileBytes(dir_ / "stdout.txt"),
            "in/locked.csv → locked.problems.txt：失败：无法打开文件“in/"
            "locked.csv”" +
                reason +
                "\n"
                "in/ok.csv → ok.xml：0 条记录，已转换\n"
                "closed：失败：无法读取文件夹“closed”" +
                reason +
                "\n"
                "共 3 个文件：1 个已转换，0 个有问题，2 个失败；汇总见 "
                "out/转换汇总.csv\n");
  // A failed folder's row leaves outputs and the three counts empty; the reason follows the last
  // comma.
  EXPECT_NE(ReadFileBytes(out / "转换汇总.csv").find("closed,,失败,,,,"),
            std::string::npos);
}

}  // namespace
