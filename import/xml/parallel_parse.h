#pragma once

// Parsing a large document on several threads. expat parses XML at about
// 100 MB/s, and a sheet of 65,535 records is 40 to 130 MB of it, so a
// producer takes the document's bytes from a feed (inflating them, say)
// and cuts the content of one container element (<sheetData>, <sst>, an
// OpenDocument <table:table>) into runs of whole children, the shared
// workers parse the runs, and the calling thread takes their results in
// document order.
//
// A cut needs no parser of its own: it falls right after an end tag of a
// child, text that can stand nowhere else in markup without comments,
// CDATA sections or processing instructions (the cutter gives up on any of
// those). Each run is parsed as a document of its own, so a run that is not
// a sequence of whole elements (a cut inside a nested element) fails to
// parse; when every run parses, every cut fell between two children of the
// container. Whenever the cutter gives up or a run fails, the caller reads
// the part again in one pass, which reports any failure exactly.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/workers.h"
#include "import/xml/expat_parser.h"

namespace importer {

// Thrown when a part cannot be cut safely; the caller then reads the part
// in one pass.
struct CannotCut {};

// Cuts the content of a container element into runs of whole children,
// each made a document of its own, and hands them to `emit`.
class RunCutter {
 public:
  struct Form {
    std::string run_open;   // what each run begins with, "<sheetData>"
    std::string run_close;  // and ends with, "</sheetData>"
    std::string end_tag;    // the container's end tag as the part writes it
    std::vector<std::string> child_ends;  // end tags a run may end after
  };

  RunCutter(Form form, std::function<void(std::string)> emit);

  // Feeds the part's bytes from right after the container's start tag.
  // Returns false once the container's end tag has come: the last run has
  // been emitted, and Rest() holds the end tag and the bytes after it.
  bool Feed(std::string_view piece);
  // The end of the bytes: throws CannotCut when the end tag never came.
  void Finish() const;
  std::string_view Rest() const { return rest_; }

 private:
  void FindLastChildEnd();
  void Cut();

  const Form form_;
  size_t longest_child_end_ = 0;
  std::function<void(std::string)> emit_;
  std::string run_;
  std::string rest_;
  size_t scanned_ = 0;       // bytes of run_ checked for "<!" and "<?"
  size_t cut_searched_ = 0;  // bytes of run_ searched for a child's end
  // The byte after the last child's end in run_, npos before one.
  size_t last_child_end_ = std::string_view::npos;
  size_t end_searched_ = 0;  // bytes of run_ searched for the end tag
  bool done_ = false;
};

// Where the content of the container element `container` begins in the
// first bytes `text` of a part: nullopt while `text` does not yet hold its
// whole start tag. Throws CannotCut for anything a cut would not survive
// before it: a document type declaration, a comment or processing
// instruction, an encoding other than UTF-8 (runs are parsed as UTF-8), an
// empty container.
struct ContainerStart {
  size_t content_at;   // the byte after the start tag
  std::string prefix;  // the namespace prefix the tag has, with its ':'
};
std::optional<ContainerStart> FindContainer(std::string_view text,
                                            std::string_view container);

// How long the taking thread waits for a worker to begin the producing.
inline constexpr std::chrono::microseconds kProducerPatience{2000};

// How many threads parse runs; below 2 parts are read in one pass.
inline unsigned RunWorkers() { return base::WorkerCount(); }

// Parts smaller than this are read in one pass: cutting them would save
// less than handing the runs out costs, starting the workers first (the
// shared strings of 1,000 records as LibreOffice writes them are 1.4 MB).
inline constexpr uint64_t kRunsFromBytes = uint64_t{2} << 20;

// Whether a document of `bytes` bytes is worth reading in runs.
inline bool WorthRuns(uint64_t bytes) {
  return RunWorkers() >= 2 && bytes >= kRunsFromBytes;
}

// A document's bytes: the feed hands them, piece by piece and in order, to
// the function it is given, and throws what reading them throws.
using ByteFeed =
    std::function<void(const std::function<void(std::string_view)>&)>;

// A producer of runs (inflating and cutting a part, on a worker), `parse`
// on the workers (at most 2 x RunWorkers() runs under way), and `take` of
// their results in the order the runs came, on the calling thread, all at
// once: the calling thread takes while the producer inflates.
template <typename Result>
class RunPipeline {
 public:
  using Add = std::function<void(std::string)>;

