#include "base/temporary_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/atomic_file.h"

namespace base {
namespace {

namespace fs = std::filesystem;

#if GTEST_HAS_DEATH_TEST

fs::path MadeFolder(const char* name) {
  const fs::path dir =
      fs::temp_directory_path() /
      (std::string(name) + "." +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Make(const fs::path& path, const char* text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool Enter(TemporaryFileEntry& entry, const fs::path& path) {
  return entry.Enter(path.native().c_str(), path.native().size());
}

// RemoveTemporaryFiles ends the process's saves for good: each check runs
// in a child process of its own, which exits 0 when all held.
class TemporaryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TemporaryFilesTest, RemovesWhatIsEnteredAndNothingElse) {
  const fs::path dir = MadeFolder("temporary_files");
  const auto child = [&dir] {
    TemporaryFileEntry live, forgotten, unmade;
    bool held = Enter(live, dir / "live.tmp");
    Make(dir / "live.tmp", "x");
    live.Made();
    held = held && Enter(forgotten, dir / "forgotten.tmp");
    Make(dir / "forgotten.tmp", "x");
    forgotten.Made();
    forgotten.Forget();
    // Entered, and made by now, though Made was not yet called.
    held = held && Enter(unmade, dir / "unmade.tmp");
    Make(dir / "unmade.tmp", "x");
    Make(dir / "other.xml", "x");
    RemoveTemporaryFiles();
    held = held && !fs::exists(dir / "live.tmp") &&
           !fs::exists(dir / "unmade.tmp") &&
           fs::exists(dir / "forgotten.tmp") && fs::exists(dir / "other.xml");
    // Nothing new is made once the process is ending.
    TemporaryFileEntry late;
    held = held && !Enter(late, dir / "late.tmp");
    std::exit(held ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  fs::remove_all(dir);
}

#ifndef _WIN32
// A save under way when the program is stopped: its temporary file goes,
// the file it was to replace stays as it was, and no later save begins.
TEST_F(TemporaryFilesTest, AnAtomicFileUnderWayIsRemovedAndItsTargetKept) {
  const fs::path dir = MadeFolder("temporary_files_save");
  Make(dir / "out.xml", "earlier");
  const auto child = [&dir] {
    AtomicFile file((dir / "out.xml").string());
    bool held = !file.Write("half a document");
    size_t temporaries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      temporaries += entry.path().extension() == ".tmp" ? 1 : 0;
    }
    held = held && temporaries == 1;
    RemoveTemporaryFiles();
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      (void)entry;
      ++files;
    }
    held = held && files == 1;
    std::ifstream in(dir / "out.xml", std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    held = held && kept == "earlier";
    held = held &&
           static_cast<bool>(
               SaveFile((dir / "new.xml").string(), {"bytes"}, false)) &&
           !fs::exists(dir / "new.xml");
    std::exit(held ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  fs::remove_all(dir);
}
#endif

#endif  // GTEST_HAS_DEATH_TEST

}  // namespace
}  // namespace base
