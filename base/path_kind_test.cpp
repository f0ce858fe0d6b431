/*
 * Checks KindOfPath against real files, folders, links and pipes that the fixture makes in a
 * temporary folder and removes afterwards. One test runs through a table of paths and their
 * expected kinds; the other, left out on Windows, shuts a folder to provoke a permission error.
 */
#include "base/path_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {
namespace {

namespace fs = std::filesystem;

class PathKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of this test's own: ctest runs the tests of this fixture as
    // processes side by side.
    dir_ =
        fs::temp_directory_path() /
        ("path_kind." +
         std::string(
             ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "." + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "file") << "x";
  }
  // The closed folder gets its permissions back first, or remove_all could not go into it. Errors
  // are ignored, since a test need not have made that folder.
  void TearDown() override {
    std::error_code error;
    fs::permissions(dir_ / "closed", fs::perms::owner_all, error);
    fs::remove_all(dir_, error);
  }
  std::string At(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

struct KindCase {
  std::string path;
  PathKind kind;
};

TEST_F(PathKindTest, TellsEachKindOfPath) {
  std::vector<KindCase> cases = {
      {At("file"), PathKind::kRegular},
      {dir_.string(), PathKind::kFolder},
      {At("missing"), PathKind::kMissing},
      {At("file/below"), PathKind::kMissing},
#ifdef _WIN32
      {"NUL", PathKind::kDevice},
#else
      {"/dev/null", PathKind::kDevice},
#endif
  };
#ifndef _WIN32
  // Nobody opens the other end, so a KindOfPath that opened the pipe for reading would hang here.
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  cases.push_back({At("fifo"), PathKind::kPipe});
  fs::create_symlink(dir_ / "gone", dir_ / "broken");
  cases.push_back({At("broken"), PathKind::kBrokenLink});
  // Each link names the other, so following them never reaches a file. The first can be made
  // before its target exists.
  fs::create_symlink(dir_ / "loop_b", dir_ / "loop_a");
  fs::create_symlink(dir_ / "loop_a", dir_ / "loop_b");
  cases.push_back({At("loop_a"), PathKind::kLinkLoop});
  fs::create_symlink(dir_ / "file", dir_ / "link");
  // A link that works is told as its target, not as a link.
  cases.push_back({At("link"), PathKind::kRegular});
#endif
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KindOfPath(c.path).kind, c.kind);
  }
}

#ifndef _WIN32
// A path in a folder that may not be searched cannot be told, and says why.
TEST_F(PathKindTest, AClosedFolderIsUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may search any folder";
  fs::create_directories(dir_ / "closed");
  std::ofstream(dir_ / "closed" / "inner") << "x";
  // Without search permission on the folder, stat fails with EACCES rather than ENOENT, though
  // inner exists.
  fs::permissions(dir_ / "closed", fs::perms::none);
  const PathInfo info = KindOfPath((dir_ / "closed" / "inner").string());
  EXPECT_EQ(info.kind, PathKind::kUnreadable);
  EXPECT_EQ(KindOf(info.error), ErrorKind::kNoPermission);
}
#endif

}  // namespace
}  // namespace base
