// excel2xml run as a child process and interrupted (SIGINT, as Ctrl+C
// sends it) at moments spread over its run: whenever it stops, no temporary
// file is left, and every output is absent, as it was, or whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "import/testing/read_file.h"
#include "import/testing/record_workbooks.h"

extern char** environ;

namespace {

using importer::testing::ReadFileBytes;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// excel2xml with `args`, its standard output into `out`, its standard
// error nowhere.
pid_t Start(const std::vector<std::string>& args, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all = {E2X_EXCEL2XML, "--current-year=2026"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, E2X_EXCEL2XML, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The exit code, or 128 + the signal that ended the process.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The names in `dir` that hold a temporary file's mark.
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp") != std::string::npos) names.push_back(name);
  }
  return names;
}

class InterruptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char folder[] = "/tmp/e2x_interrupt_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = new fs::path(folder);
    // Large enough that a run takes a good part of a second, much of it
    // with the document being written.
    const auto rows = importer::testing::MadeUpRecords(150000);
    std::ofstream(*dir_ / "records.xls", std::ios::binary)
        << importer::testing::RecordsXls(rows);
    const Clock::time_point start = Clock::now();
    const pid_t pid = Start({"-o", (*dir_ / "whole.xml").string(),
                             (*dir_ / "records.xls").string()},
                            "/dev/null");
    ASSERT_EQ(Wait(pid), 0);
    run_time_ = new Clock::duration(Clock::now() - start);
    whole_ = new std::string(ReadFileBytes(*dir_ / "whole.xml"));
    ASSERT_FALSE(whole_->empty());
  }
  static void TearDownTestSuite() {
    if (dir_ != nullptr) fs::remove_all(*dir_);
    delete dir_;
    delete whole_;
    delete run_time_;
  }

  // The moment of run `k` of `runs`: spread from the start to a little
  // beyond the time `work` takes uninterrupted.
  static Clock::duration Moment(int k, int runs, Clock::duration work) {
    return work * (k + 1) / (runs - 4);
  }

  static fs::path* dir_;
  static std::string* whole_;
  static Clock::duration* run_time_;
};

fs::path* InterruptTest::dir_ = nullptr;
std::string* InterruptTest::whole_ = nullptr;
Clock::duration* InterruptTest::run_time_ = nullptr;

TEST_F(InterruptTest, AnInterruptedSaveLeavesNoTemporaryFile) {
  const fs::path folder = *dir_ / "single";
  const fs::path out = folder / "out.xml";
  const std::string earlier = "an earlier file\n";
  constexpr int kRuns = 30;
  for (int k = 0; k < kRuns; ++k) {
    // Every other run replaces a file there before.
    const bool replacing = k % 2 == 1;
    SCOPED_TRACE("run " + std::to_string(k) +
                 (replacing ? ", replacing" : ", new"));
    fs::remove_all(folder);
    fs::create_directory(folder);
    if (replacing) std::ofstream(out, std::ios::binary) << earlier;
    const pid_t pid = Start(
        {"-o", out.string(), (*dir_ / "records.xls").string()}, "/dev/null");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(Moment(k, kRuns, *run_time_));
    ::kill(pid, SIGINT);
    const int code = Wait(pid);
    EXPECT_TRUE(code == 0 || code == 128 + SIGINT) << code;
    EXPECT_EQ(Temporaries(folder), std::vector<std::string>());
    if (fs::exists(out)) {
      const std::string now = ReadFileBytes(out);
      EXPECT_TRUE(now == *whole_ || (replacing && now == earlier))
          << "out.xml of " << now.size() << " bytes";
    }
    if (code == 0) {
      EXPECT_TRUE(ReadFileBytes(out) == *whole_);
    }
  }
}

// A batch takes a first Ctrl+C to finish the inputs it has begun, each
// whole, and lists the rest; a second ends it at once. Neither leaves a
// temporary file.
TEST_F(InterruptTest, AnInterruptedBatchLeavesNoTemporaryFile) {
  constexpr int kInputs = 6;
  std::vector<std::string> args = {"-d", (*dir_ / "batch").string(), "-j", "2"};
  for (int i = 0; i < kInputs; ++i) {
    const fs::path input = *dir_ / ("records" + std::to_string(i) + ".xls");
    if (!fs::exists(input)) fs::create_hard_link(*dir_ / "records.xls", input);
    args.push_back(input.string());
  }
  const fs::path batch = *dir_ / "batch";
  const fs::path summary = *dir_ / "summary.txt";
  // Six inputs on two lanes: three conversions one after another, and the
  // commits.
  const Clock::duration work = *run_time_ * 3;
  constexpr int kRuns = 16;
  for (const int interruptions : {1, 2}) {
    for (int k = 0; k < kRuns; ++k) {
      SCOPED_TRACE(std::to_string(interruptions) + " interruption(s), run " +
                   std::to_string(k));
      fs::remove_all(batch);
      const pid_t pid = Start(args, summary);
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(Moment(k, kRuns, work));
      ::kill(pid, SIGINT);
      if (interruptions == 2) {
        std::this_thread::sleep_for(*run_time_ / 4);
        ::kill(pid, SIGINT);
      }
      // Converted; stopped, with the others listed as not converted; or
      // ended by the interruption before the batch began or by the second.
      const int code = Wait(pid);
      EXPECT_TRUE(code == 0 || code == 2 || code == 128 + SIGINT) << code;
      if (code == 2) {
        const std::string said = ReadFileBytes(summary);
        EXPECT_NE(said.find("未转换（已中断）"), std::string::npos) << said;
      }
      if (!fs::exists(batch)) continue;
      EXPECT_EQ(Temporaries(batch), std::vector<std::string>());
      for (const fs::directory_entry& entry : fs::directory_iterator(batch)) {
        if (entry.path().extension() != ".xml") continue;
        EXPECT_TRUE(ReadFileBytes(entry.path()) == *whole_)
            << entry.path().filename();
      }
    }
  }
}

}  // namespace
