// Reading a worksheet part on several threads. expat parses XML at about
// 100 MB/s, and a sheet of 65,535 records is 40 to 80 MB of it, so one
// thread inflates the part and cuts it at row ends into runs of about a
// megabyte, several threads parse the runs, and the calling thread hands
// their cells to the sink in order.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "import/read_error.h"
#include "import/xlsx_sheet.h"
#include "import/xlsx_xml.h"

namespace importer::xlsx {
namespace {

// Bytes of row markup per run.
constexpr size_t kRunBytes = size_t{1} << 20;
// A run with no row end in this many bytes is no sheet this reader cuts.
constexpr size_t kMaxRunBytes = size_t{16} << 20;
// How far the markup before <sheetData> may reach.
constexpr size_t kMaxPrologueBytes = size_t{16} << 20;
constexpr unsigned kMaxWorkers = 8;

// Thrown to give up the parallel reading for the one-pass reading.
struct GiveUp {};

const std::string_view kRunStart = "<sheetData>";
const std::string_view kRunEnd = "</sheetData>";

// Takes the structure outside <sheetData> through expat, so that the part
// as a whole is checked as well-formed like in the one-pass reading.
class IgnoringHandler : public XmlHandler {
 public:
  void StartElement(std::string_view, const char**) override {}
  void EndElement(std::string_view) override {}
};

const char* Find(std::string_view haystack, size_t from,
                 std::string_view needle) {
  if (from >= haystack.size()) return nullptr;
  return static_cast<const char*>(memmem(haystack.data() + from,
                                         haystack.size() - from, needle.data(),
                                         needle.size()));
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// Whether the XML declaration at the start of `prologue`, if any, declares
// an encoding other than UTF-8. Runs are parsed as UTF-8.
bool DeclaresOtherEncoding(std::string_view prologue) {
  if (prologue.substr(0, 5) != "<?xml") return false;
  const std::string_view declaration = prologue.substr(0, prologue.find("?>"));
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return false;
  const size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string_view::npos) return true;
  const size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return true;
  std::string name(declaration.substr(open + 1, close - open - 1));
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name != "utf-8" && name != "utf8";
}

// Cuts the inflated worksheet part into runs of whole rows, each made a
// document "<sheetData>...</sheetData>" of its own. Gives up on anything
// that would make a cut unsafe: markup other than elements among the rows
// (a comment or CDATA section could hold a "</row>"), an encoding other
// than UTF-8, attributes on <sheetData>.
class RowCutter {
 public:
  template <typename Emit>
  RowCutter(const std::string& part, Emit emit)
      : emit_(std::move(emit)), outer_(part, ignoring_) {}

  void Feed(std::string_view piece) {
    switch (state_) {
      case kPrologue:
        prologue_.append(piece);
        FindBody();
        return;
      case kBody:
        run_.append(piece);
        ScanBody();
        return;
    }
  }

  // The end of the part: the last run ends at the end tag of <sheetData>,
  // and the markup after it goes to the structure check.
  void Finish() {
    if (state_ != kBody) throw GiveUp();
    const size_t at = run_.rfind(end_tag_);
    if (at == std::string::npos || at < kRunStart.size()) throw GiveUp();
    std::string last = run_.substr(0, at);
    last.append(kRunEnd);
    emit_(std::move(last));
    outer_.Feed(std::string_view(run_).substr(at), true);
  }

 private:
  enum State { kPrologue, kBody };

  void FindBody() {
    const std::string_view text = prologue_;
    if (text.size() >= 2 && (text[0] == '\xFF' || text[0] == '\xFE' ||
                             text[0] == '\0' || text[1] == '\0')) {
      throw GiveUp();  // UTF-16 or UTF-32
    }
    const char* name = Find(text, 0, "sheetData");
    if (name == nullptr) {
      if (text.size() > kMaxPrologueBytes) throw GiveUp();
      return;
    }
    const size_t at = static_cast<size_t>(name - text.data());
    // The tag opens at "<" right before the name or before its prefix.
    size_t open = at;
    if (open > 0 && text[open - 1] == ':') {
      --open;
      while (open > 0 && IsNameChar(text[open - 1])) --open;
    }
    const size_t after = at + std::string_view("sheetData").size();
    if (open == 0 || text[open - 1] != '<') throw GiveUp();
    if (after < text.size() && text[after] != '>' && text[after] != ' ' &&
        text[after] != '\t' && text[after] != '\r' && text[after] != '\n') {
      throw GiveUp();
    }
    prefix_ = std::string(text.substr(open, at - open));
    const size_t close = text.find('>', at);
    if (close == std::string_view::npos) {
      if (text.size() > kMaxPrologueBytes) throw GiveUp();
      return;
    }
    const std::string_view tag = text.substr(at, close - at);
    const std::string_view before = text.substr(0, open - 1);
    const size_t bom = before.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    if (tag.find_first_of("\"'/") != std::string_view::npos ||
        before.find("<!") != std::string_view::npos ||
        before.find("<?", bom + 1) != std::string_view::npos ||
        DeclaresOtherEncoding(before.substr(bom))) {
      throw GiveUp();
    }
    end_tag_ = "</" + prefix_ + "sheetData>";
    row_end_ = "</" + prefix_ + "row>";
    outer_.Feed(text.substr(0, close + 1), false);
    run_.assign(kRunStart);
    state_ = kBody;
    const std::string rest(text.substr(close + 1));
    prologue_.clear();
    prologue_.shrink_to_fit();
    run_.append(rest);
    ScanBody();
  }