  // Where the runs are parsed: on the workers, or each by the taking thread
  // as it takes it, the producer alone on a worker (for runs whose results
  // cost more to hand from one thread to another than to make).
  enum class Parsing { kOnWorkers, kByTheTaker };

  RunPipeline(std::function<Result(const std::string&)> parse,
              std::function<void(Result)> take,
              Parsing parsing = Parsing::kOnWorkers)
      : parse_(std::move(parse)), take_(std::move(take)), parsing_(parsing) {}

  // Runs produce(add) and takes every result; throws what `produce`,
  // `parse` or `take` threw, once no run of it is being parsed.
  void Run(const std::function<void(const Add&)>& produce) {
    consumer_ = std::this_thread::get_id();
    const Add add = [this](std::string run) { Push(std::move(run)); };
    base::Task<void> producer = base::Workers::Shared().Start([&] {
      try {
        produce(add);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (failure_ == nullptr) failure_ = std::current_exception();
      }
      std::lock_guard lock(mutex_);
      produced_ = true;
      changed_.notify_all();
    });
    std::exception_ptr failure;
    try {
      TakeAll(producer);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      changed_.notify_all();
    }
    producer.Wait();   // the producer catches all it throws
    running_.clear();  // waits for the runs still being parsed
    if (failure == nullptr) failure = failure_;
    if (failure != nullptr) std::rethrow_exception(failure);
  }

 private:
  // Thrown in the producer once the taking has failed.
  struct Stopped {};

  void TakeAll(const base::Task<void>& producer) {
    for (;;) {
      std::unique_lock lock(mutex_);
      while (running_.empty() && !produced_ && failure_ == nullptr) {
        if (!producer.Begun()) {
          // Unless a worker takes the producing at once, all are busy: it
          // runs here then, taking as it goes.
          lock.unlock();
          producer.RunUnlessBegunWithin(kProducerPatience);
          lock.lock();
          continue;
        }
        changed_.wait(lock);
      }
      if (failure_ != nullptr || running_.empty()) return;
      base::Task<Result> first = std::move(running_.front());
      running_.pop_front();
      changed_.notify_all();
      lock.unlock();
      take_(first.Wait());
    }
  }

  void Push(std::string run) {
    std::unique_lock lock(mutex_);
    while (running_.size() >= window_) {
      if (stopped_) throw Stopped();
      if (std::this_thread::get_id() == consumer_) {
        // Producing on the taking thread: it takes here.
        base::Task<Result> first = std::move(running_.front());
        running_.pop_front();
        lock.unlock();
        take_(first.Wait());
        lock.lock();
        continue;
      }
      changed_.wait(lock);
    }
    if (stopped_) throw Stopped();
    // A pool without threads only keeps the work for whoever waits for it.
    static base::Workers none(0);
    base::Workers& parsers =
        parsing_ == Parsing::kOnWorkers ? base::Workers::Shared() : none;
    running_.push_back(
        parsers.Start([this, run = std::move(run)] { return parse_(run); }));
    changed_.notify_all();
  }

  const std::function<Result(const std::string&)> parse_;
  const std::function<void(Result)> take_;
  const Parsing parsing_;
  const size_t window_ = size_t{2} * RunWorkers();
  decltype(std::this_thread::get_id()) consumer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<base::Task<Result>> running_;  // guarded by mutex_
  bool produced_ = false;                   // guarded by mutex_
  bool stopped_ = false;                    // guarded by mutex_
  std::exception_ptr failure_;              // the producer's, guarded
};

// The document that `feed` hands, named `part` in messages, read in runs
// of the `item` children of its `container` element: the markup around the
// container goes through expat as well, by `rules`, so the document is
// checked as a whole. Throws CannotCut, or what `add` or the feed throws,
// or expat's refusal of the markup around the container.
void ParsePartInRuns(const ByteFeed& feed, const std::string& part,
                     const ExpatRules& rules, std::string_view container,
                     std::string_view item,
                     const std::function<void(std::string)>& add);

template <typename Result>
void ParseInRuns(const ByteFeed& feed, const std::string& part,
                 const ExpatRules& rules, std::string_view container,
                 std::string_view item,
                 const std::function<Result(const std::string&)>& parse,
                 const std::function<void(Result)>& take) {
  RunPipeline<Result> pipeline(parse, take);
  pipeline.Run([&](const typename RunPipeline<Result>::Add& add) {
    ParsePartInRuns(feed, part, rules, container, item, add);
  });
}

}  // namespace importer
