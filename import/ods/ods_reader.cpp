// OpenDocument spreadsheets (.ods) as LibreOffice and WPS write them: the
// package, and the first table of content.xml streamed through expat.

#include "import/ods/ods_reader.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/processors.h"
#include "import/cells/read_error.h"
#include "import/ods/ods_content.h"
#include "import/ods/ods_document.h"
#include "import/xml/markup_text.h"
#include "import/zip/zip_archive.h"

namespace importer {
namespace {

constexpr std::string_view kOdsMimeType =
    "application/vnd.oasis.opendocument.spreadsheet";

// Thrown through ZipArchive::ReadChunks to stop inflating once the first
// table is done.
struct StopReading {};

void CheckPackage(const ZipArchive& zip) {
  if (zip.Has("mimetype")) {
    std::string mime = zip.ReadAll("mimetype");
    while (!mime.empty() && static_cast<unsigned char>(mime.back()) <= ' ')
      mime.pop_back();
    if (mime != kOdsMimeType &&
        mime != std::string(kOdsMimeType) + "-template") {
      throw ReadError(ReadProblem::kNotWorkbook,
                      "压缩包的类型为“" + mime.substr(0, 100) +
                          "”，不是 OpenDocument 电子表格");
    }
  } else if (!zip.Has("content.xml")) {
    throw ReadError(ReadProblem::kNotWorkbook,
                    "压缩包既不是 Office Open XML 也不是 OpenDocument 工作簿");
  }
  if (!zip.Has("content.xml")) {
    throw ReadError(ReadProblem::kDamaged,
                    "OpenDocument 电子表格中缺少 content.xml");
  }
  if (zip.Has("META-INF/manifest.xml") &&
      zip.ReadAll("META-INF/manifest.xml").find("encryption-data") !=
          std::string::npos) {
    throw ReadError(ReadProblem::kEncrypted,
                    "OpenDocument 电子表格已用密码加密");
  }
}

// Runs zip.ReadChunks(name) on a thread of its own and hands the chunks to
// `consume` on this one, so that inflating overlaps with parsing. `consume`
// returns false to stop early. Exceptions of either side come out here.
void ReadChunksAhead(const ZipArchive& zip, const std::string& name,
                     const std::function<bool(std::string_view)>& consume) {
  constexpr size_t kMaxQueued = 64;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;
  bool finished = false;
  bool stop = false;
  std::exception_ptr error;
  std::thread producer;
  const auto produce = [&] {
    try {
      zip.ReadChunks(name, [&](std::string_view chunk) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return queue.size() < kMaxQueued || stop; });
        if (stop) throw StopReading();
        queue.emplace_back(chunk);
        changed.notify_all();
      });
    } catch (const StopReading&) {
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    changed.notify_all();
  };
  try {
    producer = std::thread(produce);
  } catch (const std::system_error&) {
    // No thread to be had: inflate and consume by turns on this one.
    try {
      zip.ReadChunks(name, [&](std::string_view chunk) {
        if (!consume(chunk)) throw StopReading();
      });
    } catch (const StopReading&) {
    }
    return;
  }
  const auto end_producer = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      changed.notify_all();
    }
    producer.join();
  };
  try {
    for (;;) {
      std::string chunk;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !queue.empty() || finished; });
        if (queue.empty()) break;
        chunk = std::move(queue.front());
        queue.pop_front();
        changed.notify_all();
      }
      if (!consume(chunk)) break;
    }
  } catch (...) {
    end_producer();
    throw;
  }
  end_producer();
  if (error) std::rethrow_exception(error);
}

// --- Reading a large table on several threads ---
//
// expat reads about 100 MB a second, and LibreOffice writes some 130 bytes
// of content.xml for each cell, so a sheet of 65,535 records takes over a
// second in one parser. Past the first table's start tag the table's
// content is therefore cut into pieces at the boundaries of its direct
// children (rows, columns, row groups), each piece is parsed by its own
// expat parser on a worker thread, and the rows come back to the emitter in
// document order. The cutting needs no parser of its own: in a stretch of
// markup without comments, CDATA sections, processing instructions and
// namespace declarations every '<' opens a tag. Whenever a piece holds
// anything else, or a worker fails, the whole document is read again by the
// one-parser path, which then reports exactly what the file holds.

// Thrown to fall back to the one-parser path.
struct NeedSequential {};

constexpr size_t kSegmentBytes = size_t{2} << 20;
constexpr size_t kMaxTagBytes = size_t{16} << 20;