  // Gives up on markup other than elements: "<!" or "<?". Both marks are
  // rare in worksheets, so looking for them is cheaper than for '<'.
  void ScanBody() {
    const char* begin = run_.data();
    const char* end = begin + run_.size();
    for (char mark : {'!', '?'}) {
      const char* p = begin + std::max<size_t>(scanned_, 1);
      while ((p = static_cast<const char*>(std::memchr(p, mark, end - p))) !=
             nullptr) {
        if (p[-1] == '<') throw GiveUp();
        ++p;
      }
    }
    scanned_ = run_.size();
    if (run_.size() >= kRunBytes) Cut();
  }

  void Cut() {
    // Only the bytes not yet searched can hold a row end; a row end may
    // have begun in the last bytes searched before.
    const size_t from = std::max(kRunStart.size(), cut_searched_);
    const size_t found = std::string_view(run_).substr(from).rfind(row_end_);
    cut_searched_ = run_.size() - std::min(run_.size(), row_end_.size() - 1);
    if (found == std::string_view::npos) {
      if (run_.size() > kMaxRunBytes) throw GiveUp();
      return;
    }
    const size_t at = from + found;
    const size_t cut = at + row_end_.size();
    std::string next(kRunStart);
    next.append(run_, cut, std::string::npos);
    run_.resize(cut);
    run_.append(kRunEnd);
    emit_(std::move(run_));
    run_ = std::move(next);
    scanned_ = run_.size();
    cut_searched_ = 0;
  }

  std::function<void(std::string)> emit_;
  IgnoringHandler ignoring_;
  XmlStreamParser outer_;
  State state_ = kPrologue;
  std::string prologue_;
  std::string prefix_;
  std::string end_tag_;
  std::string row_end_;
  std::string run_;
  size_t scanned_ = 0;
  size_t cut_searched_ = 0;
};

// The runs between the cutting thread and the calling thread.
class RunQueue {
 public:
  explicit RunQueue(size_t capacity) : capacity_(capacity) {}

  // Blocks while the queue is full; throws GiveUp once cancelled.
  void Push(std::future<RowRun> run) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return runs_.size() < capacity_ || cancelled_; });
    if (cancelled_) throw GiveUp();
    runs_.push_back(std::move(run));
    changed_.notify_all();
  }

  // The next run, or false when the cutting has ended and all were taken.
  bool Pop(std::future<RowRun>& run) {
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

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::future<RowRun>> runs_;
  bool finished_ = false;
  bool cancelled_ = false;
  std::exception_ptr failure_;
};

// Hands a run's cells to the sink; `base` is the number of the row before
// the run and becomes that of its last row.
void PutRun(RowRun run, uint32_t& base, CellSink& sink) {
  for (RunCell& cell : run.cells) {
    const uint64_t row = cell.relative ? uint64_t{base} + cell.row : cell.row;
    if (row == 0 || row > kMaxRows) throw GiveUp();
    sink.Put(static_cast<uint32_t>(row), cell.column, std::move(cell.value));
  }
  const uint64_t last =
      run.last_row_relative ? uint64_t{base} + run.last_row : run.last_row;
  if (last > kMaxRows) throw GiveUp();
  base = static_cast<uint32_t>(last);
}

void ReadInParallel(const ZipArchive& zip, const std::string& part,
                    const SheetContext& context, CellSink& sink,
                    unsigned workers) {
  RunQueue queue(size_t{2} * workers);
  std::thread cutter([&] {
    std::exception_ptr failure;
    try {
      RowCutter rows(part, [&](std::string run) {
        queue.Push(std::async(std::launch::async, [&, run = std::move(run)] {
          return ParseRowRun(run, part, context);
        }));
      });
      zip.ReadChunks(part, [&](std::string_view piece) {
        if (queue.cancelled()) throw GiveUp();
        rows.Feed(piece);
      });
      rows.Finish();
    } catch (...) {
      failure = std::current_exception();
    }
    queue.Finish(failure);
  });
  // However the reading ends, the cutting thread stops and is joined, and
  // the runs still queued finish before the queue goes.
  struct Joiner {
    RunQueue& queue;
    std::thread& thread;
    ~Joiner() {
      queue.Cancel();
      thread.join();
    }
  } joiner{queue, cutter};

  uint32_t base = 0;
  std::future<RowRun> run;
  while (queue.Pop(run)) PutRun(run.get(), base, sink);
  if (std::exception_ptr failure = queue.failure())
    std::rethrow_exception(failure);
}

unsigned WorkerCount() {
  return std::min(kMaxWorkers, std::thread::hardware_concurrency());
}

}  // namespace

void ReadWorksheet(const ZipArchive& zip, const std::string& part,
                   const SheetContext& context, CellSink& sink) {
  const unsigned workers = WorkerCount();
  if (workers >= 2) {
    try {
      ReadInParallel(zip, part, context, sink, workers);
      return;
    } catch (const GiveUp&) {
    } catch (const ReadError&) {
    } catch (const std::system_error&) {
      // No threads to be had: one pass is the answer as well.
    }
  }
  // The one pass also redelivers the cells the runs delivered; a later
  // value for a cell replaces the earlier one, so the sink ends the same.
  ReadWorksheetSequentially(zip, part, context, sink);
}

}  // namespace importer::xlsx
