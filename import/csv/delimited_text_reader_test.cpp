#include "import/csv/delimited_text_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "import/file_bytes.h"
#include "import/testing/recording_sink.h"

namespace importer {
namespace {

namespace fs = std::filesystem;
using testing::RecordingSink;

// Rows enough to span several steps of kPassedStep, with quoted fields
// whose line breaks and doubled quotes fall on every side of a step's end.
// `name` is one cell's text in the file's encoding.
std::string ManyRows(const std::string& name, const std::string& line_end,
                     size_t size) {
  std::string s = "a,b,c" + line_end;
  for (size_t row = 0; s.size() < size; ++row) {
    s += name + std::to_string(row) + ",\"x" + line_end + "\"\"y\"\"\"," +
         std::string(row % 97, 'z') + line_end;
  }
  return s;
}

void ExpectSameCells(const RecordingSink& got, const RecordingSink& expected) {
  ASSERT_EQ(got.cells.size(), expected.cells.size());
  auto g = got.cells.begin();
  for (const auto& [at, value] : expected.cells) {
    ASSERT_EQ(g->first, at);
    EXPECT_EQ(g->second.kind, value.kind);
    ASSERT_EQ(g->second.text, value.text)
        << "row " << at.first << ", column " << at.second;
    ++g;
  }
}

TEST(DelimitedTextReaderTest, PassesItsBytesInOrderAndReadsTheSameCells) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string gbk_name = "\xD5\xC5\xC8\xFD";  // 张三 in GBK
  const std::vector<Case> cases = {
      {"UTF-8", ManyRows("张三", "\n", 3 * kPassedStep)},
      {"UTF-8 with BOM, CR LF",
       "\xEF\xBB\xBF" + ManyRows("张三", "\r\n", 3 * kPassedStep)},
      {"GBK", ManyRows(gbk_name, "\n", 3 * kPassedStep)},
      {"UTF-16", "\xFF\xFE" + std::string("a\0,\0b\0\n\0", 8)},
      {"smaller than a step", ManyRows("张三", "\n", 1000)},
  };
  base::AllowFileMapping();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path =
        fs::temp_directory_path() /
        ("delimited_passed." +
         std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::ofstream(path, std::ios::binary) << c.bytes;
    const FileBytes file = FileBytes::Read(path.string(), 2LL << 30);
    ASSERT_EQ(file.View(), c.bytes);
    RecordingSink plain;
    ReadDelimitedText(c.bytes, plain);
    // Every end told lies within the file, and the last pass, the scan,
    // tells ends that only grow, never more than a step and a line apart.
    std::vector<size_t> ends;
    RecordingSink passing;
    ReadDelimitedText(file.View(), passing, {}, [&](size_t end) {
      EXPECT_LE(end, c.bytes.size());
      ends.push_back(end);
      file.Passed(end);
    });
    ExpectSameCells(passing, plain);
    EXPECT_FALSE(plain.cells.empty());
    size_t last = 0;
    for (const size_t end : ends) {
      if (end < last) last = 0;  // another pass from the start
      EXPECT_LE(end - last, kPassedStep + 200);
      last = end;
    }
    if (c.bytes.size() > 2 * kPassedStep) {
      EXPECT_GE(ends.size(), 2u);
    }
    // The pages given back read as the file again.
    EXPECT_EQ(file.View(), c.bytes);
    fs::remove(path);
  }
}

TEST(DelimitedTextReaderTest, StepsEndAfterALineEndAndMakeTheWhole) {
  const std::string lines = ManyRows("x", "\n", 3 * kPassedStep);
  const std::string one_line(2 * kPassedStep + 5, 'x');
  for (const std::string* s : {&lines, &one_line}) {
    std::string joined;
    std::vector<size_t> ends;
    EXPECT_TRUE(EachTextStep(
        *s, 7, [&](size_t end) { ends.push_back(end); },
        [&](std::string_view step) {
          if (step.size() < s->size() - joined.size()) {
            EXPECT_EQ(step.back(), '\n');
          }
          joined += step;
          return true;
        }));
    EXPECT_EQ(joined, *s);
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), s->size() + 7);
  }
  // A step that fails ends the walk, before its end is told.
  size_t told = 0;
  EXPECT_FALSE(EachTextStep(
      lines, 0, [&](size_t) { ++told; },
      [](std::string_view) { return false; }));
  EXPECT_EQ(told, 0u);
}

}  // namespace
}  // namespace importer
