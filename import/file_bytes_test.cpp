#include "import/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/failure.h"
#include "base/input_file.h"
#include "import/import_texts.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace importer {
namespace {

namespace fs = std::filesystem;

constexpr long long kLimit = 2LL << 30;

fs::path Write(const std::string& name, const std::string& content) {
  const fs::path path =
      fs::temp_directory_path() /
      (name + "." +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// A pattern that differs from byte to byte, so that a misplaced page shows.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(1 + i % 251);
  return s;
}

TEST(FileBytesTest, GivesTheWholeFileWhateverItsSize) {
  // Small files are read, larger ones mapped on Linux; empty ones are empty.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{4095},
                            size_t{64} << 10, (size_t{3} << 20) + 17}) {
    const std::string content = Pattern(size);
    const fs::path path = Write("file_bytes", content);
    const FileBytes bytes = FileBytes::Read(path.string(), kLimit);
    EXPECT_EQ(bytes.View(), content) << size;
    EXPECT_FALSE(bytes.Shortened());
    fs::remove(path);
  }
}

TEST(FileBytesTest, RefusesMissingDirectoriesAndTooLargeFiles) {
  EXPECT_THROW(FileBytes::Read("/nonexistent/dir/f.xls", kLimit),
               base::Failure);
  EXPECT_THROW(FileBytes::Read(fs::temp_directory_path().string(), kLimit),
               base::Failure);
  const fs::path path = Write("file_bytes_large", Pattern(100 << 10));
  try {
    FileBytes::Read(path.string(), 1000);
    ADD_FAILURE() << "no failure";
  } catch (const base::Failure& e) {
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos);
  }
  fs::remove(path);
}

// Whatever the name stands for, only a regular file is read: anything else
// is refused at once (a pipe without a writer, an endless device), with
// what it is. The test's timeout stands for the wait a read would be.
TEST(FileBytesTest, NamesWhatIsNoFileAndReadsNothingOfIt) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("file_bytes_kinds." +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Case {
    std::string path;
    std::string_view reason;
  };
  std::vector<Case> cases = {{dir.string(), kFolderReason}};
#ifdef _WIN32
  cases.push_back({"NUL", kDeviceReason});
#else
  cases.push_back({"/dev/null", kDeviceReason});
  cases.push_back({"/dev/zero", kDeviceReason});
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  cases.push_back({(dir / "fifo").string(), kPipeReason});
  fs::create_symlink(dir / "gone.xls", dir / "dangling.xls");
  cases.push_back({(dir / "dangling.xls").string(), kBrokenLinkReason});
  fs::create_symlink(dir / "loop_b", dir / "loop_a");
  fs::create_symlink(dir / "loop_a", dir / "loop_b");
  cases.push_back({(dir / "loop_a").string(), kLinkLoopReason});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      FileBytes::Read(c.path, kLimit);
      ADD_FAILURE() << "read";
    } catch (const base::Failure& e) {
      EXPECT_EQ(std::string(e.what()), std::string(kCannotOpenHead) + "“" +
                                           c.path + "”：" +
                                           std::string(c.reason));
    }
  }
#ifndef _WIN32
  // A link to a regular file reads as the file.
  std::ofstream(dir / "file.csv", std::ios::binary) << "a,b\n";
  fs::create_symlink(dir / "file.csv", dir / "link.csv");
  EXPECT_EQ(FileBytes::Read((dir / "link.csv").string(), kLimit).View(),
            "a,b\n");
#endif
  fs::remove_all(dir);
}

// Another program cuts the file while it is mapped: the pages past the new
// end read as zeros instead of ending the process, and the bytes say so.
TEST(FileBytesTest, AFileShortenedWhileMappedReadsAsZerosAndSaysSo) {
  const size_t size = size_t{2} << 20;
  const std::string content = Pattern(size);
  const fs::path path = Write("file_bytes_cut", content);
  base::AllowFileMapping();
  const FileBytes bytes = FileBytes::Read(path.string(), kLimit);
  if (!bytes.Mapped()) GTEST_SKIP() << "files are not mapped here";
  fs::resize_file(path, 100 << 10);
  const std::string_view view = bytes.View();
  EXPECT_EQ(view.substr(0, 1000), std::string_view(content).substr(0, 1000));
  EXPECT_EQ(view[size / 2], '\0');
  EXPECT_EQ(view[size - 1], '\0');
  EXPECT_TRUE(bytes.Shortened());
  // A later mapping starts afresh.
  fs::remove(path);
  const fs::path again = Write("file_bytes_again", content);
  const FileBytes whole = FileBytes::Read(again.string(), kLimit);
  EXPECT_EQ(whole.View(), content);
  EXPECT_FALSE(whole.Shortened());
  fs::remove(again);
}

}  // namespace
}  // namespace importer
