#pragma once

// Parsing a large package part on several threads. expat parses XML at
// about 100 MB/s, and a sheet of 65,535 records is 40 to 80 MB of it, so
// one thread inflates the part and cuts it between the items of its
// container (the <row> elements of <sheetData>, the <si> of <sst>) into
// runs of about a megabyte, several threads parse the runs, and the calling
// thread takes their results in order.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "import/xml/xlsx_xml.h"
#include "import/zip/zip_archive.h"

namespace importer::xlsx {

// Thrown when a part cannot be cut safely or a run fails; the caller then
// reads the part in one pass, which reports any failure exactly.
struct CannotCut {};

// Cuts the inflated part into runs of whole items, each made a document
// "<container>...</container>" of its own, and hands them to `emit`. Gives
// up (CannotCut) on anything that would make a cut unsafe: markup other
// than elements among the items (a comment or CDATA section could hold an
// end tag), an encoding other than UTF-8, a container that is not there.
// The markup around the container goes through expat as well, so the part
// is checked as a whole.
class RunCutter {
 public:
  RunCutter(const std::string& part, std::string_view container,
            std::string_view item, std::function<void(std::string)> emit);
  ~RunCutter();
  void Feed(std::string_view piece);
  void Finish();

 private:
  void FindBody();
  void ScanBody();
  void Cut();

  class Ignoring : public XmlHandler {
   public:
    void StartElement(std::string_view, const char**) override {}
    void EndElement(std::string_view) override {}
  };

  const std::string container_;
  const std::string item_;
  const std::string run_start_;
  const std::string run_end_;
  std::function<void(std::string)> emit_;
  Ignoring ignoring_;
  XmlStreamParser outer_;
  bool in_body_ = false;
  std::string prologue_;
  std::string end_tag_;
  std::string item_end_;
  std::string run_;
  size_t scanned_ = 0;
  size_t cut_searched_ = 0;
};

// How many threads parse runs; below 2 the parts are read in one pass.
unsigned RunWorkers();

// Threads that parse runs, started on first use and kept for the life of
// the program: a few long-lived threads keep their allocations in a few
// malloc arenas, where a thread per run would leave memory in dozens.
class RunPool {
 public:
  explicit RunPool(unsigned threads);
  ~RunPool();
  RunPool(const RunPool&) = delete;
  RunPool& operator=(const RunPool&) = delete;

  // Runs `task` on one of the threads. Tasks must not wait for one another
  // within one pool.
  void Submit(std::function<void()> task);

  // The pool for worksheet rows, whose runs may wait for the shared
  // strings, and the one for the shared strings, whose runs wait for
  // nothing.
  static RunPool& ForSheets();
  static RunPool& ForStrings();

 private:
  void Work();
  void Stop();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The runs between the cutting thread and the calling thread.
template <typename Result>
class RunQueue {
 public:
  explicit RunQueue(size_t capacity) : capacity_(capacity) {}

  // Blocks while the queue is full; throws CannotCut once cancelled.
  void Push(std::future<Result> run) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return runs_.size() < capacity_ || cancelled_; });
    if (cancelled_) throw CannotCut();
    runs_.push_back(std::move(run));
    changed_.notify_all();
  }

  // The next run, or false when the cutting has ended and all were taken.
  bool Pop(std::future<Result>& run) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !runs_.empty() || finished_; });
    if (runs_.empty()) return false;
    run = std::move(runs_.front());
    runs_.pop_front();
    changed_.notify_all();
    return true;
  }

  void Finish(std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    failure_ = std::move(failure);
    changed_.notify_all();
  }

  void Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

  bool cancelled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
  }

  std::exception_ptr failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

  // Waits for the runs still queued, whose tasks may still be running.
  void WaitForQueued() {
    std::deque<std::future<Result>> left;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      left.swap(runs_);
    }
    for (std::future<Result>& run : left) run.wait();
  }

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::future<Result>> runs_;
  bool finished_ = false;
  bool cancelled_ = false;
  std::exception_ptr failure_;
};

// Cuts `part` into runs of `item` elements of `container`, parses the runs
// with `parse` on the threads of `pool` (at most 2 x RunWorkers() runs
// under way) and hands the results to `take` in document order, on the
// calling thread. Throws CannotCut, or what `parse` or `take` or the zip
// throws; returns only when no task of it is left running.
template <typename Result>
void ParseInRuns(const ZipArchive& zip, const std::string& part,
                 std::string_view container, std::string_view item,
                 RunPool& pool,
                 const std::function<Result(const std::string&)>& parse,
                 const std::function<void(Result)>& take) {
  RunQueue<Result> queue(size_t{2} * RunWorkers());
  std::thread cutter([&] {
    std::exception_ptr failure;
    try {
      RunCutter runs(part, container, item, [&](std::string run) {
        auto task = std::make_shared<std::packaged_task<Result()>>(
            [&parse, run = std::move(run)] { return parse(run); });
        // Queued before it runs, so that the task is waited for however
        // the reading ends.
        queue.Push(task->get_future());
        try {
          pool.Submit([task] { (*task)(); });
        } catch (...) {
          (*task)();
        }
      });
      zip.ReadChunks(part, [&](std::string_view piece) {
        if (queue.cancelled()) throw CannotCut();
        runs.Feed(piece);
      });
      runs.Finish();
    } catch (...) {
      failure = std::current_exception();
    }
    queue.Finish(failure);
  });
  // However the reading ends, the cutting thread stops and is joined, and
  // the runs still queued finish before `parse` and the queue go.
  struct Joiner {
    RunQueue<Result>& queue;
    std::thread& thread;
    ~Joiner() {
      queue.Cancel();
      thread.join();
      queue.WaitForQueued();
    }
  } joiner{queue, cutter};

  std::future<Result> run;
  while (queue.Pop(run)) take(run.get());
  if (std::exception_ptr failure = queue.failure()) {
    std::rethrow_exception(failure);
  }
}

}  // namespace importer::xlsx
