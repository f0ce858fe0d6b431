// OpenDocument spreadsheets (.ods) as LibreOffice and WPS write them: the
// first table of content.xml, streamed through expat.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "import/markup_ods.h"
#include "import/markup_text.h"
#include "import/markup_xml.h"
#include "import/read_error.h"
#include "import/readers.h"
#include "import/zip_archive.h"

namespace importer {
namespace {

#define E2X_ODF_NS "urn:oasis:names:tc:opendocument:xmlns:"
constexpr std::string_view kOfficeNs = E2X_ODF_NS "office:1.0";
constexpr std::string_view kTableNs = E2X_ODF_NS "table:1.0";
constexpr std::string_view kTextNs = E2X_ODF_NS "text:1.0";
constexpr std::string_view kDrawingNs = E2X_ODF_NS "drawing:1.0";
#undef E2X_ODF_NS
constexpr std::string_view kCalcExtNs =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

bool Is(const XmlName& name, std::string_view ns, std::string_view local) {
  return name.local == local && name.ns == ns;
}

constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// Content that repetition (number-rows-repeated, number-columns-repeated,
// text:c) may add beyond what the file spells out; a cell copy counts
// kCopyCost bytes plus its text.
constexpr uint64_t kMaxExpansionBytes = uint64_t{128} << 20;
constexpr uint64_t kCopyCost = 32;
constexpr uint64_t kCounterCeiling = uint64_t{1} << 62;

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return std::min(kCounterCeiling, a + std::min(b, kCounterCeiling));
}

bool IsErrorName(std::string_view s) {
  static constexpr std::string_view kNames[] = {
      "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
  if (s.substr(0, 4) == "Err:") return true;  // LibreOffice's numbered errors
  return std::find(std::begin(kNames), std::end(kNames), s) != std::end(kNames);
}

// The attributes of a table:table-cell that decide its value.
struct CellAttributes {
  std::string value_type;
  std::string calc_value_type;
  std::string value;
  std::string date_value;
  std::string time_value;
  std::string boolean_value;
  std::optional<std::string> string_value;
  bool has_formula = false;
  uint64_t repeat = 1;

  void Read(const XmlAttributes& attributes) {
    *this = CellAttributes();
    for (size_t i = 0; i < attributes.size(); ++i) {
      const XmlName name = attributes.name(i);
      const char* v = attributes.value(i);
      if (name.ns == kOfficeNs) {
        if (name.local == "value-type") {
          value_type = v;
        } else if (name.local == "value") {
          value = v;
        } else if (name.local == "date-value") {
          date_value = v;
        } else if (name.local == "time-value") {
          time_value = v;
        } else if (name.local == "boolean-value") {
          boolean_value = v;
        } else if (name.local == "string-value") {
          string_value = v;
        }
      } else if (name.ns == kTableNs) {
        if (name.local == "formula") {
          has_formula = true;
        } else if (name.local == "number-columns-repeated") {
          repeat = std::max<uint64_t>(1, ParseCount(v).value_or(1));
        }
      } else if (Is(name, kCalcExtNs, "value-type")) {
        calc_value_type = v;
      }
    }
  }
};

struct PendingCell {
  uint64_t column;
  uint64_t repeat;
  CellValue value;
};

// One table:table-row as read: its cells with content, how often it
// repeats, and how many blanks its text:s elements added.
struct RowRun {
  uint64_t repeat = 1;
  std::vector<PendingCell> cells;
  uint64_t spaces = 0;
};

class RowReceiver {
 public:
  virtual ~RowReceiver() = default;
  virtual void Row(RowRun& run) = 0;
};

void ThrowExpansion(uint64_t row) {
  throw ReadError(ReadProblem::kTooLarge,
                  "第" + std::to_string(row) + "行附近重复的单元格或空格展开后超过 " +
                      std::to_string(kMaxExpansionBytes >> 20) + " MB");
}

// Places the rows of the first table in the worksheet, in document order:
// rows and cells repeated with content are copied, repeated empty ones only
// advance the position.
class RowEmitter : public RowReceiver {
 public:
  explicit RowEmitter(CellSink& sink) : sink_(sink) {}

  void Row(RowRun& run) override {
    Spend(run.spaces);
    const uint64_t first = row_;
    row_ = SaturatingAdd(row_, run.repeat);
    if (run.cells.empty()) return;  // empty rows cost nothing, however many
    for (const PendingCell& cell : run.cells) {
      CheckCellPosition(first + run.repeat - 1, SaturatingAdd(cell.column, cell.repeat - 1));
    }
    for (uint64_t k = 0; k < run.repeat; ++k) {
      for (PendingCell& cell : run.cells) {
        for (uint64_t j = 0; j < cell.repeat; ++j) {
          const bool last_use = k + 1 == run.repeat && j + 1 == cell.repeat;
          if (k > 0 || j > 0) Spend(kCopyCost + cell.value.text.size());
          sink_.Put(static_cast<uint32_t>(first + k), static_cast<uint32_t>(cell.column + j),
                    last_use ? std::move(cell.value) : cell.value);
        }
      }
    }
  }

 private:
  void Spend(uint64_t bytes) {
    expansion_ += bytes;
    if (expansion_ > kMaxExpansionBytes) ThrowExpansion(row_);
  }

  CellSink& sink_;
  uint64_t row_ = 1;  // the number of the next row
  uint64_t expansion_ = 0;
};

// Reads table rows into RowRuns. kDocument: a whole content document, whose
// first table it reads (and, with `suspend_at_table`, where it stops right
// at that table's start tag). kTableContent: a piece of a table's content
// wrapped in one element.
class OdsContentHandler : public XmlHandler {
 public:
  enum class Mode { kDocument, kTableContent };

  OdsContentHandler(RowReceiver& rows, Mode mode, bool suspend_at_table = false)
      : rows_(rows), suspend_at_table_(suspend_at_table) {
    if (mode == Mode::kTableContent) {
      saw_spreadsheet_ = true;
      in_table_ = true;
      table_depth_ = 1;
    }
  }
  void set_stream(XmlStream* stream) { stream_ = stream; }
  bool saw_spreadsheet() const { return saw_spreadsheet_; }
  bool saw_table() const { return table_depth_ != 0; }
  // With suspend_at_table: where the first table's start tag begins.
  std::optional<uint64_t> table_offset() const { return table_offset_; }

  void StartElement(const XmlName& name, const XmlAttributes& attributes) override {
    ++depth_;
    if (ignore_depth_ != 0) return;
    if (in_cell_) {
      StartInCell(name, attributes);
    } else if (in_table_) {
      if (Is(name, kTableNs, "table-row")) {
        StartRow(attributes);
      } else if (in_row_ && name.ns == kTableNs &&
                 (name.local == "table-cell" || name.local == "covered-table-cell")) {
        StartCell(name.local == "covered-table-cell", attributes);
      }
    } else if (Is(name, kOfficeNs, "spreadsheet")) {
      saw_spreadsheet_ = true;
      spreadsheet_depth_ = depth_;
    } else if (Is(name, kTableNs, "table") && spreadsheet_depth_ != 0 &&
               depth_ == spreadsheet_depth_ + 1) {
      in_table_ = true;
      table_depth_ = depth_;
      if (suspend_at_table_) {
        table_offset_ = stream_->CurrentByteIndex();
        stream_->Stop();
      }
    }
  }

  void EndElement() override {
    const int depth = depth_--;
    if (ignore_depth_ != 0) {
      if (depth == ignore_depth_) ignore_depth_ = 0;
      return;
    }
    if (in_cell_) {
      if (depth == cell_depth_) {
        EndCell();
      } else if (depth <= paragraph_depth_) {
        paragraph_depth_ = 0;
      }
    } else if (in_row_ && depth == row_depth_) {
      in_row_ = false;
      rows_.Row(run_);
    } else if (in_table_ && depth == table_depth_) {
      in_table_ = false;
      stream_->Stop();  // only the first table is read
    }
  }

  void CharacterData(std::string_view text) override {
    if (in_cell_ && paragraph_depth_ != 0 && ignore_depth_ == 0) text_.AddCollapsible(text);
  }

 private:
  void StartInCell(const XmlName& name, const XmlAttributes& attributes) {
    if (Is(name, kOfficeNs, "annotation") || Is(name, kTableNs, "table") ||
        name.ns == kDrawingNs) {
      ignore_depth_ = depth_;  // comments, shapes and sub-tables are no cell text
      return;
    }
    if (name.ns != kTextNs) return;
    if (name.local == "p" || name.local == "h") {
      if (paragraph_depth_ == 0) {
        if (paragraphs_++ > 0) text_.AddLineBreak();
        paragraph_depth_ = depth_;
      }
      return;
    }
    if (paragraph_depth_ == 0) return;
    if (name.local == "s") {
      uint64_t count = 1;
      if (const char* c = attributes.Find(kTextNs, "c")) {
        count = std::max<uint64_t>(1, ParseCount(c).value_or(1));
      }
      // Bounded here too, before the blanks are made, however the rows are
      // gathered.
      spaces_ += count;
      if (spaces_ > kMaxExpansionBytes) ThrowExpansion(0);
      run_.spaces += count;
      text_.AddLiteral(std::string(count, ' '));
    } else if (name.local == "tab") {
      text_.AddLiteral("\t");
    } else if (name.local == "line-break") {
      text_.AddLineBreak();
    }
  }

  void StartRow(const XmlAttributes& attributes) {
    run_.repeat = 1;
    run_.cells.clear();
    run_.spaces = 0;
    if (const char* n = attributes.Find(kTableNs, "number-rows-repeated")) {
      run_.repeat = std::max<uint64_t>(1, ParseCount(n).value_or(1));
    }
    in_row_ = true;
    row_depth_ = depth_;
    column_ = 1;
  }

  void StartCell(bool covered, const XmlAttributes& attributes) {
    attributes_.Read(attributes);
    covered_ = covered;
    in_cell_ = true;
    cell_depth_ = depth_;
    paragraph_depth_ = 0;
    paragraphs_ = 0;
  }

  std::optional<CellValue> Value(std::string text) const {
    const CellAttributes& a = attributes_;
    if (a.calc_value_type == "error") {
      return CellValue::Error(text.empty() ? "#VALUE!" : std::move(text));
    }
    const std::string& type = a.value_type;
    if (type == "float" || type == "percentage" || type == "currency") {
      if (const auto n = ParseNumber(a.value)) {
        return type == "currency" ? CellValue::Currency(*n) : CellValue::Number(*n);
      }
    } else if (type == "date") {
      if (const auto serial = IsoDateTimeToSerial(a.date_value)) return CellValue::Date(*serial);
    } else if (type == "time") {
      if (const auto days = IsoDurationToDays(a.time_value)) return CellValue::Date(*days);
    } else if (type == "boolean") {
      if (a.boolean_value == "true" || a.boolean_value == "1") return CellValue::Boolean(true);
      if (a.boolean_value == "false" || a.boolean_value == "0") return CellValue::Boolean(false);
    } else if (type == "string" && a.string_value) {
      if (a.string_value->empty()) return std::nullopt;
      return CellValue::Text(*a.string_value);
    } else if (type.empty() && a.has_formula && IsErrorName(text)) {
      return CellValue::Error(std::move(text));
    }
    // A string, or a value whose attribute is missing or broken: the text
    // the cell shows.
    if (text.empty()) return std::nullopt;
    return CellValue::Text(std::move(text));
  }

  void EndCell() {
    in_cell_ = false;
    paragraph_depth_ = 0;
    std::string text = text_.Take();
    const uint64_t at = column_;
    column_ = SaturatingAdd(column_, attributes_.repeat);
    if (covered_) return;  // a merged area shows its first cell only
    std::optional<CellValue> value = Value(std::move(text));
    if (!value) return;
    run_.cells.push_back({at, attributes_.repeat, std::move(*value)});
  }

  RowReceiver& rows_;
  const bool suspend_at_table_;
  XmlStream* stream_ = nullptr;
  std::optional<uint64_t> table_offset_;
  int depth_ = 0;
  int ignore_depth_ = 0;  // depth of an element whose content is skipped
  bool saw_spreadsheet_ = false;
  int spreadsheet_depth_ = 0;
  bool in_table_ = false;
  int table_depth_ = 0;
  uint64_t spaces_ = 0;

  bool in_row_ = false;
  int row_depth_ = 0;
  RowRun run_;
  uint64_t column_ = 1;  // the number of the next cell

  bool in_cell_ = false;
  bool covered_ = false;
  int cell_depth_ = 0;
  int paragraph_depth_ = 0;
  int paragraphs_ = 0;
  CellAttributes attributes_;
  CellTextBuilder text_;
};

// Thrown through ZipArchive::ReadChunks to stop inflating once the first
// table is done.
struct StopReading {};

void CheckPackage(const ZipArchive& zip) {
  if (zip.Has("mimetype")) {
    std::string mime = zip.ReadAll("mimetype");
    while (!mime.empty() && static_cast<unsigned char>(mime.back()) <= ' ') mime.pop_back();
    if (mime != kOdsMimeType && mime != std::string(kOdsMimeType) + "-template") {
      throw ReadError(ReadProblem::kNotWorkbook,
                      "压缩包的类型为“" + mime.substr(0, 100) + "”，不是 OpenDocument 电子表格");
    }
  } else if (!zip.Has("content.xml")) {
    throw ReadError(ReadProblem::kNotWorkbook, "压缩包既不是 Office Open XML 也不是 OpenDocument 工作簿");
  }
  if (!zip.Has("content.xml")) {
    throw ReadError(ReadProblem::kDamaged, "OpenDocument 电子表格中缺少 content.xml");
  }
  if (zip.Has("META-INF/manifest.xml") &&
      zip.ReadAll("META-INF/manifest.xml").find("encryption-data") != std::string::npos) {
    throw ReadError(ReadProblem::kEncrypted, "OpenDocument 电子表格已用密码加密");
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

void CheckFound(const OdsContentHandler& handler, std::string_view part) {
  if (!handler.saw_spreadsheet()) {
    throw ReadError(ReadProblem::kNotWorkbook, std::string(part) + " 中没有电子表格内容");
  }
  if (!handler.saw_table()) {
    throw ReadError(ReadProblem::kNoWorksheet, std::string(part) + " 中没有工作表");
  }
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
std::vector<RowRun> ParseSegment(const std::string& open, const std::string& segment) {
  RunCollector collector;
  OdsContentHandler handler(collector, OdsContentHandler::Mode::kTableContent);
  XmlStream stream(handler, "content.xml", /*utf8=*/true);
  handler.set_stream(&stream);
  if (stream.Feed(open, false) && stream.Feed(segment, false)) stream.Feed("</e2x:w>", true);
  return std::move(collector.runs);
}

class SegmentPipeline {
 public:
  SegmentPipeline(RowEmitter& emitter, std::string open, size_t max_in_flight)
      : emitter_(emitter), open_(std::move(open)), max_in_flight_(max_in_flight) {}

  void Dispatch(std::string segment) {
    while (in_flight_.size() >= max_in_flight_) MergeFront();
    try {
      in_flight_.push_back(std::async(std::launch::async, ParseSegment, std::cref(open_),
                                      std::move(segment)));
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
      if (kind == '!' || kind == '?' || tag.find("xmlns") != std::string_view::npos) {
        throw NeedSequential();
      }
      if (kind == '/') {
        if (--depth_ < 0) {  // the table's end tag
          if (TagName(tag, 2) != table_name_) throw NeedSequential();  // mismatched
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
std::string WrapperTag(const std::vector<std::pair<std::string, std::string>>& bindings) {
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
  const unsigned n = std::thread::hardware_concurrency();
  return std::min<size_t>(n <= 1 ? 0 : n, 8);
}

// The first table of content.xml with the pieces parsed on worker threads.
// Throws NeedSequential when the document does not suit that, possibly after
// the rows of earlier pieces reached the sink (reading again delivers them
// again, unchanged); ReadError as the one-parser path does.
void ReadContentInParallel(const ZipArchive& zip, CellSink& sink, size_t workers) {
  RowEmitter emitter(sink);
  RunCollector no_rows;  // the prologue holds no rows of the first table
  OdsContentHandler prologue(no_rows, OdsContentHandler::Mode::kDocument,
                             /*suspend_at_table=*/true);
  XmlStream stream(prologue, "content.xml", /*utf8=*/false);
  prologue.set_stream(&stream);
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
      if ((!encoding.empty() && encoding != "utf-8") || chunk.substr(0, 2) == "\xFF\xFE" ||
          chunk.substr(0, 2) == "\xFE\xFF") {
        throw NeedSequential();
      }
    }
    if (stream.Feed(chunk, false)) {
      fed += chunk.size();
      previous.assign(chunk);
      return true;
    }
    if (!prologue.table_offset()) throw NeedSequential();
    pipeline = std::make_unique<SegmentPipeline>(emitter, WrapperTag(stream.Bindings()),
                                                 2 * workers);
    scanner = std::make_unique<TableScanner>(*pipeline);
    const uint64_t at = *prologue.table_offset();
    if (at >= fed) {
      if (at - fed > chunk.size()) throw NeedSequential();
      scanner->Add(chunk.substr(at - fed));
    } else {
      if (fed - at > previous.size()) throw NeedSequential();
      scanner->Add(std::string_view(previous).substr(previous.size() - (fed - at)));
      scanner->Add(chunk);
    }
    return !scanner->done();
  });
  if (!scanner) {
    stream.Feed({}, true);
    CheckFound(prologue, "content.xml");
    return;
  }
  scanner->Finish();
  pipeline->Drain();
}


}  // namespace

void ReadOdsContent(
    const std::function<void(const std::function<bool(std::string_view)>&)>& feed,
    std::string_view part, bool utf8, CellSink& sink) {
  RowEmitter emitter(sink);
  OdsContentHandler handler(emitter, OdsContentHandler::Mode::kDocument);
  XmlStream stream(handler, std::string(part), utf8);
  handler.set_stream(&stream);
  bool more = true;
  feed([&](std::string_view piece) {
    if (more) more = stream.Feed(piece, false);
    return more;
  });
  if (more) stream.Feed({}, true);
  CheckFound(handler, part);
}

bool LooksLikeFlatOds(std::string_view bytes) {
  const std::string_view root = RootElementName(bytes);
  return root == "office:document";
}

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
