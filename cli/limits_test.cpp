// excel2xml run as a child process with no thread to spare (prlimit
// --nproc=1, as a user of its own) and with little address space (ulimit
// -v): it converts, or ends with exit 2 and one line saying memory ran
// short; it never aborts and never calls a sound file damaged.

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
#include <vector>

#include "import/testing/read_file.h"
#include "import/testing/record_workbooks.h"

namespace {

using importer::testing::ReadFileBytes;

namespace fs = std::filesystem;

bool Sanitized() {
#if defined(E2X_SANITIZED) || defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

bool Runs(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Sanitized()) {
      GTEST_SKIP() << "the sanitizers' shadow memory does not fit ulimit -v";
    }
    if (!Runs("command -v prlimit")) GTEST_SKIP() << "no prlimit here";
    if (::geteuid() == 0) {
      // Root ignores the process limit: the runs drop to a user id that
      // nothing else uses.
      if (!Runs("command -v setpriv")) GTEST_SKIP() << "no setpriv here";
      uid_t uid = 54321;
      while (::getpwuid(uid) != nullptr) ++uid;
      as_user_ = "setpriv --reuid=" + std::to_string(uid) +
                 " --regid=" + std::to_string(uid) + " --clear-groups ";
    }
    char folder[] = "/tmp/e2x_limits_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
    // Everyone may reach the copies and write the outputs.
    ::chmod(dir_.c_str(), 01777);
    fs::copy_file(E2X_EXCEL2XML, dir_ / "excel2xml");
    ::chmod((dir_ / "excel2xml").c_str(), 0755);
    const auto rows = importer::testing::MadeUpRecords(10000);
    Write("records.xls", importer::testing::RecordsXls(rows));
    Write("records.xlsx", importer::testing::RecordsXlsx(rows));
    Write("records.ods", importer::testing::RecordsOds(rows));
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    ::chmod((dir_ / name).c_str(), 0644);
  }

  struct Run {
    int code;  // the exit code, or 128 + the signal
    std::string err;
  };

  // Runs `limit` (a command that runs the rest of its line) on excel2xml
  // converting `workbook`.
  Run Convert(const std::string& limit, const std::string& workbook) {
    const std::string out = (dir_ / "out.xml").string();
    const std::string err = (dir_ / "err.txt").string();
    fs::remove(out);
    const std::string command = "cd '" + dir_.string() + "' && " + as_user_ +
                                limit + " ./excel2xml -o '" + out + "' " +
                                workbook + " >/dev/null 2>'" + err + "'";
    const int status = std::system(command.c_str());
    Run run{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            ReadFileBytes(err)};
    fs::remove(err);
    return run;
  }

  fs::path dir_;
  std::string as_user_;
};

const char* const kWorkbooks[] = {"records.xls", "records.xlsx", "records.ods"};

TEST_F(LimitsTest, NoThreadToSpareStillConverts) {
  for (const char* workbook : kWorkbooks) {
    SCOPED_TRACE(workbook);
    const Run free = Convert("", workbook);
    ASSERT_EQ(free.code, 0) << free.err;
    const std::string expected = ReadFileBytes(dir_ / "out.xml");
    const Run run = Convert("prlimit --nproc=1", workbook);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(ReadFileBytes(dir_ / "out.xml") == expected)
        << "another document";
  }
}

TEST_F(LimitsTest, LittleMemoryConvertsOrSaysSo) {
  for (const int megabytes : {80, 120, 160, 200, 260}) {
    for (const char* workbook : kWorkbooks) {
      SCOPED_TRACE(std::string(workbook) + " in " + std::to_string(megabytes) +
                   " MB");
      const Run run =
          Convert("sh -c 'ulimit -v " + std::to_string(megabytes * 1024) +
                      " && exec \"$0\" \"$@\"'",
                  workbook);
      EXPECT_LE(run.code, 2) << run.err;
      EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("已损坏"), std::string::npos) << run.err;
      if (run.code == 2) {
        EXPECT_EQ(run.err.find("内存不足"), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      } else {
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
      }
    }
  }
}

}  // namespace
