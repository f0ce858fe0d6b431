#include "import/xml/parallel_parse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace importer {
namespace {

RunCutter::Form SheetForm() {
  return {"<sheetData>", "</sheetData>", "</x:sheetData>", {"</x:row>"}};
}

std::string Rows(int count) {
  std::string rows;
  for (int i = 0; i < count; ++i) {
    rows += "<x:row r=\"" + std::to_string(i + 1) + "\"><x:c><x:v>" +
            std::to_string(i) + "</x:v></x:c></x:row>";
  }
  return rows;
}

// Feeds `content` in pieces of `piece` bytes; the runs' inner parts, put
// together, give the content back, every run whole rows.
std::vector<std::string> Cut(const std::string& content, size_t piece,
                             std::string* rest = nullptr) {
  std::vector<std::string> runs;
  RunCutter cutter(SheetForm(), [&runs](std::string run) {
    runs.push_back(std::move(run));
  });
  bool going = true;
  for (size_t at = 0; going && at < content.size(); at += piece) {
    going = cutter.Feed(std::string_view(content).substr(at, piece));
  }
  cutter.Finish();
  if (rest != nullptr) *rest = std::string(cutter.Rest());
  return runs;
}

TEST(RunCutterTest, RunsOfWholeChildrenWhateverThePieces) {
  const std::string rows = Rows(60000);
  const std::string tail = "</x:sheetData><x:extra/></x:worksheet>";
  for (const size_t piece : {size_t{1} << 20, size_t{4093}, size_t{7}}) {
    SCOPED_TRACE(piece);
    std::string rest;
    const std::vector<std::string> runs = Cut(rows + tail, piece, &rest);
    ASSERT_GT(runs.size(), 2u);
    std::string joined;
    for (const std::string& run : runs) {
      ASSERT_EQ(run.rfind("<sheetData>", 0), 0u);
      ASSERT_EQ(run.substr(run.size() - 12), "</sheetData>");
      const std::string inner = run.substr(11, run.size() - 23);
      if (&run != &runs.back()) {
        EXPECT_EQ(inner.substr(inner.size() - 8), "</x:row>");
      }
      joined += inner;
    }
    EXPECT_EQ(joined, rows);
    // Whatever came with the end tag is the caller's to check.
    EXPECT_EQ(rest.rfind("</x:sheetData>", 0), 0u);
    EXPECT_TRUE(tail.rfind(rest, 0) == 0 || rest.rfind(tail, 0) == 0) << rest;
  }
}

TEST(RunCutterTest, GivesUpWhereACutIsNotSafe) {
  const std::string rows = Rows(100);
  const std::string cases[] = {
      rows + "<!-- </x:row> -->" + rows + "</x:sheetData>",
      rows + "<![CDATA[</x:row>]]>" + "</x:sheetData>",
      rows + "<?pi </x:row>?>" + "</x:sheetData>",
      rows,  // no end tag
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(content.substr(content.size() - 40));
    EXPECT_THROW(Cut(content, 1000), CannotCut);
  }
}

TEST(RunPipelineTest, ResultsInOrderAndFailuresReachTheCaller) {
  std::vector<int> taken;
  RunPipeline<int> pipeline(
      [](const std::string& run) { return std::stoi(run); },
      [&taken](int n) { taken.push_back(n); });
  for (int i = 0; i < 500; ++i) pipeline.Add(std::to_string(i));
  pipeline.Finish();
  ASSERT_EQ(taken.size(), 500u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(taken[i], i);

  std::atomic<int> parsed{0};
  auto failing = [&] {
    RunPipeline<int> broken(
        [&parsed](const std::string& run) {
          ++parsed;
          if (run == "13") throw std::runtime_error("bad run");
          return 0;
        },
        [](int) {});
    for (int i = 0; i < 500; ++i) broken.Add(std::to_string(i));
    broken.Finish();
  };
  EXPECT_THROW(failing(), std::runtime_error);
  // Only the runs within the window were begun past the failing one.
  EXPECT_LT(parsed, 13 + 1 + 2 * static_cast<int>(RunWorkers()) + 1);
}

}  // namespace
}  // namespace importer