std::string EscapeAttribute(std::string_view v) {
  std::string out;
  for (const char c : v) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

class RunCollector : public RowReceiver {
 public:
  void Row(RowRun& run) override { runs.push_back(std::move(run)); }
  std::vector<RowRun> runs;
};

// Parses one piece of table content, wrapped in an element that declares
// the namespaces in effect at the table.
std::vector<RowRun> ParseSegment(const std::string& open,
                                 const std::string& segment) {
  RunCollector collector;
  OdsContentReader reader(collector, OdsContentReader::Mode::kTablePiece,
                          "content.xml",
                          /*utf8=*/true);
  if (reader.Feed(open, false) && reader.Feed(segment, false))
    reader.Feed("</e2x:w>", true);
  return std::move(collector.runs);
}

class SegmentPipeline {
 public:
  SegmentPipeline(RowEmitter& emitter, std::string open, size_t max_in_flight)
      : emitter_(emitter),
        open_(std::move(open)),
        max_in_flight_(max_in_flight) {}

  void Dispatch(std::string segment) {
    while (in_flight_.size() >= max_in_flight_) MergeFront();
    try {
      in_flight_.push_back(std::async(std::launch::async, ParseSegment,
                                      std::cref(open_), std::move(segment)));
    } catch (const std::system_error&) {
      throw NeedSequential();  // no thread to be had
    }
  }

  void Drain() {
    while (!in_flight_.empty()) MergeFront();
  }

 private:
  void MergeFront() {
    std::vector<RowRun> runs;
    try {
      runs = in_flight_.front().get();
    } catch (...) {
      throw NeedSequential();
    }
    in_flight_.pop_front();
    for (RowRun& run : runs) emitter_.Row(run);
  }

  RowEmitter& emitter_;
  const std::string open_;
  const size_t max_in_flight_;
  std::deque<std::future<std::vector<RowRun>>> in_flight_;
};

// Cuts the content of a table, from its start tag on, into pieces of whole
// direct children.
class TableScanner {
 public:
  explicit TableScanner(SegmentPipeline& pipeline) : pipeline_(pipeline) {}

  bool done() const { return done_; }

  void Add(std::string_view bytes) {
    buffer_.append(bytes);
    Scan();
    if (segment_start_ > 0) {
      buffer_.erase(0, segment_start_);
      pos_ -= segment_start_;
      segment_start_ = 0;
    }
  }

  // The content ended before the table did: let the one-parser path say
  // what is wrong.
  void Finish() {
    if (!done_) throw NeedSequential();
  }

 private:
  // The position of the '>' that ends the tag opened at `at`, quotes
  // skipped, or npos when the buffer ends first.
  size_t TagEnd(size_t at) const {
    char quote = 0;
    for (size_t i = at + 1; i < buffer_.size(); ++i) {
      const char c = buffer_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i;
      }
    }
    return std::string::npos;
  }

  // The name in a tag, from `from` to the first blank, '/' or '>'.
  static std::string_view TagName(std::string_view tag, size_t from) {
    size_t end = from;
    while (end < tag.size() && tag[end] != '>' && tag[end] != '/' &&
           static_cast<unsigned char>(tag[end]) > ' ') {
      ++end;
    }
    return tag.substr(from, end - from);
  }

  void Cut(size_t at) {
    pipeline_.Dispatch(buffer_.substr(segment_start_, at - segment_start_));
    segment_start_ = at;
  }

  void Scan() {
    while (!done_) {
      const size_t lt = buffer_.find('<', pos_);
      if (lt == std::string::npos) {
        pos_ = buffer_.size();
        return;
      }
      if (lt + 1 >= buffer_.size()) {
        pos_ = lt;
        return;
      }
      const size_t gt = TagEnd(lt);
      if (gt == std::string::npos) {
        if (buffer_.size() - lt > kMaxTagBytes) throw NeedSequential();
        pos_ = lt;
        return;
      }
      pos_ = gt + 1;
      const std::string_view tag(buffer_.data() + lt, gt + 1 - lt);
      if (!started_) {  // the table's own start tag
        started_ = true;
        table_name_ = std::string(TagName(tag, 1));
        segment_start_ = pos_;
        if (tag[tag.size() - 2] == '/') done_ = true;  // an empty table
        continue;
      }
      const char kind = tag[1];
      if (kind == '!' || kind == '?' ||
          tag.find("xmlns") != std::string_view::npos) {
        throw NeedSequential();
      }
      if (kind == '/') {
        if (--depth_ < 0) {  // the table's end tag
          if (TagName(tag, 2) != table_name_)
            throw NeedSequential();  // mismatched
          if (lt > segment_start_) Cut(lt);
          done_ = true;
        }
        continue;
      }
      if (depth_ == 0 && lt - segment_start_ >= kSegmentBytes) Cut(lt);
      if (tag[tag.size() - 2] != '/') ++depth_;
    }
  }

  SegmentPipeline& pipeline_;
  std::string buffer_;
  size_t pos_ = 0;
  size_t segment_start_ = 0;
  int64_t depth_ = 0;  // below the table
  bool started_ = false;
  std::string table_name_;
  bool done_ = false;
};

