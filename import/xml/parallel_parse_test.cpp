#include "import/xml/parallel_parse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "import/cells/read_error.h"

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
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A whole document from a feed of any pieces: the runs hold every row, and
// the markup around the container is checked by the rules it is given.
TEST(ParsePartInRunsTest, RunsFromAFeedAndTheMarkupAroundThemChecked) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<x:worksheet xmlns:x=\"urn:x\"><x:dimension/><x:sheetData>";
  const std::string rows = Rows(60000);
  const ExpatRules rules{16, /*utf8=*/false, ExpatRules::Dtd::kRefused};
  const auto read = [&](const std::string& document, size_t piece) {
    const ByteFeed feed =
        [&](const std::function<void(std::string_view)>& take) {
          for (size_t at = 0; at < document.size(); at += piece) {
            take(std::string_view(document).substr(at, piece));
          }
        };
    std::string joined;
    ParsePartInRuns(feed, "sheet.xml", rules, "sheetData", "row",
                    [&joined](std::string run) {
                      EXPECT_EQ(run.rfind("<sheetData>", 0), 0u);
                      joined += run.substr(11, run.size() - 23);
                    });
    return joined;
  };
  const std::string document = head + rows + "</x:sheetData></x:worksheet>";
  for (const size_t piece : {size_t{1} << 20, size_t{4093}, size_t{7}}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(read(document, piece), rows);
  }
  struct Case {
    const char* what;
    std::string document;
    std::string detail;
  };
  const std::vector<Case> refused = {
      {"an end tag that does not match after the container",
       head + rows + "</x:sheetData></x:other>", "sheet.xml 第1行第"},
      {"nesting deeper than the rules allow around it",
       head.substr(0, head.find("<x:sheetData>")) + Repeated("<a>", 16) +
           "<x:sheetData>" + rows + "</x:sheetData>" + Repeated("</a>", 16) +
           "</x:worksheet>",
       "sheet.xml 的元素嵌套超过 16 层"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    try {
      read(c.document, 4093);
      ADD_FAILURE() << "read";
    } catch (const ReadError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.detail, 0), 0u) << e.what();
    }
  }
  // A container that never ends is no document to cut.
  EXPECT_THROW(read(head + rows, 4093), CannotCut);
}

// The same whether the runs are parsed on the workers or by the taking
// thread, which then parses every run itself.
TEST(RunPipelineTest, ResultsInOrderAndFailuresReachTheCaller) {
  using Pipeline = RunPipeline<int>;
  using Parsing = Pipeline::Parsing;
  auto produce = [](int count) {
    return [count](const Pipeline::Add& add) {
      for (int i = 0; i < count; ++i) add(std::to_string(i));
    };
  };
  for (const Parsing parsing : {Parsing::kOnWorkers, Parsing::kByTheTaker}) {
    SCOPED_TRACE(parsing == Parsing::kOnWorkers ? "on the workers"
                                                : "by the taker");
    for (const bool busy : {false, true}) {
      SCOPED_TRACE(busy ? "every worker busy" : "workers free");
      std::vector<int> taken;
      std::atomic<int> parsed_elsewhere{0};
      auto run = [&] {
        const auto taker = std::this_thread::get_id();
        Pipeline pipeline(
            [&](const std::string& run) {
              if (std::this_thread::get_id() != taker) ++parsed_elsewhere;
              return std::stoi(run);
            },
            [&taken](int n) { taken.push_back(n); }, parsing);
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
      if (parsing == Parsing::kByTheTaker) EXPECT_EQ(parsed_elsewhere, 0);
    }

    std::atomic<int> parsed{0};
    Pipeline bad_run(
        [&parsed](const std::string& run) {
          ++parsed;
          if (run == "13") throw std::runtime_error("bad run");
          return 0;
        },
        [](int) {}, parsing);
    EXPECT_THROW(bad_run.Run(produce(100000)), std::runtime_error);
    // The producer stopped within a window of the failing run.
    EXPECT_LT(parsed, 13 + 4 * static_cast<int>(RunWorkers()) + 2);

    Pipeline bad_take([](const std::string&) { return 0; },
                      [](int) { throw std::out_of_range("bad take"); },
                      parsing);
    EXPECT_THROW(bad_take.Run(produce(1000)), std::out_of_range);

    Pipeline bad_producer([](const std::string&) { return 0; }, [](int) {},
                          parsing);
    EXPECT_THROW(bad_producer.Run([](const Pipeline::Add& add) {
      add("1");
      throw CannotCut();
    }),
                 CannotCut);
  }
}

}  // namespace
}  // namespace importer
