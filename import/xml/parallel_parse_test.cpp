#include "import/xml/parallel_parse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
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

// Results come in the order of the runs, whether the producing runs on a
// worker or, with every worker busy, on the taking thread; a failure of
// the producer, of a run or of the taking reaches the caller and stops the
// producer.
TEST(RunPipelineTest, ResultsInOrderAndFailuresReachTheCaller) {
  using Pipeline = RunPipeline<int>;
  auto produce = [](int count) {
    return [count](const Pipeline::Add& add) {
      for (int i = 0; i < count; ++i) add(std::to_string(i));
    };
  };
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "every worker busy" : "workers free");
    std::vector<int> taken;
    auto run = [&] {
      Pipeline pipeline([](const std::string& run) { return std::stoi(run); },
                        [&taken](int n) { taken.push_back(n); });
      pipeline.Run(produce(500));
    };
    if (busy) {
      // Each worker waits inside a batch piece until the pipeline is done.
      std::atomic<bool> finished{false};
      base::ForEach(base::WorkerCount(), [&](size_t piece) {
        if (piece == 0) {
          run();
          finished = true;
        } else {
          while (!finished) std::this_thread::yield();
        }
      });
    } else {
      run();
    }
    ASSERT_EQ(taken.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(taken[i], i);
  }

  std::atomic<int> parsed{0};
  Pipeline bad_run(
      [&parsed](const std::string& run) {
        ++parsed;
        if (run == "13") throw std::runtime_error("bad run");
        return 0;
      },
      [](int) {});
  EXPECT_THROW(bad_run.Run(produce(100000)), std::runtime_error);
  // The producer stopped within a window of the failing run.
  EXPECT_LT(parsed, 13 + 4 * static_cast<int>(RunWorkers()) + 2);

  Pipeline bad_take([](const std::string&) { return 0; },
                    [](int) { throw std::out_of_range("bad take"); });
  EXPECT_THROW(bad_take.Run(produce(1000)), std::out_of_range);

  Pipeline bad_producer([](const std::string&) { return 0; }, [](int) {});
  EXPECT_THROW(bad_producer.Run([](const Pipeline::Add& add) {
    add("1");
    throw CannotCut();
  }),
               CannotCut);
}

}  // namespace
}  // namespace importer