// The opening tag of the wrapper of pieces: the namespaces in effect at the
// table, innermost declaration winning.
std::string WrapperTag(
    const std::vector<std::pair<std::string, std::string>>& bindings) {
  std::map<std::string, std::string> in_effect;
  for (const auto& [prefix, uri] : bindings) in_effect[prefix] = uri;
  std::string open = "<e2x:w xmlns:e2x=\"urn:e2x\"";
  for (const auto& [prefix, uri] : in_effect) {
    if (prefix == "e2x") throw NeedSequential();
    open += prefix.empty() ? " xmlns" : " xmlns:" + prefix;
    open += "=\"" + EscapeAttribute(uri) + "\"";
  }
  return open + ">";
}

size_t WorkerCount() {
  const unsigned n = base::UsableProcessors();
  return std::min<size_t>(n <= 1 ? 0 : n, 8);
}

// The first table of content.xml with the pieces parsed on worker threads.
// Throws NeedSequential when the document does not suit that, possibly after
// the rows of earlier pieces reached the sink (reading again delivers them
// again, unchanged); ReadError as the one-parser path does.
void ReadContentInParallel(const ZipArchive& zip, CellSink& sink,
                           size_t workers) {
  RowEmitter emitter(sink);
  RunCollector no_rows;  // the prologue holds no rows of the first table
  OdsContentReader prologue(no_rows, OdsContentReader::Mode::kFindTable,
                            "content.xml",
                            /*utf8=*/false);
  std::unique_ptr<SegmentPipeline> pipeline;
  std::unique_ptr<TableScanner> scanner;
  uint64_t fed = 0;
  std::string previous;  // the chunk before, should the table's tag span both
  ReadChunksAhead(zip, "content.xml", [&](std::string_view chunk) {
    if (scanner) {
      scanner->Add(chunk);
      return !scanner->done();
    }
    if (fed == 0) {
      const std::string encoding = DeclaredEncoding(chunk, /*html=*/false);
      if ((!encoding.empty() && encoding != "utf-8") ||
          chunk.substr(0, 2) == "\xFF\xFE" ||
          chunk.substr(0, 2) == "\xFE\xFF") {
        throw NeedSequential();
      }
    }
    if (prologue.Feed(chunk, false)) {
      fed += chunk.size();
      previous.assign(chunk);
      return true;
    }
    if (!prologue.table_offset()) throw NeedSequential();
    pipeline = std::make_unique<SegmentPipeline>(
        emitter, WrapperTag(prologue.Bindings()), 2 * workers);
    scanner = std::make_unique<TableScanner>(*pipeline);
    const uint64_t at = *prologue.table_offset();
    if (at >= fed) {
      if (at - fed > chunk.size()) throw NeedSequential();
      scanner->Add(chunk.substr(at - fed));
    } else {
      if (fed - at > previous.size()) throw NeedSequential();
      scanner->Add(
          std::string_view(previous).substr(previous.size() - (fed - at)));
      scanner->Add(chunk);
    }
    return !scanner->done();
  });
  if (!scanner) {
    prologue.Feed({}, true);
    prologue.CheckFound();
    return;
  }
  scanner->Finish();
  pipeline->Drain();
}

}  // namespace

void ReadOds(std::string_view bytes, CellSink& sink) {
  const ZipArchive zip(bytes);
  CheckPackage(zip);
  if (const size_t workers = WorkerCount(); workers > 0) {
    try {
      ReadContentInParallel(zip, sink, workers);
      return;
    } catch (const NeedSequential&) {
      // Cells already delivered are delivered again, with the same values.
    }
  }
  ReadOdsContent(
      [&](const std::function<bool(std::string_view)>& piece) {
        ReadChunksAhead(zip, "content.xml", piece);
      },
      "content.xml", /*utf8=*/false, sink);
}

}  // namespace importer
